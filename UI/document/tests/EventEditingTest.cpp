// Editing the event list by hand: checking a range, adding and deleting events.
#include <gtest/gtest.h>

#include "document/EventText.h"
#include "document/tests/DataEdit.h"
#include "document/tests/EventTestSupport.h"
#include "foundation/StringTable.h"

using namespace doctest;
using eventtest::Fill;
using eventtest::Flyover;

namespace {

class EventEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShanghaiTime();
    doc.SetEventMinValue(65);
    doc.SetEventTs(3);
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 21; });
  }

  // Two flyovers (21..30 and 51..60 at one sample per second) and the simple method's
  // events for them.
  void TwoFlyovers() {
    std::vector<float> one = {60, 70, 75, 80, 85, 90, 85, 80, 75, 70, 60};
    std::vector<float> v = Flyover(50, one, 20, 19);
    std::vector<float> two = Flyover(50, one, 0, 20);
    v.insert(v.end(), two.begin(), two.end());
    Fill(doc, v, 1);
    eventtest::Identify(doc, 21);
    ASSERT_EQ(doc.Events().size(), 2u);
  }

  CEventObject Range(int start, int end) {
    CEventObject e;
    e.m_start = start;
    e.m_end = end;
    return e;
  }

  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
};

TEST_F(EventEditingTest, AdjustEventRangeClampsOrdersTrimsAndChecks) {
  // Levels: 66 everywhere, peaks at 10, 25, 30 and 35, dips below the threshold at 5 and 37.
  std::vector<float> v(40, 66);
  v[10] = 80;
  v[30] = 80;
  v[25] = 79.9f;
  v[5] = 60;
  v[35] = 80;
  v[37] = 60;
  Fill(doc, v, 1);
  eventtest::TakeFileEvents(doc, {Range(8, 12), Range(28, 33)});
  doc.SetEventTs(2);
  struct Case {
    const char* name;
    int start, end;
    int result, startAfter, endAfter;
  } cases[] = {
      {"dragged right to left, swapped", 18, 14, -2, 14, 18},
      {"clamped to the samples", -5, 4, -2, 0, 4},
      {"shorter than the minimum duration", 14, 15, -3, 14, 15},
      {"starts inside an event", 10, 20, -2, 12, 20},
      {"ends inside an event", 20, 30, 1, 20, 28},
      {"wholly inside one event", 9, 11, 0, 12, 8},
      {"covers an event", 6, 14, -1, 6, 14},
      {"begins on an event's first sample", 8, 14, 1, 8, 14},
      {"below the threshold", 34, 39, -4, 34, 39},
  };
  for (const Case& c : cases) {
    int start = c.start, end = c.end;
    EXPECT_EQ(doc.AdjustEventRange(start, end), c.result) << c.name;
    EXPECT_EQ(start, c.startAfter) << c.name;
    EXPECT_EQ(end, c.endAfter) << c.name;
  }
}

TEST_F(EventEditingTest, AdjustEventRangeLevelTestsLeaveOutTheLastSample) {
  // Only the last sample falls more than 10 dB on the right: it does not count.
  std::vector<float> v = {70, 80, 90, 81, 60};
  Fill(doc, v, 1);
  doc.SetEventTs(1);
  int start = 0, end = 4;
  EXPECT_EQ(doc.AdjustEventRange(start, end), -2);
  // A drop of exactly 10 dB on each side passes; 50 dB at the last sample is not tested.
  Fill(doc, {80, 85, 90, 85, 80, 50}, 1);
  start = 0;
  end = 5;
  EXPECT_EQ(doc.AdjustEventRange(start, end), 1);
}

TEST_F(EventEditingTest, AddEventInsertsInTimeOrderAndUpdatesEverything) {
  TwoFlyovers();
  const CEventObject first = doc.Events()[0];
  doc.DeleteEventsAt({0});
  ui.owner.changes.clear();
  EXPECT_EQ(doc.AddEvent(first.m_start, first.m_end), 1);
  ASSERT_EQ(doc.Events().size(), 2u);
  EXPECT_EQ(doc.Events()[0].m_start, 21);
  EXPECT_FLOAT_EQ(doc.Events()[0].m_detectMax, 90);
  EXPECT_FLOAT_EQ(doc.Events()[0].m_lepn, first.m_lepn);
  ASSERT_FALSE(ui.frame.statusTexts.empty());
  EXPECT_EQ(ui.frame.statusTexts.back(), std::make_pair(0, std::string("新增事件，序号1")));
  // The day figures follow the new list.
  EXPECT_EQ(doc.Figures().includedEvents, 2);
  EXPECT_EQ(doc.Figures().periodEvents[0], 2);
  EXPECT_TRUE(doc.Figures().laeqTValid);
  // The DB31/470 list follows the events: the new one's 10-dB-down span 23..27 comes first,
  // and the list is evaluated.
  ASSERT_EQ(doc.Db31470Events().size(), 2u);
  EXPECT_EQ(doc.Db31470Events()[0].m_start, 23);
  EXPECT_EQ(doc.Db31470Events()[0].m_end, 27);
  // Once, and without opening the DB31/470 view nobody asked for.
  EXPECT_EQ(ui.owner.changes.size(), 1u);
  EXPECT_FLOAT_EQ(doc.Db31470Figures().count, 2);
  EXPECT_GT(doc.Db31470Figures().total, doc.Db31470Figures().background);
}

