// The spectrum view in the running program (gui, under an X server of the test's own, driven
// by real pointer input): a click on a band's bars marks that band and the status bar shows
// its texts whole; the band axis shows five-digit labels whole; the waterfall's read-out
// follows the pointer over a picture whose rows are drawn once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/canvas/Canvas.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace cv = tarvex::canvas;

namespace {

std::pair<int, int> ParseSize(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return {0, 0};
  return {std::atoi(text.c_str()), std::atoi(text.c_str() + x + 1)};
}

// The inked width of a label drawn alone in the band axis' font.
int WholeLabelInk(const std::string& text) {
  cv::Canvas alone(120, 30, 0xFF000000u);
  alone.DrawText(text, cv::Font::Points("Times New Roman", 7), 0xFFFFFFFFu, cv::Point{10, 5});
  int left = 120, right = -1;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 30; ++y)
      if (cv::GreenOf(alone.GetPixel(x, y)) > 150) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return right - left + 1;
}

// How many of the sampled points (every `step` pixels) of the picture differ on the screen,
// where the picture's top-left corner lies at (left, top).
int ScreenMismatches(const std::string& display, const cv::Canvas& picture, int left, int top, int step) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return -1;
  XImage* shot = XGetImage(x, DefaultRootWindow(x), left, top, unsigned(picture.Width()), unsigned(picture.Height()),
                           AllPlanes, ZPixmap);
  int mismatches = shot ? 0 : -1;
  for (int py = 0; shot && py < picture.Height(); py += step)
    for (int px = 0; px < picture.Width(); px += step) {
      const unsigned long s = XGetPixel(shot, px, py);
      const cv::Argb p = picture.GetPixel(px, py);
      const int d = std::max({std::abs(int((s >> 16) & 0xFF) - cv::RedOf(p)), std::abs(int((s >> 8) & 0xFF) - cv::GreenOf(p)),
                              std::abs(int(s & 0xFF) - cv::BlueOf(p))});
      mismatches += d > 2;
    }
  if (shot) XDestroyImage(shot);
  XCloseDisplay(x);
  return mismatches;
}

}  // namespace

TEST(SpectrumViewGui, AClickOnABarMarksThatBandAndTheStatusBarShowsItWhole) {
  ProgramFolder program("tarvex-spectrum-click");
  OwnXServer server;  // the pointer is ours alone
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // Bands 1..31 from 20 Hz: band 10 is 160 Hz, band 31 is 20 kHz.
  TarvexProcess p(TestInstance("spectrum-click"),
                  "octresult spectrum;settle;spectrum a;"
                  "uimouse click bar:10/31 50%;settle;spectrum b;statusfit b;spectrumpng $DIR/b.png;"
                  "uimouse click bar:31/31 50%;settle;spectrum c;statusfit c;"
                  "uimouse click bar:1/31 50%;settle;spectrum d;statusfit d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  ASSERT_EQ(p.Wait(), 0);
  ASSERT_EQ(p.Value("a.view"), "1");
  EXPECT_EQ(p.Value("a.kind"), "1");
  EXPECT_EQ(p.Value("a.bands"), "31");
  EXPECT_EQ(p.Value("a.cursor"), "4");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");

  // Band j (lowest first) has the equivalent level 40 + 1.5 j, the maximum 25 dB above it and
  // the minimum 10 dB below.
  struct Case {
    const char* label;
    const char* cursor;
    std::vector<std::string> panes;
  };
  const Case cases[] = {
      {"b", "9", {"当前中心频率:160Hz", "等效值:53.5dB", "最大值:78.5dB", "最小值:43.5dB"}},
      {"c", "30", {"当前中心频率:20000Hz", "等效值:85.0dB", "最大值:110.0dB", "最小值:75.0dB"}},
      {"d", "0", {"当前中心频率:20Hz", "等效值:40.0dB", "最大值:65.0dB", "最小值:30.0dB"}},
  };
  for (const Case& c : cases) {
    const std::string l = c.label;
    EXPECT_EQ(p.Value(l + ".cursor"), c.cursor) << l;
    for (int pane = 1; pane <= 4; ++pane)
      EXPECT_EQ(p.Value(l + ".pane." + std::to_string(pane)), "whole|" + c.panes[std::size_t(pane - 1)]) << l;
  }

  // The band axis of the picture shows the five-digit labels whole: its rightmost label (one of
  // 10000 .. 20000 Hz) is inked as wide as the label drawn alone.
  const auto [w, h] = ParseSize(p.Value("b.client"));
  ASSERT_GT(w, 600);
  const std::optional<cv::Canvas> shot = cv::Canvas::LoadPng(p.Dir() / "b.png");
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->Width(), w);
  const int top = h - 50 - 39 + 11;  // the label line under the band axis' top
  int right = -1, left = -1, blank = 0;
  for (int x = w - 43 - 4; x >= 19; --x) {
    bool ink = false;
    for (int y = top; y < top + 13 && !ink; ++y) ink = cv::GreenOf(shot->GetPixel(x, y)) > 150;
    if (ink) {
      if (right < 0) right = x;
      left = x;
      blank = 0;
    } else if (right >= 0 && ++blank >= 5) {
      break;  // the gap before the label to its left
    }
  }
  ASSERT_GE(right, 0) << "no band label";
  EXPECT_GE(right - left + 1, WholeLabelInk("10000Hz")) << "the rightmost label is cut";
}

