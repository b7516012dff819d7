#pragma once
// Level statistics of a stretch of one level channel's display copy: equivalent level,
// exposure, dose, extremes, percentile levels, standard deviation, measurement time and
// time-weighted average; and the rows that the curve view's three statistics commands make.
#include <cstdint>
#include <string>
#include <vector>

#include "curveview/NoiseViewData.h"

struct StatisticsRecord {
  std::int64_t start = 0;  // s since 1970
  float leq = 0;
  float lex8h = 0;
  double exposure = 0;     // Pa²·h
  float dose = 0;          // %
  float lmax = 0;
  float lmin = 0;
  float l5 = 0;
  float l10 = 0;
  float l50 = 0;
  float l90 = 0;
  float l95 = 0;
  float sd = 0;
  float tm = 0;            // s
  float ts = 0;            // s
  float twa = 0;
  float exchangeRate = 0;
  float threshold = 0;
  float criterion = 0;
};

struct StatisticsSettings {
  float threshold = 0;     // Lt: 0, 70 or 80 dB
  float criterion = 85;    // Lc, dB
  float exchangeRate = 3;  // q, dB
};

// The threshold level of the view's threshold choice (0 "N/A", 1 70 dB, 2 80 dB).
float ThresholdLevel(int thresholdChoice);

// Statistics of samples i0..i0+n-1 of the copy into rec (every field but start). Samples of
// |v| < 0.000001 are gaps. Levels outside 0..199.9 dB and the channel's invalid-value marker
// are left out of the percentile histogram. A range without usable samples gives zeros.
void ComputeStatistics(NoiseViewData& copy, std::int64_t i0, std::int64_t n,
                       const StatisticsSettings& settings, StatisticsRecord& rec);

// One row of a statistics command: the sample range and when its first sample was recorded.
struct StatisticsRow {
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::int64_t start = 0;
};

// Rows over the marked events (mark != 0, valid range), in list order.
std::vector<StatisticsRow> EventStatisticsRows(const NoiseViewData& copy, const ViewEventList& events);
// One row over the whole copy.
std::vector<StatisticsRow> AllDataStatisticsRows(const NoiseViewData& copy);
// Rows of `minutes` each across the visible window. Empty when the sample interval is under
// 0.01 s or minutes is not positive.
std::vector<StatisticsRow> IntervalStatisticsRows(const NoiseViewData& copy, int minutes);

// The key of a statistics list: the log path's file name, "-", the channel's name.
std::string StatisticsListKey(const std::string& logPath, const NoiseViewData& copy);
