#pragma once
// The sample rates (samples per second) that durations, exposure levels and time stamps are
// computed with. A rate outside this range (from a sampling interval of 1e44 ms, say) counts
// as unknown: stepping through a measurement one second at a time with it would never end,
// and dividing by it gives no usable number.

inline constexpr double kMinSampleRate = 1e-3;
inline constexpr double kMaxSampleRate = 1e7;

// False for NaN as well.
inline bool IsUsableSampleRate(double rate) {
  return rate >= kMinSampleRate && rate <= kMaxSampleRate;
}