TEST(SpectrumViewGui, TheWaterfallReadOutFollowsThePointerOverRowsDrawnOnce) {
  ProgramFolder program("tarvex-spectrum-waterfall");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("spectrum-waterfall"),
                  "octresult waterfall 600;settle;waterfall a;"
                  "uimouse move 40% 80%;settle;waterfall b;"
                  "uimouse move 55% 70%;settle;spectrumpng $DIR/c.png;waterfall c;waitfile $DIR/go;"
                  "uimouse move 2 2;settle;waterfall d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  ASSERT_TRUE(p.WaitForDump("c"));
  // The screen shows the picture of the last move, read-out and all (the window paints some
  // time after it has reported: look for at most the tests' deadline).
  const std::optional<cv::Canvas> shown = cv::Canvas::LoadPng(p.Dir() / "c.png");
  ASSERT_TRUE(shown.has_value());
  const std::string screen = p.Value("c.screen");
  const int sx = std::atoi(screen.c_str()), sy = std::atoi(screen.c_str() + screen.find(',') + 1);
  int mismatches = -1;
  WaitFor([&] { return (mismatches = ScreenMismatches(server.Display(), *shown, sx, sy, 7)) == 0; });
  EXPECT_EQ(mismatches, 0) << "of the picture's points on the screen at " << screen;
  std::ofstream(p.Dir() / "go") << "1";
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.kind"), "3");
  EXPECT_EQ(p.Value("a.rows"), "600");
  // Drawn once for the size the window settled at (not for each size on the way there).
  EXPECT_EQ(p.Value("a.renders"), "1");
  EXPECT_EQ(p.Value("a.pointer"), "<missing>");
  // Each move shows the read-out of the row and band under the pointer, over the same picture.
  for (const char* l : {"b", "c"}) {
    const std::string label = l;
    EXPECT_EQ(p.Value(label + ".renders"), "1") << label << ": a mouse move drew the rows again";
    EXPECT_TRUE(p.Value(label + ".readout").find("|时间:10:01:") != std::string::npos)
        << label << ": " << p.Value(label + ".readout");
  }
  EXPECT_NE(p.Value("b.pointer"), p.Value("c.pointer"));
  EXPECT_NE(p.Value("b.readout"), p.Value("c.readout"));
  // Off the plot the last read-out stays.
  EXPECT_EQ(p.Value("d.pointer"), p.Value("c.pointer"));
  EXPECT_EQ(p.Value("d.readout"), p.Value("c.readout"));
  EXPECT_EQ(p.Value("d.renders"), "1");
}

