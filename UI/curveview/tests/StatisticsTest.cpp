/*
 * Checks level statistics against figures worked out by hand, and the division of a channel into
 * rows for events, intervals or all data. The cases on figures go through Stats, which makes a
 * log, copies it into a view and computes over its whole length. The last case keeps its own log,
 * since it changes the interval and copies the log again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CurveTestSupport.h"
#include "curveview/CurveStatistics.h"

using namespace curvetest;

namespace {

StatisticsRecord Stats(const std::vector<float>& levels, StatisticsSettings s = {}, float dt = 1.0f,
                       int marker = -1) {
  NoiseData log;
  MakeLog(log, levels, dt);
  log.m_sampleFormat = marker;
  NoiseViewData v;
  EXPECT_TRUE(v.SetData(log));
  StatisticsRecord r;
  ComputeStatistics(v, 0, static_cast<std::int64_t>(levels.size()), s, r);
  return r;
}

TEST(StatisticsTest, ASteadySeventyDecibelsGivesTheWorkedFigures) {
  StatisticsSettings s;
  s.threshold = ThresholdLevel(0);
  const StatisticsRecord r = Stats(std::vector<float>(100, 70.0f), s);
  EXPECT_NEAR(r.leq, 70.0, 1e-4);
  EXPECT_FLOAT_EQ(r.lmax, 70.0f);
  EXPECT_FLOAT_EQ(r.lmin, 70.0f);
  for (float p : {r.l5, r.l10, r.l50, r.l90, r.l95}) EXPECT_FLOAT_EQ(p, 70.0f);
  EXPECT_FLOAT_EQ(r.sd, 0.0f);
  EXPECT_FLOAT_EQ(r.tm, 100.0f);
  // The energy of 100 s spread over 8 hours (28800 s): 70 - 24.6 gives about 45.4 dB.
  EXPECT_NEAR(r.lex8h, 70 + 10 * std::log10(100.0 / 28800.0), 0.01);
  // 70 dB is 15 under the criterion, five exchange steps of 3, so each second weighs 2^-5: 100 /
  // 32 = 3.125, about 4.95 dB. 44.6 is 10 log10 of 28800, and the result is about 45.35.
  EXPECT_NEAR(r.twa, 10 * std::log10(100 * std::pow(2.0, -5)) + 85 - 44.6, 0.01);
  EXPECT_NEAR(r.dose, std::pow(2.0, (r.twa - 85) / 3) * 100, 1e-4);
  EXPECT_NEAR(r.dose, 0.01, 0.005);
  EXPECT_FLOAT_EQ(r.criterion, 85);
  EXPECT_FLOAT_EQ(r.exchangeRate, 3);
}

TEST(StatisticsTest, GapsAreLeftOutAndTheThresholdOnlyLimitsTheEnergySums) {
  std::vector<float> levels(50, 80.0f);
  levels.resize(100, 65.0f);
  levels.resize(120, 0.0f);  // gaps
  StatisticsSettings s;
  s.threshold = ThresholdLevel(1);
  const StatisticsRecord r = Stats(levels, s);
  // The mean is taken over the 50 samples above the threshold; spread over all 100 it would be
  // about 77.
  EXPECT_NEAR(r.leq, 80.0, 1e-3);  // the 65 dB samples are under the threshold
  EXPECT_FLOAT_EQ(r.lmin, 65.0f);
  EXPECT_FLOAT_EQ(r.tm, 100.0f);
  EXPECT_FLOAT_EQ(r.l90, 65.0f);
  EXPECT_NEAR(r.sd, 7.5, 1e-4);
  const double expected = 50 * std::pow(0.00002 * std::pow(10.0, 4.0), 2) / 3600;
  // 0.2 Pa squared over 50 s is 2, and 2 / 3600 is about 0.00056: cut to three decimals it is 0,
  // where rounding would give 0.001.
  EXPECT_NEAR(r.exposure, std::trunc(expected * 1000) / 1000, 1e-9);
}

TEST(StatisticsTest, PercentilesAreTakenDownwardsInTenthsAndBoundariesAreStrict) {
  // 69.96 dB falls in the bin of 69.9 dB.
  EXPECT_FLOAT_EQ(Stats(std::vector<float>(10, 69.96f)).l50, 69.9f);
  // 20 usable samples: L5 is where more than one sample (5 %) lies above.
  std::vector<float> levels(18, 50.0f);
  levels.push_back(90.0f);
  levels.push_back(80.0f);
  const StatisticsRecord r = Stats(levels);
  EXPECT_FLOAT_EQ(r.l5, 80.0f);
  // 10 % of 20 is two samples. Exactly two lie at 80 or above, which is not more than two, so the
  // search goes on down to 50.
  EXPECT_FLOAT_EQ(r.l10, 50.0f);
}

TEST(StatisticsTest, LevelsOutsideTheHistogramAndTheInvalidMarkerTakeNoBin) {
  // Negative levels, 200 dB and more, and the marker value are counted as levels but never
  // index the histogram: no fault, and the percentiles come from the other samples.
  std::vector<float> levels{-3.0f, 250.0f, 1e9f, 60.0f, 60.0f, 60.0f, 7.0f};
  const StatisticsRecord r = Stats(levels, {}, 1.0f, 7);
  EXPECT_FLOAT_EQ(r.lmax, 1e9f);
  EXPECT_FLOAT_EQ(r.lmin, -3.0f);
  EXPECT_FLOAT_EQ(r.l5, 60.0f);
  EXPECT_FLOAT_EQ(r.tm, 7.0f);
}

TEST(StatisticsTest, ARangeOfOnlyGapsGivesZeros) {
  const StatisticsRecord r = Stats(std::vector<float>(10, 0.0f));
  EXPECT_FLOAT_EQ(r.leq, 0);
  EXPECT_FLOAT_EQ(r.sd, 0);
  EXPECT_FLOAT_EQ(r.tm, 0);
  EXPECT_FLOAT_EQ(r.l50, 0);
}

TEST(StatisticsTest, RowsOfEventsIntervalsAndTheWholeChannel) {
  NoiseData log;
  MakeLog(log, std::vector<float>(9000, 60.0f), 1.0f, 1000);  // 2.5 hours
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  const auto rows = IntervalStatisticsRows(v, 60);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first, 0);
  EXPECT_EQ(rows[0].count, 3600);
  EXPECT_EQ(rows[1].start, 1000 + 3600);
  EXPECT_EQ(rows[2].count, 1800);

  ViewEventList ev{{10, 20, true}, {100, 200, false}, {500, 600, true}};
  const auto er = EventStatisticsRows(v, ev);
  ASSERT_EQ(er.size(), 2u);
  // This is the third event, as the unselected one gives no row. Both ends count, so 500..600 is
  // 101 samples.
  EXPECT_EQ(er[1].first, 500);
  EXPECT_EQ(er[1].count, 101);
  EXPECT_EQ(er[1].start, 1500);
  EXPECT_EQ(AllDataStatisticsRows(v)[0].count, 9000);
  EXPECT_EQ(StatisticsListKey("C:\\logs\\day1.txt", v), "day1.txt-LAFi-1");

  // An interval under a hundredth of a second is refused, not divided by.
  log.m_interval = 0.005f;
  ASSERT_TRUE(v.SetData(log));
  EXPECT_TRUE(IntervalStatisticsRows(v, 60).empty());
  // Back to 1 s, so that the interval length of 0 alone accounts for the empty result.
  log.m_interval = 1.0f;
  ASSERT_TRUE(v.SetData(log));
  EXPECT_TRUE(IntervalStatisticsRows(v, 0).empty());
}

}  // namespace
