/*
 * Drives the report form around ReportManager's current row, which the buttons and the viewer
 * follow. The combos and the date choose what to generate, and the list chooses among the loaded
 * reports. ShowReport stops the viewer, loads the content, writes the parameters into the report
 * and the rows into the event sink, and starts the viewer again. InitReportEngine has to succeed
 * before a report can be shown, and Release takes the engine down.
 */
#include "airportviews/ReportPresenter.h"

#include "airportstore/DataManager.h"
#include "airportstore/ReportManager.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreChanges.h"
#include "airportstore/StoreSql.h"
#include "airportviews/FormSupport.h"
#include "airportviews/MessageBoxes.h"
#include "foundation/FileUtil.h"
#include "foundation/DateTime.h"
#include "foundation/StringUtil.h"

using tarvex::report::IReport;
using tarvex::report::IReportViewer;
using tarvex::report::ReportError;

namespace {

// What the user is told when the shown report has been written to a file of theirs, by either
// of the two exports (the workbook of the template, the PDF of the viewer).
constexpr const char* kReportExported = "报表导出成功";

}  // namespace

// The factory is only stored here; InitReportEngine calls it when the view is first updated.
ReportPresenter::ReportPresenter(IReportForm& form, std::function<ReportEngine()> createEngine,
                                 std::string templatePath)
    : m_form(form), m_createEngine(std::move(createEngine)),
      m_templatePath(std::move(templatePath)) {}

// OnDestroy may have released the engine already. Release tests each reference and resets it at
// the end, so a second run finds nothing to do.
ReportPresenter::~ReportPresenter() { Release(); }

ReportManager& ReportPresenter::Manager() const {
  ReportManager* manager = GetDataManager().reportManager;
  if (!manager) throw std::runtime_error("report manager not initialised");
  return *manager;
}

IReportViewer& ReportPresenter::Viewer() const {
  if (!m_pViewer) throw ReportError("报表查看器不可用");
  return *m_pViewer;
}

// Asks the viewer for its report instead of using m_pReport, so parameters go to the report the
// viewer holds; a viewer without one raises an error.
IReport& ReportPresenter::ShownReport() const {
  const std::shared_ptr<IReport> report = Viewer().GetReport();
  if (!report) throw ReportError("报表查看器没有报表");
  return *report;
}

CReportEvent& ReportPresenter::Sink() const {
  if (!m_pEventSink) throw ReportError("报表事件不可用");
  return *m_pEventSink;
}

// ---- handlers --------------------------------------------------------------------------------

void ReportPresenter::OnInitialUpdate() {
  formsupport::Guard("CReportView::OnInitialUpdate", [&] {
    GetSiteModel().AirportsFromStore();
    // The order counts: the airport combo's text selects the points and the reports, and the
    // engine must exist before ShowFirstReport writes to its report.
    InitAirportCombo();
    InitMonitorPointCombo();
    InitReportEngine();
    FillReportList();
    ShowFirstReport();
    UpdateButtons();
    DateTime now;
    now.SetNow();
    m_tmDate = now.GetTime();
    m_form.SetDateValue(m_tmDate);
    m_form.FocusAirport();
  });
}

void ReportPresenter::OnBnClickedBtnCreaterepory() {
  ReportManager* manager = GetDataManager().reportManager;
  // Copied before the current row is cleared, for the failure paths to restore. Manager() would
  // throw here outside the guard, so a missing manager gives an empty row and the error is raised
  // inside.
  const ReportRow before = manager ? manager->current : ReportRow();
  formsupport::Guard("CReportView::OnBnClickedBtnCreaterepory", [&] {
    ReportManager& reports = Manager();
    // Cleared first, so that ApplySelection fills in the airport, point and day on a row without
    // remains of the earlier report.
    reports.ClearCurrent();
    ApplySelection();
    if (m_strAirport.empty()) {
      ShowInfoMessage("请选择机场！");
      UpdateButtons();
      return;
    }
    if (m_strMonitorPoint.empty()) {
      ShowInfoMessage("请选择监控点！");
      UpdateButtons();
      return;
    }
    // A generation that fails leaves the report shown before, and its buttons, in place.
    bool generated = false;
    try {
      reports.DeleteReports(0);
      generated = reports.Generate();
    } catch (...) {
      // Restored before UpdateButtons, which reads vaild from the current row; the exception then
      // goes on to the guard.
      reports.current = before;
      UpdateButtons();
      throw;
    }
    if (!generated) {
      reports.current = before;
      ShowMessageBox(msgkind::Error, "报告单生成失败！");
      UpdateButtons();
      return;
    }
    ShowInfoMessage("报告单生成成功！");
    // The buttons are set before the report is shown, so they match the new row even if ShowReport
    // throws.
    UpdateButtons();
    ShowReport();
  });
}

