// The view-properties grid in the running program (gui, under Xvfb): an instrument log is
// opened, a curve's colour and transparency are changed in the grid as the user would, and the
// picture the view paints shows the curve in its new colour, then not at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <cmath>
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

// Pixels inside the plot of the painted picture at png (without the scroll strip above it and
// the axes beside and under it) that pass the test.
template <class F>
int CountPixels(const fs::path& png, F&& test) {
  std::optional<tarvex::canvas::Canvas> picture = tarvex::canvas::Canvas::LoadPng(png);
  if (!picture) return -1;
  int n = 0;
  for (int y = 33; y < picture->Height() - 37; ++y)
    for (int x = 7; x < picture->Width() - 47; ++x) {
      const auto c = picture->GetPixel(x, y);
      if (test(tarvex::canvas::RedOf(c), tarvex::canvas::GreenOf(c), tarvex::canvas::BlueOf(c))) ++n;
    }
  return n;
}

bool Near(int r, int g, int b, int wr, int wg, int wb) {
  return std::abs(r - wr) <= 40 && std::abs(g - wg) <= 40 && std::abs(b - wb) <= 40;
}

// A 16-bit stereo recording of one second at 8 kHz: a 50 Hz sine.
void WriteWav(const fs::path& path, const std::string& start = "2024-03-05 10:00:30") {
  loadertest::WavSpec w;
  w.channels = 2;
  w.sampleRate = 8000;
  w.fact = loadertest::FactWithStart(start, 40);
  for (int i = 0; i < 8000; ++i) {
    const auto v = std::int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 50.0 * i / 8000.0)));
    loadertest::Put16(w.data, std::uint16_t(v));
    loadertest::Put16(w.data, std::uint16_t(v / 2));
  }
  loadertest::WriteBytes(path, loadertest::WavBytes(w));
}

// The choices of an item in a grid dump's content lines.
std::string ChoicesOf(const std::vector<std::string>& content, const std::string& caption) {
  for (const auto& line : content) {
    std::vector<std::string> f;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '|')) f.push_back(part);
    if (f.size() >= 5 && f[2] == caption) return f[4];
  }
  return "<missing>";
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace

