/*
 * Runs unit sines through CISO8041Analyze one sample at a time and compares the settled output
 * peak with a gain computed from the analogue formula. AnalogGain turns a row of kWeightings into
 * the expected value and Amplitude measures the actual one. For types 0 to 8 the type number is
 * also the row index, while types 9 and 10 get their formulas in the last test. Other tests check
 * the lowest accepted rate, the response to noise and the separate state of each type.
 */
#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// The weightings' analogue definitions: band limitation (second-order Butterworth high-pass
// at f1 and low-pass at f2), acceleration-velocity transition (f3, f4, Q4) and upward step
// (f5, Q5, f6, Q6), with gain K.
struct Weighting {
    // Frequencies are in Hz. A zero f4 leaves out the transition and a zero f5 the step; a zero f3
    // with f4 above zero keeps only the transition's denominator, as in the Wf row.
    double f1, f2, f3, f4, q4, f5, q5, f6, q6, k;
};

// Rows stand in the order of ISO8041_filter's type argument, so moving one would compare a filter
// with another weighting's curve.
const Weighting kWeightings[] = {
    {0.4, 100, 16, 16, 0.55, 2.5, 0.9, 4, 0.95, 1.024},    // Wb
    {0.4, 100, 8, 8, 0.63, 0, 0, 0, 0, 1},                 // Wc
    {0.4, 100, 2, 2, 0.63, 0, 0, 0, 0, 1},                 // Wd
    {0.4, 100, 1, 1, 0.63, 0, 0, 0, 0, 1},                 // We
    {0.08, 0.63, 0, 0.25, 0.86, 0.0625, 0.8, 0.1, 0.8, 1}, // Wf
    {6.31, 1258.9, 15.915, 15.915, 0.64, 0, 0, 0, 0, 1},   // Wh
    {0.4, 100, 0, 0, 0, 3.75, 0.91, 5.32, 0.91, 1},        // Wj
    {0.4, 100, 12.5, 12.5, 0.63, 2.37, 0.91, 3.35, 0.91, 1},  // Wk
    {0.7943, 100, 5.684, 5.684, 0.5, 0, 0, 0, 0, 1},       // Wm
};

// f must be above zero, because the high-pass term divides by s.
double AnalogGain(const Weighting& w, double f)
{
    const std::complex<double> s(0.0, 2.0 * M_PI * f);
    const double w1 = 2 * M_PI * w.f1, w2 = 2 * M_PI * w.f2;
    std::complex<double> h = 1.0 / (1.0 + std::sqrt(2.0) * w1 / s + (w1 / s) * (w1 / s));
    h *= 1.0 / (1.0 + std::sqrt(2.0) * s / w2 + (s / w2) * (s / w2));
    if (w.f4 > 0) {
        const double w4 = 2 * M_PI * w.f4;
        const std::complex<double> num = w.f3 > 0 ? 1.0 + s / (2 * M_PI * w.f3) : 1.0;
        h *= num / (1.0 + s / (w.q4 * w4) + (s / w4) * (s / w4));
    }
    if (w.f5 > 0) {
        const double w5 = 2 * M_PI * w.f5, w6 = 2 * M_PI * w.f6;
        // The factor (w5/w6)^2 brings the step's gain to 1 at high frequencies and to (f5/f6)^2 at
        // low ones; for Wk that is (2.37/3.35)^2, about 0.50.
        h *= (1.0 + s / (w.q5 * w5) + (s / w5) * (s / w5)) /
             (1.0 + s / (w.q6 * w6) + (s / w6) * (s / w6)) * (w5 / w6) * (w5 / w6);
    }
    return w.k * std::abs(h);
}

// Steady-state amplitude of a unit sine of frequency f through weighting type at fs.
double Amplitude(CISO8041Analyze& a, int type, double f, double fs)
{
    // Low frequencies get 40 periods, so 0.16 Hz settles for 250 s, while 8 Hz gets 240 periods,
    // which take 30 s. What an earlier call left in the filter also decays in this time, so one
    // analyzer can serve several calls.
    const double periods = std::max(40.0, 30.0 * f);  // at least 30 s of settling
    const long settle = long(periods / f * fs);
    const long measure = long(2.0 / f * fs);
    double peak = 0.0;
    for (long i = 0; i < settle + measure; ++i) {
        const float y =
            a.ISO8041_filter(static_cast<float>(std::sin(2.0 * M_PI * f * double(i) / fs)),
                             static_cast<char>(type));
        if (i >= settle)
            peak = std::max(peak, double(std::fabs(y)));
    }
    return peak;
}

TEST(ISO8041, RateLimit)
{
    CISO8041Analyze a;
    EXPECT_EQ(a.init_ISO8041(249.9f), 0);
    // After a refused rate the output is 0, not the input sample as with an undesigned CFilter.
    EXPECT_EQ(a.ISO8041_filter(1.0f, 0), 0.0f);
    EXPECT_EQ(a.init_ISO8041(250.0f), 1);
}