void ReportPresenter::OnBnClickedBtnDelete() {
  formsupport::Guard("CReportView::OnBnClickedBtnDelete", [&] {
    if (ShowMessageBox(msgkind::Question, "确定要删除当前报告单吗？") != mb::IDOK) return;
    ReportManager& reports = Manager();
    if (!reports.DeleteReports(1)) {
      ShowMessageBox(msgkind::Error, "报告单删除失败！");
      return;
    }
    ShowInfoMessage("报告单删除成功！");
    // The list is loaded again after the deletion, and ShowFirstReport then shows its first report
    // or blanks the viewer when none is left.
    FillReportList();
    ShowFirstReport();
    UpdateButtons();
  });
}

void ReportPresenter::OnBnClickedBtnSave() {
  formsupport::Guard("CReportView::OnBnClickedBtnSave", [&] {
    ReportManager& reports = Manager();
    // The saved report of the point and day is replaced in one transaction: a save that fails
    // keeps the old one.
    bool saved = false;
    try {
      store::Transaction tx;
      reports.DeleteReports(1);
      saved = reports.Save();
      if (saved) tx.Commit();
    } catch (...) {
      // Rolling back the transaction does not touch the row in memory, so vaild is put back to 0
      // by hand, here and when Save returns false.
      reports.current.vaild = 0;
      throw;
    }
    if (!saved) {
      reports.current.vaild = 0;
      ShowMessageBox(msgkind::Error, "报告单保存失败！");
      return;
    }
    ShowInfoMessage("报告单保存成功！");
    reports.LoadReports(reports.current.aid);
    FillReportList();
    ShowReport();
    UpdateButtons();
  });
}

void ReportPresenter::OnBnClickedBtnExport() {
  formsupport::Guard("CReportView::OnBnClickedBtnExport", [&] {
    ReportManager& reports = Manager();
    std::string name;
    reports.GetExportName(name);
    const std::optional<std::string> path = m_form.AskExportPath(name);
    // A cancelled dialog and an empty path both end the export without a message.
    if (!path || path->empty()) return;
    // The form has asked before a file that is there is replaced.
    if (FileExists(*path) && !IsFileWritable(*path)) {
      ShowMessageBox(msgkind::Error, "导出报表失败, 文件无写权限!");
      return;
    }
    std::string message;
    if (reports.Export(*path, message)) {
      ShowInfoMessage(kReportExported);
    } else {
      ShowMessageBox(msgkind::Error, message);
    }
  });
}

void ReportPresenter::OnReportPdfSaved() { ShowInfoMessage(kReportExported); }

void ReportPresenter::OnCbnSelchangeCbAirport() {
  formsupport::Guard("CReportView::OnCbnSelchangeCbAirport", [&] {
    // The current row belongs to the airport just left, and UpdateButtons reads it at the end, so
    // it is cleared before the points and reports are loaded.
    Manager().ClearCurrent();
    InitMonitorPointCombo();
    FillReportList();
    ShowFirstReport();
    UpdateButtons();
  });
}

void ReportPresenter::OnStoreChanged(unsigned changes) {
  formsupport::Guard("CReportView::OnStoreChanged", [&] {
    // The chosen entries by their codes: a renamed airport or point stays chosen.
    const std::string airport = m_airports.CodeOf(m_form.AirportText());
    const std::string point = m_points.CodeOf(m_form.MonitorPointText());
    if (changes & store::kAirportsChanged) InitAirportCombo(airport);
    // Compared again after the refill. A renamed airport still gives the same code, so only the
    // points are refilled and the shown report stays; if the chosen airport is gone, the code
    // differs and the points, list and report are all loaded anew.
    if (m_airports.CodeOf(m_form.AirportText()) != airport) {
      Manager().ClearCurrent();
      InitMonitorPointCombo();
      FillReportList();
      ShowFirstReport();
      UpdateButtons();
    } else {
      InitMonitorPointCombo(point);
    }
  });
}

void ReportPresenter::OnNMClickLstReport() {
  formsupport::Guard("CReportView::OnNMClickLstReport", [&] {
    const int index = m_form.FirstSelectedReport();
    // A negative index means that no report is selected, as after a click beside the rows.
    if (index < 0) return;
    // The list row serves as the index into the manager's reports, which holds because
    // FillReportList adds them in the manager's order.
    Manager().Select(index);
    ShowReport();
    UpdateButtons();
  });
}

void ReportPresenter::OnDestroy() { Release(); }

void ReportPresenter::Release() {
  // The report holds its sink weakly and the sink holds the report: once the three references
  // of the view go, nothing keeps the engine alive.
  if (m_pViewer) m_pViewer->Stop();
  // Events are disconnected before the sink loses its report; one arriving in between would make
  // CReportEvent::Report throw.
  if (m_pReport) m_pReport->DisconnectEvents();
  if (m_pEventSink) m_pEventSink->SetReport(nullptr);
  if (m_pViewer) m_pViewer->SetReport(nullptr);
  m_pEventSink.reset();
  m_pViewer.reset();
  m_pReport.reset();
}

// ---- operations ------------------------------------------------------------------------------

void ReportPresenter::InitAirportCombo(const std::string& keepCode) {
  // The entries are kept along with the combo, so that OnStoreChanged can turn the shown name back
  // into its code.
  m_airports = formsupport::CodedEntries::Of(GetSiteModel().GetCodeList(SiteModel::kAirports));
  m_form.SetAirportNames(m_airports.names, m_airports.IndexToKeep(keepCode));
}

