// Every block kernel the processor can run gives the results of the sample-by-sample
// definition.
#include "FixedBankFilter.h"
#include "OctKernelApi.h"
#include "OctReference.h"
#include "SpectraCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <string>
#include <vector>

namespace {

using namespace spectra_detail;

class IsaGuard {
public:
    explicit IsaGuard(int isa) { SetOctIsaForTesting(isa); }
    ~IsaGuard() { SetOctIsaForTesting(kIsaAuto); }
};

// Every kernel, every fraction (lane groups full and part-filled, one and several groups),
// signals from a few samples to many blocks, in calls of sizes that are not multiples of the
// kernels' passes: the band levels agree with the plain double-precision biquad chain of the
// definition within 0.01 dB after every call.
TEST(OctKernels, EveryInstructionSetAgreesWithTheDefinition)
{
    struct Signal {
        size_t total;
        std::vector<long> calls;
    };
    const std::vector<Signal> signals = {
        {3, {3}},                                // shorter than the input history
        {37, {37}},                              // a short signal in one call
        {1000, {1, 2, 997}},                     // short calls, then less than a pass
        {20011, {4800, 1, 2, 3, 777, 8192, 5}},  // odd sizes, across passes and buffers
    };
    for (int isa : {kIsaSse2, kIsaAvx2, kIsaAvx512}) {
        OctKernelFns fns;
        int lanes = 0;
        if (SelectOctKernel(isa, 8, &fns, &lanes) != isa) {
            std::printf("instruction set %d not available here\n", isa);
            continue;
        }
        IsaGuard guard(isa);
        for (int X : {1, 2, 3, 4, 5, 6, 8, 12, 24, 48}) {
            for (size_t si = 0; si < signals.size(); ++si) {
                const Signal& sig = signals[si];
                SCOPED_TRACE("isa " + std::to_string(isa) + " X " + std::to_string(X) +
                             " signal " + std::to_string(si));
                OCT_X_Analyze a;
                octref::ReferenceOctX ref;
                ASSERT_EQ(a.init_1_XOct(48000, X), 1);
                ASSERT_TRUE(ref.Init(48000, X));
                std::vector<float> x = octref::Noise(sig.total, 11 * X + isa + unsigned(si));
                ASSERT_TRUE(octref::AgreeInCalls(a, ref, x, sig.calls));
            }
        }
    }
}

// The kernels that run two stages' lane groups side by side (three 1/3-octave bands, and one
// band per octave beside the second stage's low-pass) give each half what the one-group kernel
// gives it alone: band filters that have run on different signals (so that every lane holds its
// own history), then the same number of further inputs, across the kernels' passes. A lane or
// an input of one half that reaches the other fails.
TEST(OctKernels, TwoStagesSideBySideEachGetWhatTheyGetAlone)
{
    OctKernelFns fns;
    int lanes = 0;
    if (SelectOctKernel(kIsaAvx512, 3, &fns, &lanes) != kIsaAvx512 || !fns.pair ||
        !fns.fusedPair) {
        std::printf("no kernel for two groups at once here\n");
        return;
    }
    // One stage's band state: filter histories, input history, sums, newest outputs.
    struct Run {
        std::vector<double> ystate = std::vector<double>(12 * 8, 0.0);
        double xhist[4] = {};
        float partial[8] = {};
        float lastOut[8] = {};
        OctBandArgs Args(const std::vector<double>& c, int bands, const std::vector<float>& x,
                         size_t at, int len)
        {
            return {x.data() + at, len, 0, 1, bands, 8, c.data(), ystate.data(), xhist, partial,
                    lastOut};
        }
    };
    std::vector<double> lowSteps(kLowStepWeights);
    OctLowStepWeights(spectracore_internal::kDecimationLowA, lowSteps.data());
    for (const int X : {3, 1}) {
        SCOPED_TRACE(X == 3 ? "three bands, two stages" : "one band, two stages, a low-pass");
        // The top octave's bands at 48 kHz in lanes 0 .. X - 1 (the other lanes hold none).
        const int xp = 8;
        const int top = X == 3 ? 13 : 4;
        std::vector<double> coef(21 * xp, 0.0);
        for (int j = 0; j < X; ++j) {
            const double fc = 1000.0 * std::pow(2.0, double(top - 1 - j) / X);
            CFilter f;
            ASSERT_TRUE(f.initFilter(3, 3, 3, 4, 0.0, fc * std::pow(2.0, -0.5 / X),
                                     fc * std::pow(2.0, 0.5 / X), 0.0, 0.0, 48000.0));
            for (int k = 0; k < 3; ++k) {
                const double* b = f.Numerator() + k * 5;
                const double* a = f.Denominator() + k * 5;
                const double row[7] = {b[0], b[2], b[4], a[1], a[2], a[3], a[4]};
                for (int r = 0; r < 7; ++r)
                    coef[size_t(7 * k + r) * xp + j] = row[r];
            }
        }
        const int warm = 700, len = 1300;
        const std::vector<float> xa = octref::Noise(warm + len, 21);
        const std::vector<float> xb = octref::Noise(warm + len, 22);
        Run a, b;
        fns.bands(a.Args(coef, X, xa, 0, warm));
        fns.bands(b.Args(coef, X, xb, 0, warm / 2));
        Run aloneA = a, aloneB = b;
        if (X == 3) {
            fns.pair(a.Args(coef, X, xa, warm, len), b.Args(coef, X, xb, warm / 2, len));
        } else {
            // The second half's low-pass, whose output goes nowhere here.
            float state[9] = {}, lastLow = 0.0f;
            int parity = 0, made = 0;
            OctLowArgs l{};
            l.in = xb.data() + warm / 2;
            l.len = len;
            l.lowB = spectracore_internal::kDecimationLowB;
            l.lowA = spectracore_internal::kDecimationLowA;
            l.lowSteps = lowSteps.data();
            l.lowState = state;
            l.lastLow = &lastLow;
            l.parity = &parity;
            l.emit = false;
            l.decCount = &made;
            fns.fusedPair(a.Args(coef, X, xa, warm, len), b.Args(coef, X, xb, warm / 2, len), l);
        }
        fns.bands(aloneA.Args(coef, X, xa, warm, len));
        fns.bands(aloneB.Args(coef, X, xb, warm / 2, len));
        for (const auto& [got, want] :
             {std::make_pair(&a, &aloneA), std::make_pair(&b, &aloneB)}) {
            SCOPED_TRACE(got == &a ? "first half" : "second half");
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got->xhist[i], want->xhist[i]);
            for (int j = 0; j < X; ++j) {
                // The one-group kernel rescales its histories at every pass: the two part by a
                // few roundings at most.
                for (int r = 0; r < 12; ++r)
                    EXPECT_NEAR(got->ystate[size_t(r) * xp + j], want->ystate[size_t(r) * xp + j],
                                1e-12 * std::fabs(want->ystate[size_t(r) * xp + j]) + 1e-300);
                EXPECT_NEAR(got->partial[j], want->partial[j], 1e-5f * want->partial[j]);
                EXPECT_NEAR(got->lastOut[j], want->lastOut[j],
                            1e-5f * std::fabs(want->lastOut[j]) + 1e-30f);
                EXPECT_GT(want->partial[j], 0.0f);
            }
        }
    }
}

