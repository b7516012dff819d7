// The noise analysis in the running program: its work goes on behind the progress window, and
// closing that window with a real Esc leaves the document as it was.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

namespace {

// Two flyovers over a 60 dB background, one level a second.
std::string TwoFlyovers() {
  std::string levels = "LAF";
  auto run = [&](int n, const char* level) {
    for (int i = 0; i < n; ++i) levels += std::string("|") + level;
  };
  run(10, "60");
  run(12, "80");
  run(8, "60");
  run(10, "82");
  run(10, "60");
  return levels;
}

TEST(NoiseAnalysis, ShowsItsProgressAndEscStopsItLeavingTheDocumentAsItWas) {
  OwnXServer x;  // a real Esc key: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  // The first run is still at its start when the user closes its window (holdjob); the second
  // runs to its end.
  TarvexProcess p(TestInstance("analysisstop"),
                  "samples 21 " + TwoFlyovers() + ";holdjob;cmd 32859;waitdialog 噪声分析中...;"
                  "waitactive;key esc;waitnomodal;waitcmd;settle;dump stopped;"
                  "cmd 32859;waitcmd;settle;dump done;listdump events;exit",
                  {}, {{"TARVEX_TEST_PROGRESS_AT_ONCE", "1"}, {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                       {"DISPLAY", x.Display()}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_TRUE(p.Values("msgbox").empty());
  // Stopped: no event list was shown, the document's view is the active one still.
  EXPECT_NE(p.Value("stopped.activeview"), "CEventsView");
  EXPECT_EQ(p.Value("stopped.frames"), "1");
  // Run again to its end: the two flyovers in the event list.
  EXPECT_EQ(p.Value("done.activeview"), "CEventsView");
  EXPECT_EQ(p.Value("events.rows"), "2");
}

// The lines of a dump at LABEL, without the label.
std::vector<std::string> DumpedAt(const TarvexProcess& p, const std::string& label) {
  std::vector<std::string> lines;
  std::istringstream dump(p.Dump());
  for (std::string line; std::getline(dump, line);)
    if (line.rfind(label + ".", 0) == 0) lines.push_back(line.substr(label.size() + 1));
  return lines;
}

// A measurement of two bands that offers both methods, shown in its curve view with an event of
// its file: 噪声分析 asks for the method first, and Esc on that dialog (a real key) cancels it.
// The window, its views and the grid show what they showed before, and the event stays the
// file's own: another band chosen in the grid afterwards keeps it and opens no events list, as
// in a program that never started the analysis.
TEST(NoiseAnalysis, CancelledAtItsMethodDialogChangesNothing) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  std::string levels = "LAF,LCF";
  for (int i = 0; i < 60; ++i) levels += i >= 20 && i < 32 ? "|80,82" : "|60,62";
  const std::string data = "msg 7008 -1 data;samples 27 " + levels + ";docextremes;docevent 20 31 90;settle;";
  const std::string band = "gridclick 频率点选择;gridbutton;gridchoose LCF;settle;dump band;exit";
  // The status countdown runs out at once: both looks are taken once it has (waitidle).
  const std::map<std::string, std::string> env = {
      {"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"TARVEX_TEST_STATUS_TICK_MS", "1"}, {"DISPLAY", x.Display()}};
  TarvexProcess p(TestInstance("analysiscancel"),
                  data + "waitidle;dump before;grid gridbefore;"
                  "realtool 噪声分析;waitdialog 分析类型选择;waitactive;key esc;waitnomodal;settle;"
                  "waitidle;dump after;grid gridafter;" + band,
                  {}, env);
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_TRUE(p.Values("msgbox").empty());
  const std::vector<std::string> before = DumpedAt(p, "before");
  ASSERT_FALSE(before.empty()) << p.Dump();
  EXPECT_EQ(DumpedAt(p, "after"), before);
  const std::vector<std::string> grid = DumpedAt(p, "gridbefore");
  ASSERT_GT(grid.size(), 2u) << p.Dump();
  EXPECT_EQ(DumpedAt(p, "gridafter"), grid);
  // The band chosen afterwards: as in a program that was never asked for the analysis.
  TarvexProcess fresh(TestInstance("analysiscancel-fresh"), data + band, {}, env);
  ASSERT_EQ(fresh.Wait(), 0) << fresh.Dump();
  EXPECT_EQ(p.Value("band.frames"), "1") << p.Dump();
  EXPECT_EQ(p.Value("band.docevents.0"), "1") << p.Dump();
  EXPECT_EQ(p.Value("band.frames"), fresh.Value("band.frames"));
  EXPECT_EQ(p.Value("band.docevents.0"), fresh.Value("band.docevents.0"));
}

}  // namespace
