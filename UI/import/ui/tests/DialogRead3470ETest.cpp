// The point-and-day dialog of the maker's database import.
#include <gtest/gtest.h>

#include "document/tests/FakeDocServices.h"
#include "import/ui/DialogRead3470E.h"
#include "platform/gui/tests/WxTestEnv.h"

namespace {

::testing::Environment* const kWx = ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

}  // namespace

TEST(DialogRead3470E, OffersThePointsSortedAndTakesTheChoiceAndDay) {
  doctest::UseShanghaiTime();
  CDialogRead3470E dlg;
  EXPECT_EQ(dlg.GetId(), 186);
  EXPECT_EQ(dlg.GetTitle().utf8_string(), "读取数据选择");
  dlg.Offer({"测点B", "A1", "测点A"}, doctest::LocalTime(2013, 5, 6, 9, 30, 0));
  unsigned count = 0;
  std::string first, shownDay;
  int selected = -1;
  // Queued before ShowModal, so it runs inside the modal loop, once OnInitDialog has filled the
  // list. The locals keep what the open dialog showed; the OnOK call ends the loop, without which
  // ShowModal would not return.
  dlg.CallAfter([&] {
    count = dlg.GetCombo()->GetCount();
    first = dlg.GetCombo()->GetString(0).utf8_string();
    selected = dlg.GetCombo()->GetSelection();
    shownDay = dlg.GetDatePicker()->GetValue().Format("%Y-%m-%d").utf8_string();
    // Index 2 counts in sorted order, A1, 测点A, 测点B, so it picks the point that was offered first.
    dlg.GetCombo()->SetSelection(2);
    // This date has no time of day, so the 09:30 expected from Day must come from the value given
    // to Offer.
    dlg.GetDatePicker()->SetValue(wxDateTime(7, wxDateTime::May, 2013));
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dlg.OnOK(ok);
  });
  EXPECT_EQ(dlg.ShowModal(), wxID_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(first, "A1");  // the box sorts
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(shownDay, "2013-05-06");
  EXPECT_EQ(dlg.Point(), "测点B");
  EXPECT_EQ(dlg.Day(), doctest::LocalTime(2013, 5, 7, 9, 30, 0));  // the preset time of day
}
