// Tone correction of a 24-band one-third-octave spectrum (50 Hz to 10 kHz), the program's own
// counterpart of the metrics library's tone correction. Pure functions; no wx.
#pragma once

#include <cstdio>

// Centre frequency in Hz of one-third-octave band `index` (0 = 50 Hz ... 23 = 10 kHz); an
// index beyond the table gives 10000.
float BandCentreFrequency(int index);

// The certification tone correction over the bands 80 Hz to 10 kHz of `levels` (24 values,
// read only). `count` is not used: all 24 bands are always read. `variant` 0 uses the table
// that grows from F = 0 (F/6, F/3); any other value the table with the 1.5 dB threshold.
// Returns the largest band correction in dB, at least 0; 0 for a null pointer.
float ToneCorrection(const float* levels, int count, int variant);

namespace tonecorrection {

constexpr int kBands = 24;
constexpr int kFirstBand = 2;  // 80 Hz
constexpr int kLastBand = 23;  // 10 kHz
constexpr int kEvaluatedBands = kLastBand - kFirstBand + 1;

// Slopes s(i) = S(i) - S(i-1) for i = 3..23; other entries of `slopes` (25 values) are 0.
void Slopes(const float* levels, float* slopes);

// Applies the end rules s(2) = s(3), s(24) = s(23) to `slopes` (25 values) and writes the
// averages a(i) = (s(i) + s(i+1) + s(i+2)) / 3 for i = 2..22 into `averaged` (24 values).
void AverageSlopes(float* slopes, float* averaged);

// Background levels: bg(2) = start, bg(i+1) = bg(i) + a(i) for i = 2..22 (`background` holds
// 24 values; entries below 2 are left alone).
void AccumulateBackground(float start, const float* averaged, float* background);

// The correction of one band whose level lies F dB above its background; `middle` for the
// bands 500 Hz to 5 kHz.
float BandCorrection(float F, bool middle, int variant);

// True for the bands whose whole-number centre frequency lies in 500..5000 Hz.
bool IsMiddleBand(int index);

// Corrections of the bands 80 Hz to 10 kHz into `corrections` (22 values); returns the largest.
float BandCorrections(const float* levels, int variant, float* corrections);

// Console helpers: a header line naming the 22 bands, and one row of 22 band values.
void PrintHeader(std::FILE* out);
void PrintRow(std::FILE* out, const char* name, const float* values);

}  // namespace tonecorrection
