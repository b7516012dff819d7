// The curve view worked as a user works it: pointer and keys go through the X server of the
// test's own (XTest), and the test reads what the view then shows (the cursor read-out's text,
// the panes and bars of the frame, the status bar).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/canvas/Canvas.h"

namespace fs = std::filesystem;

namespace {

// A recording of two seconds unless asked.
void WriteSineWav(const fs::path& path, int channels, const std::string& start, int seconds = 2) {
  loadertest::WriteSineWav(path, channels, start, seconds);
}

// The numbers after each caption of a read-out ("当前值:61.0dB 日期:... 时间:10:00:21").
struct Readout {
  bool shown = false;
  double current = NAN, minimum = NAN, maximum = NAN;
  std::string date, time;
};

Readout ParseReadout(const std::string& text) {
  Readout r;
  if (text == "<missing>" || text.empty()) return r;
  r.shown = true;
  auto number = [&](const char* caption) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(std::string(caption) + ":\\s*(-?[0-9.]+)"))) return std::atof(m[1].str().c_str());
    return double(NAN);
  };
  r.current = number("当前值");
  r.minimum = number("最小值");
  r.maximum = number("最大值");
  std::smatch m;
  if (std::regex_search(text, m, std::regex("日期:\\s*([0-9-]+)"))) r.date = m[1];
  if (std::regex_search(text, m, std::regex("时间:\\s*([0-9:]+)"))) r.time = m[1];
  return r;
}

// Seconds after 10:00:00 of a "10:MM:SS" text.
int SecondsAfterTen(const std::string& hms) {
  return (std::atoi(hms.substr(3, 2).c_str())) * 60 + std::atoi(hms.substr(6, 2).c_str());
}

}  // namespace

// The cursor read-out of each display reads the curve under the pointer: a log in the divided
// and in the shared display, a stereo and a mono recording.
TEST(CurveInputGui, TheReadOutShowsTheValueUnderTheCursorInEveryDisplay) {
  ProgramFolder program("tarvex-input-readout",
                        LogOpenModeIni(false) + "[Log Curve Setup(log曲线设置)]\nDisplay Mode(显示模式)=Divide(分开)\n");
  OwnXServer server;  // a pointer of the test's own
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("input-readout"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;input click 40% 40%;settle;curve div;"
                  "gridset 显示模式=聚合;settle;input click 60% 50%;settle;curve unit;"
                  "msg 7001 -1 $DIR/stereo.wav;settle;input click 30% 40%;settle;curve st;"
                  "msg 7001 -1 $DIR/mono.wav;settle;input click 30% 40%;settle;curve mo;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteSineWav(p.Dir() / "stereo.wav", 2, "2024-03-05 10:00:30");
  WriteSineWav(p.Dir() / "mono.wav", 1, "2024-03-05 10:00:30");
  // A recording is placed by its file's time (its end): these two start at 10:00:30.
  loadertest::SetModified(p.Dir() / "stereo.wav", 1709604000 + 32);
  loadertest::SetModified(p.Dir() / "mono.wav", 1709604000 + 32);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("msgbox"), "<missing>");

  // The saw log: LAFi is 40 + (s mod 30) dB at second s of 10:00, LASi 62.5 dB throughout.
  struct LogCase {
    const char* label;
    const char* key;
    bool saw;
  };
  for (const LogCase& c : {LogCase{"div", "readout.log.0", true}, LogCase{"div", "readout.log.1", false},
                           LogCase{"unit", "readout.log.0", true}}) {
    const std::string text = p.Value(std::string(c.label) + "." + c.key);
    SCOPED_TRACE(std::string(c.label) + " " + c.key + ": " + text);
    Readout r = ParseReadout(text);
    ASSERT_TRUE(r.shown);
    EXPECT_EQ(r.date, "2024-03-05");
    ASSERT_EQ(r.time.size(), 8u);
    const int s = SecondsAfterTen(r.time);
    EXPECT_GT(s, 10) << "the time under the cursor, not the channel's start";
    EXPECT_LT(s, 110);
    EXPECT_NEAR(r.current, c.saw ? 40 + s % 30 : 62.5, 0.05);
  }
  EXPECT_NE(p.Value("div.readout.log.0").find("dB"), std::string::npos);
  EXPECT_EQ(p.Value("unit.display"), "2");

  // The recordings: integer samples of the column under the cursor, the left channel twice
  // the right one, at the recording's own time.
  for (const char* label : {"st", "mo"}) {
    Readout left = ParseReadout(p.Value(std::string(label) + ".readout.left.0"));
    SCOPED_TRACE(label + (": " + p.Value(std::string(label) + ".readout.left.0")));
    ASSERT_TRUE(left.shown);
    EXPECT_EQ(left.date, "2024-03-05");
    EXPECT_EQ(left.time.substr(0, 7), "10:00:3");
    EXPECT_LE(std::abs(left.maximum), 16000);
    EXPECT_LE(left.minimum, left.maximum);
    EXPECT_GT(std::abs(left.maximum) + std::abs(left.minimum), 100) << "a sample of the sine, not 0";
    EXPECT_EQ(p.Value(std::string(label) + ".readout.left.0").find("dB"), std::string::npos);
  }
  Readout left = ParseReadout(p.Value("st.readout.left.0"));
  Readout right = ParseReadout(p.Value("st.readout.right.0"));
  ASSERT_TRUE(right.shown) << p.Value("st.readout.right.0");
  EXPECT_EQ(right.time, left.time);
  EXPECT_NEAR(right.maximum, left.maximum / 2, 60);
  EXPECT_EQ(p.Value("mo.readout.right.0"), "<missing>");
}

