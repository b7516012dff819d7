#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Bin k of the spectrum layout: x[k] real part, x[n-k] imaginary part.
std::complex<double> Bin(const std::vector<float>& x, long k)
{
    const long n = long(x.size());
    if (k == 0 || k == n / 2)
        return {x[k], 0.0};
    return {x[k], x[n - k]};
}

TEST(FFT, KnownSignalWithoutWindow)
{
    CFFTAnalyze f;
    f.fft_init();
    std::vector<float> x(16);
    for (int j = 0; j < 16; ++j)
        x[j] = static_cast<float>(0.25 + std::cos(2 * M_PI * 3 * j / 16.0) +
                                  0.5 * std::sin(2 * M_PI * 5 * j / 16.0));
    f.WinType_FFT(x.data(), 16, 0);
    for (int i = 0; i < 16; ++i) {
        const double expected = i == 0 ? 4.0 : i == 3 ? 8.0 : i == 11 ? -4.0 : 0.0;
        EXPECT_NEAR(x[i], expected, 1e-5) << i;
    }
}

TEST(FFT, MatchesDirectTransformUpToTheLargestSize)
{
    CFFTAnalyze f;
    f.fft_init();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1, 1);
    for (long n : {2L, 8L, 1024L, 65536L}) {
        std::vector<float> x(n);
        for (float& v : x)
            v = dist(rng);
        std::vector<float> spec = x;
        f.WinType_FFT(spec.data(), n, 0);
        // A few bins against the direct sum, accumulated in double.
        for (long k : {0L, 1L, n / 4, n / 2 - 1, n / 2, n / 3 + 1}) {
            if (k > n / 2)
                continue;
            std::complex<double> sum = 0.0;
            for (long j = 0; j < n; ++j)
                sum += double(x[j]) * std::polar(1.0, -2.0 * M_PI * double(j) * double(k) / n);
            const double tol = 1e-4 * std::sqrt(double(n)) * std::log2(double(n) + 1.0);
            EXPECT_NEAR(Bin(spec, k).real(), sum.real(), tol) << n << " " << k;
            EXPECT_NEAR(Bin(spec, k).imag(), sum.imag(), tol) << n << " " << k;
        }
    }
}

TEST(FFT, LongTransformOfACosineStaysInItsBin)
{
    // With twiddle factors at the exact angle step the energy of a cosine on a bin stays there.
    CFFTAnalyze f;
    f.fft_init();
    const long n = 65536;
    std::vector<float> x(n);
    for (long j = 0; j < n; ++j)
        x[j] = static_cast<float>(std::cos(2.0 * M_PI * 12345.0 * double(j) / n));
    f.WinType_FFT(x.data(), n, 0);
    EXPECT_NEAR(std::abs(Bin(x, 12345)), n / 2.0, 1e-3 * n);
    double leak = 0.0;
    for (long k = 1; k < n / 2; ++k)
        if (k != 12345)
            leak = std::max(leak, std::abs(Bin(x, k)));
    EXPECT_LT(leak, 0.05);  // twiddles at a step of 2 pi / 65535 would leak about 0.3
}

TEST(FFT, WindowsKeepTheAmplitudeOfASine)
{
    CFFTAnalyze f;
    f.fft_init();
    const long n = 1024;
    for (int type = 0; type <= 6; ++type) {
        std::vector<float> x(n);
        for (long j = 0; j < n; ++j)
            x[j] = static_cast<float>(std::cos(2.0 * M_PI * 100.0 * double(j) / n));
        f.WinType_FFT(x.data(), n, type);
        // Amplitude at the sine's bin: |X_k| * 2 / n.
        const double amp = std::abs(Bin(x, 100)) * 2.0 / n;
        const double tol = type == 1 ? 0.02 : 0.01;
        EXPECT_NEAR(amp, type == 6 ? 1.0 : 1.0, type == 6 ? 0.01 : tol) << type;
    }
    // Hann weights on eight points: 0, 1 - cos(pi/4), 1, 1 + cos(pi/4), 2, ...
    std::vector<float> ones(8, 1.0f);
    f.WinType_FFT(ones.data(), 8, 3);
    EXPECT_NEAR(ones[0], 8.0, 1e-5);  // the sum of the weights
}

TEST(FFT, CorrelationGivesPowerSpectra)
{
    CFFTAnalyze f;
    f.fft_init();
    const long n = 256;
    std::vector<float> x(n), y(n);
    for (long j = 0; j < n; ++j) {
        x[j] = static_cast<float>(2.0 * std::cos(2.0 * M_PI * 10.0 * double(j) / n));
        y[j] = static_cast<float>(3.0 * std::sin(2.0 * M_PI * 20.0 * double(j) / n));
    }
    f.correl(x.data(), y.data(), n, 0);
    EXPECT_NEAR(y[10], 2.0, 1e-4);          // auto spectrum of x: A^2 / 2
    EXPECT_NEAR(y[n / 2 + 20], 4.5, 1e-4);  // auto spectrum of y, after the reversal
    EXPECT_NEAR(x[10], 0.0, 1e-4);          // no common frequency: no cross power
    EXPECT_NEAR(x[20], 0.0, 1e-4);
}

TEST(FFT, ThirdOctaveSummationConservesPower)
{
    CFFTAnalyze f;
    f.fft_init();
    const long n = 4096;
    const float fs = 48000;
    std::vector<float> flat(n, 1.0f);
    const float* bands = f.ffttooct(flat.data(), fs, n, 0);
    double sum = 0.0;
    for (int b = 0; b < 31; ++b)
        sum += bands[b];
    // Power from the bottom edge of the 20 Hz band to the top edge of the 20 kHz band, in bins.
    const double lo = 1000.0 * std::pow(2.0, -17.0 / 3.0) * std::pow(2.0, -1.0 / 6.0);
    const double hi = 1000.0 * std::pow(2.0, 13.0 / 3.0) * std::pow(2.0, 1.0 / 6.0);
    EXPECT_NEAR(sum, (hi - lo) / (fs / n), 1.0);
    // A 1 kHz bin lands in band 17.
    std::vector<float> one(n, 0.0f);
    one[std::lround(1000.0 * n / fs)] = 1.0f;
    bands = f.ffttooct(one.data(), fs, n, 3);
    EXPECT_NEAR(bands[17], 1.0 / 1.499547, 1e-5);
    // Too short a spectrum gives 31 zeros.
    std::vector<float> tiny(4, 1.0f);
    bands = f.ffttooct(tiny.data(), fs, 4, 0);
    for (int b = 0; b < 31; ++b)
        EXPECT_EQ(bands[b], 0.0f);
}

TEST(FFT, AliasingFilterPassesLowAndStopsHigh)
{
    CFFTAnalyze f;
    f.fft_init();
    auto gain = [&](double rel) {
        f.fft_init();
        double peak = 0.0;
        for (int i = 0; i < 20000; ++i) {
            const float y = f.aliasingfilter(static_cast<float>(std::sin(2 * M_PI * rel * i)));
            if (i > 15000)
                peak = std::max(peak, double(std::fabs(y)));
        }
        return peak;
    };
    EXPECT_NEAR(gain(0.01), 1.0, 0.05);
    EXPECT_LT(gain(0.1), 1e-3);
}

TEST(FFT, CopiesHaveTheirOwnTables)
{
    CFFTAnalyze* a = new CFFTAnalyze;
    a->fft_init();
    CFFTAnalyze b(*a);
    delete a;
    std::vector<float> x(16, 1.0f);
    b.WinType_FFT(x.data(), 16, 0);
    EXPECT_NEAR(x[0], 16.0f, 1e-5);
}

}  // namespace
