/*
 * Checks the octave bank (21 results) and the third-octave bank (63 results) in two ways. Sines
 * must show up in the expected band with the right mean square, and pairs of banks must agree
 * exactly when the same samples reach them by different routes: from an interleaved ring, from a
 * plain array, or through a copied bank. The banks carry filter state from call to call, so both
 * of a pair must start alike and receive the same samples in the same order.
 */
#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<float> Sine(double f, double fs, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::sin(2.0 * M_PI * f * double(i) / fs));
    return v;
}

int ArgMax(const float* r, int n) { return int(std::max_element(r, r + n) - r); }

TEST(OctaveBank, SinesLandInTheirBands)
{
    const double fs = 48000;
    struct Case {
        double f;
        int band;
    };
    // Band 0 is the highest and each further band is an octave lower: 1000 Hz is 16000 Hz halved
    // four times, hence band 4.
    for (const Case& c : std::vector<Case>{{16000, 0}, {8000, 1}, {1000, 4}, {125, 7}}) {
        COCT_1Analyze bank;
        bank.oct_init();
        // Two seconds of signal: the first call only lets the filters settle and its result is
        // dropped, the second is measured.
        std::vector<float> x = Sine(c.f, fs, 96000);
        bank.Analyze_oct(x.data(), 48000);
        const float* r = bank.Analyze_oct(x.data() + 48000, 48000);
        EXPECT_EQ(ArgMax(r, 21), c.band) << c.f;
        EXPECT_NEAR(r[c.band], 0.5, 0.06) << c.f;  // mean square of a unit sine
    }
}

TEST(ThirdOctaveBank, SinesLandInTheirBands)
{
    const double fs = 48000;
    struct Case {
        double f;
        int band;
    };
    // Three bands make an octave and 16000 Hz is band 1, so 1000 Hz, four octaves down, is band 1
    // + 4 * 3 = 13. 20159 and 12699 Hz lie a third of an octave either side of 16000 Hz.
    for (const Case& c : std::vector<Case>{{20159, 0}, {16000, 1}, {12699, 2}, {1000, 13}}) {
        COCT_1_3Analyze bank;
        EXPECT_EQ(bank.init_1_3oct(), 1);
        std::vector<float> x = Sine(c.f, fs, 96000);
        bank.Analyze_1_3oct(x.data(), 48000);
        const float* r = bank.Analyze_1_3oct(x.data() + 48000, 48000);
        EXPECT_EQ(ArgMax(r, 63), c.band) << c.f;
        EXPECT_NEAR(r[c.band], 0.5, 0.06) << c.f;
        EXPECT_LT(r[c.band + 3], 0.01 * r[c.band]) << c.f;  // an octave lower
    }
}

// Reading from an interleaved ring buffer is the same as feeding the channel's samples in
// order, including a read that ends exactly at the end of the ring.
TEST(OctaveBanks, RingReadsEqualLinearFeeding)
{
    const int step = 2;
    const long frames = 1000;
    const long total = frames * step;
    std::vector<float> ring(total);
    // The two channels get different offsets, 0.5 on the odd samples and -0.25 on the even ones,
    // so reading the wrong channel changes the levels.
    for (long i = 0; i < total; ++i)
        ring[i] = static_cast<float>(std::sin(0.37 * double(i)) + (i % 2 ? 0.5 : -0.25));

    COCT_1Analyze ringBank, lineBank;
    ringBank.oct_init();
    lineBank.oct_init();
    COCT_1_3Analyze ringThird, lineThird;
    ringThird.init_1_3oct();
    lineThird.init_1_3oct();

    // Each bank needs its own position, because a ring read moves the one it is given on to the
    // next unread frame.
    int pos = 0, pos3 = 0;
    long frame = 0;  // next frame the linear feed takes
    // Lengths count frames, while positions count floats. The positions after the five reads are
    // 600, 1400, 0, 1400 and 1900; the third read reaches 2000 and must come back as 0.
    for (long n : {300L, 400L, 300L, 700L, 250L}) {
        const long before = pos;
        std::vector<float> lin(n);
        for (long i = 0; i < n; ++i)
            lin[i] = ring[((frame + i) % frames) * step + 1];
        const float* a = ringBank.Analyze_oct(ring.data(), n, total, 1, pos, step);
        const float* b = lineBank.Analyze_oct(lin.data(), n);
        for (int i = 0; i < 21; ++i)
            ASSERT_EQ(a[i], b[i]);
        const float* a3 = ringThird.Analyze_1_3oct(ring.data(), n, total, 1, pos3, step);
        const float* b3 = lineThird.Analyze_1_3oct(lin.data(), n);
        for (int i = 0; i < 63; ++i)
            ASSERT_EQ(a3[i], b3[i]);
        frame = (frame + n) % frames;
        EXPECT_EQ(pos, int(frame * step)) << "after " << before;
        EXPECT_EQ(pos3, pos);
    }
    // 300 + 400 + 300 frames end exactly at the ring's end: that read took the wrap path.
}

