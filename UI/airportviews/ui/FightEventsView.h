/*
 * Connects the event list window to its presenter in both directions. Window events and store
 * changes go in through m_presenter, and the presenter answers through the IFightEventsForm
 * overrides, whose grid calls end in the shared FlightGridForm helpers. The controls and the
 * presenter are null until CreateView has run, so it must come before the rest.
 */
#pragma once
// The flight-event list view (form 110): the event sources of a monitoring point on one day,
// with deletion and the link to a source's detail.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/timectrl.h>

#include <memory>

#include "airportstore/StoreChanges.h"
#include "airportviews/FightEventsPresenter.h"
#include "airportviews/ui/AirportForm.h"
#include "airportviews/ui/FlightGridForm.h"

class CFightEventsView : public CAirportFormView<ViewSlot::FightEvents>,
                         public IFightEventsForm,
                         public ISourceRowTarget,
                         private FlightGridForm {
 public:
  CFightEventsView();

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  // The store subscription starts only after the presenter's own initial update has returned, so
  // this callback cannot arrive in the middle of that first step.
  void OnInitialUpdate() override {
    m_presenter->OnInitialUpdate();
    m_storeChanges = store::ListenToStoreChanges(
        [this](unsigned changes) { m_presenter->OnStoreChanged(changes); });
  }
  void RefreshSourceRow(const std::string& sid) override { m_presenter->RefreshSourceRow(sid); }

  CHyperlinkGrid* GetGrid() const { return m_grid; }
  // Only moves the two pickers; it does not ask the presenter to query.
  void SetDay(const wxDateTime& date, const wxDateTime& end) {
    m_date->SetValue(date);
    m_end->SetValue(end);
  }

  // IFightEventsForm
  void SetPointNames(const std::vector<std::string>& names, int selected) override;
  std::string PointText() override { return formui::TextOf(m_point); }
  std::tm DateValue() override;
  std::tm EndValue() override;
  void SetPickersToNow() override;
  ReportGridModel& Grid() override { return GridModel(); }
  void PopulateGrid() override { Populate(); }
  void RefreshGridRow(int row) override { RefreshRow(row); }
  void RemoveGridRow(int row) override { RemoveRow(row); }
  int FocusedRow() override { return Focused(); }
  void FocusRow(int row) override { Focus(row); }
  void EnableDelete(bool enable) override { m_delete->Enable(enable); }
  void ShowFlightEventDetail(const std::string& sid) override;

 private:
  wxComboBox* m_point = nullptr;
  wxDatePickerCtrl* m_date = nullptr;
  wxTimePickerCtrl* m_end = nullptr;
  wxButton* m_delete = nullptr;
  DocFlightViewLinks m_links{nullptr};
  std::unique_ptr<FightEventsPresenter> m_presenter;
  // Declared last and so destroyed first, before the presenter that its callback calls.
  store::StoreChangeSubscription m_storeChanges;
};
