#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Magnitude of the cascade's frequency response at f (Hz).
double Gain(const CFilter& f, double freq, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * freq / fs);  // z^-1
    std::complex<double> h = 1.0;
    const int n = f.SectionOrder();
    for (int k = 0; k < f.SectionCount(); ++k) {
        std::complex<double> num = 0.0, den = 0.0, zp = 1.0;
        for (int i = 0; i <= n; ++i) {
            num += f.Numerator()[k * (n + 1) + i] * zp;
            den += f.Denominator()[k * (n + 1) + i] * zp;
            zp *= z1;
        }
        h *= num / den;
    }
    return std::abs(h);
}

double Db(double g) { return 20.0 * std::log10(g); }

TEST(CFilterDesign, ThirdOctaveBandPassAt1kHz)
{
    const double lower = 1000.0 * std::pow(2.0, -1.0 / 6.0);
    const double upper = 1000.0 * std::pow(2.0, 1.0 / 6.0);
    CFilter f;
    ASSERT_EQ(f.initFilter(3, 3, 3, 4, 0, lower, upper, 0, 0, 48000), 1);
    EXPECT_EQ(f.SectionCount(), 3);
    EXPECT_EQ(f.SectionOrder(), 4);
    EXPECT_NEAR(Db(Gain(f, 1000.0, 48000)), 0.0, 0.01);
    EXPECT_NEAR(Db(Gain(f, lower, 48000)), -3.01, 0.05);
    EXPECT_NEAR(Db(Gain(f, upper, 48000)), -3.01, 0.05);
    EXPECT_NEAR(Db(Gain(f, 500.0, 48000)), -97.0, 2.0);
    EXPECT_NEAR(Db(Gain(f, 2000.0, 48000)), -97.0, 2.0);
    // Butterworth band-pass sections have numerators b0 (1 - 2 z^-2 + z^-4).
    for (int k = 0; k < 3; ++k) {
        const double* b = f.Numerator() + 5 * k;
        EXPECT_EQ(b[1], 0.0);
        EXPECT_EQ(b[3], 0.0);
        EXPECT_EQ(b[2], -2.0 * b[0]);
        EXPECT_EQ(b[4], b[0]);
        EXPECT_EQ(f.Denominator()[5 * k], 1.0);
    }
}

TEST(CFilterDesign, ButterworthLowPass)
{
    CFilter f;
    ASSERT_EQ(f.initFilter(3, 1, 2, 2, 1000, 0, 0, 0, 0, 8000), 1);
    EXPECT_EQ(f.SectionCount(), 2);
    EXPECT_NEAR(Gain(f, 0.0, 8000), 1.0, 1e-12);
    EXPECT_NEAR(Db(Gain(f, 1000.0, 8000)), -3.01, 0.02);
    EXPECT_LT(Gain(f, 3999.999, 8000), 1e-6);  // zeros at the Nyquist frequency
    EXPECT_LT(Db(Gain(f, 2000.0, 8000)), -20.0);
}

TEST(CFilterDesign, ButterworthHighPassAndBandStop)
{
    CFilter hp;
    ASSERT_EQ(hp.initFilter(3, 2, 2, 2, 0, 500, 0, 0, 0, 8000), 1);
    EXPECT_NEAR(Db(Gain(hp, 500.0, 8000)), -3.01, 0.02);
    EXPECT_NEAR(Gain(hp, 4000.0, 8000), 1.0, 1e-9);
    EXPECT_LT(Gain(hp, 1e-3, 8000), 1e-6);

    CFilter bs;
    ASSERT_EQ(bs.initFilter(3, 4, 2, 4, 800, 0, 0, 1250, 0, 8000), 1);
    EXPECT_NEAR(Db(Gain(bs, 800.0, 8000)), -3.01, 0.05);
    EXPECT_NEAR(Db(Gain(bs, 1250.0, 8000)), -3.01, 0.05);
    EXPECT_LT(Db(Gain(bs, std::sqrt(800.0 * 1250.0), 8000)), -60.0);
    EXPECT_NEAR(Gain(bs, 0.0, 8000), 1.0, 1e-9);
}

