#include "OctReference.h"
#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<float> Sine(double f, double fs, size_t n, double amp = 1.0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * f * double(i) / fs));
    return v;
}

// Index in the results (highest band first) of the band with the given label.
int ResultIndex(OCT_X_Analyze& a, const std::string& label)
{
    const std::vector<std::string>& names = *a.GetCenterFreName();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == label)
            return int(names.size()) - 1 - int(i);
    return -1;
}

struct LayoutCase {
    float fs;
    int X;
    int bands;
    std::vector<std::string> lowest;   // first labels, lowest band first
    std::vector<std::string> highest;  // last labels, ending with the highest band
};

TEST(OctXLayout, BandCountsAndLabelsMatchWorkedValues)
{
    const std::vector<LayoutCase> cases = {
        {48000, 1, 17, {"0.125", "0.250", "0.500", "1.00", "2.00", "4.00"},
         {"250", "500", "1000", "2000", "4000", "8000"}},
        {48000, 3, 52, {"0.125", "0.160", "0.200", "0.250", "0.315", "0.400"},
         {"5000", "6300", "8000", "10000", "12500", "16000"}},
        {8000, 1, 15, {}, {"63.0", "125", "250", "500", "1000", "2000"}},
        {48000, 6, 106, {}, {}},
        {48000, 12, 212, {}, {}},
        {48000, 24, 424, {}, {}},
        {48000, 48, 850, {}, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE("fs " + std::to_string(c.fs) + " X " + std::to_string(c.X));
        OCT_X_Analyze a;
        ASSERT_EQ(a.init_1_XOct(c.fs, c.X), 1);
        EXPECT_EQ(a.GetBandCount(), c.bands);
        const std::vector<std::string>& names = *a.GetCenterFreName();
        ASSERT_EQ(int(names.size()), c.bands);
        for (size_t i = 0; i < c.lowest.size(); ++i)
            EXPECT_EQ(names[i], c.lowest[i]);
        for (size_t i = 0; i < c.highest.size(); ++i)
            EXPECT_EQ(names[names.size() - c.highest.size() + i], c.highest[i]);
        // Every label names one band only, with "." as the decimal point.
        std::set<std::string> unique(names.begin(), names.end());
        EXPECT_EQ(unique.size(), names.size());
        for (const std::string& n : names)
            EXPECT_EQ(n.find(','), std::string::npos) << n;
    }
}

TEST(OctXLayout, LabelRounding)
{
    OCT_X_Analyze six;
    ASSERT_EQ(six.init_1_XOct(48000, 6), 1);
    EXPECT_GE(ResultIndex(six, "1100"), 0);  // 1122 Hz
    // Below 1 kHz the labels keep their digits: 140.3 Hz and 157.5 Hz are told apart.
    EXPECT_GE(ResultIndex(six, "140"), 0);
    EXPECT_GE(ResultIndex(six, "155"), 0);
    EXPECT_EQ(ResultIndex(six, "150"), -1);

    OCT_X_Analyze t24;
    ASSERT_EQ(t24.init_1_XOct(48000, 24), 1);
    EXPECT_GE(ResultIndex(t24, "1025"), 0);  // 1029 Hz
}

TEST(OctXLayout, TooLowRateFailsAndLeavesNoBands)
{
    OCT_X_Analyze a;
    EXPECT_EQ(a.init_1_XOct(2000, 1), 0);
    EXPECT_TRUE(a.GetCenterFreName()->empty());
    std::vector<float> x(100, 0.5f);
    EXPECT_EQ(a.Analyze_1_XOct(x.data(), long(x.size())), nullptr);

    // A failed set-up of an analyser that was in use drops its bands and labels as well.
    OCT_X_Analyze used;
    ASSERT_EQ(used.init_1_XOct(48000, 3), 1);
    ASSERT_FALSE(used.GetCenterFreName()->empty());
    std::vector<float> noise = octref::Noise(4800, 1);
    ASSERT_NE(used.Analyze_1_XOct(noise.data(), long(noise.size())), nullptr);
    EXPECT_EQ(used.init_1_XOct(2000, 3), 0);
    EXPECT_EQ(used.GetBandCount(), 0);
    EXPECT_TRUE(used.GetCenterFreName()->empty());
    EXPECT_EQ(used.Analyze_1_XOct(noise.data(), long(noise.size())), nullptr);
    // And it can be set up again afterwards.
    EXPECT_EQ(used.init_1_XOct(8000, 1), 1);
    EXPECT_EQ(used.GetBandCount(), 15);
    EXPECT_NE(used.Analyze_1_XOct(noise.data(), long(noise.size())), nullptr);
}

TEST(OctXLayout, SecondSetUpReplacesTheFirst)
{
    OCT_X_Analyze a;
    ASSERT_EQ(a.init_1_XOct(48000, 3), 1);
    std::vector<float> noise = octref::Noise(9600, 2);
    a.Analyze_1_XOct(noise.data(), long(noise.size()));
    ASSERT_EQ(a.init_1_XOct(48000, 1), 1);
    EXPECT_EQ(a.GetBandCount(), 17);
    EXPECT_EQ(a.GetCenterFreName()->back(), "8000");
    // Fresh filters: the same as a new analyser.
    OCT_X_Analyze fresh;
    fresh.init_1_XOct(48000, 1);
    const float* r1 = a.Analyze_1_XOct(noise.data(), 4800);
    std::vector<float> copy(r1, r1 + 17);
    const float* r2 = fresh.Analyze_1_XOct(noise.data(), 4800);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(copy[i], r2[i]) << i;
}

struct SineCase {
    int X;
    double freq;
    std::string label;
};

TEST(OctXAnalysis, SineReadsItsLevelAndNeighboursAreAttenuated)
{
    const double fs = 48000;
    const std::vector<SineCase> cases = {
        {1, 1000.0, "1000"}, {1, 125.0, "125"},    {3, 1000.0, "1000"}, {3, 6300.0, "6300"},
        {3, 31.498, "31.5"}, {12, 1000.0, "1000"}, {48, 1000.0, "1000"},
    };
    for (const SineCase& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.X) + " f " + std::to_string(c.freq));
        OCT_X_Analyze a;
        ASSERT_EQ(a.init_1_XOct(float(fs), c.X), 1);
        const int idx = ResultIndex(a, c.label);
        ASSERT_GE(idx, 0);
        // Two seconds to settle, then one second measured.
        std::vector<float> x = Sine(c.freq, fs, size_t(3 * fs));
        a.Analyze_1_XOct(x.data(), long(2 * fs));
        const float* r = a.Analyze_1_XOct(x.data() + size_t(2 * fs), long(fs));
        const double level = 20.0 * std::log10(r[idx] / (1.0 / std::sqrt(2.0)));
        EXPECT_NEAR(level, 0.0, 0.5);
        // The bands two octaves away are far down; the adjacent bands clearly lower.
        const int away = 2 * c.X;
        if (idx + away < a.GetBandCount()) {
            EXPECT_LT(20.0 * std::log10(r[idx + away] / r[idx]), -50.0);
        }
        if (idx - away >= 0) {
            EXPECT_LT(20.0 * std::log10(r[idx - away] / r[idx]), -50.0);
        }
        EXPECT_LT(20.0 * std::log10(r[idx + 1] / r[idx]), -10.0);
        EXPECT_LT(20.0 * std::log10(r[idx - 1] / r[idx]), -10.0);
    }
}

