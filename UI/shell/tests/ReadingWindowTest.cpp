// The reading window (文件读取) of a file read into an open document, in the running program
// under an X server of the test's own, driven with real input: the user ends a read in its
// middle with 取消 (Escape, Enter, a click), and the document's views keep showing what the
// document holds while a read runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

const std::string kData = TARVEX_SOURCE_DIR "/UI/import/tests/data/";

// The program opens a workbook of octave bands with two events (named on its command line) and
// the noise analysis lists them: a curve view (frame 0) and the events list (frame 1, active).
// The script then goes on with more.
std::string WithEventsListed(const std::string& more) {
  return "waitcurve docevents=2;settle;cmd 32859;waitcmd;settle;" + more;
}

// File Open of another workbook (one of one-third-octave bands, read whole when not
// cancelled) into the active document; its read is held at its start, and the script goes on
// once its reading window is up.
std::string HeldReadOfAnotherFile() {
  return "holdread;cmd 57601;filedialog " + kData + "analysed_third_retry.xlsx;waitdialog 文件读取;";
}

// What the user sees of the document, dumped as LABEL: the events list with its summary of
// figures, the document's data and the tabs, and the curve view's picture (as LABEL.png); the
// events list is the active view again at the end.
std::string Look(const std::string& label) {
  return "listdump " + label + ";frame 0;settle;curvepng $DIR/" + label + ".png;dump " + label + ";frame 1;settle;";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

Rect ParseRect(const std::string& text) {
  Rect r;
  std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h);
  return r;
}

// The screen's pixels in r, 0xRRGGBB, row by row (empty when the server cannot be read).
std::vector<unsigned long> ScreenPixels(const std::string& display, const Rect& r) {
  std::vector<unsigned long> pixels;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return pixels;
  if (XImage* shot = XGetImage(x, DefaultRootWindow(x), r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap)) {
    for (int py = 0; py < r.h; ++py)
      for (int px = 0; px < r.w; ++px) pixels.push_back(XGetPixel(shot, px, py) & 0xFFFFFF);
    XDestroyImage(shot);
  }
  XCloseDisplay(x);
  return pixels;
}

}  // namespace

// The user ends a read at its start, each way 取消 is pressed: the document takes nothing of the
// file, and its curve and its events list show what they showed before.
TEST(ReadingWindow, TheUsersCancelLeavesTheDocumentItsCurveAndItsList) {
  struct Case {
    const char* how;
    const char* steps;  // given while the reading window is up
  };
  const Case cases[] = {
      {"Escape", "waitactive;input key Escape;"},
      {"Enter on 取消", "waitactive;key enter;"},
      {"a click on 取消", "dialogclick 取消;"},
  };
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TarvexProcess p(TestInstance("reading-cancel"),
                    WithEventsListed(Look("before") + HeldReadOfAnotherFile() + "dialog reading;" + c.steps +
                                     "waitnomodal;waitcmd;settle;" + Look("after") + "exit"),
                    {kData + "analysed_octave.xlsx"},
                    {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}, {"TARVEX_AUDIO_OUTPUT", "null"}});
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    // The read was under way behind its window, and 取消 was pressed.
    EXPECT_EQ(p.Value("reading.title"), "文件读取");
    EXPECT_EQ(p.Values("button"), std::vector<std::string>{"取消"});
    EXPECT_TRUE(p.Values("msgbox").empty()) << p.Dump();
    ASSERT_EQ(p.Value("before.docdata.0"), "22|6|analysed_octave.xlsx");
    for (const char* key : {"docs", "docdata.0", "docevents.0", "frames", "tab.0", "tab.1", "activeview"})
      EXPECT_EQ(p.Value(std::string("after.") + key), p.Value(std::string("before.") + key)) << key;
    ASSERT_EQ(p.Value("before.rows"), "2");
    std::vector<std::string> listed = {"columns", "rows", "row.0", "row.1", "included"};
    for (int row = 0; row < 6; ++row)
      for (int pair = 0; pair < 2; ++pair) listed.push_back("summary." + std::to_string(row) + "." + std::to_string(pair));
    for (const std::string& key : listed) EXPECT_EQ(p.Value("after." + key), p.Value("before." + key)) << key;
    const std::string before = ReadAll(p.Dir() / "before.png");
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(ReadAll(p.Dir() / "after.png") == before) << "the curve view's picture changed";
  }
}

// While a read runs behind its window, the events list draws its figures as before the read:
// the page painted afresh during the read shows the pixels it showed before it (its controls
// and the window of the read left out).
TEST(ReadingWindow, TheEventsListDrawsItsFiguresWhileAReadRuns) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("reading-paint"),
                  WithEventsListed("pagepaint before;waitfile $DIR/go-before;" + HeldReadOfAnotherFile() +
                                   "pagepaint during;waitfile $DIR/go-during;waitactive;input key Escape;"
                                   "waitnomodal;waitcmd;settle;exit"),
                  {kData + "analysed_octave.xlsx"},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}, {"TARVEX_AUDIO_OUTPUT", "null"}});
  std::vector<unsigned long> shown[2];
  std::vector<Rect> leftOut;
  Rect page;
  const char* labels[2] = {"before", "during"};
  for (int i = 0; i < 2; ++i) {
    const std::string label = labels[i];
    ASSERT_TRUE(p.WaitForDump(label)) << p.Dump();
    const Rect at = ParseRect(p.Value(label + ".page"));
    if (i == 0) page = at;
    ASSERT_TRUE(at.x == page.x && at.y == page.y && at.w == page.w && at.h == page.h) << label;
    ASSERT_GT(at.w * at.h, 0) << p.Dump();
    for (const std::string& r : p.Values(label + ".control")) leftOut.push_back(ParseRect(r));
    for (const std::string& r : p.Values(label + ".dialog")) leftOut.push_back(ParseRect(r));
    shown[i] = ScreenPixels(x.Display(), page);
    ASSERT_EQ(shown[i].size(), std::size_t(page.w * page.h)) << label;
    std::ofstream(p.Dir() / ("go-" + label)) << "1";
  }
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Values("during.dialog").size(), 1u) << "the reading window was not up";
  int compared = 0, drawn = 0, differ = 0;
  for (int py = 0; py < page.h; ++py)
    for (int px = 0; px < page.w; ++px) {
      const int sx = page.x + px, sy = page.y + py;
      bool out = false;
      for (const Rect& r : leftOut) out = out || r.Holds(sx, sy);
      if (out) continue;
      const std::size_t k = std::size_t(py * page.w + px);
      ++compared;
      drawn += shown[0][k] != 0xFFFFFF;
      differ += shown[1][k] != shown[0][k];
    }
  // The page draws its figures (its summary table) where its controls leave room.
  ASSERT_GT(compared, 0);
  ASSERT_GT(drawn, 0) << "the events list showed no figures before the read";
  EXPECT_EQ(differ, 0) << "of " << compared << " pixels of the page, " << drawn << " drawn before the read";
}