void ReportPresenter::InitMonitorPointCombo(const std::string& keepCode) {
  // Starts from no entries: without an airport text the combo is emptied rather than left with the
  // points of another airport.
  m_points = {};
  const std::string airport = m_form.AirportText();
  if (!airport.empty()) {
    SiteModel& site = GetSiteModel();
    const std::string aid = site.NameToCode(SiteModel::kAirports, airport);
    m_points = formsupport::CodedEntries::Of(&site.LoadMonitorPoints(aid));
  }
  m_form.SetMonitorPointNames(m_points.names, m_points.IndexToKeep(keepCode));
}

void ReportPresenter::InitReportEngine() {
  // Takes down an earlier engine first, so a repeated call does not leave its viewer running.
  Release();
  // A missing factory gives an empty engine, which ends in the error on the next line.
  ReportEngine engine = m_createEngine ? m_createEngine() : ReportEngine();
  if (!engine.report) throw ReportError("报表引擎不可用");
  m_pReport = engine.report;
  m_pViewer = engine.viewer;
  if (!m_pViewer) throw ReportError("报表查看器不可用");
  // A template that cannot be loaded is reported with its reason here, rather than as a
  // missing parameter later.
  if (!m_pReport->LoadFromFile(m_templatePath)) throw ReportError(m_pReport->LastError());
  m_pEventSink = std::make_shared<CReportEvent>();
  // The sink gets its report before the events are connected, because its handlers throw without
  // one. The viewer starts last, once the template is loaded and the sink is in place.
  m_pEventSink->SetReport(m_pReport);
  m_pReport->ConnectEvents(m_pEventSink);
  m_pViewer->SetReport(m_pReport);
  m_pViewer->Start();
}

void ReportPresenter::FillReportList() {
  ReportManager& reports = Manager();
  SiteModel& site = GetSiteModel();
  // Also sets which reports the manager holds, so the list and the manager's indexes change
  // together.
  reports.LoadReports(site.NameToCode(SiteModel::kAirports, m_form.AirportText()));
  m_form.DeleteAllReports();
  for (const ReportRow& report : reports.reports)
    m_form.AddReport(ReportListText(report.time,
                                    site.CodeToName(SiteModel::kAirports, report.aid),
                                    site.CodeToName(SiteModel::kMonitorPoints, report.mid)));
  // Callers follow this with ShowFirstReport or ShowReport to bring the viewer into line with the
  // list.
  if (m_form.ReportCount() > 0) m_form.SelectFirstReport();
}

void ReportPresenter::ShowReport() {
  // The viewer stands still while parameters and rows change, and starts only when both are
  // complete.
  Viewer().Stop();
  ReportManager& reports = Manager();
  reports.LoadContent();
  // Refers into the manager's content, so it is taken after LoadContent has filled it.
  const ReportRow& header = reports.content.header;
  IReport& report = ShownReport();
  report.ParameterByName("MonitorPointName").SetAsString(header.pointName);
  report.ParameterByName("MonitorLoction").SetAsString(header.pointLocation);
  report.ParameterByName("DateTime").SetAsString(header.time);
  SetStatisticsParameters(report, header.data);
  Sink().ResetRows();
  // The rows wait in the sink until the report's record fetch writes them to the detail grid.
  for (const ReportEventRow& row : reports.content.rows) Sink().AddRow(row);
  Viewer().Start();
}

// The list was just filled: its first report is the manager's current one, or there is none.
void ReportPresenter::ShowFirstReport() {
  if (m_form.ReportCount() > 0) {
    ShowReport();
  } else {
    ShowEmptyReport();
  }
}

void ReportPresenter::ShowEmptyReport() {
  Viewer().Stop();
  IReport& report = ShownReport();
  // Blanks are written to each parameter because the report would otherwise keep the values of the
  // one shown before.
  for (const char* name : kReportParameters) report.ParameterByName(name).SetAsString("");
  Sink().ResetRows();
  Viewer().Start();
}

void ReportPresenter::UpdateButtons() {
  // Reads only vaild of the current row, so it has to be called again after that row is replaced
  // or cleared.
  m_form.SetButtons(ReportButtons(Manager().current.vaild));
}

void ReportPresenter::ApplySelection() {
  m_strAirport = m_form.AirportText();
  m_strMonitorPoint = m_form.MonitorPointText();
  m_tmDate = m_form.DateValue();
  ReportManager& reports = Manager();
  SiteModel& site = GetSiteModel();
  // The row takes codes while the members keep the texts; the caller's checks for a missing
  // airport or point look at the texts.
  reports.current.aid = site.NameToCode(SiteModel::kAirports, m_strAirport);
  reports.current.mid = site.NameToCode(SiteModel::kMonitorPoints, m_strMonitorPoint);
  DateTime day;
  day.SetTime(m_tmDate);
  // The time of day is fixed at midnight, so picks at 09:15 and 17:40 of one day give the same
  // report time.
  reports.current.time = StringUtil::Format("%s 00:00:00", day.FormatDate("-").c_str());
}