// A ring position outside the ring reads from the ring's start, and a read never goes past
// the ring: the values kept after it would make every result NaN.
TEST(OctaveBanks, RingReadsStayInsideTheRing)
{
    const int step = 2;
    const long frames = 500;
    const long total = frames * step;
    std::vector<float> buffer(total + 4096, std::nanf(""));
    for (long i = 0; i < total; ++i)
        buffer[i] = static_cast<float>(std::sin(0.21 * double(i)));

    struct Case {
        int pos;
        long n;
        int posAfter;
    };
    // Reading starts at 0 in each case, so the expected position is n * 2. For 500 frames that is
    // 1000, the ring's length itself and not 0; the last case shows that such a position is then
    // taken as the start.
    const Case cases[] = {
        {int(total) + 6, 400, 800},  // past the end: from the start
        {int(total) + 1, 500, 1000},
        {-4, 300, 600},              // before the start: from the start
        {int(total), 200, 400},      // exactly at the end: from the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pos " + std::to_string(c.pos) + " n " + std::to_string(c.n));
        std::vector<float> lin(c.n);
        for (long i = 0; i < c.n; ++i)
            lin[i] = buffer[(i % frames) * step + 1];
        COCT_1Analyze ring, line;
        ring.oct_init();
        line.oct_init();
        int pos = c.pos;
        const float* a = ring.Analyze_oct(buffer.data(), c.n, total, 1, pos, step);
        const float* b = line.Analyze_oct(lin.data(), c.n);
        for (int i = 0; i < 21; ++i)
            ASSERT_EQ(a[i], b[i]) << i;
        EXPECT_EQ(pos, c.posAfter);

        COCT_1_3Analyze ring3, line3;
        ring3.init_1_3oct();
        line3.init_1_3oct();
        // The octave read has moved pos, so the third-octave read needs the case's position again.
        pos = c.pos;
        const float* a3 = ring3.Analyze_1_3oct(buffer.data(), c.n, total, 1, pos, step);
        const float* b3 = line3.Analyze_1_3oct(lin.data(), c.n);
        for (int i = 0; i < 63; ++i)
            ASSERT_EQ(a3[i], b3[i]) << i;
    }

    // More samples than the ring holds go round it again; a channel outside the frame reads
    // nothing.
    std::vector<float> lin(frames * 2 + 100);
    // The expected input for 1100 frames of channel 0: two full rounds of the 500-frame ring, then
    // its first 100 frames.
    for (size_t i = 0; i < lin.size(); ++i)
        lin[i] = buffer[(long(i) % frames) * step];
    COCT_1Analyze ring, line;
    ring.oct_init();
    line.oct_init();
    int pos = 0;
    const float* a = ring.Analyze_oct(buffer.data(), long(lin.size()), total, 0, pos, step);
    const float* b = line.Analyze_oct(lin.data(), long(lin.size()));
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
    // 1100 frames leave 100 after two rounds, which is float position 200.
    EXPECT_EQ(pos, 100 * step);
    pos = 0;
    // Valid channels are 0 and 1, so channel 2 is the first one outside the frame. The call must
    // still return 21 readable values and leave pos where it was.
    a = ring.Analyze_oct(buffer.data(), 100, total, step, pos, step);
    for (int i = 0; i < 21; ++i)
        EXPECT_FALSE(std::isnan(a[i])) << i;
    EXPECT_EQ(pos, 0);
}

TEST(OctaveBanks, TwoChannelRingLeavesStartAlone)
{
    std::vector<float> ring(200);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = float(i % 7) - 3.0f;
    COCT_1Analyze a, b;
    a.oct_init();
    b.oct_init();
    std::vector<float> lin(60);
    for (int i = 0; i < 60; ++i)
        lin[i] = ring[(80 + 2 * i) % 200];
    // This overload takes the start as a plain value in floats and steps by two. From 80, the 60
    // frames end at float 198, the ring's last frame.
    const float* r = a.Analyze(ring.data(), 60, 200, 0, 80);
    const float* e = b.Analyze_oct(lin.data(), 60);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(r[i], e[i]);
}

TEST(OctaveBanks, CopiesAreIndependentBanksInTheSameState)
{
    std::vector<float> x = Sine(3000, 48000, 10000);
    COCT_1_3Analyze a;
    a.init_1_3oct();
    a.Analyze_1_3oct(x.data(), 5000);
    COCT_1_3Analyze b(a);
    const float* ra = a.Analyze_1_3oct(x.data() + 5000, 5000);
    // The results are saved before the copy runs, so the comparison does not depend on what
    // happens to the returned array later. The source also runs first, so any state shared with
    // the copy would give the copy different levels.
    std::vector<float> va(ra, ra + 63);
    const float* rb = b.Analyze_1_3oct(x.data() + 5000, 5000);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(va[i], rb[i]);

    COCT_1Analyze o;
    o.oct_init();
    o.Analyze_oct(x.data(), 5000);
    COCT_1Analyze p;
    // The target never had oct_init called, so the assignment has to bring over the setup as well
    // as the filter histories.
    p = o;
    const float* ro = o.Analyze_oct(x.data() + 5000, 5000);
    std::vector<float> vo(ro, ro + 21);
    const float* rp = p.Analyze_oct(x.data() + 5000, 5000);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(vo[i], rp[i]);
}

}  // namespace