// The decimation low-pass of every kernel (alone and in the one-band loop beside a band), fed in
// calls of odd sizes, across its runs of eight and the kernels' passes, gives the outputs of
// the plain single-precision recursion of the definition, and carries its state from call to
// call.
TEST(OctKernels, TheLowPassGivesThePlainRecursionsOutputsInCallsOfAnySize)
{
    const float* b = spectracore_internal::kDecimationLowB;
    const float* a = spectracore_internal::kDecimationLowA;
    const std::vector<int> calls = {1, 3, 8, 13, 7, 512, 517, 1024, 9, 4800, 2};
    size_t total = 0;
    for (int n : calls)
        total += size_t(n);
    const std::vector<float> x = octref::Noise(total, 5);
    // The plain recursion: every other output, times 1.0055.
    std::vector<float> want;
    {
        float w[9] = {};
        for (size_t t = 0; t < total; ++t) {
            float u = x[t];
            for (int k = 1; k <= 8; ++k)
                u -= a[k] * w[8 - k];
            const float y = b[0] * (u + w[0]) + b[1] * (w[7] + w[1]) + b[2] * (w[6] + w[2]) +
                            b[3] * (w[5] + w[3]) + b[4] * w[4];
            for (int k = 0; k < 7; ++k)
                w[k] = w[k + 1];
            w[7] = u;
            if (t % 2 == 0)
                want.push_back(static_cast<float>(static_cast<double>(y) * 1.0055));
        }
    }
    double power = 0.0;
    for (float v : want)
        power += double(v) * v;
    const double rms = std::sqrt(power / double(want.size()));
    std::vector<double> steps(kLowStepWeights);
    OctLowStepWeights(a, steps.data());
    for (int isa : {kIsaSse2, kIsaAvx2, kIsaAvx512}) {
        OctKernelFns fns;
        int lanes = 0;
        if (SelectOctKernel(isa, 1, &fns, &lanes) != isa)
            continue;
        // Alone, beside a band, beside the second of two bands side by side.
        for (int beside : {0, 1, 2}) {
            if ((beside == 1 && !fns.fused) || (beside == 2 && !fns.fusedPair))
                continue;
            SCOPED_TRACE("isa " + std::to_string(isa) + " beside " + std::to_string(beside) +
                         " bands");
            float state[9] = {}, lastLow = 0.0f;
            int parity = 0, made = 0;
            std::vector<float> got(total / 2 + 2);
            // A band that passes its input on (b0 = 1, everything else 0), for the fused loop.
            std::vector<double> coef(21 * 8, 0.0), ystate(12 * 8, 0.0);
            for (int sec = 0; sec < 3; ++sec)
                coef[size_t(7 * sec) * 8] = 1.0;
            double xhist[4] = {};
            float partial[8] = {}, lastOut[8] = {};
            // The other band of two, on a signal of its own.
            const std::vector<float> other = octref::Noise(total, 6);
            std::vector<double> otherState(12 * 8, 0.0);
            double otherHist[4] = {};
            float otherPartial[8] = {}, otherLast[8] = {};
            size_t at = 0;
            for (int n : calls) {
                OctLowArgs l{};
                l.in = x.data() + at;
                l.len = n;
                l.lowB = b;
                l.lowA = a;
                l.lowSteps = steps.data();
                l.lowState = state;
                l.lastLow = &lastLow;
                l.parity = &parity;
                l.emit = true;
                l.decOut = got.data();
                l.decCount = &made;
                OctBandArgs band{x.data() + at, n,           0,       1,       1,
                                 8,             coef.data(), ystate.data(), xhist, partial,
                                 lastOut};
                if (beside == 1) {
                    fns.fused(band, l);
                } else if (beside == 2) {
                    OctBandArgs first{other.data() + at, n,         0,         1,
                                      1,                 8,         coef.data(), otherState.data(),
                                      otherHist,         otherPartial, otherLast};
                    fns.fusedPair(first, band, l);
                } else {
                    fns.low(l);
                }
                at += size_t(n);
            }
            ASSERT_EQ(size_t(made), want.size());
            double worst = 0.0;
            for (size_t i = 0; i < want.size(); ++i)
                worst = std::max(worst, std::fabs(double(got[i]) - double(want[i])));
            // Single-precision recursions that sum in different orders part by about 1e-5 of
            // the signal; a wrong weight or a lost state parts by its size.
            EXPECT_LT(worst, 1e-4 * rms);
        }
    }
}

}  // namespace
