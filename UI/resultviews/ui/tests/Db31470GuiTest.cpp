// DB31/470 of a workbook's events in the running program (gui, under Xvfb): the workbook is
// opened through the file dialog, its two marked events are evaluated, and the figures the
// view shows are those worked out here by hand from the levels written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"
#include "platform/excel/XlsxWriter.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kOctaveColumns = {
    "测点名", "测量时间", "测量量程", "测量模式", "计权模式", "积分时间", "16Hz", "31Hz5", "63Hz", "125Hz",
    "250Hz", "500Hz", "1kHz", "2kHz", "4kHz", "8kHz", "16kHz", "A计权", "C计权", "Z计权"};

std::string Clock(int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-03-05 10:%02d:%02d", second / 60, second % 60);
  return text;
}

// Energy mean of whole-dB levels.
double EnergyMean(const std::vector<int>& levels) {
  double sum = 0;
  for (int l : levels) sum += std::pow(10.0, l / 10.0);
  return 10 * std::log10(sum / double(levels.size()));
}

// An analysed octave workbook of one-second rows from 2024-03-05 10:00:00 whose A-weighted
// level is a[row] (40 dB in every band); a marker row ("1h") after rows 99 and 199 closes
// each event.
::testing::AssertionResult WriteOctaveBook(const fs::path& path, const std::vector<int>& a) {
  tarvex::excel::XlsxWriter book(path);
  const int sheet = book.AddSheet("OCT分析");
  if (sheet < 0) return ::testing::AssertionFailure() << "no sheet";
  for (std::size_t c = 0; c < kOctaveColumns.size(); ++c) book.WriteText(sheet, 0, int(c), kOctaveColumns[c]);
  int row = 1;
  auto write = [&](int second, const char* integral) {
    book.WriteText(sheet, row, 0, "P1");
    book.WriteText(sheet, row, 1, Clock(second));
    book.WriteText(sheet, row, 2, "30-130");
    book.WriteText(sheet, row, 3, "Leq,1m");
    book.WriteText(sheet, row, 4, "A");
    book.WriteText(sheet, row, 5, integral);
    for (int k = 0; k < 14; ++k) book.WriteNumber(sheet, row, 6 + k, k == 11 ? a[std::size_t(second)] : 40);
    ++row;
  };
  for (int s = 0; s < int(a.size()); ++s) {
    write(s, "1s");
    if (s == 99 || s == 199) write(s, "1h");
  }
  std::string error;
  if (!book.Close(&error)) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Db31470Gui, AWorkbooksEventsAreEvaluatedFromTheirSamples) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-db31470-book"),
                  "waitfile $DIR/ready;cmd 57601;filedialog $DIR/book.xlsx;waitcmd;db31470 y;cmd 32852;"
                  "db31470 x;listdump w;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}});
  // 200 one-second rows of A-weighted levels: 50 dB, with a pass of 84 dB at row 45 and one of
  // 78 dB at row 150; a marker row ("1h") after rows 99 and 199 closes each event.
  std::vector<int> a(200, 50);
  const int pass1[] = {70, 80, 84, 80, 70}, pass2[] = {66, 72, 78, 72, 66};
  for (int i = 0; i < 5; ++i) {
    a[std::size_t(43 + i)] = pass1[i];
    a[std::size_t(148 + i)] = pass2[i];
  }
  ASSERT_TRUE(WriteOctaveBook(p.Dir() / "book.xlsx", a));
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  ASSERT_EQ(p.Value("y.enabled"), "1") << p.Dump();
  ASSERT_EQ(p.Value("x.entries"), "2");

  // By hand: each event's maximum, and the samples around it within 10 dB of it.
  //   event 1 (rows 0..99): 84 dB at row 45; 80 dB at rows 44 and 46 -> rows 43..47
  //   event 2 (rows 100..199): 78 dB at row 150; 72 dB at rows 149 and 151 -> rows 148..152
  EXPECT_EQ(p.Value("w.rows"), "2");
  EXPECT_TRUE(p.Value("w.row.0").starts_with("1|" + Clock(43) + "|" + Clock(47) + "|84.00")) << p.Value("w.row.0");
  EXPECT_TRUE(p.Value("w.row.1").starts_with("2|" + Clock(148) + "|" + Clock(152) + "|78.00")) << p.Value("w.row.1");
  // The background is every other row's level; the total every row's.
  std::vector<int> outside;
  for (int s = 0; s < 200; ++s)
    if (!(s >= 43 && s <= 47) && !(s >= 148 && s <= 152)) outside.push_back(a[std::size_t(s)]);
  const double background = EnergyMean(outside), total = EnergyMean(a);
  char text[32];
  std::snprintf(text, sizeof text, "%.1fdB", background);
  EXPECT_EQ(p.Value("x.table.6"), std::string("背景噪声|") + text);
  std::snprintf(text, sizeof text, "%.1fdB", total);
  EXPECT_TRUE(p.Value("x.table.7").ends_with(std::string("|") + text)) << p.Value("x.table.7");
  // The total is 10 dB or more above the background: no correction, the total rounded to a
  // whole dB (a half to the even one).
  ASSERT_GE(int(total + 0.5) - int(background + 0.5), 10);
  const int whole = int(total);
  std::snprintf(text, sizeof text, "%ddB", whole % 2 == 0 ? int(total + 0.45) : int(total + 0.55));
  EXPECT_TRUE(p.Value("x.table.8").ends_with(std::string("|") + text)) << p.Value("x.table.8");
  EXPECT_EQ(p.Value("x.table.10").substr(p.Value("x.table.10").find('|')), "|2");
}

