// Every airport window and dialog at the program's default size, as the user sees it: no
// control overlaps another, each shows its whole text (the report grids: every column its
// header and its cells), none reaches out of its window; Esc closes the dialogs that have no
// Cancel button (gui, under Xvfb, with the test host).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

namespace {

// 50 one-second levels from 2026-12-14 08:00:00 with two loud passes.
std::string LoudLevels() {
  std::string spec = "LAF";
  for (auto [n, level] : {std::pair{10, "60"}, {12, "80"}, {8, "60"}, {10, "82"}, {10, "60"}})
    for (int i = 0; i < n; ++i) spec += std::string("|") + level;
  return spec;
}

TEST(AirportLayout, EveryWindowAndDialogShowsItsControlsWholeAndApartAndEscClosesTheDialogs) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  // Short, and the same at every run (the store is the test's own): the point name shown in the
  // report view's box must fit there.
  const std::string airport = "布局机场";
  const std::string script =
      "flightfixture " + airport +
      ";cmd 65001;layoutcheck airport"
      ";cmd 32864;layoutcheck points"
      ";cmd 32869;type 1039 " + airport + ";click 1051;layoutcheck flights"
      ";press 批量删除;waitdialog 未关联航班批量删除;layoutcheck batch dlg;xkey dlg 0 esc;waitnomodal"
      ";cmd 32875;waitdialog 航班导入;layoutcheck import dlg;xkey dlg 0 esc;waitnomodal"
      ";gridlink 0 0 0;settle;layoutcheck flight"
      ";cmd 32871;type 1040 " + airport + "点;setday 2026-12-14 23:00:00;click 1058;layoutcheck events"
      ";gridlink 0 10 0;settle;layoutcheck event"
      ";gridlink 0 9 0;waitdialog 关联航班编辑;layoutcheck flightno dlg;dlgclick 1026;waitnomodal"
      ";cmd 32872;layoutcheck report"
      ";samples 21 " + LoudLevels() + ";cmd 32859;press 保存;waitdialog 选择测点;layoutcheck choose dlg"
      ";xkey dlg 0 esc;waitnomodal;dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("airport-layout"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  for (const char* window : {"airport", "points", "flights", "batch", "import", "flight", "events",
                             "event", "flightno", "report", "choose"}) {
    const std::string w = window;
    EXPECT_EQ(p.Value(w + ".end"), "1") << w;
    EXPECT_NE(p.Value(w + ".checked"), "0") << w;
    EXPECT_EQ(p.Values(w + ".overlap"), std::vector<std::string>{}) << w;
    EXPECT_EQ(p.Values(w + ".cut"), std::vector<std::string>{}) << w;
    EXPECT_EQ(p.Values(w + ".outside"), std::vector<std::string>{}) << w;
  }
}

}  // namespace
