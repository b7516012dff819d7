// The controls' rules without a display: hyperlinks of a cell, the report grid's sorting, the
// completion list and the slot buttons' faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "airportviews/controls/AutoCompleteList.h"
#include "airportviews/controls/CrossPicture.h"
#include "airportviews/controls/HyperlinkText.h"
#include "airportviews/controls/ReportGridModel.h"

namespace {

// The characters of a span (code points of a UTF-8 text).
std::string SpanText(const std::string& text, const HyperlinkSpan& s) {
  std::string out;
  int index = -1;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++index;
    if (index >= s.start && index < s.start + s.length) out += c;
  }
  return out;
}

TEST(Hyperlinks, SpansAndPiecesOfCellTexts) {
  struct Case {
    std::string text;
    std::vector<std::string> linked;  // the text each link covers
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"", {}, {}},
      {"   ", {}, {}},
      {"CA1234", {"CA1234"}, {"CA1234"}},
      {"  CA1234 ", {"CA1234"}, {"CA1234"}},
      {"查看事件", {"查看事件"}, {"查看事件"}},
      {"F1,F2", {"F1,", "F2"}, {"F1", "F2"}},
      {"F1,F2,F3", {"F1,", "F2,", "F3"}, {"F1", "F2", "F3"}},
      {"F1,F2,", {"F1,", "F2,"}, {"F1", "F2"}},
      // An empty piece gets no link, so link k is still the k-th piece of the split.
      {"F1,,F2", {"F1,", "F2"}, {"F1", "F2"}},
      {",F1", {"F1"}, {"F1"}},
      {"F1, F2", {"F1,", " F2"}, {"F1", "F2"}},
      {"航1,航2", {"航1,", "航2"}, {"航1", "航2"}},
      {"202612140000001,202612150000002", {"202612140000001,", "202612150000002"},
       {"202612140000001", "202612150000002"}},
  };
  for (const Case& c : cases) {
    std::vector<HyperlinkSpan> spans = HyperlinkSpans(c.text);
    std::vector<std::string> linked;
    for (const HyperlinkSpan& s : spans) linked.push_back(SpanText(c.text, s));
    EXPECT_EQ(linked, c.linked) << c.text;
    EXPECT_EQ(HyperlinkPieces(c.text), c.pieces) << c.text;
  }
  EXPECT_EQ(HyperlinkSpans("航1,航2")[1], (HyperlinkSpan{3, 2}));
}

TEST(Hyperlinks, HitTestFindsTheLinkUnderThePoint) {
  // "F1,F2": five characters of 10 pixels each.
  const std::vector<HyperlinkSpan> spans = HyperlinkSpans("F1,F2");
  const std::vector<int> right = {10, 20, 30, 40, 50};
  const std::vector<std::pair<int, int>> cases = {
      {-1, -1}, {0, 0}, {25, 0}, {29, 0}, {30, 1}, {49, 1}, {50, -1}};
  for (auto [x, link] : cases) EXPECT_EQ(HitTestHyperlink(spans, right, x), link) << x;
  // Spans that the measured text does not hold are no link.
  EXPECT_EQ(HitTestHyperlink(spans, {10, 20}, 5), -1);
}

class ReportModel : public ::testing::Test {
 protected:
  void SetUp() override {
    model.AddColumn("序号", 100, true);
    model.AddColumn("Td", 100, true);
    model.AddColumn("guid", 150);
    model.HideColumn(2);
    // key, position, td
    for (auto [key, td] : std::vector<std::pair<std::string, double>>{
             {"e1", 7.5}, {"e2", 4.99}, {"e3", 12.0}, {"e4", 7.5}}) {
      int r = model.AddRecord();
      model.SetNumber(r, 0, r + 1);
      model.SetNumber(r, 1, td, "%0.2f");
      model.SetText(r, 2, key);
      if (td < 5.0) model.SetRed(r, 0, 1);
    }
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const ReportRecord& r : model.records) keys.push_back(r.Text(2));
    return keys;
  }
  ReportGridModel model;
};

TEST_F(ReportModel, SortingMovesWholeRecordsAndFollowsARow) {
  EXPECT_EQ(model.records[1].Text(1), "4.99");
  EXPECT_EQ(model.records[0].Text(0), "1");
  // Numbers by value (12 after 7.5, which text order would put first), equal values stable.
  int followed = model.Sort(1, true, 3);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"e2", "e1", "e4", "e3"}));
  EXPECT_EQ(followed, 2);
  EXPECT_TRUE(model.records[0].items[0].red);
  EXPECT_FALSE(model.records[0].items[2].red);
  followed = model.Sort(1, false, 0);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"e3", "e1", "e4", "e2"}));
  EXPECT_EQ(followed, 3);
  // A row is found by its hidden key wherever the sort put it.
  EXPECT_EQ(model.FindRow(2, "e1"), 1);
  EXPECT_EQ(model.FindRow(2, "nope"), -1);
  EXPECT_EQ(model.Sort(2, true), -1);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

TEST_F(ReportModel, ChineseTextsSortInTheCodePagesOrder) {
  // 北 (GBK B1B1) < 广 (B9E3) < 上 (C9CF), where code points give 上 < 北 < 广; ASCII first.
  const char* names[] = {"上海", "北京", "广州", "Paris"};
  for (int r = 0; r < 4; ++r) model.SetText(r, 2, names[r]);
  model.Sort(2, true);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Paris", "北京", "广州", "上海"}));
  model.Sort(2, false);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"上海", "广州", "北京", "Paris"}));
}

