/*
 * Estimates how far single bands of a spectrum stand out above a smoothed background and turns the
 * largest excess into a correction in dB. ToneCorrection hands the levels to BandCorrections,
 * which runs the other steps in order on local arrays: slopes, replacement of marked bands, slopes
 * again, three-point averages and a running sum. The only shared data is a constant frequency
 * table, so calls do not affect one another.
 */
#include "document/ToneCorrection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kCentreFrequencies[tonecorrection::kBands] = {
    50,   63,   80,   100,  125,  160,  200,  250,  315,  400,  500,  630,
    800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000};

}  // namespace

float BandCentreFrequency(int index) {
  if (index >= 0 && index < tonecorrection::kBands) return kCentreFrequencies[index];
  return 10000.0f;
}

namespace tonecorrection {

bool IsMiddleBand(int index) {
  const int f = static_cast<int>(BandCentreFrequency(index));
  return f >= 500 && f <= 5000;
}

void Slopes(const float* levels, float* slopes) {
  std::fill(slopes, slopes + kBands + 1, 0.0f);
  for (int i = kFirstBand + 1; i <= kLastBand; ++i) slopes[i] = levels[i] - levels[i - 1];
}

void AverageSlopes(float* slopes, float* averaged) {
  // Slopes leaves both end entries 0; unless they are filled before the loop, those zeros would
  // distort the first and last averages.
  slopes[kFirstBand] = slopes[kFirstBand + 1];
  slopes[kLastBand + 1] = slopes[kLastBand];
  for (int i = kFirstBand; i < kLastBand; ++i)
    averaged[i] = (slopes[i] + slopes[i + 1] + slopes[i + 2]) / 3.0f;
}

void AccumulateBackground(float start, const float* averaged, float* background) {
  background[kFirstBand] = start;
  for (int i = kFirstBand; i < kLastBand; ++i) background[i + 1] = background[i] + averaged[i];
}

float BandCorrection(float F, bool middle, int variant) {
  if (variant == 0) {
    if (F < 0.0f) return 0.0f;
    if (F < 20.0f) return middle ? F / 3.0f : F / 6.0f;
    return middle ? 6.7f : 3.3f;
  }
  if (F <= 1.5f) return 0.0f;
  // Meets its neighbours without a step: 0 at F = 1.5, and at F = 3 the same 1.0 (middle) or 0.5
  // as the next line.
  if (F < 3.0f) return middle ? 2.0f * F / 3.0f - 1.0f : F / 3.0f - 0.5f;
  if (F < 20.0f) return middle ? F / 3.0f : F / 6.0f;
  return middle ? 6.7f : 3.3f;
}

float BandCorrections(const float* levels, int variant, float* corrections) {
  // 1. slopes
  float slopes[kBands + 1];
  Slopes(levels, slopes);

  // 2. encircle the bands where the slope changes by more than 5 dB
  bool marked[kBands] = {};
  for (int i = kFirstBand + 2; i <= kLastBand; ++i) {
    if (std::fabs(slopes[i] - slopes[i - 1]) <= 5.0f) continue;
    // Levels 60, 60, 70, 60 give slopes 0, +10, -10: the rise marks the 70, and the fall marks it
    // again through i - 1.
    if (slopes[i] > 0.0f && slopes[i] > slopes[i - 1])
      marked[i] = true;
    else if (slopes[i] <= 0.0f && slopes[i - 1] > 0.0f)
      marked[i - 1] = true;
  }

  // 3. adjusted levels
  float adjusted[kBands];
  std::copy(levels, levels + kBands, adjusted);
  for (int i = kFirstBand; i <= kLastBand; ++i) {
    if (!marked[i]) continue;
    // Neighbours come from the unadjusted levels, so adjacent marked bands do not influence each
    // other; the last band has no upper neighbour and is extrapolated.
    adjusted[i] = i < kLastBand ? (levels[i - 1] + levels[i + 1]) / 2.0f
                                : levels[kLastBand - 1] + slopes[kLastBand - 1];
  }

  // 4. new slopes, 5. averaged slopes, 6. background levels
  float newSlopes[kBands + 1];
  Slopes(adjusted, newSlopes);
  float averaged[kBands] = {};
  AverageSlopes(newSlopes, averaged);
  float background[kBands] = {};
  // The first band is never marked, so its measured level is a valid start.
  AccumulateBackground(levels[kFirstBand], averaged, background);

  // 7. differences and band corrections, 8. the largest one
  float largest = 0.0f;
  for (int i = kFirstBand; i <= kLastBand; ++i) {
    // Uses the measured level, since the adjusted one has lost the peak: 70 over a background of
    // 60 gives F = 10, or 3.33 dB in a middle band.
    const float c = BandCorrection(levels[i] - background[i], IsMiddleBand(i), variant);
    corrections[i - kFirstBand] = c;
    largest = std::max(largest, c);
  }
  return largest;
}

void PrintHeader(std::FILE* out) {
  std::fputs(
      "name\t80Hz\t100Hz\t125Hz\t160Hz\t200Hz\t250Hz\t315\t400H\t500H\t630H\t800H\t1kH\t1k2"
      "\t1k6H\t2kH\t2k5H\t3k1\t4kH\t5kHz\t6k3H\t8kHz\t10kH\n",
      out);
}

void PrintRow(std::FILE* out, const char* name, const float* values) {
  std::fprintf(out, "%s", name ? name : "");
  // values[0] is the 80 Hz band, the layout BandCorrections writes.
  for (int i = 0; i < kEvaluatedBands; ++i) std::fprintf(out, "\t%0.3f", values[i]);
  std::fputc('\n', out);
}

}  // namespace tonecorrection

float ToneCorrection(const float* levels, int /*count*/, int variant) {
  if (!levels) return 0.0f;
  float corrections[tonecorrection::kEvaluatedBands];
  return tonecorrection::BandCorrections(levels, variant == 0 ? 0 : 1, corrections);
}
