// The README's roads walked as a newcomer walks them, with the data its scripts make
// (scripts/sample-log.py, scripts/sample-airport.py), in a program folder of the test's own
// (its own database) and with the sample data source "ZiZO" as the README has the user add it.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/canvas/Canvas.h"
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

// Every box the program raised, in order: a dialog by its title, a message box as
// "TITLE: TEXT". A walk expects exactly the ones its steps answer; any other fails it by name.
std::vector<std::string> BoxesRaised(const TarvexProcess& p) {
  std::vector<std::string> boxes;
  std::istringstream dump(p.Dump());
  std::string text;
  for (std::string line; std::getline(dump, line);) {
    if (line.rfind("modal=", 0) == 0) boxes.push_back(line.substr(6));
    if (line.rfind("msgbox=", 0) == 0) text = line.substr(7);
    if (line.rfind("msgboxcaption=", 0) == 0) boxes.push_back(line.substr(14) + ": " + text);
  }
  return boxes;
}

// The picture a curve view painted, and how many of its pixels in a region are bright: the
// traces the view draws are; its background and grid lines are dark.
struct Picture {
  std::optional<tarvex::canvas::Canvas> canvas;
  explicit Picture(const fs::path& png) : canvas(tarvex::canvas::Canvas::LoadPng(png)) {}
  // The bright pixels in columns [x0, x1) and rows [y0, y1).
  int Bright(int x0, int x1, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto c = canvas->GetPixel(x, y);
        n += tarvex::canvas::RedOf(c) + tarvex::canvas::GreenOf(c) + tarvex::canvas::BlueOf(c) > 330 ? 1 : 0;
      }
    return n;
  }
};

// A time of a list row ("YYYY-MM-DD hh:mm:ss") inside [from, to].
bool Within(const std::string& time, const std::string& from, const std::string& to) {
  return time.size() == from.size() && from <= time && time <= to;
}

// The cells of a dumped row ("a|b|c").
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream in(row);
  for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
  return cells;
}

}  // namespace