TEST(CFilterDesign, Chebyshev)
{
    // Type I, even order: zero frequency sits at the bottom of the ripple; the pass band's
    // peaks reach 1.
    CFilter c1;
    ASSERT_EQ(c1.initFilter(1, 1, 2, 2, 1000, 1500, 0, 0, 40, 8000), 1);
    const double dc = Gain(c1, 0.0, 8000);
    EXPECT_LT(dc, 1.0);
    double peak = 0.0;
    for (double f = 0; f <= 1000; f += 1.0)
        peak = std::max(peak, Gain(c1, f, 8000));
    EXPECT_NEAR(peak, 1.0, 1e-3);
    EXPECT_NEAR(Gain(c1, 1000.0, 8000), dc, 1e-3);  // the pass edge is on the ripple's floor
    EXPECT_LT(Db(Gain(c1, 1500.0, 8000)), -39.9);

    // Type II: gain 1 at zero frequency, the stop band at least the attenuation down.
    CFilter c2;
    ASSERT_EQ(c2.initFilter(2, 1, 2, 2, 1000, 1500, 0, 0, 40, 8000), 1);
    EXPECT_NEAR(Gain(c2, 0.0, 8000), 1.0, 1e-9);
    for (double f = 1500; f < 4000; f += 10.0)
        EXPECT_LT(Db(Gain(c2, f, 8000)), -39.9) << f;

    // Band-stop with finite coefficients.
    CFilter c3;
    ASSERT_EQ(c3.initFilter(1, 4, 2, 4, 800, 900, 1111, 1250, 30, 8000), 1);
    for (int i = 0; i < 2 * 5; ++i) {
        EXPECT_TRUE(std::isfinite(c3.Numerator()[i]));
        EXPECT_TRUE(std::isfinite(c3.Denominator()[i]));
    }
    EXPECT_LT(Db(Gain(c3, 1000.0, 8000)), -29.9);
}

TEST(CFilterDesign, RefusesWhatCannotBeBuilt)
{
    struct Bad {
        int ifilt, band, ns, n;
        double f1, f2, f3, f4, db;
        float fs;
    };
    const std::vector<Bad> cases = {
        {4, 1, 2, 2, 1000, 0, 0, 0, 0, 8000},      // unknown design
        {3, 5, 2, 2, 1000, 0, 0, 0, 0, 8000},      // unknown band
        {3, 1, 0, 2, 1000, 0, 0, 0, 0, 8000},      // no sections
        {3, 3, 2, 2, 0, 500, 900, 0, 0, 8000},     // band-pass needs order-4 sections
        {3, 1, 2, 2, 4000, 0, 0, 0, 0, 8000},      // edge at the Nyquist frequency
        {3, 3, 2, 4, 0, 900, 500, 0, 0, 8000},     // edges out of order
        {1, 1, 2, 2, 1000, 900, 0, 0, 40, 8000},   // stop edge inside the pass band
    };
    for (const Bad& c : cases) {
        CFilter f;
        EXPECT_EQ(f.initFilter(c.ifilt, c.band, c.ns, c.n, c.f1, c.f2, c.f3, c.f4, c.db, c.fs), 0);
        EXPECT_EQ(f.SectionCount(), 0);
        EXPECT_EQ(f.filter(0.25), 0.25);  // unusable but harmless: passes samples unchanged
    }
}

TEST(CFilterRun, UndesignedPassesThroughAndBlockEqualsSamples)
{
    CFilter none;
    EXPECT_EQ(none.filter(1.5), 1.5);

    CFilter a;
    ASSERT_EQ(a.initFilter(3, 3, 3, 4, 0, 900, 1100, 0, 0, 48000), 1);
    CFilter b(a);  // an independent copy in the same state
    std::vector<double> x(2000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.13 * double(i)) + 0.3 * std::cos(0.71 * double(i));
    std::vector<double> block = x;
    EXPECT_TRUE(b.filter(block.data(), int(block.size())));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(a.filter(x[i]), block[i]) << i;

    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(a.filter(nan)));
}

}  // namespace