// The document keeps the DB31/470 list and the entries the user took out of it: an event
// deleted and added again on the curve (right-click menu, a real drag, 添加) leaves the entry
// taken out in the view out, and the new event is listed once.
TEST(Db31470Gui, EntriesTakenOutStayOutWhenEventsChangeOnTheCurve) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // 3000 one-second samples of 60 dB with passes of 20 s: A 90 dB from 400, B 85 dB from 800,
  // C 80 dB from 1200, D 88 dB from 1600. The curve shows two samples a column from x = 30.
  std::vector<int> a(3000, 60);
  const std::pair<int, int> passes[] = {{400, 90}, {800, 85}, {1200, 80}, {1600, 88}};
  for (auto [first, level] : passes)
    for (int s = first; s < first + 20; ++s) a[std::size_t(s)] = level;
  std::string levels = "LAF";
  for (int v : a) levels += "|" + std::to_string(v);
  TarvexProcess p(TestInstance("results-db31470-kept"),
                  "msg 7008 -1 data;samples 21 " + levels + ";docextremes;cmd 32859;cmd 32852;"
                  "db31470 a;select 0;cmd 32836;db31470 b;frame 0;settle;curve c;"
                  "docmenu m 835 200;docmenucmd 32866;db31470 d;frame 0;settle;"
                  "cmd 32847;"
                  "input down 820 200;input move 835 200;input move 850 200;input up 850 200;"
                  "waitdialog;dialog add;dialogbutton ok;waitnomodal;frame 2;settle;db31470 e;listdump e;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Value("a.entries"), "4") << p.Dump();
  EXPECT_EQ(p.Value("b.entries"), "3");
  ASSERT_EQ(p.Value("c.docstep"), "2");
  ASSERT_EQ(p.Value("c.docbegin"), "0");
  EXPECT_EQ(p.Value("m.sample"), "1610");
  EXPECT_EQ(p.Value("d.entries"), "2");
  EXPECT_EQ(p.Value("add.title"), "添加事件");

  // B, C and the added D: three entries, each once, in time order; A stays out.
  EXPECT_EQ(p.Value("e.entries"), "3") << p.Dump();
  ASSERT_EQ(p.Value("e.rows"), "3");
  auto clock = [](int second) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-14 08:%02d:%02d", second / 60, second % 60);
    return std::string(text);
  };
  // Each entry spans its pass and the 60 dB sample on either side.
  const int firsts[] = {800, 1200, 1600};
  const char* maxima[] = {"85.00", "80.00", "88.00"};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(p.Value("e.row." + std::to_string(i))
                    .starts_with(std::to_string(i + 1) + "|" + clock(firsts[i] - 1) + "|" +
                                 clock(firsts[i] + 20) + "|" + maxima[i]))
        << p.Value("e.row." + std::to_string(i));
  EXPECT_EQ(p.Value("e.table.9"), "平均最大值|事件个数小于5");
  EXPECT_EQ(p.Value("e.table.10"), "事件个数|3");
  // A's samples count in the background.
  std::vector<int> outside;
  for (int s = 0; s < 3000; ++s) {
    bool inside = false;
    for (int first : firsts) inside |= s >= first - 1 && s <= first + 20;
    if (!inside) outside.push_back(a[std::size_t(s)]);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1fdB", EnergyMean(outside));
  EXPECT_EQ(p.Value("e.table.6"), std::string("背景噪声|") + text);
}

