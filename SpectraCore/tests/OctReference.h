// A plain sample-by-sample 1/X-octave analyser written from the definition (band layout,
// Butterworth band-pass designs by CFilter, decimation low-pass, per-sample stage step, result
// update), used to check the library's block-processing analyser result for result. The band
// filters run in double precision, sample by sample, in the plain order of CFilter::filter.
#pragma once

#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace octref {

class ReferenceOctX {
public:
    bool Init(float fs, int X)
    {
        X_ = X;
        const float g = static_cast<float>(std::pow(2.0, 1.0 / (2.0 * X)));
        const float limit = fs * 0.45f;
        if (1000.0f * g >= limit)
            return false;
        kTop_ = 1;
        while (1000.0 * std::pow(2.0, double(kTop_) / X) * g < limit)
            ++kTop_;
        int k0 = -1;
        if (!(1000.0 * std::pow(2.0, -1.0 / X) < 0.1f)) {
            k0 = -2;
            while (!(1000.0 * std::pow(2.0, double(k0) / X) < 0.1f))
                --k0;
        }
        bands_ = kTop_ - k0 - 1;
        stages_ = bands_ / X + 1;
        filters_.assign(size_t(stages_) * X, CFilter());
        const float gLow = static_cast<float>(std::pow(2.0, -1.0 / (2.0 * X)));
        for (int j = 0; j < X; ++j) {
            const double fc = 1000.0 * std::pow(2.0, double(kTop_ - 1 - j) / X);
            CFilter f;
            f.initFilter(3, 3, 3, 4, 0.0, fc * gLow, static_cast<float>(g * fc), 0.0, 0.0, fs);
            for (int s = 0; s < stages_; ++s)
                filters_[size_t(s) * X + j] = f;
        }
        energy_.assign(size_t(stages_) * X, 0.0);
        partial_.assign(size_t(stages_) * X, 0.0f);
        phase_.assign(stages_, 0);
        results_.assign(size_t(stages_) * X, 0.0f);
        counts_.assign(stages_, 0);
        for (auto& row : low_)
            for (float& v : row)
                v = 0.0f;
        counter_ = 0;
        return true;
    }

    int Bands() const { return bands_; }

    float Low(float v, int s)
    {
        static const float b[9] = {0.01018681f,  0.0443150401f, 0.107414253f,
                                   0.173984617f, 0.203233406f,  0.173984617f,
                                   0.107414253f, 0.0443150401f, 0.01018681f};
        static const float a[9] = {1.0f,         -1.87668014f, 3.55931711f,
                                   -3.94092798f, 3.70438528f,  -2.48432899f,
                                   1.27885187f,  -0.441498011f, 0.0860483721f};
        float* w = low_[s];
        const float u = v - a[1] * w[7] - a[2] * w[6] - a[3] * w[5] - a[4] * w[4] - a[5] * w[3] -
                        a[6] * w[2] - a[7] * w[1] - a[8] * w[0];
        w[8] = u;
        const float y = b[0] * (u + w[0]) + b[1] * (w[7] + w[1]) + b[2] * (w[6] + w[2]) +
                        b[3] * (w[5] + w[3]) + b[4] * w[4];
        for (int i = 0; i < 8; ++i)
            w[i] = w[i + 1];
        return y;
    }

    void Step(float x)
    {
        int d = 1;
        int s = 0;
        int b = 0;
        float in = x;
        for (;;) {
            for (int j = 0; j < X_; ++j, ++b) {
                const float y = static_cast<float>(filters_[b].filter(in));
                partial_[b] += y * y;
            }
            // Every 1024 samples of a stage its single-precision partial sums go into the
            // double sums.
            if (++phase_[s] == 1024) {
                phase_[s] = 0;
                for (int j = 0; j < X_; ++j) {
                    energy_[size_t(s) * X_ + j] += partial_[size_t(s) * X_ + j];
                    partial_[size_t(s) * X_ + j] = 0.0f;
                }
            }
            const float lo = Low(in, s);
            in = static_cast<float>(double(lo) * 1.0055);
            ++counts_[s];
            ++s;
            d *= 2;
            if (d >= (1 << 21) || b / X_ > bands_ / X_)
                break;
            if (counter_ % d != 0)
                break;
        }
        if (++counter_ >= (1 << 21))
            counter_ = 0;
    }

    const std::vector<float>& Analyze(const float* x, long n)
    {
        for (long i = 0; i < n; ++i)
            Step(x[i]);
        for (int s = 0; s < stages_; ++s) {
            if (counts_[s] <= 1)
                continue;
            for (int j = 0; j < X_; ++j) {
                const int b = s * X_ + j;
                if (b < bands_)
                    results_[b] = static_cast<float>(
                        std::sqrt((energy_[b] + double(partial_[b])) / double(counts_[s])));
                energy_[b] = 0.0;
                partial_[b] = 0.0f;
            }
            counts_[s] = 0;
            phase_[s] = 0;
        }
        return results_;
    }

private:
    int X_ = 0;
    int kTop_ = 0;
    int bands_ = 0;
    int stages_ = 0;
    int counter_ = 0;
    std::vector<CFilter> filters_;
    std::vector<double> energy_;   // sums of the single-precision squares
    std::vector<float> partial_;   // the newest squares, up to 1024 per stage
    std::vector<int> phase_;       // samples per stage since its last result, modulo 1024
    std::vector<float> results_;
    std::vector<long long> counts_;
    float low_[32][9];
};

// The analyser's block kernels order their sums for speed (and fuse multiplies and adds where
// the processor has them), so their results are those of the definition to within rounding:
// every band's level agrees within tolDb. Values below floor (far below any level shown)
// count as silence on both sides.
inline ::testing::AssertionResult LevelsAgree(const float* r, const std::vector<float>& e,
                                              int bands, double tolDb = 0.01,
                                              double floor = 1e-12)
{
    for (int b = 0; b < bands; ++b) {
        const double got = r[b], want = e[b];
        if (got < floor && want < floor)
            continue;
        const double db = got > 0 && want > 0 ? 20.0 * std::log10(got / want) : HUGE_VAL;
        if (!(std::fabs(db) <= tolDb))
            return ::testing::AssertionFailure()
                   << "band " << b << ": " << got << " against " << want << " (" << db << " dB)";
    }
    return ::testing::AssertionSuccess();
}

// Feeds x to the analyser and to the reference in calls of the given sizes, taken in turn (the
// last call cut to what is left): after every call their levels agree.
template <class Analyzer>
::testing::AssertionResult AgreeInCalls(Analyzer& a, ReferenceOctX& ref, std::vector<float>& x,
                                        const std::vector<long>& calls)
{
    size_t pos = 0;
    for (size_t call = 0; pos < x.size(); ++call) {
        long n = calls[call % calls.size()];
        if (pos + size_t(n) > x.size())
            n = long(x.size() - pos);
        const float* r = a.Analyze_1_XOct(x.data() + pos, n);
        const std::vector<float>& e = ref.Analyze(x.data() + pos, n);
        ::testing::AssertionResult agree = LevelsAgree(r, e, ref.Bands());
        if (!agree)
            return agree << " (call " << call << ")";
        pos += size_t(n);
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<float> Noise(size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

}  // namespace octref