TEST(PropertyGridGui, CurveColourAndTransparencyEditedInTheGridRedrawTheCurve) {
  ProgramFolder program("tarvex-propgrid", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("propgrid-log"),
                  "msg 7002 -1 $DIR/log/0001.log;waitgrid LAFi-1 颜色;grid g0;curvepng $DIR/a.png;"
                  "gridset LAFi-1 颜色=#FF0000;settle;grid g1;curve b;curvepng $DIR/b.png;"
                  "gridset LAFi-1 透明度=0;settle;grid g2;curve c;curvepng $DIR/c.png;close 0;settle;grid g3;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("g0.view"), "CTarvexView");
  // The log content: both slots with their colour and transparency.
  const std::vector<std::string> g0 = p.Values("g0.content");
  EXPECT_TRUE(Has(g0, "colour|log曲线设置|LAFi-1 颜色|A7F34B|"));
  EXPECT_TRUE(Has(g0, "number|log曲线设置|LAFi-1 透明度|100|[0..100]"));
  EXPECT_TRUE(Has(g0, "number|log曲线设置|LASi-1 透明度|47|[0..100]"));
  EXPECT_TRUE(Has(p.Values("g0.item"), "log曲线设置=|expanded"));
  EXPECT_EQ(p.Value("gridset.failed"), "<missing>");

  auto red = [](int r, int g, int b) { return Near(r, g, b, 255, 0, 0); };
  auto green = [](int r, int g, int b) { return Near(r, g, b, 0x4B, 0xF3, 0xA7); };
  EXPECT_LT(CountPixels(p.Dir() / "a.png", red), 5);
  EXPECT_GT(CountPixels(p.Dir() / "a.png", green), 40);
  // The new colour: the curve is drawn red, its old colour is gone; the grid shows it.
  EXPECT_EQ(p.Value("b.colours").substr(0, p.Value("b.colours").find(',')), std::to_string(0xFFFF0000u));
  EXPECT_GT(CountPixels(p.Dir() / "b.png", red), 40);
  EXPECT_LT(CountPixels(p.Dir() / "b.png", green), 5);
  EXPECT_TRUE(Has(p.Values("g1.content"), "colour|log曲线设置|LAFi-1 颜色|0000FF|"));
  // Transparency 0: the curve is not drawn.
  EXPECT_EQ(p.Value("c.colours").substr(0, p.Value("c.colours").find(',')), std::to_string(0x00FF0000u));
  EXPECT_LT(CountPixels(p.Dir() / "c.png", red), 5);
  EXPECT_TRUE(Has(p.Values("g2.content"), "number|log曲线设置|LAFi-1 透明度|0|[0..100]"));
  // The view's window closed: the grid is empty and keeps no view.
  EXPECT_EQ(p.Value("g3.view"), "none");
  EXPECT_EQ(p.Value("g3.item"), "<missing>");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(PropertyGridGui, RecordingSettingsAreStoredAsTheirRulesSayAndShownAgain) {
  ProgramFolder program("tarvex-propgrid", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("propgrid-wav"),
                  "msg 7001 -1 $DIR/rec.wav;waitgrid 采样间隔(ms);grid w0;gridnotify 5 采样间隔(ms)=500;gridnotify 2 采样间隔(ms)=500;"
                  "settle;grid wn;gridset 采样间隔(ms)=20000;settle;grid w1;"
                  "gridset 左通道灵敏度=0;settle;grid w2;gridset 分析通道选择=右通道;settle;grid w3;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  WriteWav(p.Dir() / "rec.wav");
  ASSERT_EQ(p.Wait(), 0);
  const std::vector<std::string> w0 = p.Values("w0.content");
  EXPECT_TRUE(Has(w0, "category||采样间隔设置|expanded|"));
  EXPECT_TRUE(Has(w0, "category||通道设置|expanded|"));
  EXPECT_TRUE(Has(w0, "choice|通道设置|分析通道选择|左通道|左通道,右通道"));
  EXPECT_TRUE(Has(p.Values("w0.item"), "采样间隔(ms)=100"));
  // At 8 kHz the highest octave band is 2000 Hz; 100 ms keep the bands from 20 Hz up.
  const std::string before = ChoicesOf(w0, "OCT选取");
  EXPECT_EQ(before.substr(0, 5), "2000,");
  // Notifications other than a changed value change nothing.
  EXPECT_TRUE(Has(p.Values("wn.item"), "采样间隔(ms)=100"));
  // 20 s is stored as 10 s, and the band lists reach lower bands.
  EXPECT_TRUE(Has(p.Values("w1.item"), "采样间隔(ms)=10000"));
  EXPECT_GT(ChoicesOf(p.Values("w1.content"), "OCT选取").size(), before.size());
  // A sensitivity of 0 is stored as 1 and shown so.
  EXPECT_TRUE(Has(p.Values("w2.item"), "左通道灵敏度=1"));
  EXPECT_TRUE(Has(p.Values("w3.item"), "分析通道选择=右通道"));
  EXPECT_EQ(p.Value("gridset.failed"), "<missing>");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// A recording named on the command line, its instrument chosen with a real Enter: the grid is
// filled after the recording's picture, and then shows the recording's settings for its view.
TEST(PropertyGridGui, ARecordingOpenedFromTheCommandLineShowsItsSettingsOnceItsPictureIsUp) {
  ProgramFolder program("tarvex-propgrid-start", LogOpenModeIni(false));
  OwnXServer server;  // the key goes to this test's dialog only
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  std::string pattern = (fs::temp_directory_path() / "tarvex-propgrid-start-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  WriteWav(folder / "rec.wav");
  TarvexProcess p(TestInstance("propgrid-start"),
                  "waitdialog 仪器选择;waitactive;key enter;waitnomodal;waitcurvemode 3;settle;curve c;grid g;exit",
                  {(folder / "rec.wav").string()},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  const int status = p.Wait();
  std::error_code ec;
  fs::remove_all(folder, ec);
  ASSERT_EQ(status, 0) << p.Dump();
  EXPECT_NE(p.Value("c.picture"), "none");
  EXPECT_EQ(p.Value("g.view"), "CTarvexView");
  EXPECT_TRUE(Has(p.Values("g.content"), "choice|通道设置|分析通道选择|左通道|左通道,右通道"));
  EXPECT_TRUE(Has(p.Values("g.item"), "采样间隔(ms)=100"));
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(PropertyGridGui, LogWithARecordingShowsItsOffsetUnderTheRecordingChoice) {
  ProgramFolder program("tarvex-propgrid", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("propgrid-match"),
                  "msg 7002 -1 $DIR/log/0001.log;waitgrid wav偏移(ms);grid m0;gridset wav偏移(ms)=5000;settle;grid m1;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteWav(p.Dir() / "log" / "in.wav");
  // The log's start is 1709604000 in the tests' time zone; the recording ends 31 s later.
  loadertest::SetModified(p.Dir() / "log" / "in.wav", 1709604000 + 31);
  ASSERT_EQ(p.Wait(), 0);
  const std::vector<std::string> m0 = p.Values("m0.content");
  EXPECT_TRUE(Has(m0, "choice|wav曲线设置|wav曲线|wav曲线1|wav曲线1"));
  EXPECT_TRUE(Has(m0, "number|wav曲线|wav偏移(ms)|0|[-1000..1000]"));
  EXPECT_TRUE(Has(p.Values("m0.item"), "wav曲线=wav曲线1|expanded"));
  // Above 1000 ms the offset is stored as 1000.
  EXPECT_TRUE(Has(p.Values("m1.item"), "wav偏移(ms)=1000"));
  EXPECT_EQ(p.Value("gridset.failed"), "<missing>");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// The third recording of a log with three chosen, then a log with one opened in the same view:
// the grid's recording choice and its offset are those a view that opened only that log shows
// (the first recording, its offset row under it).
TEST(PropertyGridGui, ALogOpenedAfterTheThirdRecordingOfAnotherShowsItsOwnRecordingChoice) {
  ProgramFolder program("tarvex-propgrid-third", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("propgrid-third"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/three/0001.log;waitgrid wav偏移(ms);settle;grid a;"
                  "gridset wav曲线=wav曲线3;settle;grid b;msg 7002 -1 $DIR/one/0001.log;waitcurvefile /one/;"
                  "waitgrid wav偏移(ms);settle;grid c;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  // The log's start is 1709604000 in the tests' time zone; each recording is placed by the end
  // its file's time gives.
  loadertest::WriteSawLog(p.Dir() / "three");
  for (int k = 1; k <= 3; ++k) {
    const fs::path wav = p.Dir() / "three" / ("in" + std::to_string(k) + ".wav");
    WriteWav(wav);
    loadertest::SetModified(wav, 1709604000 + 30 * k + 1);
  }
  loadertest::WriteSawLog(p.Dir() / "one");
  WriteWav(p.Dir() / "one" / "in.wav");
  loadertest::SetModified(p.Dir() / "one" / "in.wav", 1709604000 + 31);
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(ChoicesOf(p.Values("a.content"), "wav曲线"), "wav曲线1,wav曲线2,wav曲线3") << p.Dump();
  EXPECT_TRUE(Has(p.Values("b.item"), "wav曲线=wav曲线3|expanded")) << p.Dump();
  // As a fresh view shows the log of one recording (the test above).
  const std::vector<std::string> c = p.Values("c.content");
  EXPECT_TRUE(Has(c, "choice|wav曲线设置|wav曲线|wav曲线1|wav曲线1")) << p.Dump();
  EXPECT_TRUE(Has(c, "number|wav曲线|wav偏移(ms)|0|[-1000..1000]")) << p.Dump();
  EXPECT_TRUE(Has(p.Values("c.item"), "wav曲线=wav曲线1|expanded")) << p.Dump();
  EXPECT_TRUE(Has(p.Values("c.item"), "wav偏移(ms)=0")) << p.Dump();
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(PropertyGridGui, EditingKeysInAGridFieldEditItsTextAndNotTheCurve) {
  ProgramFolder program("tarvex-propgrid-keys", LogOpenModeIni(false));
  OwnXServer server;  // its own keyboard focus and clipboard
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("propgrid-keys"),
                  "msg 7002 -1 $DIR/log/0001.log;waitgrid LAFi-1 透明度;cmd 5050;"
                  "mouse dclick 44% 50%;curve a;gridfocus LAFi-1 透明度;settle;"
                  "key ctrl+c;settle;clipboard k;key delete;settle;focustext t;curve b;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Value("a.events"), "20-29-0,50-59-1,80-89-0,110-119-0");
  // Ctrl+C copied the field's text, not the curve's picture; Delete removed the selected text.
  EXPECT_EQ(p.Value("k.text"), "100");
  EXPECT_EQ(p.Value("k.bitmap"), "<missing>");
  EXPECT_EQ(p.Value("t.focustext"), "");
  // The marked event and its samples are still there.
  EXPECT_EQ(std::atoll(p.Value("b.log.0").c_str()), 120);
  EXPECT_EQ(p.Value("b.events"), "20-29-0,50-59-1,80-89-0,110-119-0");
}

// Every name and value in the grid is read whole at the pane's first size: a log's curve and
// analysis items with its recording's offset (an item inside an item), and a document's
// times, background levels and colours.
TEST(PropertyGridGui, EveryNameAndValueIsShownWhole) {
  ProgramFolder program("tarvex-propgrid-names", LogOpenModeIni(true));
  std::string levels = "LAF";
  for (int i = 0; i < 60; ++i) levels += (i >= 20 && i < 32) ? "|80" : "|60";
  TarvexProcess p(TestInstance("propgrid-names"),
                  "msg 7002 -1 $DIR/log/0001.log;waitgrid wav偏移(ms);settle;gridcut a;grid ga;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteWav(p.Dir() / "log" / "in.wav");
  loadertest::SetModified(p.Dir() / "log" / "in.wav", 1709604000 + 31);
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_GT(std::atoi(p.Value("a.checked").c_str()), 5) << p.Dump();
  EXPECT_TRUE(Has(p.Values("ga.item"), "wav偏移(ms)=0")) << p.Dump();
  EXPECT_EQ(p.Values("a.cut"), std::vector<std::string>{});
  EXPECT_EQ(p.Values("a.cutvalue"), std::vector<std::string>{});
  TarvexProcess d(TestInstance("propgrid-names-doc"),
                  "msg 7008 -1 data;samples 21 " + levels + ";docextremes;update;waitgrid 白天环境噪声(dB);settle;"
                  "gridcut b;grid gb;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  ASSERT_EQ(d.Wait(), 0) << d.Dump();
  EXPECT_GT(std::atoi(d.Value("b.checked").c_str()), 5);
  EXPECT_EQ(d.Values("b.cut"), std::vector<std::string>{});
  EXPECT_EQ(d.Values("b.cutvalue"), std::vector<std::string>{});
}
