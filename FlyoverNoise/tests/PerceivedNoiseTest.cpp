#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "FlyoverNoise.h"

namespace {

using Spectrum = std::array<float, 24>;

Spectrum Flat(float level) {
  Spectrum s;
  s.fill(level);
  return s;
}

double Pow10(double x) { return std::pow(10.0, x); }

float NoyGb(int band, float level) {
  Spectrum s = Flat(0.0f);
  s[band] = level;
  GetRodiN(s.data(), 24);
  return s[band];
}

float NoyCaac(int band, float level) {
  Spectrum s = Flat(0.0f);
  s[band] = level;
  GetRodiN_CAAC(s.data(), 24);
  return s[band];
}

// Constants of the certification standard, as published, for the continuity check below.
struct CaacBand {
  double a, b, c, d, e, mb, mc, md, me;
};
const CaacBand kCaac[24] = {
    {91.0, 64, 52, 49, 55, 0.043478, 0.030103, 0.079520, 0.058098},
    {85.9, 60, 51, 44, 51, 0.040570, 0.030103, 0.068160, 0.058098},
    {87.3, 56, 49, 39, 46, 0.036831, 0.030103, 0.068160, 0.052288},
    {79.9, 53, 47, 34, 42, 0.036831, 0.030103, 0.059640, 0.047534},
    {79.8, 51, 46, 30, 39, 0.035336, 0.030103, 0.053013, 0.043573},
    {76.0, 48, 45, 27, 36, 0.033333, 0.030103, 0.053013, 0.043573},
    {74.0, 46, 43, 24, 33, 0.033333, 0.030103, 0.053013, 0.040221},
    {74.9, 44, 42, 21, 30, 0.032051, 0.030103, 0.053013, 0.037349},
    {94.6, 42, 41, 18, 27, 0.030675, 0.030103, 0.053013, 0.034859},
    {INFINITY, 40, 40, 16, 25, 0.030103, 0, 0.053013, 0.034859},
    {INFINITY, 40, 40, 16, 25, 0.030103, 0, 0.053013, 0.034859},
    {INFINITY, 40, 40, 16, 25, 0.030103, 0, 0.053013, 0.034859},
    {INFINITY, 40, 40, 16, 25, 0.030103, 0, 0.053013, 0.034859},
    {INFINITY, 40, 40, 16, 25, 0.030103, 0, 0.053013, 0.034859},
    {INFINITY, 38, 38, 15, 23, 0.030103, 0, 0.059640, 0.034859},
    {INFINITY, 34, 34, 12, 21, 0.029960, 0, 0.053013, 0.040221},
    {INFINITY, 32, 32, 9, 18, 0.029960, 0, 0.053013, 0.037349},
    {INFINITY, 30, 30, 5, 15, 0.029960, 0, 0.047712, 0.034859},
    {INFINITY, 29, 29, 4, 14, 0.029960, 0, 0.047712, 0.034859},
    {INFINITY, 29, 29, 5, 14, 0.029960, 0, 0.053013, 0.034859},
    {INFINITY, 30, 30, 6, 15, 0.029960, 0, 0.053013, 0.034859},
    {INFINITY, 31, 31, 10, 17, 0.029960, 0, 0.068160, 0.037349},
    {44.3, 37, 34, 17, 23, 0.042285, 0.029960, 0.079520, 0.037349},
    {50.7, 41, 37, 21, 29, 0.042285, 0.029960, 0.059640, 0.043573},
};

// ---------------------------------------------------------------- noy values, GB table

TEST(GbNoy, SegmentBoundaries) {
  struct Case {
    int band;
    float level;
    double expected;
  } cases[] = {
      {0, 92.0f, Pow10(0.0301 * (92.0 - 52))},       // at SPLa: Mc segment
      {0, 91.5f, Pow10(0.04348 * (91.5 - 64))},      // just below SPLa: Mb segment
      {0, 10.0f, Pow10(0.04348 * (10.0 - 64))},      // far below: no cut-off
      {8, 95.0f, Pow10(0.0301 * (95.0 - 41))},       // 315 Hz at SPLa
      {8, 94.0f, Pow10(0.03068 * (94.0 - 42))},
      {9, 40.0f, 1.0},                               // 400 Hz: Mc only
      {9, 10.0f, Pow10(0.0301 * (10.0 - 40))},
      {14, 58.0f, Pow10(0.0301 * (58.0 - 38))},      // 1250 Hz
      {15, 54.0f, Pow10(0.02996 * (54.0 - 34))},     // 1600 Hz
      {21, 120.0f, Pow10(0.02996 * (120.0 - 31))},   // 6.3 kHz: Mc only
      {22, 48.0f, Pow10(0.02996 * (48.0 - 34))},     // 8 kHz at SPLa
      {22, 47.9f, Pow10(0.04229 * (47.9 - 37))},
      {23, 51.0f, Pow10(0.02996 * (51.0 - 37))},     // 10 kHz at SPLa
      {23, 50.0f, Pow10(0.04229 * (50.0 - 41))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "band " << c.band << " level " << c.level);
    EXPECT_NEAR(NoyGb(c.band, c.level), c.expected, c.expected * 1e-5);
  }
}

TEST(GbNoy, ReplacesTheLevelsAndReturnsTheLargest) {
  Spectrum s = Flat(40.0f);  // 1 noy from 400 Hz to 1250 Hz
  s[13] = 80.0f;             // 1 kHz: 10^(0.0301 * 40)
  const float largest = GetRodiN(s.data(), 24);
  EXPECT_NEAR(largest, Pow10(0.0301 * 40), 1e-4);
  EXPECT_FLOAT_EQ(s[13], largest);
  EXPECT_NEAR(s[10], 1.0, 1e-6);
  for (float n : s) EXPECT_GT(n, 0.0f);
}

TEST(GbNoy, OnlyTheCountedBandsChange) {
  Spectrum s = Flat(60.0f);
  EXPECT_EQ(GetRodiN(s.data(), 0), 0.0f);
  EXPECT_EQ(s, Flat(60.0f));
  EXPECT_EQ(GetRodiN(s.data(), -3), 0.0f);
  EXPECT_EQ(s, Flat(60.0f));

  GetRodiN(s.data(), 12);
  EXPECT_NE(s[11], 60.0f);
  for (int i = 12; i < 24; ++i) EXPECT_EQ(s[i], 60.0f) << i;
}

// ---------------------------------------------------------------- noy values, CAAC table

TEST(CaacNoy, SegmentBoundaries) {
  struct Case {
    int band;
    float level;
    double expected;
  } cases[] = {
      {0, 49.0f, 0.1},                                      // at SPLd
      {0, 55.0f, 0.3},                                      // at SPLe
      {0, 64.0f, 1.0},                                      // at SPLb
      {0, 91.0f, Pow10(0.030103 * (91.0 - 52))},            // at SPLa: Mc segment
      {0, 90.9f, Pow10(0.043478 * (90.9 - 64))},            // just below SPLa
      {0, 54.9f, 0.1 * Pow10(0.079520 * (54.9 - 49))},      // just below SPLe
      {0, 63.9f, 0.3 * Pow10(0.058098 * (63.9 - 55))},      // just below SPLb
      {0, 0.0f, 0.1 * Pow10(0.079520 * (0.0 - 49))},        // far below SPLd: still positive
      {13, 100.0f, Pow10(0.030103 * 60)},                   // 1 kHz: no SPLa
      {13, 40.0f, 1.0},
      {13, 25.0f, 0.3},
      {13, 16.0f, 0.1},
      {13, 150.0f, Pow10(0.030103 * 110)},
      {17, 12.0f, 0.1 * Pow10(0.047712 * (12.0 - 5))},      // 2.5 kHz between SPLd and SPLe
      {22, 44.3f, Pow10(0.029960 * (44.3 - 34))},           // 8 kHz at SPLa
      {23, 50.7f, Pow10(0.029960 * (50.7 - 37))},           // 10 kHz at SPLa
      {23, 45.0f, Pow10(0.042285 * (45.0 - 41))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "band " << c.band << " level " << c.level);
    EXPECT_NEAR(NoyCaac(c.band, c.level), c.expected, c.expected * 1e-5);
  }
  EXPECT_GT(NoyCaac(0, -50.0f), 0.0f);
}

// The standard's segments meet at every breakpoint; a mistyped constant breaks that.
TEST(CaacNoy, SegmentsMeetAtEveryBreakpointOfEveryBand) {
  for (int band = 0; band < 24; ++band) {
    const CaacBand& k = kCaac[band];
    std::vector<double> breaks = {k.e, k.b};
    if (std::isfinite(k.a)) breaks.push_back(k.a);
    for (double at : breaks) {
      SCOPED_TRACE(testing::Message() << "band " << band << " at " << at);
      const double below = NoyCaac(band, float(at - 0.001));
      const double above = NoyCaac(band, float(at));
      EXPECT_NEAR(below / above, 1.0, 0.003);
    }
    // And the published values come out of the right segment.
    EXPECT_NEAR(NoyCaac(band, float(k.b)), 1.0, 1e-5);
    EXPECT_NEAR(NoyCaac(band, float(k.e)), 0.3, 1e-6);
    EXPECT_NEAR(NoyCaac(band, float(k.d)), 0.1, 1e-6);
    const double high = std::isfinite(k.a) ? k.a + 5 : 100.0;
    const double expectHigh = std::isfinite(k.a) ? Pow10(k.mc * (high - k.c))
                                                 : Pow10(k.mb * (high - k.b));
    EXPECT_NEAR(NoyCaac(band, float(high)), expectHigh, expectHigh * 1e-5);
  }
}

TEST(CaacNoy, CountBelowOneReturnsZeroAndLeavesTheLevels) {
  Spectrum s = Flat(70.0f);
  EXPECT_EQ(GetRodiN_CAAC(s.data(), 0), 0.0f);
  EXPECT_EQ(s, Flat(70.0f));
  Spectrum t = Flat(70.0f);
  t[3] = 90.0f;
  const float largest = GetRodiN_CAAC(t.data(), 24);
  EXPECT_FLOAT_EQ(largest, *std::max_element(t.begin(), t.end()));
}

// ------------------------------------------------------------ total noisiness, PNL, PNLT

TEST(TotalNoisiness, LargestPlusFifteenPercentOfTheRest) {
  const float noys[] = {10.0f, 2.0f, 3.0f, 99.0f};
  EXPECT_FLOAT_EQ(GetRodiTotalN(noys, 3, 10.0f), 10.0f + 0.15f * 5.0f);
  EXPECT_FLOAT_EQ(GetRodiTotalN(noys, 0, 10.0f), 10.0f - 1.5f);  // empty sum
}

TEST(PerceivedNoiseLevel, FortyPlusTenLog2) {
  EXPECT_FLOAT_EQ(GetRodiLpn(1.0f), 40.0f);
  EXPECT_FLOAT_EQ(GetRodiLpn(2.0f), 50.0f);
  EXPECT_NEAR(GetRodiLpn(100.0f), 40.0 + 33.22 * 2, 0.01);
  EXPECT_TRUE(std::isinf(GetRodiLpn(0.0f)) && GetRodiLpn(0.0f) < 0);
  EXPECT_TRUE(std::isnan(GetRodiLpn(-1.0f)));
}

TEST(PerceivedNoiseLevel, OneSpectrumThroughTheWholeChain) {
  // Every band at the level that gives 1 noy in the GB table (SPLb below 400 Hz and above
  // 6.3 kHz, SPLc in between), except 1 kHz at 80 dB.
  const float oneNoy[24] = {64, 60, 56, 53, 51, 48, 46, 44, 42, 40, 40, 40,
                            40, 40, 38, 34, 32, 30, 29, 29, 30, 31, 37, 41};
  Spectrum s;
  std::copy(oneNoy, oneNoy + 24, s.begin());
  s[13] = 80.0f;
  const float top = GetRodiN(s.data(), 24);
  const double n13 = Pow10(0.0301 * 40);
  EXPECT_NEAR(top, n13, 1e-4);
  for (int i = 0; i < 24; ++i) {
    if (i != 13) {
      EXPECT_NEAR(s[i], 1.0f, 1e-6) << i;
    }
  }
  const float n = GetRodiTotalN(s.data(), 24, top);
  EXPECT_NEAR(n, n13 + 0.15 * 23, 1e-4);
  EXPECT_NEAR(GetRodiLpn(n), 40.0 + 10.0 * std::log2(n13 + 0.15 * 23), 1e-4);
}

TEST(ToneCorrectedLevel, RaisesTheMaximumAndLowersTheMinimum) {
  float hi = 0.0f, lo = 1000.0f;
  EXPECT_FLOAT_EQ(GetRodiLtpn(90.0f, 1.5f, &hi, &lo), 91.5f);
  EXPECT_FLOAT_EQ(hi, 91.5f);
  EXPECT_FLOAT_EQ(lo, 91.5f);
  GetRodiLtpn(95.0f, 0.0f, &hi, &lo);
  GetRodiLtpn(80.0f, 0.5f, &hi, &lo);
  GetRodiLtpn(85.0f, 0.0f, &hi, &lo);
  EXPECT_FLOAT_EQ(hi, 95.0f);
  EXPECT_FLOAT_EQ(lo, 80.5f);
}

// ---------------------------------------------------------------- tone correction

TEST(ToneCorrection, CertificationProcedure) {
  auto tone = [](int band, float raise) {
    Spectrum s = Flat(60.0f);
    s[band] += raise;
    return s;
  };
  struct Case {
    const char* what;
    Spectrum levels;
    float expected;
  } cases[] = {
      {"flat", Flat(60.0f), 0.0f},
      {"25 dB tone at 1 kHz", tone(13, 25), 6.7f},
      {"25 dB tone at 500 Hz", tone(10, 25), 6.7f},
      {"25 dB tone at 200 Hz", tone(6, 25), 3.3f},
      {"80 Hz is where the background starts: never a tone", tone(2, 25), 0.0f},
      {"25 dB tone at 5 kHz, larger rule", tone(20, 25), 6.7f},
      {"25 dB tone at 8 kHz", tone(22, 25), 3.3f},
      {"10 dB tone at 1 kHz", tone(13, 10), 10.0f / 3},
      {"10 dB tone at 250 Hz", tone(7, 10), 10.0f / 6},
      // Not encircled (slope change 5): F = 2/3 of the raise, between 1.5 and 3.
      {"2.5 dB bump at 200 Hz", tone(6, 2.5f), (2.5f * 2 / 3) / 3 - 0.5f},
      {"2.5 dB bump at 1 kHz", tone(13, 2.5f), 2 * (2.5f * 2 / 3) / 3 - 1},
      // Slope change 5.5: encircled, so the background is flat and F is the raise itself.
      {"2.75 dB bump at 200 Hz", tone(6, 2.75f), 2.75f / 3 - 0.5f},
      {"2 dB bump: F below 1.5 gives nothing", tone(6, 2.0f), 0.0f},
      {"50 and 63 Hz take no part", tone(0, 30), 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GetRodiC(c.levels.data(), 24), c.expected, 1e-5) << c.what;
  }
}

TEST(ToneCorrection, MarkedHighestBandUsesTheSlopeBelowIt) {
  // A rising spectrum (1 dB per band) with 10 kHz 10 dB above the line: the adjusted level is
  // S(22) + s(22), so the background continues the slope and F = 10 exactly.
  Spectrum s;
  for (int i = 0; i < 24; ++i) s[i] = 40.0f + i;
  s[23] += 10.0f;
  EXPECT_NEAR(GetRodiC(s.data(), 24), 10.0f / 6, 1e-5);
}

TEST(ToneCorrection, IgnoresTheCountAndLeavesTheLevels) {
  Spectrum s = Flat(60.0f);
  s[13] = 85.0f;
  const Spectrum before = s;
  EXPECT_NEAR(GetRodiC(s.data(), 12), 6.7f, 1e-6);
  EXPECT_NEAR(GetRodiC(s.data(), 0), 6.7f, 1e-6);
  EXPECT_EQ(s, before);
}

TEST(ToneCorrectionOverCount, TwoRangesAndTruncatedSlopeChange) {
  auto tone = [](int band, float raise) {
    Spectrum s = Flat(60.0f);
    s[band] += raise;
    return s;
  };
  struct Case {
    const char* what;
    Spectrum levels;
    float expected;
  } cases[] = {
      {"flat", Flat(60.0f), 0.0f},
      {"25 dB at 1 kHz", tone(13, 25), 6.7f},
      {"25 dB at 5 kHz", tone(20, 25), 6.7f},
      {"25 dB at 500 Hz is outside 630 Hz..5 kHz", tone(10, 25), 3.3f},
      {"25 dB at 6.3 kHz", tone(21, 25), 3.3f},
      {"10 dB at 630 Hz", tone(11, 10), 10.0f / 3},
      // Slope change 5.5 truncates to 5: not encircled, F = 2/3 of the raise.
      {"2.75 dB bump at 200 Hz", tone(6, 2.75f), (2.75f * 2 / 3) / 6},
      // Small F counts from 0 (no F/3 - 0.5 rule).
      {"1 dB bump at 200 Hz", tone(6, 1.0f), (2.0f / 3) / 6},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GetRodiC_N(c.levels.data(), 24), c.expected, 1e-5) << c.what;
  }
}

TEST(ToneCorrectionOverCount, LastCountedBandIsTheHighest) {
  Spectrum s = Flat(60.0f);
  s[11] = 70.0f;   // last band of a count of 12, encircled
  s[12] = 100.0f;  // beyond the count: must play no part
  s[13] = 100.0f;
  const Spectrum before = s;
  EXPECT_NEAR(GetRodiC_N(s.data(), 12), 10.0f / 3, 1e-5);
  EXPECT_EQ(s, before);
  EXPECT_EQ(GetRodiC_N(s.data(), 3), 0.0f);
  EXPECT_EQ(GetRodiC_N(s.data(), 0), 0.0f);
}

}  // namespace
