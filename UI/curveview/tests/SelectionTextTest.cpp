/*
 * Checks the tab-separated text made from log slots: for a range of rows, for the selection and
 * for the selected events. Fill loads a slot's source log and makes the slot's copy from it; the
 * text functions then read the slots. A range given to BuildSelectionText leaves out its end row,
 * while an event includes its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CurveTestSupport.h"
#include "curveview/SelectionText.h"

using namespace curvetest;

namespace {

class SelectionTextTest : public ::testing::Test {
protected:
  // The expected texts hold local times, so the zone is fixed; tzset makes the C library take up
  // the new TZ.
  void SetUp() override {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
  CurveLogSlot logs[8];
  NoiseData sources[8];
  void Fill(int slot, const std::vector<float>& levels, float dt, std::int64_t start, const std::string& name) {
    MakeLog(sources[slot], levels, dt, start, name);
    ASSERT_TRUE(logs[slot].copy.SetData(sources[slot]));
  }
};

// 2015-06-01 08:00:00 in Shanghai.
constexpr std::int64_t kStart = 1433116800;

TEST_F(SelectionTextTest, RowsHoldDateTimeHundredthsAndOneLevelPerChannel) {
  Fill(0, {50.0f, 51.25f, 52.0f}, 0.25f, kStart, "LAFi-1");
  Fill(3, {60.0f, 61.0f, 62.0f}, 0.25f, kStart, "LAeq-1");
  std::string text;
  // Rows 1 and 2 only, as the end is left out. Slots 1 and 2 are empty and give no column; 51.25
  // lies midway between two tenths and comes out as 51.2.
  BuildSelectionText(text, 1, 3, logs);
  EXPECT_EQ(text,
            "Date\tTime\tLAFi-1\tLAeq-1\r\n"
            "2015-06-01\t 08:00:00.25\t51.2\t61.0\r\n"
            "2015-06-01\t 08:00:00.50\t52.0\t62.0\r\n");
  std::string none;
  BuildSelectionText(none, 3, 3, logs);
  EXPECT_TRUE(none.empty());
}

TEST_F(SelectionTextTest, HundredthsThatRoundToAWholeSecondCarryIntoIt) {
  // Row 1 lies 0.996 s after the start, which rounds to 100 hundredths: it must read 01.00, not
  // 00.100.
  Fill(0, std::vector<float>(3, 40.0f), 0.996f, kStart, "L");
  std::string text;
  BuildSelectionText(text, 1, 2, logs);
  EXPECT_NE(text.find("08:00:01.00\t40.0"), std::string::npos) << text;
}

TEST_F(SelectionTextTest, TimesComeFromTheFirstSlotThatHoldsSamples) {
  Fill(2, {70.0f, 71.0f}, 0.5f, kStart + 3600, "LAIi-1");
  std::string text;
  BuildSelectionText(text, 1, 2, logs);
  EXPECT_EQ(text, "Date\tTime\tLAIi-1\r\n2015-06-01\t 09:00:00.50\t71.0\r\n");
}

TEST_F(SelectionTextTest, EventsKeepTheirLastSampleAndEachHasItsHeader) {
  std::vector<float> levels;
  for (int i = 0; i < 30; ++i) levels.push_back(static_cast<float>(i));
  Fill(0, levels, 1.0f, kStart, "L");
  ViewEventList ev{{10, 20, true}, {25, 26, true}, {2, 3, false}};
  std::string text;
  ASSERT_EQ(SelectedEventsText(logs, ev, text), 0);
  // Each level equals its row number, so the last level before the second header tells which row
  // ended the event.
  EXPECT_NE(text.find("\t20.0\r\nDate\tTime\tL\r\n"), std::string::npos) << "event 10..20 ends with 20";
  EXPECT_NE(text.find("\t26.0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\t27.0"), std::string::npos);
  int headers = 0;
  for (std::size_t p = text.find("Date"); p != std::string::npos; p = text.find("Date", p + 1)) ++headers;
  EXPECT_EQ(headers, 2);
  // Nothing marked: nothing to copy, the text stays as it was.
  ViewEventList unmarked{{10, 12, false}, {20, 22, false}};
  std::string untouched = "kept";
  EXPECT_EQ(SelectedEventsText(logs, unmarked, untouched), -1);
  EXPECT_EQ(untouched, "kept");
}

TEST_F(SelectionTextTest, CopiesOfMoreThanTheRowLimitAreRefused) {
  Fill(0, std::vector<float>(70000, 50.0f), 1.0f, kStart, "L");
  std::string text;
  EXPECT_EQ(SelectedDataText(logs, text), static_cast<int>(kStrTooManyLogRows));
  EXPECT_TRUE(text.empty());
  // The limit itself is still accepted. Both ends of an event count, hence the - 1.
  for (int rows : {kMaxCopyRows, kMaxCopyRows + 1}) {
    ViewEventList ev{{100, 100 + rows - 1, true}};
    std::string t;
    EXPECT_EQ(SelectedEventsText(logs, ev, t), rows > kMaxCopyRows ? static_cast<int>(kStrTooManyEventRows) : 0);
  }
  // Dividing by 70001 instead of 70000 keeps the range just under the limit when the fractions are
  // turned into rows.
  logs[0].copy.Select(0.0f, static_cast<float>(kMaxCopyRows - 1) / 70001.0f);
  ASSERT_EQ(SelectedDataText(logs, text), 0);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  int first = 0, last = 0;
  logs[0].copy.GetSelectionRange(first, last);
  EXPECT_EQ(lines, last - first + 2);  // header and every sample of the range
  CurveLogSlot empty[8];
  EXPECT_EQ(SelectedDataText(empty, text), -1);
}

}  // namespace
