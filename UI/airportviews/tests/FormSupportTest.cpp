// The shared parts of the airport-noise forms: message boxes by kind, handler exception texts,
// the browse/edit buttons and the resize rules.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScriptedMessageBoxes.h"
#include "airportviews/FormSupport.h"
#include "foundation/CppSQLite3.h"

using namespace formsupport;

TEST(MessageBoxes, KindsChooseIconAndButtonsAndOtherKindsShowNothing) {
  ScriptedMessageBoxes boxes;
  boxes.Answer({mb::IDOK, mb::IDOK, mb::IDCANCEL, mb::IDOK});
  EXPECT_EQ(ShowInfoMessage("a"), mb::IDOK);
  EXPECT_EQ(ShowMessageBox(msgkind::Warning, "b"), mb::IDOK);
  EXPECT_EQ(ShowMessageBox(msgkind::Question, "c"), mb::IDCANCEL);
  EXPECT_EQ(ShowMessageBoxRequest({msgkind::Error, "自定义", "d"}), mb::IDOK);
  EXPECT_EQ(ShowMessageBox(4, "never"), 0);
  EXPECT_EQ(ShowMessageBox(-1, "never"), 0);
  ASSERT_EQ(boxes.shown.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(boxes.shown[k].kind, k);
  EXPECT_EQ(boxes.shown[0].caption, "操作提示");
  EXPECT_EQ(boxes.shown[3].caption, "自定义");
  EXPECT_EQ(MessageBoxStyleOfKind(msgkind::Question), mb::OKCANCEL | mb::ICONQUESTION);
  EXPECT_EQ(MessageBoxRequest("x").kind, msgkind::Information);
}

TEST(HandlerGuard, ShowsStandardDatabaseOtherAndEmptyExceptions) {
  ScriptedMessageBoxes boxes;
  EXPECT_TRUE(Guard("CAirPortView::OnBnClickedBtnAdd", [] {}));
  EXPECT_FALSE(Guard("CAirPortView::OnBnClickedBtnSave", [] { throw std::runtime_error("磁盘已满"); }));
  EXPECT_FALSE(Guard("CAirPortView::OnSize", [] { throw std::runtime_error(""); }));
  // The database's failures name their cause (a full disk's SQLITE_FULL, 13, among them).
  EXPECT_FALSE(Guard("CAirPortView::OnBnClickedBtnDelete",
                     [] { throw CppSQLite3Exception(1, "locked"); }));
  EXPECT_FALSE(Guard("CAirPortView::OnBnClickedBtnSave",
                     [] { throw CppSQLite3Exception(13, "database or disk is full"); }));
  EXPECT_FALSE(Guard("Dlg::OnCbnSelchangeCbAirport", [] { throw std::logic_error("x"); },
                     msgkind::Warning));
  EXPECT_FALSE(Guard("CAirPortView::OnBnClickedBtnModify", [] { throw 42; }));
  ASSERT_EQ(boxes.shown.size(), 6u);
  EXPECT_EQ(boxes.shown[0].text, "CAirPortView::OnBnClickedBtnSave：磁盘已满");
  EXPECT_EQ(boxes.shown[1].text, "CAirPortView::OnSize：Unknown exception");
  EXPECT_EQ(boxes.shown[2].text, "CAirPortView::OnBnClickedBtnDelete：数据库操作失败（SQLITE_ERROR[1]: locked）");
  EXPECT_EQ(boxes.shown[2].kind, msgkind::Error);
  EXPECT_EQ(boxes.shown[3].text.rfind("CAirPortView::OnBnClickedBtnSave：磁盘空间不足（", 0), 0u) << boxes.shown[3].text;
  EXPECT_EQ(boxes.shown[3].kind, msgkind::Error);
  EXPECT_EQ(boxes.shown[4].kind, msgkind::Warning);
  EXPECT_EQ(boxes.shown[5].text, "error：CAirPortView::OnBnClickedBtnModify");
  EXPECT_EQ(boxes.shown[5].kind, msgkind::Error);
}

TEST(FormButtons, BrowseAndEditStates) {
  EXPECT_EQ(ButtonsFor(Browse, 0), (MaintenanceButtons{true, false, false, false, false}));
  EXPECT_EQ(ButtonsFor(Browse, 2), (MaintenanceButtons{true, true, true, false, false}));
  EXPECT_EQ(ButtonsFor(Edit, 2), (MaintenanceButtons{false, false, false, true, true}));
}

TEST(FormLayout, EachRuleFollowsTheClientSize) {
  const Size design{800, 400};
  const Rect r{100, 50, 300, 150};
  struct Case {
    LayoutRule rule;
    Size client;
    Rect want;
  } cases[] = {
      {{Follow::Stay, Follow::Stay}, {1600, 800}, r},
      {{Follow::Move, Follow::Stay}, {1000, 400}, {300, 50, 500, 150}},
      {{Follow::Stretch, Follow::Stretch}, {1000, 500}, {100, 50, 500, 250}},
      {{Follow::Scale, Follow::Scale}, {1000, 500}, {100, 50, 375, 187}},
      {{Follow::ScaleAll, Follow::Stay}, {400, 400}, {50, 50, 150, 150}},
      {{Follow::Stay, Follow::Scale}, {799, 399}, {100, 50, 300, 149}},  // cut, not rounded
  };
  for (const Case& c : cases) {
    Rect got = PlaceControl(r, design, c.client, c.rule);
    EXPECT_EQ(got, c.want) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
  EXPECT_EQ(DialogUnitsToPixels(501, 18, 50, 14), (Rect{751, 29, 826, 52}));
}

TEST(FormText, FillGuardNestsAndLengthsCountUtf16) {
  FillGuard g;
  {
    FillGuard::Scope a(g);
    {
      FillGuard::Scope b(g);
    }
    EXPECT_TRUE(g.Filling());
  }
  EXPECT_FALSE(g.Filling());
  EXPECT_EQ(Utf16Length("机场ab"), 4u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // outside the basic plane: a surrogate pair
}

TEST(FormEntries, AnEqualEntryByteForByteWinsOverOneThatBeginsWithTheName) {
  const std::vector<std::string> airports = {"北京大兴", "北京", "上海", "abc", "ABC"};
  const std::vector<std::string> points = {"P10", "p1", "P1", "P2"};
  struct Case {
    const std::vector<std::string>& entries;
    std::string name;
    int want;
  } cases[] = {
      {airports, "北京", 1},  {airports, "北京大", 0}, {airports, "上", 2},
      {airports, "广州", -1}, {airports, "", -1},
      // Names that differ only in case are two names, as in the store.
      {airports, "ABC", 4},   {airports, "abc", 3},    {airports, "Abc", -1},
      {airports, "AB", 4},    {points, "P1", 2},       {points, "p1", 1},
      {points, "p", 1},       {points, "P", 0},        {points, "P2", 3},
      {points, "P3", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchEntry(c.entries, c.name), c.want) << c.name;
}

TEST(FormLimits, AnInsertionPastTheLimitIsCutAndTheTextAroundItStays) {
  struct Case {
    const char* before;
    const char* after;
    std::size_t caret;
    std::size_t max;
    const char* want;
    std::size_t wantCaret;
    bool cut;
  } cases[] = {
      // Fits: kept as it is.
      {"abc", "abXc", 3, 4, "abXc", 3, false},
      // Pasted in the middle: only what fits of the paste goes in, the old tail stays.
      {"abcd", "abXYZcd", 5, 5, "abXcd", 3, true},
      // Pasted at the end and at the start.
      {"ab", "abXYZ", 5, 3, "abX", 3, true},
      {"ab", "XYZab", 3, 3, "Xab", 1, true},
      // Counted as the save counts (UTF-16 units): a Chinese character is one.
      {"ab", "a机场b", 3, 3, "a机b", 2, true},
      {"ab", "a机场b", 3, 4, "a机场b", 3, false},
      // A character outside the basic plane counts two and is never split.
      {"ab", "a\xF0\x9F\x98\x80" "b", 2, 3, "ab", 1, true},
      // A selection replaced by the paste: the selection goes, the paste is cut.
      {"abcdef", "abXYZef", 5, 6, "abXYef", 4, true},
      // A typed character that does not fit is refused.
      {"abcd", "abcde", 5, 4, "abcd", 4, true},
      // Repeated characters: the caret tells where the paste ended.
      {"aa", "aaaa", 2, 3, "aaa", 1, true},
      // Already too long before: nothing new goes in, nothing old is lost.
      {"abcdef", "abcXdef", 4, 4, "abcdef", 3, true},
  };
  for (const Case& c : cases) {
    const LimitedText got = LimitInsertion(c.before, c.after, c.caret, c.max);
    EXPECT_EQ(got.text, c.want) << c.after;
    EXPECT_EQ(got.caret, c.wantCaret) << c.after;
    EXPECT_EQ(got.cut, c.cut) << c.after;
  }
}

TEST(FormLayout, RowsSpreadWhereControlsGrewAndRightAnchoredOnesSpreadLeft) {
  // Design: label [0,40) and edit [42,100) in one row; a button row anchored right at
  // [200,250) [252,300); a control of another row below.
  const std::vector<Rect> design = {{0, 0, 40, 10},   {42, 0, 100, 10},  {200, 0, 250, 10},
                                    {252, 0, 300, 10}, {0, 20, 100, 30}};
  const std::vector<bool> right = {false, false, true, true, false};
  struct Case {
    std::vector<Rect> placed;
    std::vector<Rect> want;
  } cases[] = {
      // Nothing grew: nothing moves.
      {design, design},
      // The label grew to 60: the edit keeps the design's gap of 2 behind it.
      {{{0, 0, 60, 10}, {42, 0, 100, 10}, {200, 0, 250, 10}, {252, 0, 300, 10}, {0, 20, 100, 30}},
       {{0, 0, 60, 10}, {62, 0, 120, 10}, {200, 0, 250, 10}, {252, 0, 300, 10}, {0, 20, 100, 30}}},
      // The right button grew leftwards to 240: the other one moves left, the right edge stays.
      {{{0, 0, 40, 10}, {42, 0, 100, 10}, {200, 0, 250, 10}, {240, 0, 300, 10}, {0, 20, 100, 30}},
       {{0, 0, 40, 10}, {42, 0, 100, 10}, {188, 0, 238, 10}, {240, 0, 300, 10}, {0, 20, 100, 30}}},
      // A gap wider than the limit closes to the limit only.
      {{{0, 0, 140, 10}, {42, 0, 100, 10}, {200, 0, 250, 10}, {252, 0, 300, 10}, {0, 20, 100, 30}},
       {{0, 0, 140, 10}, {142, 0, 200, 10}, {204, 0, 254, 10}, {256, 0, 304, 10}, {0, 20, 100, 30}}},
  };
  for (Case& c : cases) {
    SpreadRows(design, c.placed, right, 4);
    for (std::size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(c.placed[i], c.want[i]) << i;
  }
}