// Another band chosen in the grid with the events list and DB31/470 open: the events go, and
// neither view keeps showing them.
TEST(Db31470Gui, AnotherBandWithTheListOpenEmptiesTheListAndTheDb31470ListAlike) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // 600 one-second samples of LAF 60 dB and LCF 62 dB with three LAF passes of 90 dB.
  std::string levels = "LAF,LCF";
  for (int s = 0; s < 600; ++s) {
    const bool pass = (s >= 100 && s < 120) || (s >= 300 && s < 320) || (s >= 500 && s < 520);
    levels += std::string("|") + (pass ? "90" : "60") + ",62";
  }
  TarvexProcess p(TestInstance("results-band-events"),
                  "msg 7008 -1 data;samples 21 " + levels + ";docextremes;cmd 32859;cmd 32852;"
                  "db31470 a;frame 0;settle;waitgrid 频率点选择;gridset 频率点选择=LCF;settle;"
                  "db31470 b;dump d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Value("a.entries"), "3") << p.Dump();
  EXPECT_EQ(p.Value("b.entries"), "0") << p.Dump();
  EXPECT_EQ(p.Value("b.table.10"), "事件个数|0") << p.Dump();
}

namespace {

// A data file of the NX3580 of fifty 100-ms rows from 2024-03-05 09:00:00 (ten rows a second).
void WriteTenthsFile(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (const char* line : {"NX3580 File", "测点:一号点", "类型:1/3OCT", "开始时间:2024-03-05 09:00:00",
                           "采样间隔:100ms", "Tm:00:00:05", "----data----", "LAeq  LCpeak Time"})
    out << line << "\r\n";
  for (int i = 0; i < 50; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "%d.0\t%d.0\t09:00:%02d:%03d\r\n", 55 + i % 5, 65 + i % 5, i / 10, i % 10 * 100);
    out << row;
  }
}

// The keys of a dump under LABEL whose names start with one of the parts, without the label.
std::map<std::string, std::string> Shown(const TarvexProcess& p, const std::string& label,
                                         const std::vector<std::string>& parts) {
  std::map<std::string, std::string> shown;
  std::istringstream in(p.Dump());
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    for (const std::string& part : parts)
      if (key.rfind(label + "." + part, 0) == 0) shown[key.substr(label.size() + 1)] = line.substr(eq + 1);
  }
  return shown;
}

}  // namespace