TEST(ISO8041, ReferenceValuesAt48kHz)
{
    CISO8041Analyze a;
    ASSERT_EQ(a.init_ISO8041(48000), 1);
    EXPECT_NEAR(Amplitude(a, 7, 1.0, 48000), 0.482, 0.005);   // Wk
    EXPECT_NEAR(Amplitude(a, 7, 8.0, 48000), 1.036, 0.005);
    EXPECT_NEAR(Amplitude(a, 2, 1.0, 48000), 1.011, 0.005);   // Wd
    EXPECT_NEAR(Amplitude(a, 4, 0.16, 48000), 1.006, 0.005);  // Wf
}

// Every weighting follows its analogue definition within 2 % from well above its lower band
// edge to well below a tenth of the sampling rate, at low and at high rates.
TEST(ISO8041, WeightingsFollowTheirDefinition)
{
    struct Rate {
        double fs;
        std::vector<double> freqs;
    };
    for (double fs : {1000.0, 96000.0}) {
        CISO8041Analyze a;
        ASSERT_EQ(a.init_ISO8041(float(fs)), 1);
        for (int type = 0; type < 9; ++type) {
            const Weighting& w = kWeightings[type];
            for (double f : {w.f1 * 2.0, 2.5, std::sqrt(w.f1 * w.f2), w.f2 / 2.0}) {
                if (f <= w.f1 || f >= w.f2)
                    continue;
                // At fs / 20 a period has 20 samples, so some sample lies within 9 degrees of the
                // crest and the measured peak reads at most 1.2 % low, inside the 2 % tolerance.
                if (f > fs / 20.0)
                    continue;
                const double expected = AnalogGain(w, f);
                EXPECT_NEAR(Amplitude(a, type, f, fs) / expected, 1.0, 0.02)
                    << "type " << type << " f " << f << " fs " << fs;
            }
        }
    }
}

TEST(ISO8041, WhIsStableAndWeightedAtEveryRate)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (float fs : {250.0f, 1000.0f, 2500.0f, 2501.0f, 2600.0f, 48000.0f}) {
        CISO8041Analyze a;
        ASSERT_EQ(a.init_ISO8041(fs), 1);
        double peak = 0.0;
        for (int i = 0; i < int(fs) * 20; ++i)
            peak = std::max(peak, double(std::fabs(a.ISO8041_filter(noise(rng), 5))));
        EXPECT_LT(peak, 20.0) << fs;
        CISO8041Analyze b;
        b.init_ISO8041(fs);
        // At 250 Hz a 31.5 Hz sine would have only 8 samples per period, too few to find its peak
        // closely; 12.5 Hz has 20.
        const double f = fs >= 1000.0f ? 31.5 : 12.5;
        EXPECT_NEAR(Amplitude(b, 5, f, fs) / AnalogGain(kWeightings[5], f), 1.0, 0.03) << fs;
    }
}

TEST(ISO8041, EachTypeKeepsItsOwnState)
{
    CISO8041Analyze mixed, wb, wk;
    mixed.init_ISO8041(1000);
    wb.init_ISO8041(1000);
    wk.init_ISO8041(1000);
    for (int i = 0; i < 5000; ++i) {
        const float x = static_cast<float>(std::sin(0.05 * i) + 0.2 * std::cos(0.31 * i));
        ASSERT_EQ(mixed.ISO8041_filter(x, 0), wb.ISO8041_filter(x, 0));
        ASSERT_EQ(mixed.ISO8041_filter(x, 7), wk.ISO8041_filter(x, 7));
    }
    CISO8041Analyze copy(mixed);
    // The calls alternate between copy and source, so if the two shared state, each call would
    // advance the other and the outputs would part.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(copy.ISO8041_filter(0.5f, 4), mixed.ISO8041_filter(0.5f, 4));
    EXPECT_EQ(mixed.ISO8041_filter(1.0f, 11), 0.0f);
}

TEST(ISO8041, WxAndWzSections)
{
    // In analogue terms Wx is (1 + 0.08 s) / (1 + 0.125 s + 0.0064 s^2) and Wz
    // (0.42 + 0.045 s) / (1 + 0.044 s + 0.0009 s^2), both after the 0.7943-100 Hz band limit.
    const Weighting band = {0.7943, 100, 0, 0, 0, 0, 0, 0, 0, 1};
    // Takes the coefficients of s directly, with the denominator's constant fixed at 1. For Wx at
    // 2 Hz, |s| is 12.57 and the gain is 1.418 / 1.571, about 0.90.
    auto section = [](double f, double n0, double n1, double d1, double d2) {
        const std::complex<double> s(0.0, 2.0 * M_PI * f);
        return std::abs((n0 + n1 * s) / (1.0 + d1 * s + d2 * s * s));
    };
    CISO8041Analyze a;
    a.init_ISO8041(1000);
    for (double f : {2.0, 8.0}) {
        const double wx = section(f, 1.0, 0.08, 0.125, 0.0064) * AnalogGain(band, f);
        const double wz = section(f, 0.42, 0.045, 0.044, 0.0009) * AnalogGain(band, f);
        EXPECT_NEAR(Amplitude(a, 9, f, 1000) / wx, 1.0, 0.02) << f;
        EXPECT_NEAR(Amplitude(a, 10, f, 1000) / wz, 1.0, 0.02) << f;
    }
}

}  // namespace
