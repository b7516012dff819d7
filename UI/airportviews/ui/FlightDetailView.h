#pragma once
// The flight detail view (form 111): the flight-detail manager's current flight with its
// fields and the flight events linked to it.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <memory>

#include "airportviews/FlightDetailPresenter.h"
#include "airportviews/ui/AirportForm.h"
#include "airportviews/ui/FlightGridForm.h"

class CFlightDetailView : public CAirportFormView<ViewSlot::FlightDetail>,
                          public IFlightDetailForm,
                          public IRefreshTarget,
                          private FlightGridForm {
 public:
  CFlightDetailView();

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  void RefreshContent() override { m_presenter->Refresh(); }

  CHyperlinkGrid* GetGrid() const { return m_grid; }

  // IFlightDetailForm
  void SetTypeNames(const std::vector<std::string>& names) override;
  void SetFields(const flighttext::FlightFields& fields, const std::string& typeText) override;
  void FocusTypeBox() override { m_type->SetFocus(); }
  ReportGridModel& Grid() override { return GridModel(); }
  void PopulateGrid() override { Populate(); }
  int FocusedRow() override { return Focused(); }
  void EnableDelete(bool enable) override { m_delete->Enable(enable); }

 private:
  wxComboBox* m_type = nullptr;
  wxTextCtrl* m_fields[6] = {};  // flight number, take-off time and runway, landing time and runway, type
  wxButton* m_delete = nullptr;
  DocFlightViewLinks m_links{nullptr};
  std::unique_ptr<FlightDetailPresenter> m_presenter;
};