TEST_F(EventEditingTest, AddEventMeasuresByTheKindOfData) {
  TwoFlyovers();
  doc.ClearEvents();
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 31; });
  EXPECT_EQ(doc.AddEvent(21, 30), 0);
  EXPECT_TRUE(doc.Events().empty());
  EXPECT_EQ(ui.box.Texts().back(), LoadStr(IDS_NO_EVENT_MEASURE));
  // A measurement that cannot be measured is never inserted.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 21; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = CTarvexDoc::kRateUnknown; });
  EXPECT_EQ(doc.AddEvent(21, 30), 0);
  EXPECT_TRUE(doc.Events().empty());
  EXPECT_TRUE(doc.Db31470Events().empty());
}

TEST_F(EventEditingTest, OnDelEventRemovesTheEventAroundTheSample) {
  TwoFlyovers();
  const CEventObject second = doc.Events()[1];
  // Outside every event: nothing happens.
  doc.OnDelEvent(40);
  EXPECT_EQ(doc.Events().size(), 2u);
  // Add the first flyover by hand: the DB31/470 list has both spans.
  const CEventObject first = doc.Events()[0];
  doc.DeleteEventsAt({0});
  doc.AddEvent(first.m_start, first.m_end);
  ASSERT_EQ(doc.Db31470Events().size(), 2u);
  doc.OnDelEvent(25);
  ASSERT_EQ(doc.Events().size(), 1u);
  EXPECT_EQ(doc.Events()[0].m_start, second.m_start);
  EXPECT_EQ(doc.Figures().includedEvents, 1);
  EXPECT_FLOAT_EQ(doc.Figures().avgLepn, second.m_lepn);
  ASSERT_EQ(doc.Db31470Events().size(), 1u);
  EXPECT_EQ(doc.Db31470Events()[0].m_detectMaxIndex, second.m_detectMaxIndex);
}

// The entries the user takes out of the DB31/470 list stay out while the events change: an
// event added or deleted makes the list again from the events, without them.
TEST_F(EventEditingTest, Db31470EntriesTakenOutStayOutAsTheEventsChange) {
  TwoFlyovers();
  ASSERT_TRUE(doc.OnDb31470());
  ASSERT_EQ(doc.Db31470Events().size(), 2u);
  const CEventObject second = doc.Events()[1];
  doc.DeleteDb31470Entries({0});
  ASSERT_EQ(doc.Db31470Events().size(), 1u);
  EXPECT_EQ(doc.Db31470Events()[0].m_detectMaxIndex, second.m_detectMaxIndex);
  EXPECT_FLOAT_EQ(doc.Db31470Figures().count, 1);
  // The second event deleted and added again: it is listed once, the first stays out.
  doc.OnDelEvent(second.m_start + 1);
  EXPECT_TRUE(doc.Db31470Events().empty());
  EXPECT_EQ(doc.AddEvent(second.m_start, second.m_end), 1);
  ASSERT_EQ(doc.Events().size(), 2u);
  ASSERT_EQ(doc.Db31470Events().size(), 1u);
  EXPECT_EQ(doc.Db31470Events()[0].m_detectMaxIndex, second.m_detectMaxIndex);
  EXPECT_FLOAT_EQ(doc.Db31470Figures().count, 1);
  // The command again: the list the document keeps, not one made anew.
  ASSERT_TRUE(doc.OnDb31470());
  EXPECT_EQ(doc.Db31470Events().size(), 1u);
}

TEST_F(EventEditingTest, OnDelEventAtASharedSampleRemovesTheEarlierEvent) {
  Fill(doc, std::vector<float>(20, 70), 1);
  eventtest::TakeFileEvents(doc, {Range(2, 8), Range(8, 12)});
  doc.OnDelEvent(8);
  ASSERT_EQ(doc.Events().size(), 1u);
  EXPECT_EQ(doc.Events()[0].m_start, 8);
}

}  // namespace
