#pragma once
// Equivalent-level statistics of a stretch of a measurement: the one-second levels, Leq, LAE,
// and the maximum, minimum, exceeded levels and standard deviation of the maximum-value
// period that starts at the loudest second.
#include <span>
#include <vector>

#include "document/LeqObject.h"
#include "document/LeqStatisticInfo.h"
#include "document/SampleRate.h"

namespace leq {

constexpr int kBins = 1700;  // 0.1 dB bins covering 0 to 169.9 dB

// Bin of a level (level x 10, truncated), or -1 for a level outside 0..169.9 dB.
int LevelBin(float level);

struct Result {
  CLeqStatisticInfo info;        // the values (the stretch is set by its taker)
  std::vector<CLeqObject> list;  // one level per second
  float listMax = 0;             // highest and lowest level of the list
  float listMin = 1000;
};

// `levels` holds v(first) .. v(last) of the stretch (levels[k - first] = v(k)), `seconds` is
// time(last) - time(first) in whole seconds (at least 1), `rate` the sample rate (LAE stays 0
// for a rate IsUsableSampleRate refuses) and `integration` the integration time Ts.
// Levels outside the histogram's range take part in Leq, LAE, the maximum and the minimum,
// but neither in the exceeded levels nor in the standard deviation, which both describe the
// period's samples inside the range.
Result Compute(std::span<const float> levels, int first, int seconds, float rate,
               int integration);

// The exceeded levels L5, L10, L50, L90, L95 from a 0.1 dB histogram of n samples.
void ExceededLevels(const std::vector<int>& histogram, int n, float out[5]);

}  // namespace leq
