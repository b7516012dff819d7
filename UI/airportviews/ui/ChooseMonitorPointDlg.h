#pragma once
// "选择测点": the airport and monitoring point at which the measured events are stored as
// flight events; its save button runs the matching.
#include <wx/choice.h>
#include <wx/dialog.h>

#include <memory>

#include "airportviews/ChooseMonitorPointPresenter.h"

class ChooseMonitorPointDlg : public wxDialog, public IChooseMonitorPointForm {
 public:
  explicit ChooseMonitorPointDlg(wxWindow* parent = nullptr);

  void ClearAirports() override;
  void AppendAirport(const std::string& name) override;
  int AirportCount() const override;
  void SelectAirport(int index) override;
  bool SelectAirportNamed(const std::string& text) override;
  std::string SelectedAirport() const override;
  void ClearPoints() override;
  void AppendPoint(const std::string& name) override;
  int PointCount() const override;
  void SelectPoint(int index) override;
  bool SelectPointNamed(const std::string& text) override;
  std::string SelectedPoint() const override;
  void EndDialog() override;

 private:
  wxChoice* m_airports = nullptr;
  wxChoice* m_points = nullptr;
  std::unique_ptr<ChooseMonitorPointPresenter> m_presenter;
};

// Opens the dialog modally over the main window (the events list's save button).
void RunChooseMonitorPointDlg();