// A waterfall of an hour's 100 ms blocks: its rows are drawn off the UI thread, and the user
// sees the whole picture once they are; a resize draws them anew for the new size, and the
// screen shows that picture too.
TEST(SpectrumViewGui, TheWaterfallOfALongRecordingIsShownAndDrawnAnewOnAResize) {
  ProgramFolder program("tarvex-spectrum-waterfall-long");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("spectrum-waterfall-long"),
                  "octresult waterfall 36000;settle;spectrumpng $DIR/a.png;waterfall a;waitfile $DIR/go1;"
                  "framesize 1100 720;settle;spectrumpng $DIR/b.png;waterfall b;waitfile $DIR/go2;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  // The rows' line colour in the plot.
  auto lineInk = [](const cv::Canvas& c) {
    int n = 0;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) n += c.GetPixel(x, y) == 0xFFF09E9Fu;
    return n;
  };
  for (const char* l : {"a", "b"}) {
    const std::string label = l;
    ASSERT_TRUE(p.WaitForDump(label)) << label;
    EXPECT_EQ(p.Value(label + ".kind"), "3");
    EXPECT_EQ(p.Value(label + ".rows"), "36000");
    EXPECT_EQ(p.Value(label + ".drawing"), "0") << label << ": settled with the rows still being drawn";
    EXPECT_EQ(p.Value(label + ".picture"), p.Value(label + ".client")) << label << ": the picture of another size";
    const std::optional<cv::Canvas> shown = cv::Canvas::LoadPng(p.Dir() / (label + ".png"));
    ASSERT_TRUE(shown.has_value()) << label;
    EXPECT_GT(lineInk(*shown), 20000) << label << ": the rows are not in the picture";
    // The screen shows it (the window paints some time after it has reported).
    const std::string screen = p.Value(label + ".screen");
    const int sx = std::atoi(screen.c_str()), sy = std::atoi(screen.c_str() + screen.find(',') + 1);
    int mismatches = -1;
    WaitFor([&] { return (mismatches = ScreenMismatches(server.Display(), *shown, sx, sy, 7)) == 0; });
    EXPECT_EQ(mismatches, 0) << label << ": of the picture's points on the screen at " << screen;
    std::ofstream(p.Dir() / (label == "a" ? "go1" : "go2")) << "1";
  }
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_NE(p.Value("a.client"), p.Value("b.client")) << "the resize did not change the view's size";
  EXPECT_EQ(p.Value("a.renders"), "1");
  EXPECT_EQ(p.Value("b.renders"), "2") << "the resize did not draw the rows anew (or drew them more than once)";
}

// The status panes belong to the active view: the band read-out of a spectrum view leaves with
// it when another window is chosen (a new window, a resize that draws the spectrum behind it),
// and comes back when the spectrum is chosen again.
TEST(SpectrumViewGui, TheBandReadOutStaysWithTheActiveSpectrumView) {
  ProgramFolder program("tarvex-spectrum-panes");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("spectrum-panes"),
                  "octresult spectrum;settle;uimouse click bar:10/31 50%;settle;dump a;"
                  "cmd 57600;settle;dump b;framesize 1300 800;settle;dump c;"
                  "frame 1;settle;dump d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("a.status.1"), "当前中心频率:160Hz");
  EXPECT_EQ(p.Value("a.status.4"), "最小值:43.5dB");
  // The new window is the active one: none of the spectrum's texts, also after a resize has
  // drawn the spectrum again behind it.
  EXPECT_EQ(p.Value("b.frames"), "3") << p.Dump();
  for (const char* label : {"b", "c"})
    for (int pane = 1; pane <= 4; ++pane)
      EXPECT_EQ(p.Value(std::string(label) + ".status." + std::to_string(pane)), "")
          << label << " pane " << pane;
  // The spectrum chosen again shows its band's texts.
  ASSERT_NE(p.Value("d.frame.1").find("|SpectrumView|"), std::string::npos) << p.Value("d.frame.1");
  ASSERT_TRUE(p.Value("d.frame.1").ends_with("|1")) << p.Value("d.frame.1");
  EXPECT_EQ(p.Value("d.status.1"), "当前中心频率:160Hz");
  EXPECT_EQ(p.Value("d.status.4"), "最小值:43.5dB");
}