// A workbook opened into the document of a file of 100-ms rows (its tab active) is counted at
// its own rate: its events' durations and exposures, the day figures and DB31/470 are those
// the same workbook shows in a new document.
TEST(Db31470Gui, AWorkbookAfterAFileOfAnotherRateShowsWhatANewDocumentShows) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string analyse =
      "realtool 噪声分析;settle;listdump ev;realtool DB31/470;settle;db31470 db;listdump dbl;exit";
  const std::map<std::string, std::string> env = {{"TARVEX_TEST_MESSAGE_BOX", "ok"},
                                                  {"DISPLAY", server.Display()}};
  // The workbook of the DB31/470 test above: 50 dB with passes of 84 and 78 dB.
  std::vector<int> a(200, 50);
  const int pass1[] = {70, 80, 84, 80, 70}, pass2[] = {66, 72, 78, 72, 66};
  for (int i = 0; i < 5; ++i) {
    a[std::size_t(43 + i)] = pass1[i];
    a[std::size_t(148 + i)] = pass2[i];
  }
  // One program after the other: the real clicks of both go to one screen.
  const auto run = [&](const char* instance, const std::string& script) {
    auto p = std::make_unique<TarvexProcess>(TestInstance(instance), script, std::vector<std::string>{}, env);
    EXPECT_TRUE(WriteOctaveBook(p->Dir() / "book.xlsx", a));
    WriteTenthsFile(p->Dir() / "tenths.NX");
    std::ofstream(p->Dir() / "ready") << "1";
    EXPECT_EQ(p->Wait(), 0) << p->Dump();
    return p;
  };
  const auto mixedRun = run("results-db31470-rates",
                            "waitfile $DIR/ready;realtool 打开;waitchooseractive;filedialog $DIR/tenths.NX;"
                            "waitdialog 仪器选择;dialogcheck 1018 1;dialogbutton ok;waitcmd;settle;dump first;"
                            "realtool 打开;waitchooseractive;filedialog $DIR/book.xlsx;waitcmd;settle;dump second;grid g;" +
                                analyse);
  if (HasFailure()) return;
  const auto freshRun = run("results-db31470-fresh",
                            "waitfile $DIR/ready;realtool 打开;waitchooseractive;filedialog $DIR/book.xlsx;waitcmd;"
                            "settle;dump second;grid g;" + analyse);
  if (HasFailure()) return;
  const TarvexProcess& mixed = *mixedRun;
  const TarvexProcess& fresh = *freshRun;
  EXPECT_EQ(mixed.Values("msgbox"), std::vector<std::string>{});
  EXPECT_EQ(fresh.Values("msgbox"), std::vector<std::string>{});
  // The file of 100-ms rows, then the workbook in the same document.
  EXPECT_EQ(mixed.Value("first.docdata.0"), "27|50|tenths.NX") << mixed.Dump();
  EXPECT_EQ(mixed.Value("second.docdata.0"), fresh.Value("second.docdata.0"));
  EXPECT_EQ(mixed.Value("second.docdata.1"), "<missing>");
  // The grid's texts of the workbook: its first row's date and time, the span to its last row.
  const auto gridItem = [](const TarvexProcess& p, const std::string& caption) {
    for (const std::string& item : p.Values("g.item"))
      if (item.rfind(caption + "=", 0) == 0) return item.substr(caption.size() + 1);
    return std::string("<missing>");
  };
  EXPECT_EQ(gridItem(fresh, "开始日期"), "2024-03-05") << fresh.Dump();
  EXPECT_EQ(gridItem(fresh, "开始时间"), "10:00:00");
  EXPECT_EQ(gridItem(fresh, "经历时间"), "0h3m19s");
  for (const char* caption : {"开始日期", "开始时间", "经历时间", "频率点选择"})
    EXPECT_EQ(gridItem(mixed, caption), gridItem(fresh, caption)) << caption;
  // The events list (Td, Lepn and the others), its summary (the day's Lepn and LWECPN), the
  // DB31/470 table (its equivalent level) and list: as in the new document.
  ASSERT_EQ(fresh.Value("ev.rows"), "2") << fresh.Dump();
  const std::vector<std::string> parts = {"columns", "rows", "row.", "summary.", "included"};
  EXPECT_EQ(Shown(mixed, "ev", parts), Shown(fresh, "ev", parts));
  EXPECT_EQ(Shown(mixed, "db", {"entries", "count", "table."}), Shown(fresh, "db", {"entries", "count", "table."}));
  EXPECT_EQ(Shown(mixed, "dbl", {"rows", "row."}), Shown(fresh, "dbl", {"rows", "row."}));
  EXPECT_FALSE(Shown(fresh, "ev", {"summary."}).empty()) << fresh.Dump();
}

// The data's picture shows the data, its events and their figures: the statistics computed
// alone leave it as it was (also when its window comes forward again), the figures evaluated
// and new data draw it again.
TEST(Db31470Gui, TheDataPictureIsDrawnAgainOnlyForWhatItShows) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-redraws"),
                  "waitfile $DIR/ready;cmd 57601;filedialog $DIR/book.xlsx;waitcmd;settle;dump a;"
                  "cmd 32851;settle;dump b;frame 0;settle;dump c;cmd 32852;settle;dump d;"
                  "cmd 57601;filedialog $DIR/book.xlsx;waitcmd;settle;dump e;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}});
  std::vector<int> a(200, 50);
  for (int i = 0; i < 5; ++i) a[std::size_t(43 + i)] = 70 + 4 * (i % 3);
  ASSERT_TRUE(WriteOctaveBook(p.Dir() / "book.xlsx", a));
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  const auto redraws = [&p](const std::string& at) { return p.Value(at + ".docredraws.0"); };
  ASSERT_FALSE(redraws("a").empty()) << p.Dump();
  EXPECT_EQ(p.Value("b.activeview"), "CLeqView");
  EXPECT_EQ(redraws("b"), redraws("a")) << "drawn again for the statistics";
  EXPECT_EQ(redraws("c"), redraws("a")) << "drawn again when it came forward";
  EXPECT_GT(std::stoi(redraws("d")), std::stoi(redraws("c"))) << "not drawn for the figures";
  EXPECT_GT(std::stoi(redraws("e")), std::stoi(redraws("d"))) << "not drawn for the new data";
}
