// The README's roads walked as a newcomer walks them, with the data its scripts make
// (scripts/sample-log.py, scripts/sample-airport.py), in a program folder of the test's own
// (its own database) and with the sample data source "ZiZO" as the README has the user add it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/report/tests/PdfText.h"

namespace fs = std::filesystem;

namespace {

// Runs one of the README's sample scripts with the system's Python (openpyxl is a Debian
// package) into folder.
void RunSampleScript(const char* script, const fs::path& folder) {
  const std::string command = std::string("/usr/bin/python3 '" TARVEX_SOURCE_DIR "/scripts/") + script +
                              "' '" + folder.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The program's folder with the files it ships beside itself (report templates, map page).
void AddShippedFiles(const fs::path& dir) {
  const fs::path bin = TARVEX_BIN_DIR;
  fs::copy(bin / "report", dir / "report", fs::copy_options::recursive);
  fs::copy(bin / "map", dir / "map", fs::copy_options::recursive);
  for (const char* file : {"map.html", "setting.ini"}) fs::copy_file(bin / file, dir / file);
}

// What openpyxl reads from a workbook, one fact a line.
std::string WorkbookFacts(const fs::path& book) {
  const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                              "/UI/airportstore/tests/dump_report.py' '" + book.string() + "' 2>&1";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

}  // namespace

// "Airport noise, step by step", every step on the README's sample data: the airport and its
// point entered in their forms, the sample schedule imported, the sample measurement read from
// the maker's database (文件 > 读取), 噪声分析 finding its three fly-overs, the events saved at
// the point and matched to their flights, the daily report made, saved, exported as a workbook
// and saved as PDF.
TEST(ReadmeWalk, AirportNoiseStepByStepOnTheSampleData) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  ProgramFolder folder("readme-airport");
  AddShippedFiles(folder.Dir());
  const fs::path data = folder.Dir() / "sample";
  RunSampleScript("sample-airport.py", data);
  const fs::path book = folder.Dir() / "日报.xlsx";
  const fs::path pdf = folder.Dir() / "日报.pdf";
  const std::string airport = "样例机场", point = "北跑道测点";
  const std::string script =
      // 1. 数据维护 > 机场维护: 新增, name, description, 保存.
      "cmd 65001;xclick view 1028;type 1032 " + airport + ";type 1004 README的样例;"
      "xclick view 1025;waitmsgbox 1;"
      // 2. 数据维护 > 点位管理: 新增, name, airport, place, 保存.
      "cmd 32864;waitmap;xclick view 1028;type 1040 " + point + ";pick 1039 0;type 1033 跑道北端;"
      "xclick view 1025;waitmsgbox 2;"
      // 3. 航班 > 导入航班: the airport, 文件选择, the sample workbook.
      "cmd 32875;waitdialog 航班导入;dlgtext 1039 " + airport + ";dlgclick 1043;filedialog " +
      (data / "flights.xlsx").string() + ";waitmsgbox 3;dialogbutton cancel;waitnomodal;"
      "cmd 32869;type 1039 " + airport + ";click 1051;griddump flights;"
      // 4. 文件 > 读取: point N1, the sample's day, 确定; 噪声分析 with its simple method.
      "cmd 32854;waitdialog 读取数据选择;dlgtime 1009 2024-03-05 00:00:00;dialogbutton ok;"
      "settle;dump read;cmd 32859;waitdialog 分析类型选择;dialogbutton ok;settle;listdump found;"
      // 5. 保存 in the events list: the airport and the point; the events with their flights.
      "press 保存;waitdialog 选择测点;dlgpick 1039 " + airport + ";dlgpick 1040 " + point +
      ";dlgclick 1025;waitnomodal;settle;griddump saved;"
      // 6. 报表 > 日报表: the day, 生成报表, 保存, 导出 a workbook, 保存为PDF.
      "cmd 32872;reportdate 2024-03-05;click 1087;reportdump report;click 1025;postclick 1093;"
      "filedialog " + book.string() + ";waitfile " + book.string() + ";settle;"
      "realclick 保存为PDF...;filedialog " + pdf.string() + ";waitfile " + pdf.string() + ";waitmsgbox 8;settle;exit";
  TarvexProcess p(TestInstance("readme-airport"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                   {"ODBCINI", (data / "odbc.ini").string()}, {"TZ", "Asia/Shanghai"}},
                  folder.Exe());
  ASSERT_EQ(p.Wait(), 0) << p.Dump();

  EXPECT_EQ(p.Values("msgbox"),
            (std::vector<std::string>{"机场数据保存成功！", "测点数据保存成功！", "航班信息导入完成！",
                                      "航班保存成功", "报告单生成成功！", "报告单保存成功！",
                                      "报表导出成功", "报表导出成功"}));
  EXPECT_EQ(p.Value("flights.rows"), "4");
  // The read shows in a curve view as document data: the point's half hour.
  EXPECT_EQ(p.Value("read.docdata.0"), "21|1800|N1") << p.Dump();
  EXPECT_NE(p.Value("read.frame.4").find("|CTarvexView|1|1|mode=5|"), std::string::npos) << p.Dump();
  // Three fly-overs, three events.
  ASSERT_EQ(p.Value("found.rows"), "3") << p.Dump();
  EXPECT_EQ(p.Value("found.row.0").substr(0, 44), "1|2024-03-05 10:05:12|2024-03-05 10:05:49|85");
  // Each event saved with the flight shortly before it; the fourth flight has no event.
  ASSERT_EQ(p.Value("saved.rows"), "3") << p.Dump();
  const char* flights[] = {"|MU5101|", "|CA1502|", "|CZ3103|"};
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(p.Value("saved." + std::to_string(i)).find(flights[i]), std::string::npos)
        << p.Value("saved." + std::to_string(i));
  // The day's report: the point, three fly-overs, each with its flight.
  EXPECT_EQ(p.Value("report.param.MonitorPointName"), point);
  EXPECT_EQ(p.Value("report.param.TotalTimes"), "3");
  EXPECT_NE(p.Value("report.record.1").find("|CA1502|起飞|B738|36R|南"), std::string::npos)
      << p.Value("report.record.1");
  const std::string facts = WorkbookFacts(book);
  const std::string text = PdfText(pdf);
  for (const char* expected : {"北跑道测点", "2024-03-05", "MU5101", "CA1502", "CZ3103"}) {
    EXPECT_NE(facts.find(expected), std::string::npos) << expected << "\n" << facts;
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

// "To try the program without an instrument": the sample run's log opens (its header found by
// the time both files share), and 文件 > 读取 from the maker's database with that log's curve
// view active turns the view to what was read.
TEST(ReadmeWalk, TheSampleLogOpensAndAReadFromTheDatabaseShowsInItsView) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  ProgramFolder folder("readme-log", LogOpenModeIni(false));
  AddShippedFiles(folder.Dir());
  const fs::path data = folder.Dir() / "sample";
  RunSampleScript("sample-log.py", data / "run");
  RunSampleScript("sample-airport.py", data);
  // The header is found by the log's time: the script gives both one, to the nanosecond.
  EXPECT_EQ(fs::last_write_time(data / "run" / "a.nx"), fs::last_write_time(data / "run" / "0001.log"));
  const std::string script =
      "waitcurvefile 0001.log;settle;dump log;cmd 32854;waitdialog 读取数据选择;"
      "dlgtime 1009 2024-03-05 00:00:00;dialogbutton ok;settle;dump read;curve shown;exit";
  TarvexProcess p(TestInstance("readme-log"), script, {(data / "run" / "0001.log").string()},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                   {"ODBCINI", (data / "odbc.ini").string()}, {"TZ", "Asia/Shanghai"}},
                  folder.Exe());
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{}) << p.Dump();
  EXPECT_NE(p.Value("log.frame.0").find("|CTarvexView|1|1|mode=2|"), std::string::npos) << p.Dump();
  // The same view, now showing the point's samples as document data.
  EXPECT_EQ(p.Value("read.frames"), "1") << p.Dump();
  EXPECT_NE(p.Value("read.frame.0").find("|CTarvexView|1|1|mode=5|"), std::string::npos) << p.Dump();
  EXPECT_EQ(p.Value("read.docdata.0"), "21|1800|N1");
  EXPECT_EQ(p.Value("shown.mode"), "5") << p.Dump();
}
