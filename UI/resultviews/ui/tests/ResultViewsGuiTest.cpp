// The result views in the running program (gui, under Xvfb): a document whose samples the test
// gives, its events identified by the noise analysis, the events list with its check boxes,
// copy and export, the event detail opened by a double click, the statistics list filled by
// statistics results and exported to a workbook, and the octave bars on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "OwnXServer.h"
#include "TarvexProcess.h"
#include "platform/text/TextCodec.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// Levels of a level record: 60 dB with two loud passes of 12 and 10 seconds.
std::string Levels() {
  std::string spec = "LAF";
  auto run = [&](int n, const char* level) {
    for (int i = 0; i < n; ++i) spec += std::string("|") + level;
  };
  run(10, "60");
  run(12, "80");
  run(8, "60");
  run(10, "82");
  run(10, "60");
  return spec;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

fs::path TestDir(const char* name) {
  fs::path dir = fs::temp_directory_path() / (std::string("tarvex-results-") + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The colour of one screen pixel, 0xRRGGBB.
unsigned long ScreenPixel(const std::string& name, int x, int y) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return 0xFFFFFFFF;
  XImage* shot = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long p = 0xFFFFFFFF;
  if (shot) {
    p = XGetPixel(shot, 0, 0) & 0xFFFFFF;
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return p;
}

TEST(EventsView, ChecksSurviveARebuildAndCopyExportAndDetailWork) {
  fs::path dir = TestDir("events");
  fs::path exported = dir / "data.xls";
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-events"),
                  "samples 21 " + Levels() + ";cmd 32859;listdump a;check 1 0;listdump b;update;"
                  "listdump c;select 0;cmd 32877;clipboard d;savepath " + exported.string() +
                  ";cmd 32837;activate 1;listdump e;dump f;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}});
  ASSERT_EQ(p.Wait(), 0);
  // The noise analysis found both passes and shows them in the simple method's columns.
  EXPECT_EQ(p.Value("a.columns"), "i|startTime|endTime|maxLA|Lepn|Td|LAE(10)|LAE(15)");
  ASSERT_EQ(p.Value("a.rows"), "2");
  EXPECT_TRUE(p.Value("a.row.0").starts_with("1|2026-12-14 08:00:09|2026-12-14 08:00:22|80.00|91.45|14.00|"))
      << p.Value("a.row.0");
  EXPECT_TRUE(p.Value("a.row.0").ends_with("|check=1|red=0"));
  EXPECT_EQ(p.Value("a.included"), "2");
  EXPECT_EQ(p.Value("a.save"), "1");
  // Unchecking the second event excludes it; a rebuild of the list keeps the flag.
  EXPECT_EQ(p.Value("b.flag.1"), "0");
  EXPECT_EQ(p.Value("b.included"), "1");
  EXPECT_TRUE(p.Value("c.row.1").ends_with("|check=0|red=0")) << p.Value("c.row.1");
  EXPECT_EQ(p.Value("c.flag.1"), "0");
  EXPECT_EQ(p.Value("c.included"), "1");
  // Copy of the selected event.
  EXPECT_TRUE(p.Value("d.text").starts_with("2026-12-14 08:00:09. 0\\t2026-12-14 08:00:22. 0\\t80.00\\t91.45\\t14.00\\t"))
      << p.Value("d.text");
  // Export: GBK text, the summary, the header, only the included event.
  std::string text = tarvex::text::GbkToUtf8(ReadFile(exported));
  EXPECT_TRUE(text.starts_with("开始时间\t结束时间\t总飞行次数\t")) << text;
  EXPECT_NE(text.find("\r\nstartTime\tendTime\tmaxLA\tLepn\tTd\tLAE(10)\tLAE(15)\t\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n2026-12-14 08:00:09\t2026-12-14 08:00:22\t80.00\t91.45\t14.00\t"), std::string::npos);
  EXPECT_EQ(text.find("2026-12-14 08:00:29\t"), std::string::npos);  // the excluded one
  EXPECT_EQ(p.Value("msgbox"), "保存成功");
  // The double click opened the detail view of the second event.
  EXPECT_EQ(p.Value("f.activeview"), "CEventDetailView");
  EXPECT_EQ(p.Value("e.event"), "1");
  EXPECT_EQ(p.Value("e.columns"), "Time|LA");
  EXPECT_EQ(p.Value("e.rows"), "12");
  EXPECT_EQ(p.Value("e.row.0"), "2026-12-14 08:00:29. 0|60.00|red=0");
}

TEST(StatisticsListView, RowsFromMessagesExportToAWorkbook) {
  fs::path dir = TestDir("stats");
  fs::path chosen = dir / "stats";
  TarvexProcess p(TestInstance("results-stats"),
                  "statrow 5055 a.log-Lp 0,65.54,70,0.125,12.5,90,40,80,75,60,45,42,3.2,600,1.25,66,3,80,85;"
                  "statrow 5054 a.log-Lp 600,70,71,0.2,20,95,41,85,80,65,50,45,4.1,600,2.5,68,3,80,85;"
                  "listdump g;savepath " + chosen.string() + ";cmd 6012;dump h;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("g.shown"), "1");
  EXPECT_EQ(p.Value("g.rows"), "2");
  EXPECT_TRUE(p.Value("g.columns").starts_with("Date|Time|Leq,T(dB)|LEX,8h(dB)|E(Pa^2h)|DOSE(%)|"));
  EXPECT_EQ(p.Value("g.row.0"),
            "2026-12-14|08:00:00|65.5|70.0|0.125|12.5|90.0|40.0|80.0|75.0|60.0|45.0|42.0|3.2|600.0|"
            "1.25|66.0|3|80|85.0|red=0");
  EXPECT_EQ(p.Value("msgbox"), "导出到excel成功");
  fs::path book = dir / "stats.xlsx";
  ASSERT_TRUE(fs::exists(book));
  std::string read = RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
                         "print(wb.sheetnames); ws=wb['计算结果']; "
                         "[print('|'.join(str(c.value) for c in r)) for r in ws.iter_rows()]\" " +
                         book.string());
  std::istringstream lines(read);
  std::string names, captions, row1, row2;
  std::getline(lines, names);
  std::getline(lines, captions);
  std::getline(lines, row1);
  std::getline(lines, row2);
  EXPECT_EQ(names, "['计算结果']");
  EXPECT_TRUE(captions.starts_with("Date|Time|Leq,T(dB)|")) << read;
  EXPECT_TRUE(captions.ends_with("|Exchange Rate|Threshold(dB)|Criterion Level(dB)")) << read;
  EXPECT_TRUE(row1.starts_with("2026-12-14|08:00:00|65.5|70.0|0.125|")) << read;
  EXPECT_TRUE(row2.starts_with("2026-12-14|08:10:00|70.0|71.0|0.200|")) << read;
}

TEST(OctView, BarsOnTheScreen) {
  fs::path dir = TestDir("oct");
  fs::path go = dir / "go";
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("results-oct"),
                  "samples 10 63Hz,125Hz,250Hz,W_A|41.7,60,88.2,70|50,50,50,50;octview -1 0;wait 300;"
                  "listdump o;waitfile " + go.string() + ";cmd 32842;clipboard k;dump m;exit",
                  {}, {{"DISPLAY", server.Display()}});
  ASSERT_TRUE(p.WaitForDump("o"));
  std::istringstream geo(p.Value("o.oct"));
  int x0, y0, L, B, R, grid, cw, ch;
  char c;
  geo >> x0 >> c >> y0 >> c >> L >> c >> B >> c >> R >> c >> grid >> c >> cw >> c >> ch;
  int w = (R - L - 10) / 4;
  int floor = std::min(B - 3, ch - 3);  // the visible part of the bars' feet
  // Pink bars for the frequency bands, a blue one for the weighted level, white above them.
  // The window paints some time after it has reported: look until the bar shows, at most 20 s.
  auto pixel = [&](int x, int y) { return ScreenPixel(server.Display(), x0 + x, y0 + y); };
  for (auto start = std::chrono::steady_clock::now();
       pixel(L + 2 * w + w / 2, floor) != 0xF09E9Fu &&
       std::chrono::steady_clock::now() - start < std::chrono::seconds(20);)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pixel(L + 2 * w + w / 2, floor), 0xF09E9Fu) << p.Value("o.oct");
  EXPECT_EQ(pixel(L + 3 * w + w / 2, floor), 0x8AA8E4u) << p.Value("o.oct");
  EXPECT_EQ(pixel(L + w / 2, 20), 0xFFFFFFu);
  std::ofstream(go) << "1";
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("m.activeview"), "COctView");
  EXPECT_TRUE(p.Value("m.frame.1").starts_with("Tarvexii1-0二维频谱切片|COctView")) << p.Value("m.frame.1");
  EXPECT_EQ(p.Value("k.text"), "Time\\t63Hz\\t125Hz\\t250Hz\\tW_A\\t\\r\\n2026-12-14 08:00:00. 0\\t41.7\\t60.0\\t88.2\\t70.0\\t\\r\\n");
}

}  // namespace
