/*
 * Drives the presenter with a fake form, scripted message boxes, the report engine and a SQLite
 * store, and checks what each button leaves behind in the boxes, the list, the buttons, the tables
 * and the shown report. The common path is to measure a day, open the presenter, create a report
 * and save it. Creating makes a provisional report, marked 0 in vaild, and saving turns it into a
 * listed one, marked 1. Failures are provoked in the database itself with triggers that abort a
 * write, so the error takes its real way up to the message box.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "ScriptedMessageBoxes.h"
#include "airportstore/ReportManager.h"
#include "airportstore/tests/StoreFixture.h"
#include "airportviews/ReportPresenter.h"
#include "foundation/DateTime.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/tests/PdfText.h"

using tarvex::report::Report;
using tarvex::report::ReportViewer;

namespace {

// The window's side, kept in members.
class FakeForm : public IReportForm {
 public:
  void SetAirportNames(const std::vector<std::string>& names, int selected) override {
    airports = names;
    // A negative index means that nothing is selected and gives an empty text. An index past the
    // end throws and fails the test.
    airport = selected < 0 ? "" : names.at(selected);
  }
  void SetMonitorPointNames(const std::vector<std::string>& names, int selected) override {
    points = names;
    point = selected < 0 ? "" : names.at(selected);
  }
  std::string AirportText() const override { return airport; }
  std::string MonitorPointText() const override { return point; }
  std::int64_t DateValue() const override { return date; }
  void SetDateValue(std::int64_t time) override { date = time; }
  void FocusAirport() override {}
  void DeleteAllReports() override {
    list.clear();
    // The selection goes with the list, otherwise an index into the old entries would survive the
    // refill.
    selected = -1;
  }
  void AddReport(const std::string& text) override { list.push_back(text); }
  void SelectFirstReport() override { selected = 0; }
  int ReportCount() const override { return int(list.size()); }
  int FirstSelectedReport() const override { return selected; }
  void SetButtons(const ReportButtonStates& states) override { buttons = states; }
  std::optional<std::string> AskExportPath(const std::string& defaultName) override {
    // Keeps the name the presenter proposes, so a test can check it even when the dialog is
    // cancelled.
    offeredName = defaultName;
    return exportPath;
  }

  std::vector<std::string> airports, points, list;
  std::string airport, point, offeredName;
  std::int64_t date = 0;
  int selected = -1;
  // Starts with everything enabled, so a test that expects disabled buttons cannot pass unless
  // SetButtons was called.
  ReportButtonStates buttons{true, true, true};
  // The answer of the export dialog: no value stands for a cancelled dialog.
  std::optional<std::string> exportPath;
};

// The tests load the template from the source tree, so a parameter or field that goes missing
// there shows up here.
const std::string kTemplate = TARVEX_SOURCE_DIR "/UI/res/runtime/report/tarvex.grf";

class ReportPresenterTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // These three hours give the ranges (07-19), (19-22) and (22-07) that the tests expect in the
    // parameters and on paper.
    GetSiteModel().SetDayStartHour(7);
    GetSiteModel().SetEveningStartHour(19);
    GetSiteModel().SetNightStartHour(22);
    aid = AddAirport("测试机场");
    MonitorPointRow m;
    m.aid = aid;
    m.name = "东跑道测点";
    m.loction = "跑道东端";
    ASSERT_TRUE(InsertMonitorPoint(m));
    mid = m.mid;
    // Reloaded after both inserts, so that the site model is read when the airport and its point
    // exist.
    GetSiteModel().ReloadAirports();
  }

  // A day with one event of three flights and one of a single flight.
  void MeasureFixtureDay() {
    // The last argument decides the printed direction: "1" comes out as 起飞 and "0" as 降落.
    AddFlight(aid, "CA1501", "2023-05-01 08:25:00", "0000001", "1");
    AddFlight(aid, "MU5102", "2023-05-01 08:28:00", "0000002", "0");
    AddFlight(aid, "CZ3903", "2023-05-01 08:33:00", "0000003", "0");
    AddFlight(aid, "HU7204", "2023-05-01 20:10:00", "0000004", "1");
    const std::string sid = AddSource(mid, "2023-05-01 08:00:00", "2023-05-01 21:00:00");
    // One event falls in the day range and one in the evening range. The statistics count events,
    // not flights, so the report says 1, 1 and 2 in total although it has four detail records.
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 08:30:15", "0000001", 92.5);
    const std::string e2 = AddEvent(mid, sid, "2023-05-01 20:12:40", "0000002", 88.0);
    // The flight list is what spreads an event over several records: three names here make three
    // records, the single name below makes one.
    Sql("update FlightEvents set flightList = 'CA1501,MU5102,CZ3903' where eid = '" + e1 + "';");
    Sql("update FlightEvents set flightList = 'HU7204' where eid = '" + e2 + "';");
  }

  // The initial update, then the fixture's day in the date picker.
  void Open() {
    // The initial update sets the picker to today, so the fixture's date must be set after it.
    presenter.OnInitialUpdate();
    form.date = DateTime("2023-05-01 10:00:00", "-", " ", ":").GetTime();
  }

  ReportEngine MakeEngine() {
    auto report = std::make_shared<Report>();
    auto viewer = std::make_shared<ReportViewer>();
    // Only weak pointers are kept, so the fixture does not prolong the engine's life and a test
    // can see when the presenter lets go of it.
    engineReport = report;
    engineViewer = viewer;
    return {report, viewer};
  }

  const Report& Shown() const {
    auto report = std::dynamic_pointer_cast<Report>(presenter.GetReport());
    EXPECT_TRUE(report);
    // The reference outlives the local pointer because the presenter still holds the report. It
    // must not be used after OnDestroy, which releases the engine.
    return *report;
  }
  // An unknown parameter name throws, so a misspelled one cannot pass for an empty value.
  std::string Param(const std::string& name) const { return Shown().ParameterValues().at(name); }
  // The detail records, each as its printed fields joined by '|'.
  std::vector<std::string> Records() const {
    std::vector<std::string> lines;
    for (const auto& record : Shown().Records()) {
      std::string line;
      // Column 0 is left out. An empty field still gets its separator, so a missing value shows as
      // "||" and the later columns keep their places.
      for (std::size_t i = 1; i < record.size(); ++i) line += (i > 1 ? "|" : "") + record[i];
      lines.push_back(line);
    }
    return lines;
  }
  // Counts saved reports only; a provisional one has 0 in vaild.
  int SavedReports() { return std::stoi(Scalar("select count(*) from reportinfo where vaild = 1;")); }

  std::string aid, mid;
  FakeForm form;
  ScriptedMessageBoxes boxes;
  std::weak_ptr<Report> engineReport;
  std::weak_ptr<ReportViewer> engineViewer;
  // Declared last on purpose: it uses the form, and its engine factory writes the weak pointers
  // above, so these must be constructed before it and destroyed after it.
  ReportPresenter presenter{form, [this] { return MakeEngine(); }, kTemplate};
};

}  // namespace

TEST_F(ReportPresenterTest, CreateSaveAndListTheFixtureDayAndPrintItToPdf) {
  MeasureFixtureDay();
  presenter.OnInitialUpdate();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
  EXPECT_EQ(form.airports, std::vector<std::string>{"测试机场"});
  EXPECT_EQ(form.points, std::vector<std::string>{"东跑道测点"});
  // No saved report: the empty template, every button but create disabled.
  EXPECT_TRUE(form.list.empty());
  EXPECT_EQ(form.buttons, (ReportButtonStates{false, false, false}));
  EXPECT_EQ(Param("MonitorPointName"), "");
  EXPECT_TRUE(Records().empty());
  // The picker starts at today.
  EXPECT_LT(std::abs(form.date - std::time(nullptr)), 600);

  form.date = DateTime("2023-05-01 10:00:00", "-", " ", ":").GetTime();
  presenter.OnBnClickedBtnCreaterepory();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"报告单生成成功！"});
  EXPECT_EQ(form.buttons, (ReportButtonStates{false, true, true}));
  EXPECT_TRUE(form.list.empty());  // provisional reports are not listed
  EXPECT_EQ(Param("MonitorPointName"), "东跑道测点");
  EXPECT_EQ(Param("MonitorLoction"), "跑道东端");
  EXPECT_EQ(Param("DateTime"), "2023-05-01");
  EXPECT_EQ(Param("DayRange"), "(07-19)");
  EXPECT_EQ(Param("DayTimes"), "1");
  EXPECT_EQ(Param("EveningTimes"), "1");
  EXPECT_EQ(Param("TotalTimes"), "2");
  // The start and end of the watch, cut to the minute, open every record.
  const std::string w = "2023-05-01 08:00|2023-05-01 21:00|";
  // Only an event's first flight carries its times and levels. The five separators before MU5102
  // are the empty start, end and three levels, and the three at the end of each line are the empty
  // ITY, RWYD and Direct.
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           w + "2023-05-01 08:30|2023-05-01 08:30|0.0|92.5|0.0|CA1501|起飞|||",
                           w + "|||||MU5102|降落|||",
                           w + "|||||CZ3903|降落|||",
                           w + "2023-05-01 20:12|2023-05-01 20:12|0.0|88.0|0.0|HU7204|起飞|||"}));

  boxes.Clear();
  presenter.OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"报告单保存成功！"});
  EXPECT_EQ(form.list, std::vector<std::string>{"2023-05-01    测试机场,东跑道测点"});
  EXPECT_EQ(form.selected, 0);
  EXPECT_EQ(form.buttons, (ReportButtonStates{true, false, true}));
  EXPECT_EQ(Records().size(), 4u);

  // A second report of the same day replaces the saved one.
  presenter.OnBnClickedBtnCreaterepory();
  presenter.OnBnClickedBtnSave();
  // Two saves for one day must leave one saved row, and one entry in the list as well.
  EXPECT_EQ(SavedReports(), 1);
  EXPECT_EQ(form.list.size(), 1u);

  // The shown report on paper: point, day, counts and every flight.
  const auto pdf = folder_ / "report.pdf";
  std::string error;
  ASSERT_TRUE(tarvex::report::SaveReportPdf(tarvex::report::LayoutReport(Shown()), pdf, error))
      << error;
  const std::string text = PdfText(pdf);
  // The total printed is 2, the number of events, while all four flights must be found in the text
  // read back from the file.
  for (const char* expected : {"航空器噪声监测日报表", "东跑道测点", "跑道东端", "2023-05-01",
                               "总架次：2", "昼间(07-19)：1 架次", "傍晚(19-22)：1 架次",
                               "夜间(22-07)：0 架次", "CA1501", "MU5102", "CZ3903", "HU7204"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(ReportPresenterTest, CreateNeedsAnAirportAndAPointAndAFailedOneChangesNothing) {
  MeasureFixtureDay();
  Open();
  presenter.OnBnClickedBtnCreaterepory();
  presenter.OnBnClickedBtnSave();
  // Asserted, because the checks below only mean something if a saved report is current before the
  // failure.
  ASSERT_EQ(form.buttons, (ReportButtonStates{true, false, true}));
  const std::vector<std::string> shown = Records();
  boxes.Clear();

  // A generation that fails keeps the saved report current, its buttons and the display.
  Sql("create trigger no_reports before insert on reportinfo begin "
      "select raise(abort, 'refused'); end;");
  // The trigger aborts the insert into reportinfo, and its word "refused" comes back at the end of
  // the message.
  presenter.OnBnClickedBtnCreaterepory();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, msgkind::Error);
  // The database's refusal, with its cause (SQLITE_CONSTRAINT, 19) in Chinese.
  EXPECT_EQ(boxes.shown[0].text,
            "CReportView::OnBnClickedBtnCreaterepory：数据不符合约束（如重复的记录）（SQLITE_CONSTRAINT[19]: refused）");
  EXPECT_EQ(form.buttons, (ReportButtonStates{true, false, true}));
  // The manager must not be left on the failed report: its current one is still the saved one.
  EXPECT_EQ(GetDataManager().reportManager->current.vaild, 1);
  EXPECT_EQ(Records(), shown);
  Sql("drop trigger no_reports;");

  // No monitoring point, or no airport: a message, the buttons disabled, the display kept.
  boxes.Clear();
  // First only the point is missing, then both are. The second press reports just the airport, so
  // the airport is checked before the point.
  form.point.clear();
  presenter.OnBnClickedBtnCreaterepory();
  form.airport.clear();
  presenter.OnBnClickedBtnCreaterepory();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"请选择监控点！", "请选择机场！"}));
  EXPECT_EQ(form.buttons, (ReportButtonStates{false, false, false}));
  EXPECT_EQ(Records(), shown);
}

TEST_F(ReportPresenterTest, AFailedSaveKeepsTheSavedReport) {
  MeasureFixtureDay();
  Open();
  presenter.OnBnClickedBtnCreaterepory();
  presenter.OnBnClickedBtnSave();
  const std::string saved = Scalar("select rid from reportinfo where vaild = 1;");
  // Leaves a provisional report beside the saved one. Saving it would replace the saved one, and
  // that is the step made to fail next.
  presenter.OnBnClickedBtnCreaterepory();

  Sql("create trigger no_saves before update on reportinfo begin "
      "select raise(abort, 'refused'); end;");
  boxes.Clear();
  presenter.OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                              "CReportView::OnBnClickedBtnSave：数据不符合约束（如重复的记录）（SQLITE_CONSTRAINT[19]: refused）"});
  EXPECT_EQ(Scalar("select rid from reportinfo where vaild = 1;"), saved);
  // Both events must still belong to the saved report: a save that had moved them to the new
  // report before failing would give 0 here.
  EXPECT_EQ(Scalar("select count(*) from FlightEvents where rid = '" + saved + "';"), "2");
  // The new report stays current and provisional after the failure.
  EXPECT_EQ(GetDataManager().reportManager->current.vaild, 0);
  // Autocommit is on again, so the failed save has left no transaction open for the next statement
  // to fall into.
  EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST_F(ReportPresenterTest, DeleteAsksFirstAndShowsTheEmptyTemplateWhenNothingIsLeft) {
  MeasureFixtureDay();
  Open();
  presenter.OnBnClickedBtnCreaterepory();
  presenter.OnBnClickedBtnSave();
  boxes.Clear();
  // Only one answer is scripted. The first delete is cancelled, and the second gets the default OK
  // and goes through, which explains the three boxes below.
  boxes.Answer({mb::IDCANCEL});
  presenter.OnBnClickedBtnDelete();
  EXPECT_EQ(SavedReports(), 1);
  presenter.OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"确定要删除当前报告单吗？",
                                                     "确定要删除当前报告单吗？",
                                                     "报告单删除成功！"}));
  EXPECT_EQ(SavedReports(), 0);
  EXPECT_TRUE(form.list.empty());
  EXPECT_EQ(form.buttons, (ReportButtonStates{false, false, false}));
  // The parameters must be emptied too, or the deleted report would stay on display.
  EXPECT_EQ(Param("MonitorPointName"), "");
  EXPECT_EQ(Param("TotalTimes"), "");
  EXPECT_TRUE(Records().empty());
}

TEST_F(ReportPresenterTest, ListClickAndAirportChangeShowTheChosenReport) {
  MeasureFixtureDay();
  Open();
  presenter.OnBnClickedBtnCreaterepory();
  presenter.OnBnClickedBtnSave();
  // Nothing was measured on this day, yet its report is created, saved and listed like the other.
  form.date = DateTime("2023-05-02 10:00:00", "-", " ", ":").GetTime();
  presenter.OnBnClickedBtnCreaterepory();
  presenter.OnBnClickedBtnSave();
  ASSERT_EQ(form.list.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    form.selected = i;
    presenter.OnNMClickLstReport();
    // An entry begins with its date in ten characters, so the shown day is compared with the entry
    // itself and the test does not depend on the order of the list.
    EXPECT_EQ(Param("DateTime"), form.list[i].substr(0, 10));
    EXPECT_EQ(form.buttons, (ReportButtonStates{true, false, true}));
  }
  form.selected = -1;
  presenter.OnNMClickLstReport();  // nothing selected: nothing happens
  // Entry 1 was the last one clicked in the loop, so it must still be shown.
  EXPECT_EQ(Param("DateTime"), form.list[1].substr(0, 10));

  // Another airport without points or reports.
  AddAirport("空机场");
  GetSiteModel().ReloadAirports();
  // The text is changed before the notification, because the presenter reads the chosen airport
  // from the form.
  form.airport = "空机场";
  presenter.OnCbnSelchangeCbAirport();
  EXPECT_TRUE(form.points.empty());
  EXPECT_TRUE(form.list.empty());
  EXPECT_EQ(form.buttons, (ReportButtonStates{false, false, false}));
  EXPECT_EQ(Param("DateTime"), "");
}

TEST_F(ReportPresenterTest, ExportWritesTheFileTheDialogConfirmedOrSaysWhyNot) {
  std::filesystem::create_directories(folder_ / "report");
  std::filesystem::copy_file(TARVEX_SOURCE_DIR "/UI/res/runtime/report/report.xlsx",
                             folder_ / "report" / "report.xlsx");
  MeasureFixtureDay();
  Open();
  // Not saved: a provisional report can be exported as well.
  presenter.OnBnClickedBtnCreaterepory();
  boxes.Clear();

  presenter.OnBnClickedBtnExport();  // the dialog cancelled
  // The proposed name is the point and the report's day without dashes, and it is offered although
  // the dialog is then cancelled.
  EXPECT_EQ(form.offeredName, "东跑道测点_20230501");
  EXPECT_TRUE(boxes.Texts().empty());

  // The dialog has asked before an existing file is replaced; the presenter asks nothing more.
  const std::string path = (folder_ / "out.xlsx").string();
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the export starts.
  std::ofstream(path) << "old";
  form.exportPath = path;
  presenter.OnBnClickedBtnExport();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"报表导出成功"});
  // The old file had 3 bytes, so a larger one shows that it was replaced.
  EXPECT_GT(std::filesystem::file_size(path), 3u);

  // A folder where nothing can be written (even by root): the message says why.
  boxes.Clear();
  form.exportPath = "/proc/out.xlsx";
  presenter.OnBnClickedBtnExport();
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "报表导出失败!\n无法写入工作簿文件 /proc/out.xlsx：文件或文件夹不存在");
}

TEST_F(ReportPresenterTest, ABrokenTemplateIsNamedAndTheViewReleasesTheEngine) {
  presenter.OnInitialUpdate();
  // Asserted first, since a pointer that was never set would also count as expired further down.
  ASSERT_FALSE(engineReport.expired());
  ASSERT_FALSE(engineViewer.expired());
  // Kept weak from the start, so the test itself does not hold the sink that should go away.
  std::weak_ptr<CReportEvent> sink = presenter.GetEventSink();
  ASSERT_FALSE(sink.expired());
  presenter.OnDestroy();
  // Expired pointers show that no owner is left, so report, viewer and sink do not keep one
  // another alive.
  EXPECT_TRUE(engineReport.expired());
  EXPECT_TRUE(engineViewer.expired());
  EXPECT_TRUE(sink.expired());

  const auto broken = folder_ / "tarvex.grf";
  // {Missing} stands on the fourth line of this text and is declared nowhere. The message must
  // give that line and the file's name without its folder.
  std::ofstream(broken) << "[detail]\nA | a | 10\n[header]\n{Missing}\n";
  ReportPresenter other(form, [this] { return MakeEngine(); }, broken.string());
  boxes.Clear();
  other.OnInitialUpdate();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                               "CReportView::OnInitialUpdate：tarvex.grf 第 4 行：未声明的参数 {Missing}"});
}
