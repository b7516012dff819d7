#pragma once
// The daily report view: the airport, monitoring point and day with the create, delete, save
// and export buttons above, the saved reports of the airport as cards on the left and the
// report viewer on the right (with its print and PDF commands). Its logic is ReportPresenter.
#include <memory>

#include "airportstore/StoreChanges.h"
#include "airportviews/ReportPresenter.h"
#include "airportviews/ui/AirportForm.h"

class wxButton;
class wxComboBox;
class wxDatePickerCtrl;
class wxStaticText;
class CardView;
namespace tarvex::report {
class ReportViewerCtrl;
}

class CReportView : public CAirportFormView<ViewSlot::Report>, public IReportForm {
 public:
  CReportView();
  ~CReportView() override;

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  ReportPresenter& Presenter() { return *m_presenter; }
  CardView* GetReportList() const { return m_listReport; }
  tarvex::report::ReportViewerCtrl* GetViewer() const { return m_viewer; }
  wxComboBox* GetAirportCombo() const { return m_cbAirport; }
  wxComboBox* GetMonitorPointCombo() const { return m_cbMonitorPoint; }
  wxDatePickerCtrl* GetDatePicker() const { return m_date; }
  wxButton* GetButton(int id) const;

  static constexpr int kIdDate = 1009;
  static constexpr int kIdSave = 1025;
  static constexpr int kIdDelete = 1027;
  static constexpr int kIdAirport = 1039;
  static constexpr int kIdMonitorPoint = 1040;
  static constexpr int kIdReportList = 1086;
  static constexpr int kIdCreate = 1087;
  static constexpr int kIdViewer = 1092;
  static constexpr int kIdExport = 1093;

 private:
  // IReportForm
  void SetAirportNames(const std::vector<std::string>& names, int selected) override;
  void SetMonitorPointNames(const std::vector<std::string>& names, int selected) override;
  std::string AirportText() const override;
  std::string MonitorPointText() const override;
  std::int64_t DateValue() const override;
  void SetDateValue(std::int64_t time) override;
  void FocusAirport() override;
  void DeleteAllReports() override;
  void AddReport(const std::string& text) override;
  void SelectFirstReport() override;
  int ReportCount() const override;
  int FirstSelectedReport() const override;
  void SetButtons(const ReportButtonStates& states) override;
  std::optional<std::string> AskExportPath(const std::string& defaultName) override;

  void OnSize();

  std::unique_ptr<ReportPresenter> m_presenter;
  store::StoreChangeSubscription m_storeChanges;
  CardView* m_listReport = nullptr;
  tarvex::report::ReportViewerCtrl* m_viewer = nullptr;
  wxComboBox* m_cbAirport = nullptr;
  wxComboBox* m_cbMonitorPoint = nullptr;
  wxDatePickerCtrl* m_date = nullptr;
  wxButton* m_btnCreate = nullptr;
  wxButton* m_btnDelete = nullptr;
  wxButton* m_btnSave = nullptr;
  wxButton* m_btnExport = nullptr;
  // The controls that keep their size and move their left edge in proportion to the width.
  formsupport::Rect m_viewerDesign;
};
