#pragma once
// The DB31/470 evaluation: the equivalent level of a measurement (one sample per second)
// against its background outside the event ranges, the correction by their difference, the
// result taken to whole decibels, and the mean of the five highest event maxima.
#include <span>
#include <vector>

#include "document/EventObject.h"
#include "document/LeqStatistics.h"
#include "document/SampleRate.h"

namespace db31470 {

constexpr int kBins = leq::kBins;  // 0.1 dB bins covering 0 to 169.9 dB

struct Result {
  float total = 0;            // equivalent level of all evaluated samples
  float background = 0;       // equivalent level of the evaluated samples outside the events
  unsigned char invalid = 0;  // 1 when the rounded difference is below 3 dB
  float corrected = 0;        // total taken to a whole decibel plus the correction
  float meanMax = 0;          // mean detection maximum of the five loudest entries
  float count = 0;            // number of entries
};

// Mean of the five highest detection maxima of the entries (0 with fewer than five).
float MeanOfHighestMaxima(const std::vector<CEventObject>& entries);

// The correction for a rounded difference D between total and background level.
int Correction(int difference);

// x taken to a whole number, halves to even (with a tolerance of 0.05 around the halves).
float HalvesToEven(float x);

// Judges r.total against a background level: stores the background, the invalid flag and
// the corrected level.
void Judge(float background, Result& r);

// Evaluates the levels v[0..n-1] (the analysed column) against the entries (in time order)
// at one sample per second of `rate`. Throws std::invalid_argument for a rate that
// IsUsableSampleRate refuses, or no samples. Levels outside 0..169.9 dB are left out of both
// histograms. Without any evaluated sample outside the events the background level is 0 and
// the result is marked invalid, with no correction.
Result Evaluate(std::span<const float> v, const std::vector<CEventObject>& entries, float rate);

}  // namespace db31470
