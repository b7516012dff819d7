#pragma once
// The flight-event detail view (form 112): the flight-event table's current event source with
// its summary and its noise events, with deletion, the links to the linked flights and the
// editing of an event's flights.
#include <wx/button.h>
#include <wx/textctrl.h>

#include <memory>

#include "airportviews/FlightEventDetailPresenter.h"
#include "airportviews/ui/AirportForm.h"
#include "airportviews/ui/FlightGridForm.h"

class CFlightEventDetailView : public CAirportFormView<ViewSlot::FlightEventDetail>,
                               public IFlightEventDetailForm,
                               public IRefreshTarget,
                               private FlightGridForm {
 public:
  CFlightEventDetailView();

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  void RefreshContent() override { m_presenter->Refresh(); }
  void SelectEvent(const std::string& eid) { m_presenter->SelectEvent(eid); }

  CHyperlinkGrid* GetGrid() const { return m_grid; }

  // IFlightEventDetailForm
  void SetSummary(const EventSummary& summary) override;
  ReportGridModel& Grid() override { return GridModel(); }
  void PopulateGrid() override { Populate(); }
  int FocusedRow() override { return Focused(); }
  void FocusRow(int row) override;
  void EnableDelete(bool enable) override { m_delete->Enable(enable); }
  void ShowFlightDetail(const std::string& fid) override;
  void RunFlightNoDialog() override;

 private:
  wxTextCtrl* m_summary[8] = {};
  wxButton* m_delete = nullptr;
  DocFlightViewLinks m_links{nullptr};
  std::unique_ptr<FlightEventDetailPresenter> m_presenter;
};
