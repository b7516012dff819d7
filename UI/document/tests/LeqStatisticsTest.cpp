// Equivalent-level statistics: the computation on level series and the command on a document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/LeqStatistics.h"
#include "document/tests/DataEdit.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/EventTestSupport.h"
#include "platform/sync/ModalWait.h"

using namespace doctest;
using eventtest::Fill;

namespace {

TEST(LeqStatistics, ConstantLevel) {
  const float level = 62.37f;
  std::vector<float> v(101, level);
  // 100 samples over 10 s: ten samples per second.
  leq::Result r = leq::Compute(v, 0, 10, 10, 1);
  EXPECT_NEAR(r.info.Leq(), level, 1e-4);
  EXPECT_FLOAT_EQ(r.info.Lmax(), level);
  EXPECT_FLOAT_EQ(r.info.Lmin(), level);
  for (float x : {r.info.L5(), r.info.L10(), r.info.L50(), r.info.L90(), r.info.L95()}) {
    EXPECT_FLOAT_EQ(x, 62.3f);
  }
  const int n = 10;
  EXPECT_NEAR(r.info.SD(), (level - 62.3) * std::sqrt(n / (n - 1.0)), 1e-4);
  EXPECT_EQ(r.info.Tm(), 10);
  EXPECT_EQ(r.info.Ts(), 1);
  EXPECT_EQ(r.list.size(), 10u);
  EXPECT_EQ(r.list[3].m_index, 30);
  // LAE over samples 0..99 at ten per second: the level plus 10 lg 10 s.
  EXPECT_NEAR(r.info.LAE(), level + 10, 1e-3);
}

TEST(LeqStatistics, TwentyDistinctLevelsGiveTheExceededLevels) {
  // One sample per second, the loudest first: the maximum-value period holds all 20.
  std::vector<float> v;
  for (int i = 0; i < 21; ++i) v.push_back(90.0f - static_cast<float>(i));
  leq::Result r = leq::Compute(v, 0, 20, 1, 1);
  EXPECT_EQ(r.info.StartIndex(), 0);
  EXPECT_FLOAT_EQ(r.info.L5(), 90);
  EXPECT_FLOAT_EQ(r.info.L10(), 89);
  EXPECT_FLOAT_EQ(r.info.L50(), 81);
  EXPECT_FLOAT_EQ(r.info.L90(), 73);
  EXPECT_FLOAT_EQ(r.info.L95(), 72);
  EXPECT_FLOAT_EQ(r.info.Lmax(), 90);
  EXPECT_FLOAT_EQ(r.info.Lmin(), 71);
}

TEST(LeqStatistics, ARisingLevelStartsThePeriodNearTheEnd) {
  std::vector<float> v;
  for (int i = 0; i <= 20; ++i) v.push_back(50.0f + static_cast<float>(i));
  leq::Result r = leq::Compute(v, 100, 20, 1, 1);
  EXPECT_EQ(r.info.StartIndex(), 119);  // the loudest listed second
  EXPECT_FLOAT_EQ(r.info.Lmax(), 69);
  EXPECT_FLOAT_EQ(r.info.Lmin(), 69);  // only one sample left before the end
}

TEST(LeqStatistics, LevelsOutsideTheHistogramAreLeftOut) {
  std::vector<float> v = {175, -3, 60, 60, 60};
  leq::Result r = leq::Compute(v, 0, 4, 1, 1);
  EXPECT_FLOAT_EQ(r.info.Lmax(), 175);
  EXPECT_FLOAT_EQ(r.info.Lmin(), -3);
  // The exceeded levels are those of the samples inside the histogram's range.
  EXPECT_FLOAT_EQ(r.info.L5(), 60);
  EXPECT_FLOAT_EQ(r.info.L95(), 60);
  EXPECT_EQ(leq::LevelBin(170), -1);
  EXPECT_EQ(leq::LevelBin(-0.01f), -1);
  EXPECT_EQ(leq::LevelBin(169.95f), 1699);
}

TEST(LeqStatistics, LevelsOutsideTheHistogramStayOutOfTheStandardDeviation) {
  // The loudest second (175 dB) starts the period; the three in-range samples are equal, so
  // their spread is that of their bins' lower edges from their exact mean.
  std::vector<float> v = {175, 60.05f, 60.05f, 60.05f, 60.05f};
  leq::Result r = leq::Compute(v, 0, 4, 1, 1);
  EXPECT_EQ(r.info.StartIndex(), 0);
  EXPECT_FLOAT_EQ(r.info.Lmax(), 175);
  EXPECT_NEAR(r.info.SD(), 0.05 * std::sqrt(3 / 2.0), 1e-4);
}

TEST(LeqStatistics, AStretchFarIntoTheMeasurementStaysOnItsOwnSamples) {
  // Sample indices beyond 2^24 cannot all be told apart as floats.
  for (int first : {(1 << 24) + 1, (1 << 25) + 3, 2000000001}) {
    std::vector<float> v;
    for (int i = 0; i <= 40; ++i) v.push_back(50.0f + static_cast<float>(i % 7));
    leq::Result r = leq::Compute(v, first, 20, 2, 1);
    ASSERT_EQ(r.list.size(), 20u) << first;
    for (std::size_t i = 0; i < r.list.size(); ++i) {
      EXPECT_EQ(r.list[i].m_index, first + 2 * static_cast<int>(i)) << first;
      EXPECT_FLOAT_EQ(r.list[i].m_level, v[2 * i]) << first;
    }
    EXPECT_EQ(r.info.StartIndex(), first + 6);  // the first level of 56 dB
    EXPECT_FLOAT_EQ(r.info.Lmax(), 56);
  }
}

TEST(LeqStatistics, LaeNeedsAUsableRate) {
  const std::vector<float> v(11, 60);
  // Ten samples of 60 dB at one per 1000 s: 60 + 10 lg 10 + 10 lg 1000.
  EXPECT_NEAR(leq::Compute(v, 0, 10, 1e-3f, 1).info.LAE(), 100, 1e-3);
  for (float rate : {0.0f, 1e-41f, 2e7f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FLOAT_EQ(leq::Compute(v, 0, 10, rate, 1).info.LAE(), 0) << rate;
  }
}

class LeqCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { UseShanghaiTime(); }
  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
};

TEST_F(LeqCommandTest, WithoutEventsTheWholeMeasurementWithEventsTheLastOne) {
  std::vector<float> v(60, 50);
  for (int k = 40; k <= 50; ++k) v[k] = 70;
  Fill(doc, v, 1);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.integrationTime = 3; });
  ui.owner.changes.clear();
  EXPECT_TRUE(doc.OnCalculateLeq());
  EXPECT_EQ(doc.LeqStatistics().Tm(), 59);
  EXPECT_EQ(doc.LeqStatistics().Ts(), 3);
  EXPECT_EQ(doc.LeqStatistics().StartIndex(), 40);
  EXPECT_EQ(doc.LeqList().size(), 59u);
  EXPECT_FLOAT_EQ(doc.ListMax(), 70);
  EXPECT_FLOAT_EQ(doc.ListMin(), 50);
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kTs), "3 s");
  EXPECT_EQ(ui.owner.Count(DocChange::Leq), 1);

  CEventObject e;
  e.m_start = 40;
  e.m_end = 50;
  eventtest::TakeFileEvents(doc, {CEventObject(), e});
  doc.OnCalculateLeq();
  EXPECT_EQ(doc.LeqStatistics().Tm(), 10);
  EXPECT_NEAR(doc.LeqStatistics().Leq(), 70, 1e-4);
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLeq), "70.0 dB");
}

