/*
 * Ties the flight list window to its presenter. User actions and store changes enter through
 * m_presenter, which works on the window only through the IFlightInfoForm overrides. The grid
 * itself lives in the private base FlightGridForm, so its helpers stay hidden from users of the
 * view.
 */
#pragma once
// The flight list view (form 108): flights by airport and direction in a report grid, with
// deletion, the flight import, the batch deletion and the links to a flight's detail and to
// its related events.
#include <wx/button.h>
#include <wx/combobox.h>

#include <memory>

#include "airportstore/StoreChanges.h"
#include "airportviews/FlightInfoPresenter.h"
#include "airportviews/ui/AirportForm.h"
#include "airportviews/ui/FlightGridForm.h"

class CFlightInfoView : public CAirportFormView<ViewSlot::FlightInfo>,
                        public IFlightInfoForm,
                        public IFlightRowTarget,
                        private FlightGridForm {
 public:
  CFlightInfoView();

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  // Lets other code ask for one flight's row to be updated by its id; finding the row is left to
  // the presenter. Valid only after CreateView, as m_presenter is null before.
  void RefreshFlightRow(const std::string& fid) override { m_presenter->RefreshFlightRow(fid); }

  CHyperlinkGrid* GetGrid() const { return m_grid; }

  // IFlightInfoForm
  void SetAirportNames(const std::vector<std::string>& names, int selected) override;
  void SetTypeNames(const std::vector<std::string>& names, int selected) override;
  std::string AirportText() override { return formui::TextOf(m_airport); }
  std::string TypeText() override { return formui::TextOf(m_type); }
  void FocusAirportBox() override { m_airport->SetFocus(); }
  ReportGridModel& Grid() override { return GridModel(); }
  void PopulateGrid() override { Populate(); }
  void RefreshGridRow(int row) override { RefreshRow(row); }
  void RemoveGridRow(int row) override { RemoveRow(row); }
  int FocusedRow() override { return Focused(); }
  void FocusRow(int row) override { Focus(row); }
  void EnableDelete(bool enable) override { m_delete->Enable(enable); }
  void ShowFlightDetail(const std::string& fid) override;
  void ShowFlightEventDetail(const std::string& sid, const std::string& eid) override;

 private:
  void OnBnClickedBtnBatchDelete();
  void OnBnClickedBtnImport();

  wxComboBox* m_airport = nullptr;
  wxComboBox* m_type = nullptr;
  wxButton* m_delete = nullptr;
  // Declared before m_presenter, so it outlives the presenter that is built with it.
  DocFlightViewLinks m_links{nullptr};
  std::unique_ptr<FlightInfoPresenter> m_presenter;
  // The callback captures the view and uses m_presenter. As the last member this is destroyed
  // first, while the presenter still exists.
  store::StoreChangeSubscription m_storeChanges;
};
