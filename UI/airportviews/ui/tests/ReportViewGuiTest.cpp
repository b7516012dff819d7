// The daily report view in the running program (gui, under Xvfb): a program folder of the
// test's own with a database that holds one measured day.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "OwnXServer.h"
#include "TarvexProcess.h"
#include "airportstore/DataManager.h"
#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/AirportTable.h"
#include "foundation/DbConnection.h"
#include "platform/os/Paths.h"
#include "platform/report/tests/PdfText.h"

namespace fs = std::filesystem;

namespace {

// The program linked into dir beside its report templates and a database with airport
// "测试机场", point "东跑道测点" and the events of 2023-05-01 with flights CA1501 and HU7204.
fs::path MakeProgramFolder(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "report");
  fs::copy_file(TARVEX_SOURCE_DIR "/UI/res/runtime/report/tarvex.grf", dir / "report" / "tarvex.grf");
  fs::copy_file(TARVEX_SOURCE_DIR "/UI/res/runtime/report/report.xlsx", dir / "report" / "report.xlsx");
  tarvex::os::SetProgramFolder(dir);
  GetDataManager().InitTables();
  AirportRow airport;
  airport.airportname = "测试机场";
  EXPECT_TRUE(InsertAirport(airport));
  MonitorPointRow point;
  point.aid = airport.aid;
  point.name = "东跑道测点";
  point.loction = "跑道东端";
  EXPECT_TRUE(InsertMonitorPoint(point));
  for (const auto& [number, time] : {std::pair<std::string, std::string>{"CA1501", "2023-05-01 08:25:00"},
                                     {"HU7204", "2023-05-01 20:10:00"}}) {
    FlightInfoRow f;
    f.aid = airport.aid;
    f.fltd = number;
    f.atot = time;
    f.date = time.substr(0, 10);
    f.no = number == "CA1501" ? "0000001" : "0000002";
    f.type = "1";
    EXPECT_TRUE(InsertFlightInfo(f));
  }
  EventSourceRow source;
  source.mid = point.mid;
  source.startTime = "2023-05-01 08:00:00";
  source.endTime = "2023-05-01 21:00:00";
  EXPECT_TRUE(InsertEventSource(source));
  int no = 1;
  for (const auto& [time, flight] : {std::pair<std::string, std::string>{"2023-05-01 08:30:15", "CA1501"},
                                     {"2023-05-01 20:12:40", "HU7204"}}) {
    FlightEventRow e;
    e.mid = point.mid;
    e.sid = source.sid;
    e.startTime = e.endTime = time;
    e.no = "000000" + std::to_string(no++);
    e.lepn = 90;
    e.type = 1;
    EXPECT_TRUE(InsertFlightEvent(e));
    GetDatabase().execDML(("update FlightEvents set flightList = '" + flight + "' where eid = '" +
                           e.eid + "';").c_str());
  }
  GetDatabase().Close();
  tarvex::os::SetProgramFolder({});
  const fs::path exe = dir / "Tarvex";
  std::error_code ec;
  PlaceTestHost(exe, ec);
  EXPECT_FALSE(ec) << ec.message();
  return exe;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What openpyxl reads from a workbook (the report export tests' reader), one fact a line.
std::string WorkbookFacts(const fs::path& book) {
  const std::string command =
      "/usr/bin/python3 '" TARVEX_SOURCE_DIR "/UI/airportstore/tests/dump_report.py' '" + book.string() + "' 2>&1";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

}  // namespace

TEST(ReportViewGui, GenerateSaveListExportAndPrintADay) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const fs::path dir = fs::current_path() / ("tarvex-reportview-" + std::to_string(getpid()));
  const fs::path exe = MakeProgramFolder(dir);
  const std::string out = (dir / "日报.xlsx").string();
  const std::string pdf = (dir / "日报.pdf").string();
  const std::string printed = (dir / "打印.pdf").string();
  {
    TarvexProcess p(TestInstance("reportview"),
                    "cmd 32872;reportdump a;reportdate 2023-05-01;click 1087;reportdump b;"
                    "click 1025;reportdump c;postclick 1093;filedialog " + out +
                        ";waitfile " + out + ";settle;reportpdf " + pdf + ";reportprint " + printed +
                        ";formdump f;exit",
                    {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                    exe.string());
    ASSERT_EQ(p.Wait(), 0);
    // Opened on an airport without saved reports: the empty template, only create enabled.
    EXPECT_EQ(p.Value("a.view"), "1");
    EXPECT_EQ(p.Value("a.airport"), "测试机场");
    EXPECT_EQ(p.Value("a.point"), "东跑道测点");
    EXPECT_EQ(p.Value("a.cards"), "0");
    EXPECT_EQ(p.Value("a.button.1087") + p.Value("a.button.1027") + p.Value("a.button.1025") +
                  p.Value("a.button.1093"),
              "1000");
    EXPECT_EQ(p.Value("a.pages"), "1");
    EXPECT_EQ(p.Value("a.param.MonitorPointName"), "");
    // Created: shown, not listed, save and export enabled.
    EXPECT_EQ(p.Value("b.param.MonitorPointName"), "东跑道测点");
    EXPECT_EQ(p.Value("b.param.DateTime"), "2023-05-01");
    EXPECT_EQ(p.Value("b.param.TotalTimes"), "2");
    EXPECT_EQ(p.Value("b.record.0"),
              "|2023-05-01 08:00|2023-05-01 21:00|2023-05-01 08:30|2023-05-01 08:30|0.0|90.0|0.0|"
              "CA1501|起飞|||");
    EXPECT_NE(p.Value("b.record.1").find("|HU7204|"), std::string::npos);
    EXPECT_EQ(p.Value("b.cards"), "0");
    EXPECT_EQ(p.Value("b.button.1027") + p.Value("b.button.1025") + p.Value("b.button.1093"), "011");
    // Saved: listed as a card, delete and export enabled.
    EXPECT_EQ(p.Value("c.cards"), "1");
    EXPECT_EQ(p.Value("c.card.0"), "2023-05-01    测试机场,东跑道测点");
    EXPECT_EQ(p.Value("c.sel"), "0");
    EXPECT_EQ(p.Value("c.button.1027") + p.Value("c.button.1025") + p.Value("c.button.1093"), "101");
    EXPECT_EQ(p.Values("msgbox"),
              (std::vector<std::string>{"报告单生成成功！", "报告单保存成功！", "报表导出成功"}));
    EXPECT_EQ(p.Value("f.caption"), "日报表");
  }
  EXPECT_GT(fs::file_size(out), 1000u);
  const std::string text = PdfText(pdf);
  for (const char* expected : {"东跑道测点", "2023-05-01", "CA1501", "HU7204"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Printed in the report's own orientation (landscape), as pages of text, not pictures.
  const std::string printedText = PdfText(printed);
  for (const char* expected : {"东跑道测点", "2023-05-01", "CA1501", "HU7204"})
    EXPECT_NE(printedText.find(expected), std::string::npos) << expected << "\n" << printedText;
  const std::string info = PdfInfo(printed);
  double width = 0, height = 0;
  const std::size_t size = info.find("Page size:");
  ASSERT_NE(size, std::string::npos) << info;
  ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &width, &height), 2) << info;
  EXPECT_GT(width, height) << info;
  EXPECT_EQ(info.find("Page rot:         90"), std::string::npos) << info;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The day's two exports with real keys: a name typed without its extension over a file that is
// there is asked about; No leaves the file as it was, Yes replaces it with a report that a
// reader of its kind reads back.
TEST(ReportViewGui, AnExportNamedWithoutItsExtensionOverAFileIsAskedAbout) {
  struct Kind {
    const char* name;
    const char* button;     // the button that exports
    const char* extension;  // the extension the export adds
  };
  OwnXServer x;  // real keys: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  for (const Kind& k : {Kind{"workbook", "导出", "xlsx"}, Kind{"PDF", "保存为PDF...", "pdf"}}) {
    SCOPED_TRACE(k.name);
    const fs::path dir = fs::current_path() / ("tarvex-reportexport-" + std::to_string(getpid()));
    const fs::path exe = MakeProgramFolder(dir);
    const std::string answer = "waitmodal 1;waitgtkactive;key enter;";  // the default button
    const std::string typeName =
        "waitchooseractive;nocompletion;key ctrl+a;key text $DIR/victim;waitentrytext $DIR/victim;waitaccepting;key enter;";
    const std::string save = std::string("realclick ") + k.button + ";";
    const std::string script =
        "cmd 32872;reportdate 2023-05-01;postclick 1087;waitmsgbox 1;" + answer +
        // No: the dialog again, the file as it was.
        save + typeName + "waitmsgbox 2;waitmodal 1;waitgtkactive;key alt+n;waitchooseractive;dump no;"
        "waitfile $DIR/go;key esc;waitnomodal;" +
        // Yes: the file replaced.
        save + typeName + "waitmsgbox 3;" + answer + "waitmsgbox 4;" + answer + "waitnomodal;exit";
    TarvexProcess p(TestInstance("reportexport"), script, {},
                    {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "shown"}, {"HOME", "$DIR"},
                     {"XDG_CONFIG_HOME", "$DIR/config"}},
                    exe.string());
    const fs::path victim = p.Dir() / (std::string("victim.") + k.extension);
    {
      std::ofstream(victim, std::ios::binary) << "keep these bytes";
    }
    const std::string before = ReadAll(victim);
    ASSERT_TRUE(p.WaitForDump("no")) << p.Dump();
    EXPECT_EQ(ReadAll(victim), before);
    EXPECT_FALSE(fs::exists(p.Dir() / "victim"));
    std::ofstream(p.Dir() / "go") << "1";
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    const std::string question = victim.string() + " 已存在，要替换它吗？";
    // Either export says it is done.
    EXPECT_EQ(p.Values("msgbox"), (std::vector<std::string>{"报告单生成成功！", question, question, "报表导出成功"}));
    EXPECT_FALSE(fs::exists(p.Dir() / "victim"));
    // The report written, as its reader reads it.
    const std::string text = std::string(k.extension) == "xlsx" ? WorkbookFacts(victim) : PdfText(victim);
    for (const char* expected : {"东跑道测点", "2023-05-01", "CA1501", "HU7204"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}