// A run changes the statistics only: the views that show them are told, the others (the
// curve, the lists) are not redrawn.
TEST_F(LeqCommandTest, ARunTellsTheViewsOfTheStatisticsOnly) {
  struct CountingView : IDocView {
    void OnDocumentChange(DocChange what) override { ++(what == DocChange::Leq ? statistics : others); }
    void DestroyFrame() override {}
    int statistics = 0;
    int others = 0;
  } view;
  Fill(doc, std::vector<float>(60, 50), 1);
  doc.AddView(&view);
  doc.OnCalculateLeq();
  EXPECT_EQ(view.statistics, 1);
  EXPECT_EQ(view.others, 0);
  doc.RemoveView(&view);
}

// Whatever a run ends with, computed statistics or reset ones (a stretch refused), the change
// of the statistics is announced once and a view that shows them hears it once.
TEST_F(LeqCommandTest, EveryRunThatChangesTheStatisticsIsAnnouncedOnce) {
  struct HeardView : IDocView {
    void OnDocumentChange(DocChange what) override { heard.push_back(what); }
    void DestroyFrame() override {}
    std::vector<DocChange> heard;
  } view;
  struct Case {
    const char* name;
    std::vector<float> levels;  // empty: no samples
    float rate;
    bool computed;
  };
  const Case cases[] = {
      {"a minute of samples", std::vector<float>(60, 50), 1, true},
      {"a stretch under one second", {60, 61, 62}, 10, false},
      {"no samples", {}, 1, false},
  };
  doc.AddView(&view);
  for (const Case& c : cases) {
    // The statistics were computed before: a refused run resets them.
    Fill(doc, std::vector<float>(60, 55), 1);
    ASSERT_TRUE(doc.OnCalculateLeq()) << c.name;
    if (c.levels.empty()) doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) { d.samples = CSampleColumns(); });
    else Fill(doc, c.levels, c.rate);
    ui.owner.changes.clear();
    view.heard.clear();
    EXPECT_EQ(doc.OnCalculateLeq(), c.computed) << c.name;
    EXPECT_EQ(ui.owner.changes.size(), 1u) << c.name;
    EXPECT_EQ(ui.owner.Count(DocChange::Leq), 1) << c.name;
    EXPECT_EQ(view.heard, std::vector<DocChange>{DocChange::Leq}) << c.name;
  }
  doc.RemoveView(&view);
}

