/*
 * Checks the event level and duration that GetRodiLepnEX and GetRodiLepn compute from a PNLT
 * series. Tests build a Series of levels with time labels, pass it to the library and compare the
 * result with energies summed here in double precision by E and Epnl. Expected indices are written
 * out by hand, so the interval rule is tested apart from the energy sum. The older entry has its
 * own table because it picks its interval differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FlyoverNoise.h"

namespace {

double E(double pnlt) { return std::pow(10.0, 0.1 * pnlt); }
// The division by 10 is the ten-second reference: one second at 90 dB gives 80, ten seconds at 90
// dB give 90.
double Epnl(double energy) { return 10.0 * std::log10(energy / 10.0); }

// A PNLT series with the time labels the program writes: "%Y-%m-%d %H:%M:%S" joined to the
// hundredths by "%s.%2d".
struct Series {
  std::vector<float> pnlt;
  std::vector<std::string> labels;
  // Holds pointers into the strings of labels, so it is valid only until labels changes.
  std::vector<const char*> times;

  // Keep second below 3600: the hour is fixed at 23, and a minute of 60 would not parse, which
  // would put each such sample in a group of its own.
  void Add(float level, int second, int hundredths = 0) {
    const int minute = second / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "2024-05-01 23:%02d:%02d.%2d", minute, second % 60, hundredths);
    pnlt.push_back(level);
    labels.emplace_back(buf);
  }
  // One sample per second.
  static Series PerSecond(std::initializer_list<float> levels) {
    Series s;
    int second = 0;
    for (float l : levels) s.Add(l, second++);
    return s;
  }
  // Rebuilds the pointers on every call, because adding a label may move the strings; call it
  // after the last Add.
  const char* const* Times() {
    times.clear();
    for (const std::string& l : labels) times.push_back(l.c_str());
    return times.data();
  }
  int n() const { return int(pnlt.size()); }
};

struct Result {
  float epnl;
  float duration = 0;
  // No index can be negative, so -7 still standing after a call shows that the library did not
  // write the field.
  int first = -7, last = -7, maxIndex = -7;
};

// pnltm must equal an element exactly for the maximum to be found; otherwise the interval is the
// whole series.
Result RunEx(Series& s, float pnltm) {
  Result r;
  r.epnl = GetRodiLepnEX(s.pnlt.data(), s.Times(), pnltm, &r.duration, s.n(), &r.first, &r.last,
                         &r.maxIndex);
  return r;
}

TEST(EffectiveNoiseLevel, TenSecondsAtOneLevelGiveThatLevel) {
  Series s;
  // Four equal samples per second have the mean E(88), so ten groups sum to 10 * E(88) and the
  // reference cancels the ten. Adding samples instead of means would give a duration of 40.
  for (int sec = 0; sec < 10; ++sec)
    for (int k = 0; k < 4; ++k) s.Add(88.0f, sec, k * 25);
  const Result r = RunEx(s, 88.0f);
  EXPECT_NEAR(r.epnl, 88.0f, 1e-4);
  EXPECT_NEAR(r.duration, 10.0f, 1e-4);
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 39);
  EXPECT_EQ(r.maxIndex, 0);
}

TEST(EffectiveNoiseLevel, SamplesOfOneSecondAddTheirMean) {
  Series one;
  // 80 lies exactly on the threshold 90 - 10 and still counts, since only a level below it ends
  // the interval.
  one.Add(80.0f, 5, 0);
  one.Add(90.0f, 5, 33);
  one.Add(85.0f, 5, 66);
  Result r = RunEx(one, 90.0f);
  const double s1 = (E(80) + E(90) + E(85)) / 3;
  EXPECT_NEAR(r.epnl, Epnl(s1), 1e-4);
  EXPECT_NEAR(r.duration, s1 / E(90), 1e-5);
  EXPECT_EQ(r.maxIndex, 1);

  // Groups of 1, 2 and 3 samples, each standing for one second, first and last included.
  Series three;
  three.Add(84.0f, 0, 50);
  three.Add(90.0f, 1, 0);
  three.Add(86.0f, 1, 50);
  three.Add(88.0f, 2, 0);
  three.Add(82.0f, 2, 40);
  three.Add(85.0f, 2, 80);
  r = RunEx(three, 90.0f);
  const double s3 = E(84) + (E(90) + E(86)) / 2 + (E(88) + E(82) + E(85)) / 3;
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 5);
  EXPECT_NEAR(r.epnl, Epnl(s3), 1e-4);
  EXPECT_NEAR(r.duration, s3 / E(90), 1e-5);
}

TEST(EffectiveNoiseLevel, SecondsChangeAcrossMinutesAndDays) {
  Series s;
  s.pnlt = {90.0f, 90.0f, 90.0f, 90.0f};
  // Three labels end in second 00, but only the middle two name the same minute, so the last one
  // must open a new group.
  s.labels = {"2024-12-31 23:59:59.50", "2025-01-01 00:00:00. 0", "2025-01-01 00:00:00.50",
              "2025-01-01 00:01:00. 0"};
  const Result r = RunEx(s, 90.0f);
  EXPECT_NEAR(r.duration, 3.0f, 1e-5);  // three seconds: 1 + 2 + 1 samples
}

TEST(EffectiveNoiseLevel, TenDbDownInterval) {
  // The threshold is 80 in every case. The walk goes outward from the first element equal to pnltm
  // and stops at the first level below 80, so a later 95 stays outside.
  struct Case {
    const char* what;
    std::vector<float> levels;
    float pnltm;
    int first, last, maxIndex;
  } cases[] = {
      {"inside", {60, 75, 85, 90, 88, 79, 70}, 90, 2, 4, 3},
      {"threshold itself is inside", {79, 80, 90, 80, 79.9f}, 90, 1, 3, 2},
      {"first of two equal maxima", {70, 90, 85, 90, 60}, 90, 1, 3, 1},
      {"never falls after the maximum", {70, 85, 90, 88, 86}, 90, 1, 4, 2},
      {"never below before the maximum", {85, 86, 90, 70}, 90, 0, 2, 2},
      {"maximum at the first sample", {90, 85, 70, 95}, 90, 0, 1, 0},
      {"maximum at the first sample, then below", {90, 70, 60}, 90, 0, 0, 0},
      {"maximum at the last sample", {60, 85, 90}, 90, 1, 2, 2},
      {"one sample", {90}, 90, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Series s;
    // One sample per second makes every group a single sample, so the expected energy is a plain
    // sum.
    for (size_t i = 0; i < c.levels.size(); ++i) s.Add(c.levels[i], int(i));
    const Result r = RunEx(s, c.pnltm);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
    EXPECT_EQ(r.maxIndex, c.maxIndex);
    double energy = 0;
    for (int i = c.first; i <= c.last; ++i) energy += E(c.levels[i]);
    EXPECT_NEAR(r.epnl, Epnl(energy), 1e-4);
    EXPECT_NEAR(r.duration, energy / E(c.pnltm), 1e-5);
  }
}

TEST(EffectiveNoiseLevel, MaximumAtTheFirstSampleCountsInItsOwnSum) {
  Series s = Series::PerSecond({90, 70, 60});
  const Result r = RunEx(s, 90.0f);
  EXPECT_NEAR(r.epnl, 80.0f, 1e-4);  // one second at 90 dB over the 10 s reference
  EXPECT_NEAR(r.duration, 1.0f, 1e-6);
}

TEST(EffectiveNoiseLevel, WithoutTheMaximumTheWholeSeriesCounts) {
  Series s = Series::PerSecond({70, 85, 90, 60});
  // No element equals 91, so even 70 and 60, below the threshold of 81, are summed.
  const Result r = RunEx(s, 91.0f);
  EXPECT_EQ(r.maxIndex, -7);  // not written
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 3);
  EXPECT_NEAR(r.epnl, Epnl(E(70) + E(85) + E(90) + E(60)), 1e-4);
}

TEST(EffectiveNoiseLevel, EmptyOrSilentSeriesGiveZero) {
  Result r;
  r.epnl = GetRodiLepnEX(nullptr, nullptr, 90.0f, &r.duration, 0, &r.first, &r.last, &r.maxIndex);
  EXPECT_EQ(r.epnl, 0.0f);
  EXPECT_EQ(r.duration, 0.0f);

  // Ten to the power of minus infinity is 0, so the energy is 0 and the early return avoids both 0
  // / 0 in the duration and the logarithm of 0.
  Series s = Series::PerSecond({-INFINITY, -INFINITY});
  r = RunEx(s, -INFINITY);
  EXPECT_EQ(r.epnl, 0.0f);
  EXPECT_EQ(r.duration, 0.0f);
}

TEST(EffectiveNoiseLevel, UnreadableTimesStandAlone) {
  Series s;
  s.Add(90.0f, 0, 0);
  s.Add(90.0f, 0, 50);
  // Samples 0 and 2 name the same second, but grouping compares only with the sample just before,
  // so the unreadable one separates them.
  s.labels[1] = "garbage";
  s.Add(90.0f, 0, 70);
  Result r = RunEx(s, 90.0f);
  EXPECT_NEAR(r.duration, 3.0f, 1e-5);  // no two neighbours share a readable second

  Series t = Series::PerSecond({90, 90, 90});
  float duration = 0;
  int first = 0, last = 0, maxIndex = 0;
  // With no time array at all, each sample likewise stands for one second.
  GetRodiLepnEX(t.pnlt.data(), nullptr, 90.0f, &duration, 3, &first, &last, &maxIndex);
  EXPECT_NEAR(duration, 3.0f, 1e-5);
}

// The older entry: start at the first sample reaching the threshold, end at the last sample
// at or below it after the maximum, that end sample itself left out.
TEST(EffectiveNoiseLevelOldEntry, OwnIntervalRule) {
  struct Case {
    const char* what;
    std::vector<float> levels;
    // With the threshold at 80, the first case ends at 70, index 6, the last low sample; 79 is
    // summed although it is below the threshold. In the second case the end is 75, index 4, so the
    // dip to 70 and the 88 after it both count, where GetRodiLepnEX would stop before the dip.
    int start, end;  // summed: start..end-1
  } cases[] = {
      {"both ends", {60, 75, 85, 90, 88, 79, 70, 95}, 2, 6},
      {"rises back above after falling", {85, 90, 70, 88, 75}, 0, 4},
      {"no fall after the maximum", {70, 85, 90, 88}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Series s = Series::PerSecond({});
    for (size_t i = 0; i < c.levels.size(); ++i) s.Add(c.levels[i], int(i));
    float duration = 0;
    const float epnl = GetRodiLepn(s.pnlt.data(), s.Times(), 90.0f, &duration, s.n());
    double energy = 0;
    for (int i = c.start; i < c.end; ++i) energy += E(c.levels[i]);
    EXPECT_NEAR(epnl, Epnl(energy), 1e-4);
    EXPECT_NEAR(duration, energy / E(90), 1e-5);
  }
}

}  // namespace
