/*
 * Checks CAllAnalyze by feeding synthetic sines, steps and constants and comparing its readings
 * with standard values or closed formulas. Each analyser is prepared with weight_init before
 * weight receives samples, and the filter and averaging state then carries over from call to call,
 * so the order and the lengths of the feeds matter. The expectations treat channel 0 as the
 * unweighted reference and channels 1 to 4 as C, A, B and D.
 */
#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kFs = 48000.0;

// Steady-state gain in dB of a weighted channel for a sine of frequency f.
double WeightingDb(int channel, double f)
{
    CAllAnalyze a;
    a.weight_init();
    // One second of signal lets the filters settle. The second call then measures alone, because
    // m_callRms covers just the samples of the latest call.
    const size_t settle = size_t(kFs), measure = size_t(kFs);
    std::vector<float> x(settle + measure);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(2.0 * M_PI * f * double(i) / kFs));
    a.weight(x.data(), long(settle));
    a.weight(x.data() + settle, long(measure));
    // Dividing by channel 0 cancels the level of the sine, so f must not be 0, where both values
    // would vanish.
    return 20.0 * std::log10(a.m_callRms[channel] / a.m_callRms[0]);
}

// IEC 61672-1 nominal A and C weightings with the class 2 acceptance limits.
TEST(AllAnalyze, AAndCWeightingsFollowTheStandardTable)
{
    struct Row {
        // Tolerances are positive distances from nominal: A at 8000 Hz may lie between -6.7 and
        // 4.5 dB.
        double f, a, c, tolPlus, tolMinus;
    };
    const std::vector<Row> table = {
        {31.5, -39.4, -3.0, 3.5, 3.5}, {63, -26.2, -0.8, 2.5, 2.5}, {125, -16.1, -0.2, 2.0, 2.0},
        {250, -8.6, 0.0, 1.9, 1.9},    {500, -3.2, 0.0, 1.9, 1.9},  {1000, 0.0, 0.0, 1.4, 1.4},
        {2000, 1.2, -0.2, 2.6, 2.6},   {4000, 1.0, -0.8, 3.6, 3.6}, {8000, -1.1, -3.0, 5.6, 5.6},
    };
    for (const Row& r : table) {
        const double a = WeightingDb(2, r.f);
        const double c = WeightingDb(1, r.f);
        EXPECT_LE(a, r.a + r.tolPlus) << r.f;
        EXPECT_GE(a, r.a - r.tolMinus) << r.f;
        EXPECT_LE(c, r.c + r.tolPlus) << r.f;
        EXPECT_GE(c, r.c - r.tolMinus) << r.f;
    }
    EXPECT_NEAR(WeightingDb(2, 100), -19.2, 0.5);
    EXPECT_NEAR(WeightingDb(3, 100), -5.7, 0.5);  // B
    EXPECT_NEAR(WeightingDb(4, 1000), 0.0, 0.5);  // D
    EXPECT_NEAR(WeightingDb(4, 4000), 11.0, 0.7);
}

TEST(AllAnalyze, ConstantInputAndPeaks)
{
    CAllAnalyze a;
    a.weight_init();
    std::vector<float> ones(48000 * 10, 1.0f);
    // The negative outlier shows that the peak holds a magnitude. It comes early, so its extra
    // energy has decayed from the averages by the end.
    ones[777] = -3.0f;
    a.weight(ones.data(), long(ones.size()));
    EXPECT_EQ(a.m_peak[0], 3.0f);
    EXPECT_NEAR(a.m_fast[0], 1.0f, 1e-3);
    EXPECT_NEAR(a.m_slow[0], 1.0f, 1e-3);
    EXPECT_NEAR(a.m_impulse[0], 1.0f, 1e-3);
    for (int ch = 1; ch < 4; ++ch)
        EXPECT_LT(a.m_fast[ch], 1e-3f) << ch;
}

