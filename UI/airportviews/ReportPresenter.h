#pragma once
// The daily report view without its window: the choice of airport, monitoring point and day,
// the list of the airport's saved reports, the report engine that shows the current report,
// and the create, delete, save and export commands over ReportManager.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "airportviews/FormSupport.h"
#include "airportviews/ReportEvent.h"
#include "airportviews/ReportViewRules.h"
#include "platform/report/Report.h"

class ReportManager;

// What the presenter needs of the report view's window.
class IReportForm {
 public:
  virtual ~IReportForm() = default;
  // The airport and monitoring-point combos: their entries replaced, entry `selected` selected
  // (-1: none); their texts.
  virtual void SetAirportNames(const std::vector<std::string>& names, int selected) = 0;
  virtual void SetMonitorPointNames(const std::vector<std::string>& names, int selected) = 0;
  virtual std::string AirportText() const = 0;
  virtual std::string MonitorPointText() const = 0;
  // The date picker, as a time value (seconds).
  virtual std::int64_t DateValue() const = 0;
  virtual void SetDateValue(std::int64_t time) = 0;
  virtual void FocusAirport() = 0;
  // The card list of saved reports.
  virtual void DeleteAllReports() = 0;
  virtual void AddReport(const std::string& text) = 0;
  // Item 0 selected and focused, the list scrolled to its top.
  virtual void SelectFirstReport() = 0;
  virtual int ReportCount() const = 0;
  virtual int FirstSelectedReport() const = 0;  // -1: none
  virtual void SetButtons(const ReportButtonStates& states) = 0;
  // The export's save-file dialog with the default name; nothing when it is not confirmed.
  virtual std::optional<std::string> AskExportPath(const std::string& defaultName) = 0;
};

// The report object and the viewer that the view holds.
struct ReportEngine {
  std::shared_ptr<tarvex::report::IReport> report;
  std::shared_ptr<tarvex::report::IReportViewer> viewer;
};

class ReportPresenter {
 public:
  // createEngine makes the report object and the viewer (the window's viewer control);
  // templatePath is the report template file.
  ReportPresenter(IReportForm& form, std::function<ReportEngine()> createEngine,
                  std::string templatePath);
  ~ReportPresenter();

  // Handlers; each shows what its body throws.
  void OnInitialUpdate();
  void OnBnClickedBtnCreaterepory();
  void OnBnClickedBtnDelete();
  void OnBnClickedBtnSave();
  void OnBnClickedBtnExport();
  // The viewer saved the shown report as a PDF file: told as an export is.
  void OnReportPdfSaved();
  void OnCbnSelchangeCbAirport();
  void OnNMClickLstReport();
  // The store's airports or points changed: the combos list them, the chosen entries stay
  // chosen while they exist; when the chosen airport went, the next one is shown as a choice of
  // the user's would show it.
  void OnStoreChanged(unsigned changes);
  // Releases the viewer, the sink and the report object (the view closes).
  void OnDestroy();

  // Operations.
  // keepCode: the entry (by its code) to select again when it is still listed (else the first).
  void InitAirportCombo(const std::string& keepCode = {});
  void InitMonitorPointCombo(const std::string& keepCode = {});
  void InitReportEngine();
  void FillReportList();
  void ShowReport();
  void ShowEmptyReport();
  void ShowFirstReport();
  void UpdateButtons();
  void ApplySelection();

  const std::shared_ptr<tarvex::report::IReport>& GetReport() const { return m_pReport; }
  const std::shared_ptr<tarvex::report::IReportViewer>& GetViewer() const { return m_pViewer; }
  const std::shared_ptr<CReportEvent>& GetEventSink() const { return m_pEventSink; }

 private:
  ReportManager& Manager() const;
  tarvex::report::IReportViewer& Viewer() const;
  tarvex::report::IReport& ShownReport() const;
  CReportEvent& Sink() const;
  void Release();

  IReportForm& m_form;
  std::function<ReportEngine()> m_createEngine;
  std::string m_templatePath;
  std::shared_ptr<tarvex::report::IReport> m_pReport;
  std::shared_ptr<tarvex::report::IReportViewer> m_pViewer;
  std::shared_ptr<CReportEvent> m_pEventSink;
  std::string m_strAirport;
  std::string m_strMonitorPoint;
  formsupport::CodedEntries m_airports;  // the combos' entries
  formsupport::CodedEntries m_points;
  std::int64_t m_tmDate = 0;
};
