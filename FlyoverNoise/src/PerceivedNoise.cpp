// Per-spectrum metrics: noy values, total noisiness, PNL, tone correction, PNLT.
#include <algorithm>
#include <cmath>

#include "FlyoverNoise.h"
#include "NoyTables.h"

using namespace flyover;

namespace {

float Noy(double factor, float m, float level, float spl) {
  return static_cast<float>(factor * std::pow(10.0, double(m) * (double(level) - double(spl))));
}

// Only 24 bands have table entries; further levels are left as they are.
int TableBands(int count) { return std::min(count, kBandCount); }

// Certification tone correction over bands 2..last (last <= 23). `truncateSlopeChange` and
// `twoRanges` select the band-count variant's rules.
struct ToneRules {
  bool truncateSlopeChange;
  bool twoRanges;
};

float ToneCorrectionOver(const float* levels, int last, ToneRules rules) {
  if (last < 3) return 0.0f;
  float S[kBandCount];
  std::copy(levels, levels + last + 1, S);

  // 1. slopes
  float s[kBandCount + 1] = {};
  for (int i = 3; i <= last; ++i) s[i] = S[i] - S[i - 1];

  // 2. encircle the bands where the slope changes by more than 5 dB
  bool marked[kBandCount] = {};
  for (int i = 4; i <= last; ++i) {
    float change = std::fabs(s[i] - s[i - 1]);
    if (rules.truncateSlopeChange) change = std::trunc(change);
    if (change > 5.0f) {
      if (s[i] > 0.0f && s[i] > s[i - 1])
        marked[i] = true;
      else if (s[i] <= 0.0f && s[i - 1] > 0.0f)
        marked[i - 1] = true;
    }
  }

  // 3. adjusted levels
  float S1[kBandCount];
  for (int i = 0; i <= last; ++i) S1[i] = S[i];
  for (int i = 2; i <= last; ++i) {
    if (!marked[i]) continue;
    S1[i] = i < last ? (S[i - 1] + S[i + 1]) / 2.0f : S[last - 1] + s[last - 1];
  }

  // 4. new slopes with the end rules
  float s1[kBandCount + 1] = {};
  for (int i = 3; i <= last; ++i) s1[i] = S1[i] - S1[i - 1];
  s1[2] = s1[3];
  s1[last + 1] = s1[last];

  // 5. averaged slopes, 6. background levels
  float bg[kBandCount];
  bg[2] = S[2];
  for (int i = 2; i < last; ++i) {
    const float a = (s1[i] + s1[i + 1] + s1[i + 2]) / 3.0f;
    bg[i + 1] = bg[i] + a;
  }

  // 7. differences, 8. corrections, 9. the largest one
  float result = 0.0f;
  for (int i = 2; i <= last; ++i) {
    const float F = S[i] - bg[i];
    float c = 0.0f;
    if (rules.twoRanges) {
      const bool middle = i >= 11 && i <= 20;  // 630 Hz to 5 kHz
      if (F < 0.0f)
        c = 0.0f;
      else if (F < 20.0f)
        c = middle ? F / 3.0f : F / 6.0f;
      else
        c = middle ? 6.7f : 3.3f;
    } else {
      float outer = -1.0f, middle = -1.0f;
      if (i <= 9 || i >= 20) {  // 80-400 Hz and 5-10 kHz
        outer = F < 3.0f ? F / 3.0f - 0.5f : F < 20.0f ? F / 6.0f : 3.3f;
      }
      if (i >= 10 && i <= 20) {  // 500 Hz to 5 kHz
        middle = F < 3.0f ? 2.0f * F / 3.0f - 1.0f : F < 20.0f ? F / 3.0f : 6.7f;
      }
      c = std::max(outer, middle);
    }
    result = std::max(result, c);
  }
  return result;
}

}  // namespace

extern "C" {

float GetRodiN(float* levels, int count) {
  const GbNoyBand* table = GbNoyTable();
  float largest = 0.0f;
  for (int i = 0; i < TableBands(count); ++i) {
    const GbNoyBand& b = table[i];
    const float L = levels[i];
    const bool mcOnly = i >= kGbMcOnlyFirst && i <= kGbMcOnlyLast;
    const float n = (mcOnly || L >= b.splA) ? Noy(1.0, b.mC, L, b.splC) : Noy(1.0, b.mB, L, b.splB);
    levels[i] = n;
    largest = std::max(largest, n);
  }
  return largest;
}

float GetRodiN_CAAC(float* levels, int count) {
  float largest = 0.0f;
  for (int i = 0; i < TableBands(count); ++i) {
    const float L = levels[i];
    float n;
    if (L < kCaacNoy[kSplE][i])  // also below SPLd: the Md segment continues down
      n = Noy(0.1, kCaacNoy[kMD][i], L, kCaacNoy[kSplD][i]);
    else if (L < kCaacNoy[kSplB][i])
      n = Noy(0.3, kCaacNoy[kME][i], L, kCaacNoy[kSplE][i]);
    else if (L < kCaacNoy[kSplA][i])
      n = Noy(1.0, kCaacNoy[kMB][i], L, kCaacNoy[kSplB][i]);
    else
      n = Noy(1.0, kCaacNoy[kMC][i], L, kCaacNoy[kSplC][i]);
    levels[i] = n;
    largest = std::max(largest, n);
  }
  return largest;
}

float GetRodiTotalN(const float* noys, int count, float nmax) {
  long double sum = 0.0L;
  for (int i = 0; i < count; ++i) sum += noys[i];
  return static_cast<float>(nmax + 0.15L * (sum - nmax));
}

float GetRodiLpn(float n) { return static_cast<float>(40.0 + 10.0 * std::log2(double(n))); }

float GetRodiC(const float* levels, int /*count*/) {
  return ToneCorrectionOver(levels, kBandCount - 1, ToneRules{false, false});
}

float GetRodiC_N(const float* levels, int count) {
  return ToneCorrectionOver(levels, TableBands(count) - 1, ToneRules{true, true});
}

float GetRodiLtpn(float pnl, float tone, float* pnltMax, float* pnltMin) {
  const float pnlt = pnl + tone;
  if (pnltMax && pnlt > *pnltMax) *pnltMax = pnlt;
  if (pnltMin && pnlt < *pnltMin) *pnltMin = pnlt;
  return pnlt;
}

}  // extern "C"
