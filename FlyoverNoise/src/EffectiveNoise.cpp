// Event metrics: effective perceived noise level from a PNLT series.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FlyoverNoise.h"

namespace {

constexpr int kWholeSecondChars = 19;  // "YYYY-MM-DD HH:MM:SS"

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The whole second that a time text names, counted in local time from 1970 (no time zone is
// applied: only equality between samples matters). False when the text does not parse.
bool WholeSecond(const char* text, int64_t* second) {
  if (!text) return false;
  char head[kWholeSecondChars + 1] = {};
  std::strncpy(head, text, kWholeSecondChars);
  int y, mo, d, h, mi, s, used = 0;
  if (std::sscanf(head, "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
      used != kWholeSecondChars)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
      s > 60)
    return false;
  *second = ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60 + s;
  return true;
}

// Sum over the samples first..last of 10^(0.1 PNLT), where the samples of one whole second
// form one group that adds the mean of its members. A sample whose time does not parse is a
// group of its own.
double GroupedEnergy(const float* pnlt, const char* const* times, int first, int last) {
  double total = 0.0, groupSum = 0.0;
  int groupSize = 0;
  bool groupTimed = false;
  int64_t groupSecond = 0;
  for (int i = first; i <= last; ++i) {
    int64_t second = 0;
    const bool timed = times && WholeSecond(times[i], &second);
    if (groupSize > 0 && !(timed && groupTimed && second == groupSecond)) {
      total += groupSum / groupSize;
      groupSum = 0.0;
      groupSize = 0;
    }
    groupSum += std::pow(10.0, 0.1 * pnlt[i]);
    ++groupSize;
    groupTimed = timed;
    groupSecond = second;
  }
  if (groupSize > 0) total += groupSum / groupSize;
  return total;
}

// A silent event (no energy) has no duration either, even for a maximum of -inf.
float EffectiveLevel(double energy, float pnltm, float* duration) {
  if (energy == 0.0) {
    if (duration) *duration = 0.0f;
    return 0.0f;
  }
  if (duration) *duration = static_cast<float>(energy / std::pow(10.0, 0.1 * pnltm));
  return static_cast<float>(10.0 * std::log10(energy / 10.0));
}

}  // namespace

extern "C" {

float GetRodiLepnEX(const float* pnlt, const char* const* times, float pnltm, float* duration,
                    int n, int* first, int* last, int* maxIndex) {
  if (!pnlt || n < 1) {
    if (duration) *duration = 0.0f;
    if (first) *first = 0;
    if (last) *last = 0;
    return 0.0f;
  }
  const float threshold = pnltm - 10.0f;

  int k = -1;
  for (int i = 0; i < n; ++i) {
    if (pnlt[i] == pnltm) {
      k = i;
      break;
    }
  }

  // Without a maximum the whole series is the interval.
  int lo = 0, hi = n - 1;
  if (k >= 0) {
    if (maxIndex) *maxIndex = k;
    for (int j = k; j >= 0; --j) {
      if (pnlt[j] < threshold) {
        lo = j + 1;
        break;
      }
    }
    for (int j = k; j < n; ++j) {
      if (pnlt[j] < threshold) {
        hi = j - 1;
        break;
      }
    }
  }
  if (first) *first = lo;
  if (last) *last = hi;

  return EffectiveLevel(GroupedEnergy(pnlt, times, lo, hi), pnltm, duration);
}

float GetRodiLepn(const float* pnlt, const char* const* times, float pnltm, float* duration,
                  int n) {
  if (!pnlt || n < 1) {
    if (duration) *duration = 0.0f;
    return 0.0f;
  }
  const float threshold = pnltm - 10.0f;
  // Start: the first sample at or above the threshold up to the maximum (the start of the
  // series when there is none). End: the last sample at or below the threshold after the
  // maximum (the end of the series when there is none). The samples start..end-1 are summed.
  int start = -1, end = -1;
  bool maxSeen = false;
  for (int i = 0; i < n; ++i) {
    if (!maxSeen) {
      if (start < 0 && pnlt[i] >= threshold) start = i;
      if (pnlt[i] == pnltm) maxSeen = true;
    } else if (pnlt[i] <= threshold) {
      end = i;
    }
  }
  if (start < 0) start = 0;
  if (end < 0) end = n;

  return EffectiveLevel(GroupedEnergy(pnlt, times, start, end - 1), pnltm, duration);
}

}  // extern "C"