// Closing the progress window of the statistics keeps those shown before.
TEST_F(LeqCommandTest, StoppedByItsProgressWindowTheEarlierStatisticsStay) {
  struct ClosedWindowHost : tarvex::sync::ModalWaitHost {
    void Run(const std::string&, const tarvex::sync::ModalWaitJob& job) override {
      tarvex::sync::RecordingProgressSink sink;
      sink.Close();
      job(sink);
      sink.Done();
    }
  } host;
  std::vector<float> v(60, 50);
  Fill(doc, v, 1);
  doc.OnCalculateLeq();
  ASSERT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLmax), "50.0 dB");
  for (int k = 10; k < 20; ++k) v[std::size_t(k)] = 75;
  // The samples change under the statistics without an event change (which would make them
  // follow the data at once): only a run that ends brings them up to date.
  CTarvexDocTestAccess::StopAverageWorker(doc);
  CTarvexDocTestAccess::RemoveSamples(doc);
  for (std::size_t k = 0; k < v.size(); ++k) {
    CDateObject sample;
    sample.SetColumn(0, v[k]);
    sample.SetTime(doctest::LocalTime(2021, 5, 4, 10, 0, 0) + std::int64_t(k), 0);
    CTarvexDocTestAccess::AppendSample(doc, sample);
  }
  ASSERT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLmax), "50.0 dB");
  {
    tarvex::sync::ScopedModalWaitHost scoped(&host);
    EXPECT_FALSE(doc.OnCalculateLeq());
  }
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLmax), "50.0 dB");
  EXPECT_EQ(doc.LeqList().size(), 59u);
  EXPECT_TRUE(ui.box.Texts().empty());
  doc.OnCalculateLeq();
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLmax), "75.0 dB");
}

TEST_F(LeqCommandTest, NoSamplesOrAStretchUnderOneSecond) {
  EXPECT_FALSE(doc.OnCalculateLeq());
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  EXPECT_EQ(ui.box.Texts()[0], "没有数据");
  Fill(doc, {60, 61, 62}, 10);
  EXPECT_FALSE(doc.OnCalculateLeq());
  EXPECT_EQ(ui.box.Texts().size(), 2u);
}

TEST_F(LeqCommandTest, ARefusedRunLeavesNoTextsOfTheEarlierRun) {
  std::vector<float> v(60, 50);
  Fill(doc, v, 1);
  doc.OnCalculateLeq();
  ASSERT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLmax), "50.0 dB");
  for (int run = 0; run < 2; ++run) {
    if (run == 0) Fill(doc, {60, 61, 62}, 10);  // under one second
    else doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) { d.samples = CSampleColumns(); });  // no samples
    doc.OnCalculateLeq();
    EXPECT_TRUE(doc.LeqList().empty());
    EXPECT_FLOAT_EQ(doc.LeqStatistics().Lmax(), 0);
    EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLmax), "0.0 dB") << run;
    EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kTm), "0 s") << run;
  }
}

}  // namespace
