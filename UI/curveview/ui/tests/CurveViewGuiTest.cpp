// The curve view in the running program (gui, under Xvfb): an instrument log and a recording
// made here are opened through the open messages, the picture the view paints is read back,
// and zoom commands and mouse selection are checked through the view's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/TextCodec.h"


namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Shot {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  const Rgb& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The picture the view paints into its window, as the program saved it.
Shot LoadPicture(const fs::path& png) {
  Shot shot;
  std::optional<tarvex::canvas::Canvas> picture = tarvex::canvas::Canvas::LoadPng(png);
  if (!picture) return shot;
  shot.width = picture->Width();
  shot.height = picture->Height();
  shot.pixels.resize(size_t(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const auto c = picture->GetPixel(x, y);
      shot.pixels[size_t(y) * shot.width + x] =
          Rgb{tarvex::canvas::RedOf(c), tarvex::canvas::GreenOf(c), tarvex::canvas::BlueOf(c)};
    }
  return shot;
}

// Pixels of (x0..x1) x (y0..y1) that pass the test.
template <class F>
int Count(const Shot& s, int x0, int y0, int x1, int y1, F&& test) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(s.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(s.width, x1); ++x)
      if (test(s.At(x, y))) ++n;
  return n;
}

bool Near(const Rgb& p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

std::vector<std::string> Fields(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// A channel line of the curve dump: count|cutLeft|cutRight|yMin|yMax|yZoom|selStart|selEnd|cursor|name.
struct Channel {
  long long count = 0;
  double cutLeft = 0, cutRight = 0;
  int yMin = 0, yMax = 0, yZoom = 0;
  double selStart = 0, selEnd = 0;
  std::string name;
};

Channel ParseChannel(const std::string& line) {
  Channel c;
  auto f = Fields(line, '|');
  if (f.size() < 9) return c;  // a recording has no name: the last field is empty
  c.count = std::atoll(f[0].c_str());
  c.cutLeft = std::atof(f[1].c_str());
  c.cutRight = std::atof(f[2].c_str());
  c.yMin = std::atoi(f[3].c_str());
  c.yMax = std::atoi(f[4].c_str());
  c.yZoom = std::atoi(f[5].c_str());
  c.selStart = std::atof(f[6].c_str());
  c.selEnd = std::atof(f[7].c_str());
  c.name = f.size() > 9 ? f[9] : std::string();
  return c;
}

// A recording of one second from 10:00:30 unless asked.
void WriteWav(const fs::path& path, int channels, const std::string& start = "2024-03-05 10:00:30",
              int seconds = 1) {
  loadertest::WriteSineWav(path, channels, start, seconds);
}

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

ScreenRect ParseRect(const std::string& text) {
  auto f = Fields(text, ',');
  if (f.size() != 4) return {};
  return {std::atoi(f[0].c_str()), std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), std::atoi(f[3].c_str())};
}

}  // namespace

TEST(CurveViewGui, InstrumentLogIsDrawnZoomedAndSelected) {
  ProgramFolder program("tarvex-curve-log", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("curve-log"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;curve a;curvepng $DIR/a.png;"
                  "cmd 5040;curve b;cmd 5041;curve c;cmd 5044;curve d;cmd 5045;cmd 5045;curve e;"
                  "mouse down 30% 50%;mouse drag 50% 50%;settle;curve f0;mouse drag 70% 50% x12;settle;"
                  "curve f1;"
                  "mouse up 70% 50%;curve f;"
                  "cmd 5042;curve g;cmd 5043;curve h;dump s;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "2");
  EXPECT_EQ(p.Value("a.caption"), "0001.log");
  EXPECT_EQ(p.Value("a.source"), "-1");
  // The log's levels with their ranges widened to whole 10 dB.
  Channel fast = ParseChannel(p.Value("a.log.0"));
  Channel slow = ParseChannel(p.Value("a.log.1"));
  EXPECT_EQ(fast.count, 120);
  EXPECT_EQ(fast.name, "LAFi-1");
  EXPECT_EQ(fast.yMin, 30);
  EXPECT_EQ(fast.yMax, 70);
  EXPECT_EQ(slow.yMin, 60);
  EXPECT_EQ(slow.yMax, 70);

  // What the window shows: the fast curve's colour inside the plot, text on the axes.
  ScreenRect r = ParseRect(p.Value("a.screen"));
  ASSERT_GT(r.w, 200);
  ASSERT_GT(r.h, 150);
  Shot shot = LoadPicture(p.Dir() / "a.png");
  ASSERT_EQ(shot.width, r.w) << "the painted picture has the window's size";
  ASSERT_EQ(shot.height, r.h);
  int curve = Count(shot, 7, 33, r.w - 47, r.h - 37, [](const Rgb& c) { return Near(c, 0x4B, 0xF3, 0xA7, 40); });
  EXPECT_GT(curve, 40) << "curve colour pixels in the plot";
  // The saw climbs from 40 to 69 dB of the 30..70 axis: its colour is found in most rows.
  int rows = 0;
  for (int y = 40; y < r.h - 45; ++y)
    if (Count(shot, 7, y, r.w - 47, y + 1, [](const Rgb& c) { return Near(c, 0x4B, 0xF3, 0xA7, 40); }) > 0) ++rows;
  EXPECT_GT(rows, (r.h - 85) / 2);
  // Light label text on the value axis and under the plot.
  auto text = [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  EXPECT_GT(Count(shot, r.w - 44, 33, r.w, r.h - 37, text), 30) << "value-axis labels drawn";
  EXPECT_GT(Count(shot, 7, r.h - 30, r.w - 47, r.h, text), 30) << "time-axis labels drawn";
  // 5040 shows less time, 5041 more again.
  Channel b = ParseChannel(p.Value("b.log.0"));
  EXPECT_GT(b.cutLeft, 0);
  EXPECT_GT(b.cutRight, 0);
  EXPECT_EQ(ParseChannel(p.Value("b.log.1")).cutLeft, b.cutLeft);  // every present slot
  Channel c = ParseChannel(p.Value("c.log.0"));
  EXPECT_LT(c.cutLeft + c.cutRight, b.cutLeft + b.cutRight);
  // Value-axis zoom: 5044 one step up, 5045 twice one step down.
  EXPECT_EQ(ParseChannel(p.Value("d.log.0")).yZoom, 1);
  EXPECT_EQ(ParseChannel(p.Value("e.log.0")).yZoom, -1);
  // The drag across the plot selects the part between the press and the release.
  Channel f = ParseChannel(p.Value("f.log.0"));
  EXPECT_GT(f.selStart, 0.15);
  EXPECT_LT(f.selStart, 0.45);
  EXPECT_GT(f.selEnd, 0.55);
  EXPECT_LT(f.selEnd, 0.9);
  // Twelve moves in one turn of the event loop rebuild the property grid once (the waits let
  // the rebuilds that were asked for before each dump run first).
  EXPECT_EQ(std::atoi(p.Value("f1.gridrebuilds").c_str()), std::atoi(p.Value("f0.gridrebuilds").c_str()) + 1);
  // Zoom to the selection narrows the visible window; back to the full view restores it.
  Channel g = ParseChannel(p.Value("g.log.0"));
  EXPECT_GT(g.cutLeft + g.cutRight, c.cutLeft + c.cutRight);
  Channel h = ParseChannel(p.Value("h.log.0"));
  EXPECT_EQ(h.cutLeft, 0);
  EXPECT_EQ(h.cutRight, 0);
  EXPECT_EQ(h.yZoom, 0);
  EXPECT_EQ(h.yMin, 30);
  EXPECT_EQ(h.yMax, 70);
  EXPECT_EQ(p.Value("s.status.2"), "绝对时间");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(CurveViewGui, RecordingIsDrawnAndItsTimeAxisToggles) {
  ProgramFolder program("tarvex-curve-wav", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("curve-wav"),
                  "msg 7001 -1 $DIR/rec.wav;settle;curve a;curvepng $DIR/a.png;"
                  "cmd 5040;curve b;cmd 5043;curve c;mouse dclick 50% 97%;dump s;curve d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  WriteWav(p.Dir() / "rec.wav", 2);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "3");
  EXPECT_EQ(p.Value("a.caption"), "rec.wav");
  Channel left = ParseChannel(p.Value("a.left.0"));
  Channel right = ParseChannel(p.Value("a.right.0"));
  EXPECT_EQ(left.count, 8000);
  EXPECT_EQ(right.count, 8000);
  EXPECT_EQ(left.yMin, -32768);
  EXPECT_EQ(left.yMax, 32768);

  ScreenRect r = ParseRect(p.Value("a.screen"));
  ASSERT_GT(r.w, 200);
  ASSERT_GT(r.h, 150);
  Shot shot = LoadPicture(p.Dir() / "a.png");
  ASSERT_EQ(shot.width, r.w) << "the painted picture has the window's size";
  ASSERT_EQ(shot.height, r.h);
  // Two bands, each with its trace: ink inside the upper and inside the lower plot.
  const int mid = 30 + (r.h - 65) / 2;
  auto ink = [](const Rgb& c) { return Near(c, 0x4B, 0xF3, 0xA7, 60); };
  int upper = Count(shot, 20, 45, r.w - 60, mid - 40, ink);
  int lower = Count(shot, 20, mid + 45, r.w - 60, r.h - 80, ink);
  EXPECT_GT(upper, 100) << "left channel trace";
  EXPECT_GT(lower, 100) << "right channel trace";
  Channel b = ParseChannel(p.Value("b.left.0"));
  EXPECT_GT(b.cutLeft, 0);
  EXPECT_EQ(ParseChannel(p.Value("b.right.0")).cutLeft, b.cutLeft);
  Channel c = ParseChannel(p.Value("c.left.0"));
  EXPECT_EQ(c.cutLeft, 0);
  EXPECT_EQ(c.yMax, 32768);
  // A double click in the strip under the plot switches to relative time.
  EXPECT_EQ(p.Value("s.status.2"), "相对时间");
  EXPECT_EQ(p.Value("d.xaxis"), "1");
  EXPECT_EQ(p.Value("s.status.3"), "fs=8kHz");
}

// A recording behind another tab draws nothing while the main window changes its size; shown
// again, its picture has the window's new size with both traces across the new plot.
TEST(CurveViewGui, RecordingBehindAnotherTabIsDrawnForTheNewSizeWhenShownAgain) {
  ProgramFolder program("tarvex-curve-behind", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("curve-behind"),
                  "msg 7001 -1 $DIR/rec.wav;settle;curve a;octresult waterfall 600;settle;"
                  "framesize 1100 700;settle;frame 0;settle;curve b;curvepng $DIR/b.png;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  WriteWav(p.Dir() / "rec.wav", 2);
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  const ScreenRect a = ParseRect(p.Value("a.screen"));
  const ScreenRect b = ParseRect(p.Value("b.screen"));
  ASSERT_NE(a.w, b.w) << "the window did not change its size";
  ASSERT_GT(b.w, 200);
  ASSERT_GT(b.h, 150);
  EXPECT_EQ(p.Value("b.picture"), std::to_string(b.w) + "x" + std::to_string(b.h));
  Shot shot = LoadPicture(p.Dir() / "b.png");
  ASSERT_EQ(shot.width, b.w);
  ASSERT_EQ(shot.height, b.h);
  // Both traces reach the last fifth of the new plot.
  const int mid = 30 + (b.h - 65) / 2;
  auto ink = [](const Rgb& c) { return Near(c, 0x4B, 0xF3, 0xA7, 60); };
  EXPECT_GT(Count(shot, b.w * 4 / 5, 45, b.w - 60, mid - 40, ink), 20) << "left channel trace";
  EXPECT_GT(Count(shot, b.w * 4 / 5, mid + 45, b.w - 60, b.h - 80, ink), 20) << "right channel trace";
}

TEST(CurveViewGui, PlayPauseResumeAndStopRouteToThePlayer) {
  ProgramFolder program("tarvex-curve-play", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("curve-play"),
                  "msg 7001 -1 $DIR/rec.wav;settle;cmd 5028;waitplaymoved;curve a;cmd 5031;curve b;"
                  "cmd 5028;waitplaymoved;curve c;cmd 5029;curve d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  // Long enough that it is still playing after the waits on a busy machine.
  WriteWav(p.Dir() / "rec.wav", 2, "2024-03-05 10:00:30", 30);
  ASSERT_EQ(p.Wait(), 0);
  auto state = [&](const std::string& label) { return Fields(p.Value(label + ".playing"), '|'); };
  const auto a = state("a"), b = state("b"), c = state("c"), d = state("d");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], "1");
  EXPECT_GT(std::atoll(a[2].c_str()), 0);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0], "0");
  EXPECT_EQ(b[1], "1");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "1");
  EXPECT_GE(std::atoll(c[2].c_str()), std::atoll(b[2].c_str()));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], "0");
  EXPECT_EQ(d[1], "0");
}

TEST(CurveViewGui, FailedLoadLeavesNoWindowAndTheNextLoadsWork) {
  ProgramFolder program("tarvex-curve-fail", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("curve-fail"),
                  "msg 7002 -1 $DIR/missing.log;curve m;msg 7002 -1 $DIR/log/0001.log;curve n;"
                  "msg 7001 -1 $DIR/stereo.wav;curve st;msg 7001 -1 $DIR/mono.wav;curve o;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteWav(p.Dir() / "mono.wav", 1);
  WriteWav(p.Dir() / "stereo.wav", 2);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("msgbox").rfind("无法打开文件:", 0), 0u) << p.Value("msgbox");  // the loader's
  // The refused file leaves no empty curve window named after it.
  EXPECT_EQ(p.Value("m.view"), "0");
  // A view then shows a log, a stereo recording, then a mono one with no second channel left
  // from the stereo one.
  EXPECT_EQ(p.Value("n.mode"), "2");
  EXPECT_EQ(ParseChannel(p.Value("n.log.0")).count, 120);
  EXPECT_EQ(ParseChannel(p.Value("st.right.0")).count, 8000);
  EXPECT_EQ(p.Value("o.mode"), "3");
  EXPECT_EQ(ParseChannel(p.Value("o.left.0")).count, 8000);
  EXPECT_EQ(p.Value("o.right.0"), "<missing>");
}

TEST(CurveViewGui, SettingsAreWrittenWhenTheViewCloses) {
  ProgramFolder program("tarvex-curve-ini", LogOpenModeIni(false));
  program.WriteIni(
      "[Log Curve Setup(log曲线设置)]\nLAFi1 Color(颜色)=16711680\nX-Axis Coordinate(X轴坐标)=other\n"
      "[Event Setup(事件设置)]\nThreshold(门限声级)=75dB\n[Wave Curve Play Setup(wave曲线播放设置)]\n"
      "Volumn(音量)=250\n",
      true);
  TarvexProcess p(TestInstance("curve-ini"), "msg 7002 -1 $DIR/log/0001.log;curve a;close 0;settle;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.xaxis"), "1");
  EXPECT_EQ(Fields(p.Value("a.colours"), ',').at(0), "16711680");
  const std::string ini = program.ReadIni();
  EXPECT_NE(ini.find("LAFi1 Color(颜色)=16711680"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LASi1 Color(颜色)=2015245537"), std::string::npos);
  EXPECT_NE(ini.find("X-Axis Coordinate(X轴坐标)=Relative Coordinate(相对坐标)"), std::string::npos);
  EXPECT_NE(ini.find("Threshold(门限声级)=N/A"), std::string::npos);
  EXPECT_NE(ini.find("Volumn(音量)=100"), std::string::npos);  // clamped
  EXPECT_NE(ini.find("Show Dilaog(显示对话框)=false"), std::string::npos);
}

TEST(CurveViewGui, RecordingsWithinTheLogsSpanOpenWithIt) {
  ProgramFolder program("tarvex-curve-match", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("curve-match"), "msg 7002 -1 $DIR/log/0001.log;curve a;exit", {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteWav(p.Dir() / "log" / "in.wav", 2, "2024-03-05 10:00:30");
  WriteWav(p.Dir() / "log" / "late.wav", 1, "2024-03-05 10:02:02");  // after the end + 1 s
  // The analyser's recordings are placed by their file's time: in.wav ends at 10:00:31 (the
  // log's start is 1709604000 in the tests' time zone, Asia/Shanghai).
  loadertest::SetModified(p.Dir() / "log" / "in.wav", 1709604000 + 31);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "2");
  EXPECT_EQ(p.Value("a.wavfiles"), "1");
  EXPECT_EQ(ParseChannel(p.Value("a.log.0")).count, 120);
  // The recording lies within the log: all of it is kept.
  EXPECT_EQ(ParseChannel(p.Value("a.left.0")).count, 8000);
  EXPECT_NE(p.Value("a.right.0"), "<missing>");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(CurveViewGui, LogThatTheDiskLacksIsReadFromTheInstrumentsFlash) {
  ProgramFolder program("tarvex-curve-flash", LogOpenModeIni(false));
  const fs::path root = fs::temp_directory_path() / ("tarvex-curve-flash-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "disk");
  fs::create_directories(root / "flash");
  // The instrument's flash holds the log of WriteLog: 120 one-second rows, LAFi a saw from 40
  // to 69 dB, LASi 62.5 dB; its disk holds nothing.
  loadertest::HeaderSpec header;
  header.start = "2024-03-05 10:00:00";
  header.end = "2024-03-05 10:02:00";
  header.sampleLine = "SAMPLE:1.0";
  std::vector<std::string> rows = {"日期\t时间\tLAFi\tLASi", "单位\t\tdB\tdB"};
  for (int i = 0; i < 120; ++i) {
    char row[96];
    std::snprintf(row, sizeof row, "2024-03-05\t10:%02d:%02d.00\t%d\t62.5", i / 60, i % 60, 40 + i % 30);
    rows.push_back(row);
  }
  const auto flash = loadertest::FlashLogFile(loadertest::HeaderLines(header), rows);
  std::ofstream(root / "flash" / "00000001.LOG", std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()), std::streamsize(flash.size()));
  const std::string onDisk = (root / "disk" / "00000001.LOG").string();
  TarvexProcess p(TestInstance("curve-flash"),
                  "waitnumber 0;msg 7002 0 " + onDisk + ";waitcurvemode 2;settle;curve a;curvepng $DIR/a.png;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", root.string()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                  program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  fs::remove_all(root);
  EXPECT_EQ(p.Value("a.mode"), "2");
  EXPECT_EQ(p.Value("a.source"), "0");
  EXPECT_EQ(p.Value("a.caption"), "00000001.LOG");
  Channel fast = ParseChannel(p.Value("a.log.0"));
  EXPECT_EQ(fast.count, 120);
  EXPECT_EQ(fast.name, "LAFi-1");
  EXPECT_EQ(fast.yMin, 30);
  EXPECT_EQ(fast.yMax, 70);
  Channel slow = ParseChannel(p.Value("a.log.1"));
  EXPECT_EQ(slow.yMin, 60);
  EXPECT_EQ(slow.yMax, 70);
  // The curve is on the screen.
  ScreenRect r = ParseRect(p.Value("a.screen"));
  Shot shot = LoadPicture(p.Dir() / "a.png");
  ASSERT_EQ(shot.width, r.w);
  EXPECT_GT(Count(shot, 7, 33, r.w - 47, r.h - 37, [](const Rgb& c) { return Near(c, 0x4B, 0xF3, 0xA7, 40); }), 40);
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(CurveViewGui, FlashLogWhoseRowsCannotBeHeldIsRefusedWithAMessage) {
  // The header claims eight months at 0.01 s; a row far into them would make the store GBs.
  ProgramFolder program("tarvex-curve-flashbig", LogOpenModeIni(false));
  const fs::path root = fs::temp_directory_path() / ("tarvex-curve-flashbig-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "disk");
  fs::create_directories(root / "flash");
  loadertest::HeaderSpec header;
  header.start = "2024-03-05 10:00:00";
  header.end = "2024-11-01 10:00:00";
  header.sampleLine = "SAMPLE:0.01";
  const std::vector<std::string> rows = {"日期\t时间\tLAFi", "单位\t\tdB", "2024-03-05\t10:00:00.00\t50",
                                         "2024-03-05\t10:00:00.01\t51", "2024-10-30\t10:00:00.00\t52"};
  const auto flash = loadertest::FlashLogFile(loadertest::HeaderLines(header), rows);
  std::ofstream(root / "flash" / "00000001.LOG", std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()), std::streamsize(flash.size()));
  const std::string onDisk = (root / "disk" / "00000001.LOG").string();
  TarvexProcess p(TestInstance("curve-flashbig"),
                  "waitnumber 0;msg 7002 0 " + onDisk + ";waitmsgbox 1;settle;curve a;dump d;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", root.string()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                  program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  fs::remove_all(root);
  EXPECT_EQ(p.Values("msgbox"),
            std::vector<std::string>{"文件内容不合理：所描述的记录多于文件大小所能容纳的数量（此文件的数据行最多可描述1048576个记录）"});
  EXPECT_EQ(p.Value("a.mode"), "0");
  EXPECT_EQ(p.Value("a.log.0"), "<missing>");
}

namespace {

// A 16-bit mono recording of two seconds at 16 kHz: a 1 kHz sine of amplitude 8000.
void WriteToneWav(const fs::path& path) {
  loadertest::WavSpec w;
  w.channels = 1;
  w.sampleRate = 16000;
  w.fact = loadertest::FactWithStart("2024-03-05 10:00:30", 40);
  for (int i = 0; i < 32000; ++i)
    loadertest::Put16(w.data, std::uint16_t(std::int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 16000.0)))));
  loadertest::WriteBytes(path, loadertest::WavBytes(w));
}

}  // namespace

TEST(CurveViewGui, OneThirdOctaveSpectrumOfASelectionOpensASpectrumView) {
  ProgramFolder program("tarvex-curve-oct", LogOpenModeIni(false));
  OwnXServer server;  // a clipboard no parallel test shares
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("curve-oct"),
                  "msg 7001 -1 $DIR/tone.wav;settle;mouse down 20% 30%;mouse drag 70% 30%;"
                  "mouse up 70% 30%;curve a;cmd 5079;settle;spectrum s;spectrumpng $DIR/s.png;"
                  "cmd 5070;settle;clipboard b;clipboardpng $DIR/b.png;cmd 5071;settle;clipboard c;grid g;gridset 背景颜色=#FF0000;settle;grid h;"
                  "spectrumpng $DIR/t.png;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  WriteToneWav(p.Dir() / "tone.wav");
  // The analyser's recordings are placed by their file's time: this one ends at 10:00:32.
  loadertest::SetModified(p.Dir() / "tone.wav", 1709604000 + 32);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "3");
  Channel sel = ParseChannel(p.Value("a.left.0"));
  EXPECT_LT(sel.selStart, sel.selEnd) << "a stretch is selected";
  EXPECT_EQ(p.Value("msgbox"), "<missing>");

  // A spectrum view of its own, with the selection's 1/3-octave bands, the tone's the highest.
  ASSERT_EQ(p.Value("s.view"), "1");
  EXPECT_EQ(p.Value("s.kind"), "1");
  EXPECT_EQ(p.Value("s.results"), "1");
  EXPECT_EQ(p.Value("s.fraction"), "3");
  EXPECT_EQ(p.Value("s.file"), "tone.wav");
  EXPECT_EQ(p.Value("s.caption"), "tone.wav-1/3OCT-10:00:30");
  std::vector<double> levels;
  for (const std::string& v : Fields(p.Value("s.levels"), ',')) levels.push_back(std::atof(v.c_str()));
  ASSERT_GT(levels.size(), 20u);
  const auto loudest = std::max_element(levels.begin(), levels.end()) - levels.begin();

  // Bars are drawn: bright pixels inside the dark plot of the picture the window shows.
  Shot shot = LoadPicture(p.Dir() / "s.png");
  ASSERT_GT(shot.width, 300);
  ASSERT_GT(shot.height, 200);
  const int s = shot.width >= 600 ? 50 : 0;
  auto bright = [](const Rgb& c) { return std::max({c.r, c.g, c.b}) > 120; };
  auto dark = [](const Rgb& c) { return std::max({c.r, c.g, c.b}) < 40; };
  const int barPixels = Count(shot, 19, 57, shot.width - 46, shot.height - s - 43, bright);
  EXPECT_GT(barPixels, 500) << "bars in the plot";
  EXPECT_GT(Count(shot, 19, 57, shot.width - 46, shot.height - s - 43, dark), barPixels / 2) << "the plot's background";

  // Copy picture: the view's picture as a bitmap on the clipboard, bars and all.
  EXPECT_EQ(p.Value("b.bitmap"), p.Value("s.picture"));
  Shot copied = LoadPicture(p.Dir() / "b.png");
  ASSERT_EQ(copied.width, shot.width);
  ASSERT_EQ(copied.height, shot.height);
  EXPECT_EQ(Count(copied, 19, 57, shot.width - 46, shot.height - s - 43, bright), barPixels);

  // Copy data: the bands lowest first with their three rows, as text on the clipboard.
  const std::string text = p.Value("c.text");
  ASSERT_NE(text, "<missing>");
  EXPECT_NE(text.find("1000Hz\\t"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("\\r\\n等效值\\t"), std::string::npos);
  EXPECT_NE(text.find("\\r\\n最大值\\t"), std::string::npos);
  EXPECT_NE(text.find("\\r\\n最小值\\t"), std::string::npos);
  char loudestCell[32];
  std::snprintf(loudestCell, sizeof loudestCell, "%.1fdB\\t", levels[std::size_t(loudest)]);
  EXPECT_NE(text.find(loudestCell), std::string::npos) << loudestCell;

  // The properties pane shows the spectrum view's colours; a new background colour is drawn.
  EXPECT_EQ(p.Value("g.view"), "SpectrumView");
  const std::vector<std::string> g = p.Values("g.content");
  EXPECT_NE(std::find_if(g.begin(), g.end(), [](const std::string& l) {
              return l.rfind("colour|界面颜色设置|背景颜色|", 0) == 0;
            }), g.end());
  EXPECT_NE(std::find(g.begin(), g.end(), std::string("choice|界面颜色设置|显示等效值图形|是|是,否")), g.end())
      << (g.empty() ? std::string() : g.back());
  EXPECT_EQ(p.Value("gridset.failed"), "<missing>");
  const std::vector<std::string> h = p.Values("h.content");
  // (the content holds colours as 0x00BBGGRR)
  EXPECT_NE(std::find(h.begin(), h.end(), std::string("colour|界面颜色设置|背景颜色|0000FF|")), h.end());
  Shot red = LoadPicture(p.Dir() / "t.png");
  auto isRed = [](const Rgb& c) { return c.r > 200 && c.g < 40 && c.b < 40; };
  EXPECT_GT(Count(red, 19, 57, red.width - 46, red.height - s - 43, isRed), barPixels / 2) << "the red background";
}

// Levels of a document: 3000 one-second samples of 60 dB with 85 dB over samples 1000..1399.
std::string DocumentLevels() {
  std::string spec = "LAF";
  for (int i = 0; i < 3000; ++i) spec += (i >= 1000 && i < 1400) ? "|85" : "|60";
  return spec;
}

TEST(CurveViewGui, DocumentPictureWithReadOutTooltipMenusPanAndZoom) {
  ProgramFolder program("tarvex-curve-doc", LogOpenModeIni(false));
  // The picture starts at sample 0 with two samples per column: sample s lies at x = 30 + s / 2
  // (the plot's left margin is 30), so the event covers x 530..729.
  TarvexProcess p(TestInstance("curve-doc"),
                  "msg 7008 -1 data;samples 12 " + DocumentLevels() + ";docextremes;docevent 1000 1399 95.5;update;settle;"
                  "curve a;curvepng $DIR/a.png;mouse move 300 200;curve b;curvepng $DIR/b.png;"
                  "mouse down 600 200;mouse up 600 200;curve c;"
                  "docmenu m1 600 200;docmenu m2 300 200;"
                  "mouse down 100 200 ctrl;mouse drag 300 200 ctrl;settle;curve d0;curvepng $DIR/d0.png;"
                  "mouse up 300 200;curve d;"
                  "mouse down 700 200;mouse drag 500 200;mouse up 500 200;curve e;"
                  "docmenu m3 800 200;docmenucmd 32866;curve f;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "5");
  EXPECT_EQ(p.Value("a.docstep"), "2");
  EXPECT_EQ(p.Value("a.docbegin"), "0");
  ScreenRect r = ParseRect(p.Value("a.screen"));
  Shot a = LoadPicture(p.Dir() / "a.png");
  ASSERT_EQ(a.width, r.w);
  ASSERT_EQ(a.height, r.h);
  // Columns of the document's curve colour outside the event, of the colour of events near
  // their background inside it.
  auto curve = [](const Rgb& c) { return Near(c, 0xF0, 0x9E, 0x9F, 30); };
  auto event = [](const Rgb& c) { return Near(c, 0, 0, 0xFF, 30); };
  EXPECT_GT(Count(a, 100, 0, 500, r.h, curve), 1000);
  EXPECT_GT(Count(a, 540, 0, 720, r.h, event), 1000);
  EXPECT_EQ(Count(a, 0, 0, 520, r.h, event), 0);
  EXPECT_EQ(Count(a, 540, 0, 720, r.h, curve), 0);
  // The 85 dB columns stand taller than the 60 dB ones, on the axis from 50 to 100 dB.
  auto top = [&](int x, auto test) {
    for (int y = 0; y < r.h; ++y)
      if (test(a.At(x, y))) return y;
    return r.h;
  };
  EXPECT_LT(top(600, event), top(300, curve) - 20);
  // The pointer over the picture: a cross-hair through it, no tooltip away from events.
  Shot b = LoadPicture(p.Dir() / "b.png");
  auto cross = [](const Rgb& c) { return Near(c, 0xC0, 0x50, 0x4D, 30); };
  EXPECT_GT(Count(b, 300, 0, 301, r.h, cross), r.h / 2);
  EXPECT_EQ(Count(a, 0, 0, r.w, r.h, cross), 0);
  EXPECT_EQ(p.Value("b.tip"), "");
  // A click on the event shows its tooltip and leaves the picture where it was.
  EXPECT_EQ(p.Value("c.tip"),
            "事件1|Begin Time:2026-12-14 08:16:40. 0|End Time:2026-12-14 08:23:19. 0|Lepn:95.50");
  EXPECT_EQ(p.Value("c.docbegin"), "0");
  EXPECT_EQ(p.Value("c.docstep"), "2");
  // The right-click menus of a document of code 12: on the event, and beside it.
  EXPECT_EQ(p.Value("m1.items"), "三维频谱图,二维频谱图,删除事件");
  EXPECT_EQ(p.Value("m1.event"), "0");
  EXPECT_EQ(p.Value("m1.sample"), "1140");
  EXPECT_EQ(p.Value("m2.items"), "添加事件,输入时间");
  EXPECT_EQ(p.Value("m2.event"), "-1");
  // A Control drag draws its frame and zooms to the span it covered: 400 samples.
  EXPECT_EQ(p.Value("d0.rubber"), "1");
  Shot d0 = LoadPicture(p.Dir() / "d0.png");
  auto frame = [](const Rgb& c) { return Near(c, 0x6A, 0x8C, 0xC7, 20); };
  EXPECT_GT(Count(d0, 100, 190, 301, 211, frame), 150);
  EXPECT_EQ(p.Value("d.rubber"), "0");
  EXPECT_EQ(p.Value("d.docbegin"), "140");
  EXPECT_EQ(p.Value("d.docstep"), "1");
  // A plain drag from right to left pans later by the dragged columns.
  EXPECT_EQ(p.Value("e.docbegin"), "340");
  EXPECT_EQ(p.Value("e.docstep"), "1");
  // "删除事件" of the menu on the event (now at x 690..1089) removes it.
  EXPECT_EQ(p.Value("m3.sample"), "1110");
  EXPECT_EQ(p.Value("f.docevents"), "0");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(CurveViewGui, OpenModeQuestionLoadsTheRecordingsAndIsNotAskedAgain) {
  ProgramFolder program("tarvex-curve-openmode");
  program.WriteIni("[Open Mode(打开方式)]\nLog Open Mode(Log打开方式)=false\nShow Dilaog(显示对话框)=true\n");
  TarvexProcess p(TestInstance("curve-openmode"),
                  "msgmodal 7002 -1 $DIR/log/0001.log;waitdialog LOG文件打开方式;dialog q;"
                  "dialogcheck 1004 1;dialogcheck 1005 1;dialogbutton ok;waitcurvemode 2;curve a;"
                  "msg 7002 -1 $DIR/log/0001.log;curve b;close 0;settle;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteWav(p.Dir() / "log" / "in.wav", 1, "2024-03-05 10:00:30");
  loadertest::SetModified(p.Dir() / "log" / "in.wav", 1709604000 + 31);
  ASSERT_EQ(p.Wait(), 0);
  // The question as the user sees it: both boxes clear.
  EXPECT_EQ(p.Value("q.title"), "LOG文件打开方式");
  const std::vector<std::string> controls = p.Values("q.control");
  ASSERT_GE(controls.size(), 4u);
  // Each check box under the question it answers.
  EXPECT_EQ(controls[0].substr(controls[0].find('|') + 1), "查询包含匹配的wav文件，是否打开？");
  EXPECT_EQ(controls[1], "1004|打开|0");
  EXPECT_EQ(controls[2].substr(controls[2].find('|') + 1), "始终使用此方式打开log文件，以后不再显示此对话框。");
  EXPECT_EQ(controls[3], "1005|不再显示|0");
  // "打开" ticked: the recording within the log's span opens with it.
  EXPECT_EQ(p.Value("a.mode"), "2");
  EXPECT_EQ(p.Value("a.wavfiles"), "1");
  EXPECT_EQ(ParseChannel(p.Value("a.left.0")).count, 8000);
  // "不再显示" ticked: the second open asks nothing (the script would wait in the dialog) and
  // keeps opening the recordings; both answers are kept in the settings file.
  EXPECT_EQ(p.Value("b.wavfiles"), "1");
  const std::string ini = program.ReadIni();
  EXPECT_NE(ini.find("Log Open Mode(Log打开方式)=true"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Show Dilaog(显示对话框)=false"), std::string::npos) << ini;
}