// "Airport noise, step by step", every step on the README's sample data: the airport and its
// point entered in their forms, the sample schedule imported, the sample measurement read from
// the maker's database (the toolbar's 读取数据库, the day typed, a curve at one second a pixel),
// 噪声分析 finding its three fly-overs, the events saved at the point and matched to their
// flights and listed again by 事件列表 for their day, the daily report made, saved, exported as
// a workbook and saved as PDF.
TEST(ReadmeWalk, AirportNoiseStepByStepOnTheSampleData) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  ProgramFolder folder("readme-airport");
  AddShippedFiles(folder.Dir());
  // "A day at an airport" as the README sets it up, in a home of the test's own: the sample in
  // ~/tarvex-sample, its data source appended to ~/.odbc.ini. Nothing names the file to the
  // program (ODBCINI).
  const fs::path home = folder.Dir() / "home";
  const fs::path data = home / "tarvex-sample";
  RunSampleScript("sample-airport.py", data);
  {
    std::ifstream sample(data / "odbc.ini");
    std::ofstream(home / ".odbc.ini", std::ios::app) << sample.rdbuf();
  }
  ::unsetenv("ODBCINI");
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
      // 4. The toolbar's 读取数据库: point N1 (the only one, chosen), the sample's day typed as
      // the date box shows dates under LANG=C.UTF-8, 确定; 噪声分析 with its simple method.
      "realtool 读取数据库;waitdialog 读取数据选择;waitactive;dialog readday;entries dlg 1013 points;"
      "xclick dlg 1009;key ctrl+a;key text 03/05/2024;xclick dlg 5100;waitnomodal;settle;dump read;curve shown;"
      "realtool 噪声分析;waitdialog 分析类型选择;waitactive;xclick dlg 5100;settle;listdump found;"
      // 5. 保存 in the events list: the airport and the point; the events with their flights.
      "press 保存;waitdialog 选择测点;dlgpick 1039 " + airport + ";dlgpick 1040 " + point +
      ";dlgclick 1025;waitnomodal;settle;griddump saved;"
      // 事件 > 事件列表 shows them again: the point, the day and an end time after the events, 查询.
      "cmd 32871;type 1040 " + point + ";setday 2024-03-05 23:00:00;click 1058;griddump listed;"
      // 6. 报表 > 日报表: the day, 生成报表, 保存, 导出 a workbook, 保存为PDF.
      "cmd 32872;reportdate 2024-03-05;click 1087;reportdump report;click 1025;postclick 1093;"
      "filedialog " + book.string() + ";waitfile " + book.string() + ";settle;"
      "realclick 保存为PDF...;filedialog " + pdf.string() + ";waitfile " + pdf.string() + ";waitmsgbox 8;settle;exit";
  // The user's XDG folders, for where the map's browser keeps its files.
  const fs::path xdgData = folder.Dir() / "xdg-data", xdgCache = folder.Dir() / "xdg-cache";
  TarvexProcess p(TestInstance("readme-airport"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                   {"HOME", home.string()}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_TIME", ""},
                   {"TZ", "Asia/Shanghai"}, {"XDG_DATA_HOME", xdgData.string()},
                   {"XDG_CACHE_HOME", xdgCache.string()}},
                  folder.Exe());
  const int code = p.Wait();
  // The boxes the walk answers, and no other (one it does not expect may be why it stopped).
  EXPECT_EQ(BoxesRaised(p),
            (std::vector<std::string>{"操作提示: 机场数据保存成功！", "操作提示: 测点数据保存成功！", "航班导入",
                                      "操作提示: 航班信息导入完成！", "读取数据选择", "分析类型选择", "选择测点",
                                      "操作提示: 航班保存成功", "操作提示: 报告单生成成功！",
                                      "操作提示: 报告单保存成功！", "操作提示: 报表导出成功",
                                      "操作提示: 报表导出成功"}));
  ASSERT_EQ(code, 0) << p.Dump();
  // The map's browser (WebKit) kept its files inside the program's own user folders, not in a
  // folder of its own named after the program beside them.
  for (const fs::path& base : {xdgData, xdgCache})
    for (const char* name : {"Tarvex", "TarvexTestHost"}) EXPECT_FALSE(fs::exists(base / name)) << base / name;
  EXPECT_TRUE(fs::is_directory(xdgData / "tarvex" / "webkit")) << p.Dump();

  EXPECT_EQ(p.Value("flights.rows"), "4");
  // The read shows in a curve view as document data: the point's half hour, from its first
  // second, one second a pixel column.
  EXPECT_EQ(p.Value("points"), "N1|sel=N1") << p.Dump();
  EXPECT_EQ(p.Value("read.docdata.0"), "21|1800|N1") << p.Dump();
  EXPECT_NE(p.Value("read.frame.4").find("|CTarvexView|1|1|mode=5|"), std::string::npos) << p.Dump();
  EXPECT_EQ(p.Value("shown.docbegin"), "0") << p.Dump();
  EXPECT_EQ(p.Value("shown.docstep"), "1") << p.Dump();
  // Three fly-overs, three events.
  ASSERT_EQ(p.Value("found.rows"), "3") << p.Dump();
  EXPECT_EQ(p.Value("found.row.0").substr(0, 44), "1|2024-03-05 10:05:12|2024-03-05 10:05:49|85");
  // Each event saved with the flight shortly before it; the fourth flight has no event.
  ASSERT_EQ(p.Value("saved.rows"), "3") << p.Dump();
  const char* flights[] = {"|MU5101|", "|CA1502|", "|CZ3103|"};
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(p.Value("saved." + std::to_string(i)).find(flights[i]), std::string::npos)
        << p.Value("saved." + std::to_string(i));
  // 事件列表: the saved half hour, its three events, all three with their flights.
  ASSERT_EQ(p.Value("listed.rows"), "1") << p.Dump();
  EXPECT_EQ(p.Value("listed.0").rfind("北跑道测点|2024-03-05 10:00:00|2024-03-05 10:29:59|3|3|", 0), 0u)
      << p.Value("listed.0");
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
  const int code = p.Wait();
  EXPECT_EQ(BoxesRaised(p), std::vector<std::string>{"读取数据选择"});
  ASSERT_EQ(code, 0) << p.Dump();
  EXPECT_NE(p.Value("log.frame.0").find("|CTarvexView|1|1|mode=2|"), std::string::npos) << p.Dump();
  // The same view, now showing the point's samples as document data.
  EXPECT_EQ(p.Value("read.frames"), "1") << p.Dump();
  EXPECT_NE(p.Value("read.frame.0").find("|CTarvexView|1|1|mode=5|"), std::string::npos) << p.Dump();
  EXPECT_EQ(p.Value("read.docdata.0"), "21|1800|N1");
  EXPECT_EQ(p.Value("shown.mode"), "5") << p.Dump();
}