// The block-processing analyser gives the results of the sample-by-sample definition, whatever
// the block sizes.
TEST(OctXAnalysis, ResultsAgreeWithSampleBySampleDefinition)
{
    struct Case {
        float fs;
        int X;
        size_t samples;
        std::vector<long> blocks;
    };
    const std::vector<Case> cases = {
        {48000, 3, 200000, {4800, 1, 7, 1000, 3000, 65536, 17}},
        // The lowest stage (one band) gets several results: its count is cleared each time.
        {48000, 3, 800000, {48000}},
        {48000, 1, 100000, {2048, 4096, 5}},
        {44100, 6, 60000, {4410, 999}},
        {48000, 48, 24000, {4800, 3, 2500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("X " + std::to_string(c.X));
        OCT_X_Analyze a;
        octref::ReferenceOctX ref;
        ASSERT_EQ(a.init_1_XOct(c.fs, c.X), 1);
        ASSERT_TRUE(ref.Init(c.fs, c.X));
        ASSERT_EQ(a.GetBandCount(), ref.Bands());
        std::vector<float> x = octref::Noise(c.samples, 7 + c.X);
        ASSERT_TRUE(octref::AgreeInCalls(a, ref, x, c.blocks));
        // n = 0 only recomputes from what is pending.
        const float* r = a.Analyze_1_XOct(x.data(), 0);
        const std::vector<float>& e = ref.Analyze(x.data(), 0);
        EXPECT_TRUE(octref::LevelsAgree(r, e, ref.Bands()));
    }
}

TEST(OctXAnalysis, SilenceReadsAsSilenceAndDoesNotDiluteTheNextBlock)
{
    const float fs = 48000;
    std::vector<float> zeros(4800, 0.0f);
    std::vector<float> noise = octref::Noise(4800, 3);

    OCT_X_Analyze a;
    ASSERT_EQ(a.init_1_XOct(fs, 3), 1);
    const float* r = a.Analyze_1_XOct(zeros.data(), long(zeros.size()));
    for (int b = 0; b < a.GetBandCount(); ++b)
        ASSERT_EQ(r[b], 0.0f);
    r = a.Analyze_1_XOct(noise.data(), long(noise.size()));
    std::vector<float> afterSilence(r, r + a.GetBandCount());

    OCT_X_Analyze b;
    ASSERT_EQ(b.init_1_XOct(fs, 3), 1);
    const float* direct = b.Analyze_1_XOct(noise.data(), long(noise.size()));
    // 4800 = 75 * 2^6: stages 0..6 see the noise in the same decimation phase either way.
    for (int i = 0; i < 7 * 3; ++i)
        EXPECT_EQ(afterSilence[i], direct[i]) << i;

    // Noise, then long digital silence: once the filters have died away the bands read 0,
    // not the level of the noise.
    OCT_X_Analyze c;
    ASSERT_EQ(c.init_1_XOct(fs, 1), 1);
    std::vector<float> loud = octref::Noise(24000, 4);
    const float* before = c.Analyze_1_XOct(loud.data(), long(loud.size()));
    ASSERT_GT(before[0], 0.01f);
    std::vector<float> quiet(96000, 0.0f);
    c.Analyze_1_XOct(quiet.data(), long(quiet.size()));
    const float* after = c.Analyze_1_XOct(zeros.data(), long(zeros.size()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], 0.0f) << i;
}

// Long digital silence between two stretches of noise: the filters settle to exactly zero
// during the silence, and the results stay those of the definition throughout.
TEST(OctXAnalysis, ResultsAcrossLongSilenceAgreeWithTheDefinition)
{
    for (int X : {1, 24}) {
        OCT_X_Analyze a;
        octref::ReferenceOctX ref;
        ASSERT_EQ(a.init_1_XOct(48000, X), 1);
        ASSERT_TRUE(ref.Init(48000, X));
        std::vector<float> x = octref::Noise(48000, 9);
        x.resize(48000 * 8, 0.0f);
        std::vector<float> more = octref::Noise(48000, 10, 0.001f);
        x.insert(x.end(), more.begin(), more.end());
        for (size_t pos = 0; pos < x.size(); pos += 4800) {
            const float* r = a.Analyze_1_XOct(x.data() + pos, 4800);
            const std::vector<float>& e = ref.Analyze(x.data() + pos, 4800);
            ASSERT_TRUE(octref::LevelsAgree(r, e, ref.Bands())) << "X " << X << " at " << pos;
        }
    }
}

// A signal of steps of constant level (a recording of whole-second values at 8 kHz, with ten
// seconds cut out, so one step is ten times the others): after each step the band filters ring
// down far below anything single-precision squares hold. Where the definition's squares have
// all vanished the band reads exactly 0, as there, not a level hundreds of dB down, whether
// the blocks come one call each or in one run.
TEST(OctXAnalysis, StepsOfConstantLevelRingDownToExactlyZeroAsTheDefinitionDoes)
{
    const int fs = 8000;
    const long block = 800;
    // From 45.35 s on, seconds 50..59 cut out: the steps fall inside blocks.
    std::vector<float> x;
    for (long i = 362807; i < 362807 + 12 * fs; ++i) {
        const long recorded = i < 50 * fs ? i : i + 10 * fs;
        x.push_back(static_cast<float>((recorded / fs + 1) * 100 / 134.897));
    }
    const long blocks = long(x.size()) / block;
    OCT_X_Analyze a, runs;
    octref::ReferenceOctX ref;
    ASSERT_EQ(a.init_1_XOct(float(fs), 3), 1);
    ASSERT_EQ(runs.init_1_XOct(float(fs), 3), 1);
    ASSERT_TRUE(ref.Init(float(fs), 3));
    const int bands = ref.Bands();
    // The filters first settle on the first block.
    std::vector<float> warm(x.begin(), x.begin() + block);
    a.Analyze_1_XOct(warm.data(), block);
    runs.Analyze_1_XOct(warm.data(), block);
    ref.Analyze(warm.data(), block);
    std::vector<float> out(size_t(blocks) * bands);
    ASSERT_TRUE(runs.Analyze_1_XOctBlocks(x.data(), block, blocks, out.data()));
    int zeros = 0;
    for (long b = 0; b < blocks; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        float* in = x.data() + b * block;
        const float* got = a.Analyze_1_XOct(in, block);
        const std::vector<float>& want = ref.Analyze(in, block);
        for (int i = 0; i < bands; ++i) {
            if (want[size_t(i)] == 0.0f) {
                ++zeros;
                EXPECT_EQ(got[i], 0.0f) << "band " << i;
                EXPECT_EQ(out[size_t(b) * bands + i], 0.0f) << "band " << i;
            }
        }
    }
    EXPECT_GT(zeros, 0);
}

// One call of more than 2^24 samples: the top stage's count and sums stay exact, so its bands
// read the same level as when the signal comes in short calls.
TEST(OctXAnalysis, OneCallLongerThan2To24SamplesReadsTheTrueLevel)
{
    const double fs = 48000;
    const size_t n = (size_t(1) << 24) + (size_t(1) << 22);
    // 8 kHz, the top band of X = 1, with a period of exactly six samples.
    const std::vector<float> x = Sine(8000.0, fs, n);

    OCT_X_Analyze once, blocks;
    ASSERT_EQ(once.init_1_XOct(float(fs), 1), 1);
    ASSERT_EQ(blocks.init_1_XOct(float(fs), 1), 1);
    ASSERT_EQ(ResultIndex(once, "8000"), 0);
    const float top = once.Analyze_1_XOct(const_cast<float*>(x.data()), long(n))[0];
    float lastBlock = 0;
    for (size_t pos = 0; pos + 48000 <= n; pos += 48000)
        lastBlock = blocks.Analyze_1_XOct(const_cast<float*>(x.data() + pos), 48000)[0];

    EXPECT_NEAR(20.0 * std::log10(top / lastBlock), 0.0, 0.01);
    EXPECT_NEAR(20.0 * std::log10(top / std::sqrt(0.5)), 0.0, 0.1);
}

TEST(OctXAnalysis, DeepStagesKeepTheirResultUntilTwoSamplesArrived)
{
    // With 4800-sample blocks stage 12 (bands 36..38 at X = 3) receives a sample about every
    // 4096 input samples: its result changes at most every second block.
    OCT_X_Analyze a;
    ASSERT_EQ(a.init_1_XOct(48000, 3), 1);
    std::vector<float> x = octref::Noise(48000 * 4, 5);
    std::vector<float> prev(a.GetBandCount(), -1.0f);
    int changes = 0;
    for (size_t pos = 0; pos < x.size(); pos += 4800) {
        const float* r = a.Analyze_1_XOct(x.data() + pos, 4800);
        if (r[36] != prev[36])
            ++changes;
        prev.assign(r, r + a.GetBandCount());
    }
    EXPECT_GE(changes, 15);
    EXPECT_LE(changes, 22);
}

// Runs of whole blocks give, block for block, the levels of the sample-by-sample definition and
// exactly the values of the same blocks fed one call each, whether the run is short enough to
// stay on one thread or long enough to be shared out between threads (an odd block length and
// an odd total then), across a run shorter than one block of the analysis, and across blocks
// longer than the analyser cuts its work into, and across a run far longer than every run
// before it (whose deeper stages need more room than those runs had). Thousands of blocks too
// short to give the deep stages a sample each give exactly the values block by block too
// (their levels, from a few samples each, are left out of the comparison with the definition:
// no averaging hides the rounding of the kernels there).
TEST(OctXAnalysis, RunsOfBlocksAgreeWithTheDefinitionAndWithBlockByBlock)
{
    struct Run {
        long blockLen;
        long blocks;
        bool definition = true;
    };
    // 4801 x 29 = 139229 samples: shared out between threads.
    const std::vector<Run> runs = {{37, 1},     {4800, 2},         {4801, 29}, {1, 3},
                                   {4801, 29}, {37, 5003, false}, {70001, 3}, {600001, 1}};
    for (int X : {1, 3, 6, 12, 24, 48}) {
        SCOPED_TRACE("X " + std::to_string(X));
        OCT_X_Analyze runsOf, oneByOne;
        octref::ReferenceOctX ref;
        ASSERT_EQ(runsOf.init_1_XOct(48000, X), 1);
        ASSERT_EQ(oneByOne.init_1_XOct(48000, X), 1);
        ASSERT_TRUE(ref.Init(48000, X));
        const int bands = ref.Bands();
        size_t total = 0;
        for (const Run& run : runs)
            total += size_t(run.blockLen * run.blocks);
        std::vector<float> x = octref::Noise(total, 3 + X);
        size_t pos = 0;
        for (size_t ri = 0; ri < runs.size(); ++ri) {
            const Run& run = runs[ri];
            std::vector<float> out(size_t(run.blocks) * bands, -1.0f);
            ASSERT_TRUE(runsOf.Analyze_1_XOctBlocks(x.data() + pos, run.blockLen, run.blocks,
                                                    out.data()));
            for (long b = 0; b < run.blocks; ++b) {
                SCOPED_TRACE("run " + std::to_string(ri) + " block " + std::to_string(b));
                float* in = x.data() + pos + size_t(b * run.blockLen);
                const float* got = out.data() + size_t(b) * bands;
                const float* single = oneByOne.Analyze_1_XOct(in, run.blockLen);
                ASSERT_EQ(std::vector<float>(got, got + bands),
                          std::vector<float>(single, single + bands));
                const std::vector<float>& want = ref.Analyze(in, run.blockLen);
                if (run.definition) {
                    ASSERT_TRUE(octref::LevelsAgree(got, want, bands));
                }
            }
            pos += size_t(run.blockLen * run.blocks);
        }
    }
    OCT_X_Analyze unset;
    float sample = 0.0f, value = 0.0f;
    EXPECT_FALSE(unset.Analyze_1_XOctBlocks(&sample, 1, 1, &value));
}

}  // namespace