// A click on an event of the document-data picture shows the event's tooltip; the release
// still reaches the view, the cross-hair follows the pointer on, and the next plain click
// hides the tooltip without zooming the picture.
TEST(CurveInputGui, TheEventTooltipLeavesTheMouseToThePicture) {
  ProgramFolder program("tarvex-input-tip", LogOpenModeIni(false));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // 3000 one-second samples of 60 dB, 85 dB over samples 1000..1399: two samples per column
  // from x = 30, so the event covers x 530..729.
  std::string levels = "LAF";
  for (int i = 0; i < 3000; ++i) levels += (i >= 1000 && i < 1400) ? "|85" : "|60";
  TarvexProcess p(TestInstance("input-tip"),
                  "msg 7008 -1 data;samples 12 " + levels + ";docextremes;docevent 1000 1399 95.5;update;settle;"
                  "input click 600 200;settle;curve a;input move 300 220;settle;curve b;curvepng $DIR/b.png;"
                  "input click 300 220;settle;curve c;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "5");
  EXPECT_EQ(p.Value("a.tip").rfind("事件1|", 0), 0u) << p.Value("a.tip");
  EXPECT_EQ(p.Value("a.rubber"), "0");
  // The tooltip stays while the pointer moves on, and the cross-hair follows the pointer.
  EXPECT_EQ(p.Value("b.tip"), p.Value("a.tip"));
  std::optional<tarvex::canvas::Canvas> b = tarvex::canvas::Canvas::LoadPng(p.Dir() / "b.png");
  ASSERT_TRUE(b.has_value());
  int cross = 0;
  for (int y = 0; y < b->Height(); ++y) {
    const auto c = b->GetPixel(300, y);
    if (std::abs(tarvex::canvas::RedOf(c) - 0xC0) < 30 && std::abs(tarvex::canvas::GreenOf(c) - 0x50) < 30 &&
        std::abs(tarvex::canvas::BlueOf(c) - 0x4D) < 30)
      ++cross;
  }
  EXPECT_GT(cross, b->Height() / 2) << "the cross-hair follows the pointer";
  // A plain click away from the event hides the tooltip and neither zooms nor moves the
  // picture.
  EXPECT_EQ(p.Value("c.tip"), "");
  EXPECT_EQ(p.Value("c.rubber"), "0");
  EXPECT_EQ(p.Value("c.docbegin"), "0");
  EXPECT_EQ(p.Value("c.docstep"), "2");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// A recording opened into a new view has its properties pane and both bars; its play button
// plays, and without a usable sound device it says once why nothing sounds; the volume button
// shows the slider inside its bar, and the slider's position becomes the view's volume.
TEST(CurveInputGui, ARecordingInANewViewIsPlayedAndItsVolumeSet) {
  ProgramFolder program("tarvex-input-play", LogOpenModeIni(false));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("input-play"),
                  "msg 7001 -1 $DIR/stereo.wav;settle;dump a;nosounddevice;"
                  "input click 50% 50% tool5028;waitplaymoved;curve p;cmd 5029;settle;"
                  "input click 50% 50% tool5028;waitplaymoved;cmd 5029;settle;"
                  "input click 50% 50% tool7003;settle;dump v1;input click 30% 50% slider;settle;dump v2;"
                  "input click 50% 50% tool7003;settle;dump v3;curve v;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  WriteSineWav(p.Dir() / "stereo.wav", 2, "2024-03-05 10:00:30", 20);
  ASSERT_EQ(p.Wait(), 0);
  // The new view shows the recording with the properties and both bars, and its rate.
  EXPECT_EQ(p.Value("a.activeview"), "CTarvexView");
  EXPECT_EQ(p.Value("a.pane101.shown"), "1");
  EXPECT_EQ(p.Value("a.pane100.shown"), "0");
  EXPECT_EQ(p.Value("a.toolbar4030.shown"), "1");
  EXPECT_EQ(p.Value("a.toolbar4029.shown"), "1");
  EXPECT_EQ(p.Value("a.status.3"), "fs=8kHz");
  // Both channels read the recording itself: no copy is made before the first change.
  EXPECT_EQ(p.Value("a.tempfiles"), "0");

  // Played without sound: the position moves, and the reason is told once for two plays.
  const std::vector<std::string> boxes = p.Values("msgbox");
  ASSERT_EQ(boxes.size(), 1u) << p.Dump();
  EXPECT_EQ(boxes[0], "无法打开声音输出：没有可用的声音输出设备 播放照常进行（位置照常前进），但没有声音。");
  const std::string playing = p.Value("p.playing");
  EXPECT_EQ(playing.substr(0, 4), "1|0|") << playing;
  EXPECT_GT(std::atoll(playing.substr(4).c_str()), 0) << playing;

  // The volume button shows the slider at the view's volume (100 with a settings file),
  // wholly inside its bar; a click on it moves it; the button again takes its value.
  EXPECT_EQ(p.Value("a.volume").substr(0, 2), "0|");
  EXPECT_EQ(p.Value("v1.volume"), "1|100|1");
  const std::vector<std::string> v2 = [&] {
    std::vector<std::string> f;
    std::stringstream in(p.Value("v2.volume"));
    for (std::string part; std::getline(in, part, '|');) f.push_back(part);
    return f;
  }();
  ASSERT_EQ(v2.size(), 3u);
  EXPECT_EQ(v2[0], "1");
  const int moved = std::atoi(v2[1].c_str());
  EXPECT_GT(moved, 10);
  EXPECT_LT(moved, 60);
  EXPECT_EQ(p.Value("v3.volume").substr(0, 2), "0|");
  EXPECT_EQ(p.Value("v.volume"), std::to_string(moved));
}

// A log opened with its recordings: the first recording's rate is on the status bar, and a
// recording that starts before the log does not move the others: each is drawn at its own
// time.
TEST(CurveInputGui, RecordingsOfALogKeepTheirOwnStarts) {
  ProgramFolder program("tarvex-input-logwav", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("input-logwav"), "msg 7002 -1 $DIR/log/0001.log;settle;curve a;dump s;exit", {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  // The analyser's recordings are placed by their file's time (their end); the log starts at
  // 1709604000 (10:00:00 in the tests' time zone).
  WriteSineWav(p.Dir() / "log" / "a_early.wav", 1, "2024-03-05 09:59:59");
  WriteSineWav(p.Dir() / "log" / "b_later.wav", 1, "2024-03-05 10:00:30");
  loadertest::SetModified(p.Dir() / "log" / "a_early.wav", 1709604000 + 1);
  loadertest::SetModified(p.Dir() / "log" / "b_later.wav", 1709604000 + 32);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.mode"), "2");
  ASSERT_EQ(p.Value("a.wavfiles"), "2");
  EXPECT_EQ(p.Value("s.status.3"), "fs=8kHz");
  // The early one is cut to the log's start; the later one stays at 10:00:30.
  std::vector<std::string> starts = {p.Value("a.start.left.0"), p.Value("a.start.left.1")};
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts[0], std::to_string(1709604000));
  EXPECT_EQ(starts[1], std::to_string(1709604000 + 30));
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// The log's context menu shows each command's key; Ctrl+R and Shift+R, pressed on the
// keyboard, recognise the events and hide them again.
TEST(CurveInputGui, MenuKeysAreShownAndWorkFromTheKeyboard) {
  ProgramFolder program("tarvex-input-keys", LogOpenModeIni(false));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("input-keys"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;viewmenu m 100 100;input click 50% 50%;settle;"
                  "input key r ctrl;settle;curve a;input key r shift;settle;curve b;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("m.items"),
            "事件识别|Ctrl+R,取消事件识别|Shift+R,赋值操作,选中事件数据到指定值|Ctrl+E,没选中数据到指定值,"
            "删除操作,删除选中事件数据|删除,删除没选中事件数据,后退一步|Ctrl+Z,返回到原始曲线|Ctrl+B,"
            "计算选中事件,计算全部数据,等间隔计算屏幕显示数据,复制操作,复制图形|Ctrl+C,复制选中数据,复制选中事件");
  // Ctrl+R: the saw's runs at 60 dB and more (of LAFi, the statistics channel) are shown.
  EXPECT_EQ(p.Value("a.eventslot"), "0");
  EXPECT_NE(p.Value("a.events"), "");
  // Shift+R hides them; the list stays.
  EXPECT_EQ(p.Value("b.eventslot"), "-1");
  EXPECT_EQ(p.Value("b.events"), p.Value("a.events"));
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// Ctrl+P opens the toolkit's print dialog; the printed page holds the view's picture, scaled
// to the page in either orientation with its proportions kept; the preview shows that page.
TEST(CurveInputGui, CtrlPPrintsThePictureInThePagesOrientation) {
  ProgramFolder program("tarvex-input-print", LogOpenModeIni(false));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("input-print"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;curve a;input click 50% 50%;settle;input key p ctrl;"
                  "waitgtkdialog;gtkdialogs k;gtkdialogcancel;waitnogtkdialog;gtkdialogs k2;"
                  "printpage land 842 595 $DIR/land.png;printpage port 595 842 $DIR/port.png;"
                  "cmd 57609;waitpreview;settle;dump pv;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_NE(p.Value("k.titles"), "") << "a print dialog is shown";
  EXPECT_EQ(p.Value("k2.titles"), "");
  EXPECT_EQ(p.Value("pv.previews"), "1") << "the preview shows one page";
  const std::string size = p.Value("a.picture");  // WxH
  const double w = std::atof(size.c_str()), h = std::atof(size.substr(size.find('x') + 1).c_str());
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  struct Page {
    const char* label;
    int width, height;
  };
  for (const Page& page : {Page{"land", 842, 595}, Page{"port", 595, 842}}) {
    SCOPED_TRACE(page.label);
    std::stringstream placed(p.Value(std::string(page.label) + ".placed"));
    int x = 0, y = 0, pw = 0, ph = 0;
    char comma = 0;
    placed >> x >> comma >> y >> comma >> pw >> comma >> ph;
    const double fit = std::min(page.width / w, page.height / h);
    EXPECT_NEAR(pw, w * fit, 3);
    EXPECT_NEAR(ph, h * fit, 3);
    EXPECT_NEAR(x, (page.width - pw) / 2, 3) << "centred";
    EXPECT_NEAR(y, (page.height - ph) / 2, 3);
    // The picture is on the page: the curve's colour inside the placed rectangle.
    std::optional<tarvex::canvas::Canvas> png =
        tarvex::canvas::Canvas::LoadPng(p.Dir() / (std::string(page.label) + ".png"));
    ASSERT_TRUE(png.has_value());
    int curve = 0;
    for (int yy = y; yy < y + ph; ++yy)
      for (int xx = x; xx < x + pw; ++xx) {
        const auto c = png->GetPixel(xx, yy);
        if (std::abs(tarvex::canvas::RedOf(c) - 0x4B) < 40 && std::abs(tarvex::canvas::GreenOf(c) - 0xF3) < 40 &&
            std::abs(tarvex::canvas::BlueOf(c) - 0xA7) < 40)
          ++curve;
      }
    EXPECT_GT(curve, 30);
  }
}

// The bars' tools show the desktop theme's icons for their actions, with the command's text
// as tooltip.
TEST(CurveInputGui, ToolsShowTheThemesIconsForTheirActions) {
  TarvexProcess p(TestInstance("input-tools"), "dump t;exit", {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  struct Tool {
    int command;
    const char* tip;
    const char* icon;
  };
  for (const Tool& t : {Tool{5028, "播放", "media-playback-start"}, Tool{5029, "停止", "media-playback-stop"},
                        Tool{5030, "下一段", "media-skip-forward"}, Tool{5031, "暂停", "media-playback-pause"},
                        Tool{5032, "循环播放", "media-playlist-repeat"}, Tool{7003, "音量", "audio-volume-medium"},
                        Tool{5040, "横坐标放大", "zoom-in"}, Tool{5041, "横坐标缩小", "zoom-out"},
                        Tool{5045, "纵坐标放大", "zoom-in"}, Tool{5044, "纵坐标缩小", "zoom-out"},
                        Tool{5042, "放大选中区域", "zoom-fit-best"}, Tool{5043, "全部显示", "zoom-original"},
                        Tool{57664, "关于", "help-about"}}) {
    EXPECT_EQ(p.Value("t.tool." + std::to_string(t.command)), std::string(t.tip) + "|" + t.icon + "|1");
  }
}

// A log of fewer samples than the plot has pixels: its curve runs level to the plot's right
// edge, and the time axis's labels stand apart.
TEST(CurveInputGui, AShortLogIsDrawnToItsEndWithTimeLabelsApart) {
  ProgramFolder program("tarvex-input-short", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("input-short"), "msg 7002 -1 $DIR/log/0001.log;settle;curve a;curvepng $DIR/a.png;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  std::optional<tarvex::canvas::Canvas> png = tarvex::canvas::Canvas::LoadPng(p.Dir() / "a.png");
  ASSERT_TRUE(png.has_value());
  const int w = png->Width(), h = png->Height();
  ASSERT_GT(w - 54, 120) << "more pixels than samples";
  // The shared display's plot: LAFi (the saw, 69 dB at its end on the 30..70 axis) in its
  // colour. Its last columns hold the curve high up, nothing of it near the bottom.
  auto curve = [&](int x, int y) {
    const auto c = png->GetPixel(x, y);
    return std::abs(tarvex::canvas::RedOf(c) - 0x4B) < 40 && std::abs(tarvex::canvas::GreenOf(c) - 0xF3) < 40 &&
           std::abs(tarvex::canvas::BlueOf(c) - 0xA7) < 40;
  };
  const int right = w - 47, top = 33, bottom = h - 37;
  for (int x = right - 6; x < right - 1; ++x) {
    int high = 0, low = 0;
    for (int y = top; y < bottom; ++y) (y < top + (bottom - top) / 4 ? high : low) += curve(x, y) ? 1 : 0;
    EXPECT_GT(high, 0) << "column " << x;
    EXPECT_EQ(low, 0) << "column " << x;
  }
  // Clock-time labels under the plot, none touching the next.
  std::stringstream labels(p.Value("a.timelabels.log.0"));
  std::vector<std::pair<int, int>> spans;
  for (std::string item; std::getline(labels, item, ',');) {
    const size_t at = item.find('@'), dash = item.rfind('-');
    ASSERT_NE(at, std::string::npos) << item;
    EXPECT_EQ(at, 8u) << "a clock time: " << item;
    spans.push_back({std::atoi(item.c_str() + at + 1), std::atoi(item.c_str() + dash + 1)});
  }
  ASSERT_GE(spans.size(), 3u) << p.Value("a.timelabels.log.0");
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_GE(spans[i].first, spans[i - 1].second + 4);
}
