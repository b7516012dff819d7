/*
 * Checks the tone correction of 24-band one-third-octave spectra, first as one figure for a whole
 * spectrum, then step by step. The steps follow the data: slopes between neighbouring bands are
 * averaged, the averages add up to a background, and a band's excess F over it is turned into a
 * correction that depends on the frequency range and the variant. The last test covers the
 * tab-separated printout of the corrections per band.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "document/ToneCorrection.h"

namespace {

using Spectrum = std::array<float, 24>;

// A flat spectrum with one band raised; index 0 is 50 Hz, so 6 is 200 Hz and 13 is 1 kHz. A raise
// of 0 leaves it flat.
Spectrum Tone(int band, float raise, float base = 60.0f) {
  Spectrum s;
  s.fill(base);
  s[band] += raise;
  return s;
}

// Worked example, 2 dB at 200 Hz: the slopes into and out of band 6 are +2 and -2, a change of 4,
// too small to be encircled. Averaging in threes gives 0.667 at index 4 and 0 at index 5, so the
// background at band 6 is 60.667 and F = 62 - 60.667 = 1.333. At 25 dB, F exceeds 20 and the
// correction stops at 6.7 for the middle bands and 3.3 for the others.
TEST(ToneCorrection, BothVariantsOnWholeSpectra) {
  struct Case {
    const char* what;
    Spectrum levels;
    float variant0, variant1;
  } cases[] = {
      {"flat", Tone(0, 0), 0.0f, 0.0f},
      {"25 dB at 1 kHz", Tone(13, 25), 6.7f, 6.7f},
      {"25 dB at 200 Hz", Tone(6, 25), 3.3f, 3.3f},
      {"25 dB at 500 Hz", Tone(10, 25), 6.7f, 6.7f},
      {"25 dB at 5 kHz", Tone(20, 25), 6.7f, 6.7f},
      {"25 dB at 6.3 kHz", Tone(21, 25), 3.3f, 3.3f},
      {"10 dB at 250 Hz", Tone(7, 10), 10.0f / 6, 10.0f / 6},
      // Encircled (slope change 5.5): the background stays flat, F = 2.75.
      {"2.75 dB at 200 Hz", Tone(6, 2.75f), 2.75f / 6, 2.75f / 3 - 0.5f},
      {"2.75 dB at 1 kHz", Tone(13, 2.75f), 2.75f / 3, 2 * 2.75f / 3 - 1},
      // Not encircled: F = 2/3 of the raise = 1.333, under variant 1's threshold.
      {"2 dB at 200 Hz", Tone(6, 2.0f), (4.0f / 3) / 6, 0.0f},
      {"80 Hz is where the background starts", Tone(2, 25), 0.0f, 0.0f},
      {"50 and 63 Hz take no part", Tone(1, 30), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ToneCorrection(c.levels.data(), 24, 0), c.variant0, 1e-5) << c.what;
    EXPECT_NEAR(ToneCorrection(c.levels.data(), 24, 1), c.variant1, 1e-5) << c.what;
  }
}

TEST(ToneCorrection, MarkedHighestBandContinuesTheSlopeBelowIt) {
  Spectrum s;
  for (int i = 0; i < 24; ++i) s[i] = 40.0f + i;
  // The levels rise by 1 dB a band, so the background at the last band is 63 against a level of
  // 73: F = 10, divided by 6 outside the middle range.
  s[23] += 10.0f;
  EXPECT_NEAR(ToneCorrection(s.data(), 24, 0), 10.0f / 6, 1e-5);
}

TEST(ToneCorrection, NullCountAndVariantArguments) {
  EXPECT_EQ(ToneCorrection(nullptr, 24, 0), 0.0f);
  const Spectrum s = Tone(13, 25);
  // The count has no influence: even 12, which would leave out the raised band 13, gives the full
  // correction.
  for (int count : {0, 12, 24, 99}) EXPECT_NEAR(ToneCorrection(s.data(), count, 0), 6.7f, 1e-6);
  // Chosen because the variants differ here: variant 0 gives 0.222 and variant 1 gives 0, so the
  // checks show that 7 and -1 are not taken for variant 0.
  const Spectrum small = Tone(6, 2.0f);
  EXPECT_EQ(ToneCorrection(small.data(), 24, 7), ToneCorrection(small.data(), 24, 1));
  EXPECT_EQ(ToneCorrection(small.data(), 24, -1), 0.0f);
}

// The variants differ only below F = 3. Variant 1 is 0 up to 1.5, then climbs twice as steeply and
// meets variant 0 at 3: 2 * 3 / 3 - 1 = 1 in the middle range, 3 / 3 - 0.5 = 0.5 outside it.
TEST(ToneCorrectionSteps, CorrectionTables) {
  struct Case {
    float F;
    bool middle;
    float variant0, variant1;
  } cases[] = {
      {-1.0f, false, 0.0f, 0.0f},       {-1.0f, true, 0.0f, 0.0f},
      {0.0f, false, 0.0f, 0.0f},        {1.5f, false, 0.25f, 0.0f},
      {1.5f, true, 0.5f, 0.0f},         {2.0f, false, 2.0f / 6, 2.0f / 3 - 0.5f},
      {2.0f, true, 2.0f / 3, 4.0f / 3 - 1}, {3.0f, false, 0.5f, 0.5f},
      {3.0f, true, 1.0f, 1.0f},         {19.9f, true, 19.9f / 3, 19.9f / 3},
      {20.0f, false, 3.3f, 3.3f},       {20.0f, true, 6.7f, 6.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "F " << c.F << (c.middle ? " middle" : " outer"));
    EXPECT_NEAR(tonecorrection::BandCorrection(c.F, c.middle, 0), c.variant0, 1e-6);
    EXPECT_NEAR(tonecorrection::BandCorrection(c.F, c.middle, 1), c.variant1, 1e-6);
  }
}

TEST(ToneCorrectionSteps, BandsAndMiddleRange) {
  EXPECT_EQ(BandCentreFrequency(0), 50.0f);
  EXPECT_EQ(BandCentreFrequency(13), 1000.0f);
  EXPECT_EQ(BandCentreFrequency(23), 10000.0f);
  // An index past the last band yields the last band's frequency.
  EXPECT_EQ(BandCentreFrequency(24), 10000.0f);
  EXPECT_EQ(BandCentreFrequency(500), 10000.0f);
  // Both ends are included: 500 Hz (10) to 5 kHz (20).
  for (int i = 0; i < 24; ++i) EXPECT_EQ(tonecorrection::IsMiddleBand(i), i >= 10 && i <= 20) << i;
}

TEST(ToneCorrectionSteps, SlopesAverageAndBackground) {
  Spectrum s;
  for (int i = 0; i < 24; ++i) s[i] = float(i * i);  // slopes 2i - 1
  // One slot more than there are bands, because averaging writes an extra slope at index 24.
  float slopes[25];
  tonecorrection::Slopes(s.data(), slopes);
  EXPECT_EQ(slopes[2], 0.0f);
  EXPECT_EQ(slopes[3], 5.0f);
  EXPECT_EQ(slopes[23], 45.0f);
  float averaged[24] = {};
  // This also changes its input: slope 2 is copied from slope 3 and slope 24 from slope 23, so
  // that the first and last averages have three terms.
  tonecorrection::AverageSlopes(slopes, averaged);
  EXPECT_EQ(slopes[2], 5.0f);   // end rules
  EXPECT_EQ(slopes[24], 45.0f);
  EXPECT_FLOAT_EQ(averaged[2], (5 + 5 + 7) / 3.0f);
  EXPECT_FLOAT_EQ(averaged[10], (19 + 21 + 23) / 3.0f);
  EXPECT_FLOAT_EQ(averaged[22], (43 + 45 + 45) / 3.0f);
  float background[24] = {};
  tonecorrection::AccumulateBackground(4.0f, averaged, background);
  EXPECT_EQ(background[2], 4.0f);
  // Each background value adds the averages before it: 4 + 5.667 + 7 = 16.667.
  EXPECT_FLOAT_EQ(background[4], 4.0f + averaged[2] + averaged[3]);
}

TEST(ToneCorrectionSteps, ConsoleHelpers) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  tonecorrection::PrintHeader(f);
  // One value for each band from 80 Hz to 10 kHz, so band 13 lands at index 11.
  float values[22];
  const Spectrum s = Tone(13, 25);
  tonecorrection::BandCorrections(s.data(), 0, values);
  tonecorrection::PrintRow(f, "t1", values);
  // A stream open for update must be repositioned between writing and reading.
  std::rewind(f);
  char buf[512];
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_EQ(std::string(buf),
            "name\t80Hz\t100Hz\t125Hz\t160Hz\t200Hz\t250Hz\t315\t400H\t500H\t630H\t800H\t1kH"
            "\t1k2\t1k6H\t2kH\t2k5H\t3k1\t4kH\t5kHz\t6k3H\t8kHz\t10kH\n");
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  std::string row(buf);
  EXPECT_EQ(row.rfind("t1\t0.000\t", 0), 0u) << row;
  EXPECT_NE(row.find("\t6.700\t"), std::string::npos) << row;  // 1 kHz, the 12th value
  int tabs = 0;
  for (char ch : row) tabs += ch == '\t';
  // A tab stands before each of the 22 values and none after the last.
  EXPECT_EQ(tabs, 22);
  std::fclose(f);
}

}  // namespace