TEST_F(ReportModel, AddHyperlinksReplacesTheItemTextAndLinks) {
  model.AddHyperlinks(0, 2, "F1,F2");
  EXPECT_EQ(model.records[0].items[2].links.size(), 2u);
  model.AddHyperlinks(0, 2, "");
  EXPECT_TRUE(model.records[0].items[2].links.empty());
  model.AddHyperlinks(0, 2, "F1");
  model.SetText(0, 2, "plain");
  EXPECT_TRUE(model.records[0].items[2].links.empty());
  model.RemoveRecord(0);
  model.RemoveRecord(7);
  EXPECT_EQ(model.RowCount(), 3);
}

TEST(AutoComplete, FilterOffersMatchingEntriesSortedWithoutCase) {
  ACListModel list;
  for (const char* e : {"MU5101(机场名：A 起飞时间:08:00)", "ca1501", "CA1234(x)", "MF8001", "CZ3101"})
    list.AddString(e);
  EXPECT_EQ(list.FindString(-1, "c"), 1);
  EXPECT_TRUE(list.IsVisible());
  EXPECT_EQ(list.Shown(), (std::vector<std::string>{"CA1234(x)", "ca1501", "CZ3101"}));
  EXPECT_EQ(list.FindString(-1, "Ca15"), 1);
  EXPECT_EQ(list.Shown(), (std::vector<std::string>{"ca1501"}));
  // No entry begins with the text: hidden; an empty text: hidden.
  EXPECT_EQ(list.FindString(-1, "X"), 1);
  EXPECT_FALSE(list.IsVisible());
  EXPECT_EQ(list.FindString(-1, "M"), 1);
  EXPECT_EQ(list.FindString(-1, ""), -1);
  EXPECT_FALSE(list.IsVisible());
  // Entries after the start index only.
  EXPECT_EQ(list.FindString(1, "C"), 1);
  EXPECT_EQ(list.Shown(), (std::vector<std::string>{"CA1234(x)", "CZ3101"}));
  EXPECT_EQ(list.FindString(9, "C"), -1);
  list.matchAnywhere = true;
  EXPECT_EQ(list.FindString(-1, "101"), 1);
  EXPECT_EQ(list.Shown(), (std::vector<std::string>{"CZ3101", "MU5101(机场名：A 起飞时间:08:00)"}));
}

TEST(AutoComplete, KeyboardNavigationWrapsAndScrolls) {
  ACListModel list;
  for (int i = 12; i >= 1; --i) list.AddString("F" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  list.ShowAll();
  EXPECT_EQ(list.VisibleRows(), 8);
  EXPECT_EQ(list.GetSelectedText(), "F01");  // nothing highlighted: the first entry
  EXPECT_EQ(list.Navigate(ACListModel::Key::Down), "F01");
  EXPECT_EQ(list.Navigate(ACListModel::Key::Up), "F12");  // wraps to the last
  EXPECT_EQ(list.TopRow(), 4);
  EXPECT_EQ(list.Navigate(ACListModel::Key::Down), "F01");
  EXPECT_EQ(list.TopRow(), 0);
  EXPECT_EQ(list.Navigate(ACListModel::Key::PageDown), "F09");
  EXPECT_EQ(list.TopRow(), 1);
  EXPECT_EQ(list.Navigate(ACListModel::Key::PageDown), "F12");  // at most the last
  EXPECT_EQ(list.Navigate(ACListModel::Key::PageUp), "F04");
  EXPECT_EQ(list.Navigate(ACListModel::Key::Home), "F01");
  EXPECT_EQ(list.Navigate(ACListModel::Key::End), "F12");
  EXPECT_EQ(list.RowAt(0), 4);
  EXPECT_EQ(list.RowAt(8), -1);
  list.Hide();
  EXPECT_EQ(list.Selection(), -1);
  EXPECT_EQ(list.TopRow(), 0);
}

TEST(AutoComplete, PickedEntryLosesItsRemark) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CA1234(机场名：首都(T3) 起飞时间:2026-12-14 08:00:00)", "CA1234"},
      {"CA1234", "CA1234"},
      {"(x)", ""},
  };
  for (const auto& [entry, value] : cases) EXPECT_EQ(ACEntryValue(entry), value) << entry;
}

TEST(SlotButtonPicture, RedCrossAndItsFaces) {
  RgbaPicture cross = RedCrossPicture();
  ASSERT_EQ(cross.width, 15);
  ASSERT_EQ(cross.height, 15);
  EXPECT_EQ(cross.At(7, 7)[3], 255);   // the centre is drawn
  EXPECT_GT(cross.At(7, 7)[0], 200);   // red
  EXPECT_LT(cross.At(7, 7)[1], 100);
  EXPECT_EQ(cross.At(3, 3)[3], 255);   // on a diagonal
  EXPECT_EQ(cross.At(11, 3)[3], 255);  // on the other
  EXPECT_EQ(cross.At(7, 2)[3], 0);     // between the strokes
  EXPECT_EQ(cross.At(0, 0)[3], 0);

  RgbaPicture pressed = PressedFace(cross);
  EXPECT_EQ(pressed.At(8, 8)[3], cross.At(7, 7)[3]);
  EXPECT_EQ(pressed.At(0, 5)[3], 0);

  RgbaPicture hot = HotFace(cross);
  const std::uint8_t* c = cross.At(7, 7);
  const std::uint8_t* h = hot.At(7, 7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h[i], std::min(255L, std::lround(c[i] * 1.05 + 12.75)));
  EXPECT_EQ(h[3], c[3]);
  EXPECT_EQ(hot.At(0, 0)[0], 13);  // 0 becomes 0.05 of full scale
}

}  // namespace