// Fast 125 ms, Slow 1 s, Impulse 35 ms rising and 1.5 s falling: after a step the mean square
// has gone 1 - 1/e of the way after one time constant.
TEST(AllAnalyze, TimeConstantsAreTheStandardOnes)
{
    const double blockSeconds = 64.0 / kFs;
    struct Case {
        int which;  // 0 fast, 1 slow, 2 impulse rise
        double tau;
    };
    for (const Case& c : std::vector<Case>{{0, 0.125}, {1, 1.0}, {2, 0.035}}) {
        CAllAnalyze a;
        a.weight_init();
        // Whole blocks of 64 samples keep a pending remainder out of the reading. 0.125 s is 93.75
        // blocks and rounds to 94, so the expected value uses the rounded time: 1 - exp(-1.0027),
        // about 0.633.
        const long blocks = long(std::lround(c.tau / blockSeconds));
        std::vector<float> ones(size_t(blocks) * 64, 1.0f);
        a.weight(ones.data(), long(ones.size()));
        const float out = c.which == 0 ? a.m_fast[0] : c.which == 1 ? a.m_slow[0] : a.m_impulse[0];
        const double expected = 1.0 - std::exp(-double(blocks) * blockSeconds / c.tau);
        // The readings are RMS values, so they are squared to compare with the exponential of the
        // mean square.
        EXPECT_NEAR(out * out, expected, 2e-3) << c.tau;
    }
    // Impulse fall: from a steady level to silence the mean square falls with 1.5 s.
    CAllAnalyze a;
    a.weight_init();
    std::vector<float> ones(48000 * 20, 1.0f);
    a.weight(ones.data(), long(ones.size()));
    const long blocks = long(std::lround(1.5 / blockSeconds));
    std::vector<float> zeros(size_t(blocks) * 64, 0.0f);
    a.weight(zeros.data(), long(zeros.size()));
    EXPECT_NEAR(a.m_impulse[0] * a.m_impulse[0], std::exp(-1.0), 0.02);
}

TEST(AllAnalyze, CallRmsCountsEverySampleOnce)
{
    CAllAnalyze a;
    a.weight_init();
    std::vector<float> first(100, 2.0f);
    a.weight(first.data(), 100);  // one block closed, 36 samples pending
    EXPECT_NEAR(a.m_callRms[0], 2.0f, 1e-6);
    std::vector<float> second(28, 1.0f);  // completes the pending block
    a.weight(second.data(), 28);
    // Mixing in the 36 pending samples of 2.0 would give sqrt(172 / 64), about 1.64.
    EXPECT_NEAR(a.m_callRms[0], 1.0f, 1e-6);
    std::vector<float> third(10, 3.0f);
    a.weight(third.data(), 10);
    // Ten samples complete no block, yet the call still reports their RMS.
    EXPECT_NEAR(a.m_callRms[0], 3.0f, 1e-6);
}

TEST(AllAnalyze, RingReadEqualsLinearFeeding)
{
    const int step = 2;
    const long frames = 500;
    std::vector<float> ring(frames * step);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<float>(std::sin(0.05 * double(i)));
    CAllAnalyze r, l;
    r.weight_init();
    l.weight_init();
    int pos = 0;
    long frame = 0;
    // The first three reads total 500 frames and end exactly at the buffer's end, so pos must
    // return to 0 before the fourth.
    for (long n : {130L, 170L, 200L, 90L}) {
        std::vector<float> lin(n);
        for (long i = 0; i < n; ++i)
            lin[i] = ring[((frame + i) % frames) * step];
        r.weight(ring.data(), n, frames * step, 0, pos, step);
        l.weight(lin.data(), n);
        frame = (frame + n) % frames;
        EXPECT_EQ(pos, int(frame * step));
        for (int ch = 0; ch < 5; ++ch) {
            // Exact equality holds because both analysers get identical values in calls of
            // identical length.
            EXPECT_EQ(r.m_callRms[ch], l.m_callRms[ch]);
            EXPECT_EQ(r.m_fast[ch], l.m_fast[ch]);
            EXPECT_EQ(r.m_peak[ch], l.m_peak[ch]);
        }
    }
}

}  // namespace