namespace {

// The sample run of "The first five minutes" (scripts/sample-log.py), in a program folder of
// the test's own whose log open-mode question is shown, as on a first start.
struct SampleRun {
  OwnXServer x;
  ProgramFolder folder{"readme-run"};
  fs::path run;
  SampleRun() {
    AddShippedFiles(folder.Dir());
    run = folder.Dir() / "run";
    RunSampleScript("sample-log.py", run);
  }
  // The README's "打开": the toolbar's button, clicked for real.
  std::string Open(const std::string& name) const {
    return "realtool 打开;waitchooseractive;filedialog " + (run / name).string() + ";";
  }
  // The sample data file opened as the README's step 4 opens it: "仪器选择" NX3140, "确定",
  // clicked.
  std::string OpenDataFile() const {
    return Open("N1_L_T.NX") +
           "waitdialog 仪器选择;waitactive;dialog choose;xclick dlg 1015;xclick dlg 3;waitcmd;settle;";
  }
  int Start(TarvexProcess*& out, const char* name, const std::string& script) {
    p = std::make_unique<TarvexProcess>(TestInstance(name), script, std::vector<std::string>{},
                                        std::map<std::string, std::string>{
                                            {"DISPLAY", x.Display()},
                                            {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                                            {"TARVEX_AUDIO_OUTPUT", "null"},
                                            {"TZ", "Asia/Shanghai"}},
                                        folder.Exe());
    out = p.get();
    return p->Wait();
  }
  std::unique_ptr<TarvexProcess> p;
};

}  // namespace

// Step 1 of the sample run: the log, "打开" checked in "LOG文件打开方式" and "确定" clicked,
// loads the run's recording beside its levels; "分割" chosen for "显示模式" in the grid with the
// mouse shows the recording's waveform in a band of its own below the levels; 播放 plays it;
// the recording's right-click menu offers its spectra and waterfalls.
TEST(ReadmeWalk, TheSampleLogOpensWithItsRecording) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  TarvexProcess* p = nullptr;
  const int code = s.Start(p, "readme-run-log",
                           s.Open("0001.log") +
                               "waitdialog LOG文件打开方式;waitactive;dialog mode;xclick dlg 1004;xclick dlg 5100;"
                               "waitcmd;settle;curve shown;curvepng $DIR/together.png;"
                               "gridclick 显示模式;gridbutton;gridchoose 分割;settle;grid split;curve divided;"
                               "curvepng $DIR/divided.png;"
                               "viewmenu menu 600 600;realtool 播放;waitplaymoved;dump played;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{"LOG文件打开方式"});
  ASSERT_EQ(code, 0) << p->Dump();
  EXPECT_EQ(p->Value("mode.title"), "LOG文件打开方式");
  // The recording, from 10:00:30 (Asia/Shanghai), below the log's two levels.
  EXPECT_EQ(p->Value("shown.wavfiles"), "1") << p->Dump();
  EXPECT_EQ(p->Value("shown.start.left.0"), "1709604030") << p->Dump();
  ASSERT_EQ(p->Value("shown.log.0").substr(0, 4), "120|") << p->Dump();
  const std::string menu = p->Value("menu.items");
  for (const char* item : {"OCT频谱分析", "1/3OCT瀑布图"})
    EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;

  // 分割, as the grid shows it after the click.
  const std::vector<std::string> grid = p->Values("split.item");
  EXPECT_NE(std::find(grid.begin(), grid.end(), "显示模式=分割|selected"), grid.end()) << p->Dump();
  // What the view drew. The plot spans the log's two minutes from 10:00:00 (its time axis runs
  // under it); the recording lasts from 10:00:30 to 10:00:50, a quarter to five twelfths of the
  // way. Its waveform band is the lowest: in the lowest quarter of the plot the recording's
  // columns show its waveform, where shown together (before 分割) there was nothing, and the
  // later columns, past its end, nothing; the levels of the whole two minutes are above it.
  const Picture together(p->Dir() / "together.png"), divided(p->Dir() / "divided.png");
  ASSERT_TRUE(together.canvas && divided.canvas) << p->Dump();
  const int w = divided.canvas->Width(), h = divided.canvas->Height();
  ASSERT_GT(w, 400);
  ASSERT_GT(h, 300);
  const int left = 7, right = w - 47, top = 33, bottom = h - 37;
  const auto column = [&](double share) { return left + int(share * (right - left)); };
  const int low = top + (bottom - top) * 3 / 4, high = top + (bottom - top) / 4;
  EXPECT_GT(divided.Bright(column(0.27), column(0.40), low, bottom - 2), 200)
      << "no waveform under the levels where the recording is";
  EXPECT_LT(together.Bright(column(0.27), column(0.40), low, bottom - 2), 10) << "a waveform before 分割";
  EXPECT_LT(divided.Bright(column(0.50), column(0.95), low, bottom - 2), 10)
      << "the lowest band shows something past the recording's end";
  EXPECT_GT(divided.Bright(column(0.50), column(0.95), top + 2, high), 50) << "no levels above the waveform";
}

// Step 1 walked on with the mouse alone: with "分割" chosen for "显示模式" by a real click on the
// grid's row and on its list (the row stays selected, its editor open), a drag over a stretch of
// the waveform and a right click on it, 1/3OCT分析 › 1/3OCT频谱分析: the stretch's spectrum opens
// in a view of its own, and the program answers. (With the row selected, the window's sizes were
// once handled frozen: each thaw made the row's editor anew, and a new editor with a button had
// the window sized again, without end; the host's watchdog ends such a hang after 2 s.)
TEST(ReadmeWalk, TheSampleLogsWaveformGivesTheSpectrumOfAStretchFromItsMenu) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  TarvexProcess* p = nullptr;
  // The recording lasts from a quarter to five twelfths of the plot's width, its waveform in the
  // plot's lowest quarter once divided (the test above): the drag and the click lie inside it.
  const int code = s.Start(p, "readme-run-spectrum",
                           s.Open("0001.log") +
                               "waitdialog LOG文件打开方式;waitactive;xclick dlg 1004;xclick dlg 5100;waitcmd;settle;"
                               "gridclick 显示模式;gridbutton;gridchoose 分割;settle;grid split;"
                               "input down 29% 88%;input move 34% 88%;input up 38% 88%;curve dragged;"
                               "rclick 34% 88%;waitmenu;menupick 1/3OCT分析;menupick 1/3OCT频谱分析;"
                               "waitframes 2;settle;spectrum spectrum;grid after;"
                               "pingstart 5;settle;pingstop quiet;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{"LOG文件打开方式"});
  ASSERT_EQ(code, 0) << p->Dump();
  const std::vector<std::string> grid = p->Values("split.item");
  EXPECT_NE(std::find(grid.begin(), grid.end(), "显示模式=分割|selected"), grid.end()) << p->Dump();
  EXPECT_EQ(p->Value("split.editor"), "显示模式|choice|shown") << p->Dump();
  // The drag selected a stretch inside the recording's time (the selection's share of the
  // view's width, as the levels keep it).
  const std::vector<std::string> levels = Cells(p->Value("dragged.log.0"));
  ASSERT_GE(levels.size(), 8u) << p->Dump();
  const double from = std::atof(levels[6].c_str()), to = std::atof(levels[7].c_str());
  EXPECT_GT(from, 0.25) << p->Value("dragged.log.0");
  EXPECT_LT(from, to) << p->Value("dragged.log.0");
  EXPECT_LT(to, 5.0 / 12.0) << p->Value("dragged.log.0");
  // The stretch's 1/3-octave spectrum, in a view of its own that fills the grid.
  EXPECT_EQ(p->Value("spectrum.view"), "1") << p->Dump();
  EXPECT_EQ(p->Value("spectrum.kind"), "1") << p->Dump();
  EXPECT_EQ(p->Value("spectrum.fraction"), "3") << p->Dump();
  EXPECT_EQ(p->Value("spectrum.file"), "0001.wav") << p->Dump();
  EXPECT_EQ(p->Value("after.view"), "SpectrumView") << p->Dump();
  // Quiet, the main loop answers at once.
  EXPECT_LT(std::atof(p->Value("quiet.pingheld").c_str()), 100.0) << p->Dump();
  EXPECT_GT(std::atoi(p->Value("quiet.pings").c_str()), 1) << p->Dump();
}

// Step 2: the recording by itself first asks "仪器选择"; "NX3140+" opens it from the start its
// FACT chunk gives, its right-click menu offers its spectra, a selected stretch gives its
// 1/3-octave spectrum and waterfall, and 另存为 saves a copy of it.
TEST(ReadmeWalk, TheSampleRecordingAsksForItsInstrumentAndSavesACopy) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  const fs::path copy = s.folder.Dir() / "copy.wav";
  TarvexProcess* p = nullptr;
  const int code = s.Start(p, "readme-run-wav",
                           s.Open("0001.wav") +
                               "waitdialog 仪器选择;waitactive;dialog choose;xclick dlg 1016;xclick dlg 5100;waitcmd;"
                               "settle;curve shown;viewmenu menu 600 300;"
                               // A stretch selected with the mouse, its 1/3-octave spectrum and waterfall.
                               "mouse down 20% 30%;mouse drag 70% 30%;mouse up 70% 30%;cmd 5079;settle;"
                               "spectrum spectrum;frame 0;cmd 32823;settle;waterfall fall;frame 0;"
                               "realtool 另存为;waitchooseractive;filedialog " + copy.string() + ";waitfile " +
                               copy.string() + ";settle;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{"仪器选择"});
  ASSERT_EQ(code, 0) << p->Dump();
  EXPECT_EQ(p->Value("shown.mode"), "3") << p->Dump();
  EXPECT_EQ(p->Value("shown.start.left.0"), "1709604030") << p->Dump();
  EXPECT_NE(p->Value("menu.items").find("1/3OCT频谱分析"), std::string::npos) << p->Value("menu.items");
  EXPECT_EQ(p->Value("spectrum.fraction"), "3") << p->Dump();
  EXPECT_EQ(p->Value("spectrum.file"), "0001.wav") << p->Dump();
  EXPECT_NE(p->Value("fall.rows"), "<missing>") << p->Dump();
  EXPECT_NE(p->Value("fall.rows"), "0") << p->Dump();
  EXPECT_EQ(fs::file_size(copy), fs::file_size(s.run / "0001.wav"));
}

// Step 3: the run log opens by itself, and the recording of its run in a view of its own.
TEST(ReadmeWalk, TheSampleRunLogOpensWithTheRecordingOfItsRun) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  TarvexProcess* p = nullptr;
  const int code = s.Start(p, "readme-run-runlog",
                           // Ctrl+O, the key the README gives beside the button.
                           "key ctrl+o;waitchooseractive;filedialog " + (s.run / "runlog/LOG_SAMPLE.NX").string() +
                               ";waitcmd;waitframes 2;settle;dump runlog;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{});
  ASSERT_EQ(code, 0) << p->Dump();
  EXPECT_EQ(p->Value("runlog.docdata.0"), "26|120|LOG_SAMPLE.NX") << p->Dump();
  EXPECT_NE(p->Value("runlog.frame.1").find("SAMPLE_01.wav"), std::string::npos) << p->Dump();
}

// Steps 4 and 5: 噪声分析 (its toolbar button, clicked) finds the data file's two fly-overs
// ("仪器选择" NX3140), each listed from before its peak (11:03:00, 11:07:00) to after it; the
// toolbar's DB31/470 evaluates the analysed workbook's two passes, 84 dB near 12:00:45 and
// 78 dB near 12:02:30.
TEST(ReadmeWalk, TheSampleDataFileAndWorkbookAreAnalysed) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  TarvexProcess* p = nullptr;
  const int code = s.Start(
      p, "readme-run-files",
      s.OpenDataFile() +
          "dump data;"
          "realtool 噪声分析;settle;listdump found;" +
          s.Open("analysed.xlsx") + "waitcmd;settle;realtool DB31/470;settle;db31470 db;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{"仪器选择"});
  ASSERT_EQ(code, 0) << p->Dump();
  EXPECT_NE(p->Value("data.docdata.0").find("21|600|"), std::string::npos) << p->Dump();
  // 噪声事件列表: the two fly-overs, each rising over the 50 dB floor less than 25 s before its
  // peak and back under it less than 25 s after.
  ASSERT_EQ(p->Value("found.rows"), "2") << p->Dump();
  const std::pair<const char*, const char*> peaks[] = {{"2024-03-05 11:02:35", "2024-03-05 11:03:00"},
                                                        {"2024-03-05 11:06:35", "2024-03-05 11:07:00"}};
  for (int i = 0; i < 2; ++i) {
    const std::string row = p->Value("found.row." + std::to_string(i));
    const std::vector<std::string> cells = Cells(row);
    ASSERT_GE(cells.size(), 3u) << row;
    EXPECT_TRUE(Within(cells[1], peaks[i].first, peaks[i].second)) << row;
    std::string end = peaks[i].second;
    end.replace(14, 5, i == 0 ? "03:25" : "07:25");
    EXPECT_TRUE(Within(cells[2], peaks[i].second, end)) << row;
  }
  // The DB31/470 view: its two passes and their maxima.
  EXPECT_EQ(p->Value("db.view"), "1") << p->Dump();
  EXPECT_EQ(p->Value("db.entries"), "2") << p->Dump();
  const std::vector<std::string> pass1 = Cells(p->Value("db.row.0")), pass2 = Cells(p->Value("db.row.1"));
  ASSERT_EQ(pass1.size(), 4u) << p->Dump();
  ASSERT_EQ(pass2.size(), 4u) << p->Dump();
  EXPECT_EQ(pass1[3], "84.00");
  EXPECT_EQ(pass2[3], "78.00");
  // Each from its start to its end holds its peak.
  EXPECT_TRUE(Within("2024-03-05 12:00:45", pass1[1], pass1[2])) << p->Value("db.row.0");
  EXPECT_TRUE(Within("2024-03-05 12:02:30", pass2[1], pass2[2])) << p->Value("db.row.1");
}

namespace {

// The changes a frame's view had heard at a dump (LABEL.heard.I=CLASS|ALL...), by frame (frames
// keep their place: a new one comes last): its class and every change it heard.
std::map<std::string, std::pair<std::string, int>> HeardBy(const TarvexProcess& p, const std::string& label) {
  std::map<std::string, std::pair<std::string, int>> heard;
  const std::string frames = p.Value(label + ".frames");
  for (int i = 0; i < std::atoi(frames.c_str()); ++i) {
    const std::string line = p.Value(label + ".heard." + std::to_string(i));
    const std::size_t a = line.find('|');
    if (a == std::string::npos) continue;
    heard["frame " + std::to_string(i)] = {line.substr(0, a), std::atoi(line.substr(a + 1).c_str())};
  }
  return heard;
}

// How many times each curve view had drawn its document's picture at a dump
// (LABEL.docredraws.I), by frame.
std::map<std::string, int> RedrawsBy(const TarvexProcess& p, const std::string& label) {
  std::map<std::string, int> redraws;
  const std::string frames = p.Value(label + ".frames");
  for (int i = 0; i < std::atoi(frames.c_str()); ++i) {
    const std::string count = p.Value(label + ".docredraws." + std::to_string(i));
    if (!count.empty()) redraws["frame " + std::to_string(i)] = std::atoi(count.c_str());
  }
  return redraws;
}

// The rows of the events list at LABEL (listdump).
std::vector<std::string> ListRows(const TarvexProcess& p, const std::string& label) {
  std::vector<std::string> rows;
  const int n = std::atoi(p.Value(label + ".rows").c_str());
  for (int i = 0; i < n; ++i) rows.push_back(p.Value(label + ".row." + std::to_string(i)));
  return rows;
}

}  // namespace

// One 噪声分析 is one change of the document, its background levels with it: every view open
// before it (the curve view of the data) hears it once, and the curve view draws the data once.
TEST(ReadmeWalk, OneNoiseAnalysisUpdatesEachViewOnce) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  TarvexProcess* p = nullptr;
  const int code = s.Start(
      p, "readme-run-updates",
      s.OpenDataFile() +
          "dump before;"
          "realtool 噪声分析;settle;dump after;listdump found;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{"仪器选择"});
  ASSERT_EQ(code, 0) << p->Dump();
  EXPECT_EQ(p->Value("found.rows"), "2") << p->Dump();
  const auto before = HeardBy(*p, "before");
  const auto after = HeardBy(*p, "after");
  ASSERT_FALSE(before.empty()) << p->Dump();
  for (const auto& [frame, seen] : before) {
    ASSERT_TRUE(after.count(frame)) << frame << "\n" << p->Dump();
    EXPECT_EQ(after.at(frame).second - seen.second, 1) << frame << " (" << seen.first << ")\n" << p->Dump();
  }
  const auto drawnBefore = RedrawsBy(*p, "before");
  const auto drawnAfter = RedrawsBy(*p, "after");
  ASSERT_EQ(drawnBefore.size(), 1u) << p->Dump();
  for (const auto& [frame, drawn] : drawnBefore) {
    ASSERT_TRUE(drawnAfter.count(frame)) << frame << "\n" << p->Dump();
    EXPECT_EQ(drawnAfter.at(frame) - drawn, 1) << frame << "\n" << p->Dump();
  }
  // The view-properties grid shows the analysis once: one fill, in the one pass that followed it.
  EXPECT_EQ(std::stoi(p->Value("after.gridfills")) - std::stoi(p->Value("before.gridfills")), 1) << p->Dump();
  EXPECT_GT(std::stoi(p->Value("after.followpasses")), std::stoi(p->Value("before.followpasses"))) << p->Dump();
  // The events list opened with the analysed events: it filled itself, and heard no change.
  int lists = 0;
  for (const auto& [frame, seen] : after)
    if (seen.first.find("EventsView") != std::string::npos) {
      ++lists;
      EXPECT_EQ(seen.second, 0) << frame;
    }
  EXPECT_EQ(lists, 1) << p->Dump();
}

// Steps 4 then 5 in one window: after the workbook is read, no result view shows the data
// file's rows or figures. A fresh program opening the workbook shows no events list, and
// neither does this one: the list of the data file closes with the read (its summary would
// otherwise show the workbook's unanalysed passes). After 噪声分析 the list lists what a fresh
// program lists.
TEST(ReadmeWalk, AWorkbookReadAfterAnAnalysedDataFileShowsNoStaleEvents) {
  SampleRun s;
  ASSERT_FALSE(s.x.Display().empty());
  TarvexProcess* p = nullptr;
  const int code = s.Start(
      p, "readme-run-stale",
      s.OpenDataFile() +
          "realtool 噪声分析;settle;listdump first;dump analysed;" +
          s.Open("analysed.xlsx") + "waitcmd;settle;dump read;"
          "realtool DB31/470;settle;db31470 db;dump evaluated;"
          "realtool 噪声分析;settle;listdump again;exit");
  EXPECT_EQ(BoxesRaised(*p), std::vector<std::string>{"仪器选择"});
  ASSERT_EQ(code, 0) << p->Dump();
  ASSERT_EQ(p->Value("first.rows"), "2") << p->Dump();
  EXPECT_EQ(p->Value("db.entries"), "2") << p->Dump();
  const auto listsOpen = [&](const std::string& label) {
    int lists = 0;
    for (const auto& [frame, seen] : HeardBy(*p, label))
      if (seen.first.find("EventsView") != std::string::npos) ++lists;
    return lists;
  };
  ASSERT_EQ(listsOpen("analysed"), 1) << p->Dump();
  // The list of the data file went with the read; DB31/470 opens none.
  EXPECT_EQ(listsOpen("read"), 0) << p->Dump();
  EXPECT_EQ(listsOpen("evaluated"), 0) << p->Dump();

  // The same workbook analysed in a fresh program.
  SampleRun fresh;
  TarvexProcess* q = nullptr;
  ASSERT_EQ(fresh.Start(q, "readme-run-fresh",
                        fresh.Open("analysed.xlsx") + "waitcmd;settle;realtool 噪声分析;settle;listdump again;exit"),
            0)
      << q->Dump();
  ASSERT_NE(q->Value("again.rows"), "0") << q->Dump();
  EXPECT_EQ(ListRows(*p, "again"), ListRows(*q, "again")) << p->Dump();
  EXPECT_NE(ListRows(*p, "again"), ListRows(*p, "first"));
}
