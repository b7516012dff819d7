// The noise analysis in the running program: its work goes on behind the progress window, and
// closing that window with a real Esc leaves the document as it was.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
