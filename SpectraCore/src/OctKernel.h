// Block kernels of the 1/X-octave analyser: the band-pass filters of lane groups of one
// decimation stage over a block of stage input samples, the bands of a group side by side in
// SIMD lanes; and the stage's decimation low-pass over the same samples.
//
// Every lane computes CFilter::filter on a three-section cascade of fourth-order band-pass
// sections whose numerators are b0 (1 - 2 z^-2 + z^-4) (b1 = b3 = 0). The terms of each
// section are summed in an order that keeps the sample-to-sample recursion short (and the
// kernels for wider vector units fuse multiplies and adds), so the results agree with the
// plain sample-by-sample arithmetic to within rounding, far below 0.01 dB of any band level.
//
// This header is included by one source file per instruction set; everything in it has internal
// linkage so that the differently compiled copies never mix.
#pragma once

#include "OctKernelApi.h"

namespace {

template <int W>
struct OctVec;
template <>
struct OctVec<2> {
    typedef double vd __attribute__((vector_size(16)));
    typedef float vf __attribute__((vector_size(8)));
};
template <>
struct OctVec<4> {
    typedef double vd __attribute__((vector_size(32)));
    typedef float vf __attribute__((vector_size(16)));
};
template <>
struct OctVec<8> {
    typedef double vd __attribute__((vector_size(64)));
    typedef float vf __attribute__((vector_size(32)));
};

// H groups of four lanes, for bands whose sections go side by side (OctKernel::SkewedBands).
template <int H>
struct SkewVec;
template <>
struct SkewVec<1> {
    typedef double V __attribute__((vector_size(32)));
    typedef float VF __attribute__((vector_size(16)));
    typedef long long VL __attribute__((vector_size(32)));
};
template <>
struct SkewVec<2> {
    typedef double V __attribute__((vector_size(64)));
    typedef float VF __attribute__((vector_size(32)));
    typedef long long VL __attribute__((vector_size(64)));
};

template <int W>
struct OctKernel {
    typedef typename OctVec<W>::vd vd;
    typedef typename OctVec<W>::vf vf;

    static inline vd Load(const double* p)
    {
        vd v;
        __builtin_memcpy(&v, p, sizeof(v));
        return v;
    }
    static inline void Store(double* p, vd v) { __builtin_memcpy(p, &v, sizeof(v)); }
    static inline vf LoadF(const float* p)
    {
        vf v;
        __builtin_memcpy(&v, p, sizeof(v));
        return v;
    }
    static inline void StoreF(float* p, vf v) { __builtin_memcpy(p, &v, sizeof(v)); }
    static inline vd Splat(double x)
    {
        vd v;
        for (int i = 0; i < W; ++i)
            v[i] = x;
        return v;
    }

    // Stage samples per pass: the block's inputs are converted to double once and read from
    // memory by every band group.
    static constexpr int kPass = 512;

    // The recursion of the stage's decimation low-pass (direct form II, single precision) over
    // the stage inputs in[0..len). u[0..7] hold the state (oldest first); the value of input t
    // goes to u[8 + t]. Inputs are taken as At reaches them, eight at a time by the weights of
    // OctLowStepWeights (the eight values of a run hang on the run before, not on each other,
    // so that the recursion costs a few multiply-adds per value and overlaps whatever runs
    // beside it; in double precision, so that the large weights lose nothing: the values go
    // to u rounded to single precision as the plain recursion's are, and the next run takes
    // them unrounded); Finish takes the inputs left over one by one.
    struct LowRecursion {
        // The eight values of a run in one vector where the instruction set has 512-bit ones,
        // else in two halves.
#ifdef __AVX512F__
        static constexpr int kLanes = 8;
#else
        static constexpr int kLanes = 4;
#endif
        static constexpr int kParts = 8 / kLanes;
        typedef double vr __attribute__((vector_size(kLanes * sizeof(double))));
        typedef float vrf __attribute__((vector_size(kLanes * sizeof(float))));
        const float* la;
        const double* wt;
        const float* in;
        float* u;
        // The eight values before the next run (oldest first), kept from run to run.
        vr hist[kParts];
        LowRecursion(const spectra_detail::OctLowArgs& A, const float* input, float* uu)
            : la(A.lowA), wt(A.lowSteps), in(input), u(uu)
        {
            for (int part = 0; part < kParts; ++part)
                for (int i = 0; i < kLanes; ++i)
                    hist[part][i] = u[kLanes * part + i];
        }
        // Inputs t0 .. t0 + 7, the values before them in hist.
        inline void Run(int t0) __attribute__((always_inline))
        {
            const float* x = in + t0;
            auto row = [&](int r, int part) __attribute__((always_inline)) {
                vr v;
                __builtin_memcpy(&v, wt + 8 * r + kLanes * part, sizeof(v));
                return v;
            };
            auto same = [](double x) __attribute__((always_inline)) {
                vr v;
                for (int i = 0; i < kLanes; ++i)
                    v[i] = x;
                return v;
            };
            double h[8];
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                h[k] = hist[k / kLanes][k % kLanes];
            vr next[kParts];
#pragma GCC unroll 2
            for (int part = 0; part < kParts; ++part) {
                // The inputs first; the values before, which the run before has just made, in
                // pairs side by side.
                vr a = row(0, part) * same(x[0]);
#pragma GCC unroll 8
                for (int m = 1; m < 8; ++m)
                    a = a + row(m, part) * same(x[m]);
                vr p[4];
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                    p[k] = row(15 - 2 * k, part) * same(h[2 * k]) +
                           row(14 - 2 * k, part) * same(h[2 * k + 1]);
                const vr v = a + ((p[0] + p[1]) + (p[2] + p[3]));
                // Each value rounded to single precision as the plain recursion's are.
                const vrf vf = __builtin_convertvector(v, vrf);
                __builtin_memcpy(u + 8 + t0 + kLanes * part, &vf, sizeof(vf));
                next[part] = v;
            }
#pragma GCC unroll 2
            for (int part = 0; part < kParts; ++part)
                hist[part] = next[part];
        }
        inline void At(int t) __attribute__((always_inline))
        {
            if ((t & 7) == 7)
                Run(t - 7);
        }
        void Finish(int len) { Steps(len & ~7, len); }
        // Inputs from .. len - 1 one by one.
        void Steps(int from, int len)
        {
            for (int t = from; t < len; ++t) {
                const float* h = u + t;
                // From the oldest value to the newest.
                float v = in[t] - la[8] * h[0];
                for (int k = 1; k < 8; ++k)
                    v = v - la[8 - k] * h[k];
                u[8 + t] = v;
            }
        }
    };

    // One sample of the three-section cascade in every lane of V: D is the section-1 input term
    // (x[t] + x[t-4]) - 2 x[t-2], c the coefficients a1..a4 of each section (rows 4 s + 0..3),
    // p the output histories (p[4 s + i]: section s, i + 1 samples ago, divided by the products
    // of b0 up to the section), scale3 the product of the three b0; the output, in single
    // precision, is squared in single precision into e, as the definition does: a tail of
    // outputs whose squares vanish there adds nothing, and a band left with such a tail reads
    // exactly 0 rather than some 10^-24. Every kernel that runs the cascade on lanes of any
    // width takes this one step, so the arithmetic of a band does not depend on the lanes it
    // runs beside.
    template <class V, class VF>
    __attribute__((always_inline)) static inline void BandStep(V D, const V* c, V* p, V scale3,
                                                               VF& e)
    {
        // Each section's terms from the oldest sample to the newest, so that a sample's
        // recursion waits for each earlier output only through the multiply-adds after it (one
        // per sample back): the chains of successive samples overlap.
        const V y1 = (((D - c[3] * p[3]) - c[2] * p[2]) - c[1] * p[1]) - c[0] * p[0];
        const V y2 = (((((p[3] - 2.0 * p[1]) - c[7] * p[7]) - c[6] * p[6]) - c[5] * p[5]) + y1) -
                     c[4] * p[4];
        const V y3 = (((((p[7] - 2.0 * p[5]) - c[11] * p[11]) - c[10] * p[10]) - c[9] * p[9]) +
                      y2) -
                     c[8] * p[8];

        p[3] = p[2]; p[2] = p[1]; p[1] = p[0]; p[0] = y1;
        p[7] = p[6]; p[6] = p[5]; p[5] = p[4]; p[4] = y2;
        p[11] = p[10]; p[10] = p[9]; p[9] = p[8]; p[8] = y3;

        const VF yf = __builtin_convertvector(y3 * scale3, VF);
        e = e + yf * yf;
    }

    // The section-1 input term (x[t] + x[t-4]) - 2 x[t-2] of each of len stage inputs
    // xd[0..len) (xd[-4..-1] are the four inputs before them) into d[0..len): a loop of its
    // own over the pass, so that the band loops take one value per sample.
    static void InputTerms(const double* xd, int len, double* d)
    {
        for (int t = 0; t < len; ++t)
            d[t] = (xd[t] + xd[t - 4]) - 2.0 * xd[t - 2];
    }

    // Band filters of NG lane groups from group g over len stage inputs whose section-1 input
    // terms are d[0..len) (InputTerms), side by side so that their recursions overlap. Only
    // the filter histories and the energy sums are carried from sample to sample; they stay in
    // registers, while the coefficients are read from memory.
    template <int NG>
    static void Bands(const spectra_detail::OctBandArgs& A, int g, const double* d, int len)
    {
        const int xp = A.xpad;
        // Each section's output is carried divided by the product of the b0 of the sections up
        // to it (1 in the lanes of no band), so that every section has the numerator
        // 1 - 2 z^-2 + z^-4 (the set-up takes no other shape): the first section's input
        // terms are one value for every band, the others' input enters by an addition.
        // a1, a2, a3, a4 of section s at rows 4 s + 0..3; the products of b0 in scale[k][s].
        vd cf[NG][12];
        vd scale[NG][3];
        // Output histories of the three sections (h[k][4 s + i]: section s, i + 1 samples ago).
        vd h[NG][12];
        vf e[NG];
#pragma GCC unroll 4
        for (int k = 0; k < NG; ++k) {
            const double* c = A.coef + (g + k) * W;
            vd product = Splat(1.0);
#pragma GCC unroll 3
            for (int sec = 0; sec < 3; ++sec) {
#pragma GCC unroll 4
                for (int r = 0; r < 4; ++r)
                    cf[k][4 * sec + r] = Load(c + (7 * sec + 3 + r) * xp);
                const vd b0 = Load(c + 7 * sec * xp);
                product = product * (b0 == 0.0 ? Splat(1.0) : b0);
                scale[k][sec] = product;
            }
            const double* st = A.ystate + (g + k) * W;
#pragma GCC unroll 12
            for (int r = 0; r < 12; ++r)
                h[k][r] = Load(st + r * xp) / scale[k][r / 4];
            e[k] = LoadF(A.partial + (g + k) * W);
        }

#pragma GCC unroll 4
        for (int t = 0; t < len; ++t) {
            const vd D = Splat(d[t]);
#pragma GCC unroll 4
            for (int k = 0; k < NG; ++k)
                BandStep<vd, vf>(D, cf[k], h[k], scale[k][2], e[k]);
        }

#pragma GCC unroll 4
        for (int k = 0; k < NG; ++k) {
            double* st = A.ystate + (g + k) * W;
#pragma GCC unroll 12
            for (int r = 0; r < 12; ++r)
                Store(st + r * xp, h[k][r] * scale[k][r / 4]);
            StoreF(A.partial + (g + k) * W, e[k]);
            // The newest output of the third section.
            StoreF(A.lastOut + (g + k) * W, __builtin_convertvector(h[k][8] * scale[k][2], vf));
        }
    }

    // One band alone (1/1 octave) on four lanes: its three sections side by side in lanes
    // 0..2, section s working on sample t - s at step t, its input the output that section
    // s - 1 gave at the step before. The filter state is stored as for the other kernels
    // (every section at the pass's last sample), so the first two and the last two steps leave
    // the lanes that have no sample yet, or no more, as they are.
    // H such bands, each of its own run of as many inputs (A[h], inputs xd[h][0..len)), go side
    // by side in H groups of four lanes. Low is the LowRecursion of one run's stage, whose steps
    // then run beside the bands' (so that the chains overlap), or NoLow.
    template <int H, class Low>
    __attribute__((always_inline)) static inline void SkewedBands(
        const spectra_detail::OctBandArgs* const* A, const double* const* xd, int len, Low& low)
    {
        static_assert(W == 4, "three sections in four lanes");
        constexpr int L = 4 * H;
        typedef typename SkewVec<H>::V V;
        typedef typename SkewVec<H>::VL VL;
        typedef typename SkewVec<H>::VF VF;
        // Each section's output is carried divided by the product p of the b0 of the sections
        // up to it (section s then has the numerator 1 - 2 z^-2 + z^-4, as the set-up takes no
        // other shape, its input the scaled output of section s - 1), so that the step's input
        // enters by an addition: a step waits for the one before through one multiply-add and
        // one addition. Coefficients a1, a2, a3, a4 (c[3..6]), lane s for section s (lane 3
        // idle) of each group.
        V c[7], p = {}, q = {};
        double cl[7][L];
        // Outputs (y1 newest .. y4) and inputs (i1 newest .. i4) of every section; section
        // s + 1's inputs are section s's outputs.
        V y1 = {}, y2 = {}, y3 = {}, y4 = {}, i1 = {}, i2 = {}, i3 = {}, i4 = {};
        // The squares of the last section's outputs summed in lane 2 of each group (the other
        // lanes sum what is not used).
        V p3 = {};
        VF e = {};
        for (int h = 0; h < H; ++h) {
            const int xp = A[h]->xpad;
            const double* cr = A[h]->coef;
            const double* st = A[h]->ystate;
            const double* x = xd[h];
            const int o = 4 * h;
            for (int r = 0; r < 7; ++r) {
                cl[r][o] = cr[r * xp];
                cl[r][o + 1] = cr[(7 + r) * xp];
                cl[r][o + 2] = cr[(14 + r) * xp];
                cl[r][o + 3] = 0.0;
            }
            p[o] = cl[0][o];
            p[o + 1] = cl[0][o] * cl[0][o + 1];
            p[o + 2] = cl[0][o] * cl[0][o + 1] * cl[0][o + 2];
            p[o + 3] = 1.0;
            // The scale of each section's input.
            q[o] = 1.0;
            q[o + 1] = p[o];
            q[o + 2] = p[o + 1];
            q[o + 3] = 1.0;
            for (int k = 0; k < 3; ++k) {
                y1[o + k] = st[(4 * k) * xp];
                y2[o + k] = st[(4 * k + 1) * xp];
                y3[o + k] = st[(4 * k + 2) * xp];
                y4[o + k] = st[(4 * k + 3) * xp];
            }
            y1[o + 3] = y2[o + 3] = y3[o + 3] = y4[o + 3] = 0.0;
            i1[o] = x[-1];
            i2[o] = x[-2];
            i3[o] = x[-3];
            i4[o] = x[-4];
            for (int k = 1; k < 3; ++k) {
                i1[o + k] = y1[o + k - 1];
                i2[o + k] = y2[o + k - 1];
                i3[o + k] = y3[o + k - 1];
                i4[o + k] = y4[o + k - 1];
            }
            i1[o + 3] = i2[o + 3] = i3[o + 3] = i4[o + 3] = 0.0;
            for (int k = 0; k < 4; ++k)
                p3[o + k] = p[o + 2];
            e[o + 2] = A[h]->partial[0];
        }
        for (int r = 0; r < 7; ++r)
            __builtin_memcpy(&c[r], cl[r], sizeof(V));
        y1 = y1 / p; y2 = y2 / p; y3 = y3 / p; y4 = y4 / p;
        i1 = i1 / q; i2 = i2 / q; i3 = i3 / q; i4 = i4 / q;

        // Lane 0 of each group takes its run's input, lane s > 0 section s - 1's newest output.
        VL feed;
        for (int i = 0; i < L; ++i)
            feed[i] = i % 4 == 0 ? L + i : i - 1;
        // The inputs at step t, one in each group's lanes: each group's broadcast to its four
        // lanes as a whole (filled lane by lane, the vector is built one element at a time).
        auto inputs = [&](int t) __attribute__((always_inline)) {
            typedef double V4 __attribute__((vector_size(32)));
            const double x0 = xd[0][t];
            const V4 a = {x0, x0, x0, x0};
            if constexpr (H == 1) {
                return a;
            } else {
                const double x1 = xd[1][t];
                const V4 b = {x1, x1, x1, x1};
                return V(__builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7));
            }
        };
        // One step; the input and the newest output enter last.
        auto compute = [&](V x, V& in) __attribute__((always_inline)) {
            in = __builtin_shuffle(y1, x, feed);
            const V rest = (((i4 - 2.0 * i2) - c[6] * y4) - c[5] * y3) - c[4] * y2;
            return (rest - c[3] * y1) + in;
        };
        // A step of the sections whose lanes (of every group) are on.
        auto masked = [&](V x, long long on0, long long on1, long long on2)
            __attribute__((always_inline)) {
            V in;
            const V y = compute(x, in);
            VL on;
            for (int i = 0; i < L; ++i)
                on[i] = i % 4 == 0 ? on0 : i % 4 == 1 ? on1 : i % 4 == 2 ? on2 : 0;
            on = on != 0;
            i4 = on ? i3 : i4; i3 = on ? i2 : i3; i2 = on ? i1 : i2; i1 = on ? in : i1;
            y4 = on ? y3 : y4; y3 = on ? y2 : y3; y2 = on ? y1 : y2; y1 = on ? y : y1;
        };
        // Steps 0 and 1: sections 1 and 2 start one and two steps late.
        for (int t = 0; t < 2; ++t) {
            if (t < len)
                low.At(t);
            V none = {};
            masked(t < len ? inputs(t) : none, t < len, t >= 1 && t - 1 < len, 0);
        }
#pragma GCC unroll 4
        for (int t = 2; t < len; ++t) {
            low.At(t);
            V in;
            const V y = compute(inputs(t), in);
            i4 = i3; i3 = i2; i2 = i1; i1 = in;
            y4 = y3; y3 = y2; y2 = y1; y1 = y;
            const VF yf = __builtin_convertvector(y * p3, VF);
            e = e + yf * yf;
        }
        // The last steps: sections 1 and 2 finish, one and two steps late.
        for (int t = len > 2 ? len : 2; t < len + 2; ++t) {
            V none = {};
            masked(none, 0, t - 1 < len, 1);
            const VF yf = __builtin_convertvector(y1 * p3, VF);
            e = e + yf * yf;
        }
        low.Finish(len);

        y1 = y1 * p; y2 = y2 * p; y3 = y3 * p; y4 = y4 * p;
        for (int h = 0; h < H; ++h) {
            const int xp = A[h]->xpad;
            double* out = A[h]->ystate;
            const int o = 4 * h;
            for (int k = 0; k < 3; ++k) {
                out[(4 * k + 0) * xp] = y1[o + k];
                out[(4 * k + 1) * xp] = y2[o + k];
                out[(4 * k + 2) * xp] = y3[o + k];
                out[(4 * k + 3) * xp] = y4[o + k];
            }
            A[h]->partial[0] = e[o + 2];
            A[h]->lastOut[0] = static_cast<float>(y1[o + 2]);
        }
    }

    struct NoLow {
        inline void At(int) __attribute__((always_inline)) {}
        inline void Finish(int) {}
    };

    // The outputs of the stage's decimation low-pass over len inputs (at most kPass), from the
    // recursion values u that the band loop computed (see LowRecursion); every other output
    // goes to the next stage's input buffer when there is a next stage. The outputs, which the
    // recursion does not need, form a loop of independent samples.
    static void LowPass(const spectra_detail::OctLowArgs& A, const float* u, int len)
    {
        const float lb0 = A.lowB[0], lb1 = A.lowB[1], lb2 = A.lowB[2], lb3 = A.lowB[3],
                    lb4 = A.lowB[4];
        // The output for input t (symmetric numerator).
        auto output = [&](int t) __attribute__((always_inline)) {
            const float* q = u + t;
            return lb0 * (q[8] + q[0]) + lb1 * (q[1] + q[7]) + lb2 * (q[6] + q[2]) +
                   lb3 * (q[5] + q[3]) + lb4 * q[4];
        };
        int parity = *A.parity;
        if (A.emit) {
            int outCount = *A.decCount;
            float* out = A.decOut;
            for (int t = parity; t < len; t += 2)
                out[outCount++] = static_cast<float>(static_cast<double>(output(t)) * 1.0055);
            *A.decCount = outCount;
        }
        *A.lastLow = output(len - 1);
        *A.parity = parity ^ (len & 1);
        for (int i = 0; i < 8; ++i)
            A.lowState[i] = u[len + i];
        A.lowState[8] = u[len + 7];
    }

    // A pass's stage input in xd[4..4+len), behind the four newest inputs of the pass before
    // (oldest first); returns len.
    static int LoadPass(const spectra_detail::OctBandArgs& A, int at, double* xd)
    {
        const int len = A.len - at < kPass ? A.len - at : kPass;
        const float* in = A.in + at;
        xd[0] = A.xhist[3]; xd[1] = A.xhist[2]; xd[2] = A.xhist[1]; xd[3] = A.xhist[0];
        for (int t = 0; t < len; ++t)
            xd[4 + t] = in[t];
        return len;
    }

    // Input history for the next pass: the four newest stage inputs, newest first.
    static void KeepHistory(const spectra_detail::OctBandArgs& A, const double* xd, int len)
    {
        for (int i = 0; i < 4; ++i)
            A.xhist[i] = xd[4 + len - 1 - i];
    }

    // Lane groups group0 .. group0 + groups - 1 over the unit's stage input.
    static void RunBands(const spectra_detail::OctBandArgs& A)
    {
        // Groups side by side overlap their recursions, as long as their histories fit the
        // registers (16 with SSE2 and AVX2, 32 with AVX-512).
        constexpr int kPair = W == 8 ? 2 : 1;
        alignas(64) double xd[4 + kPass];
        alignas(64) double d[kPass];
        const int end = A.group0 + A.groups;
        for (int at = 0; at < A.len; at += kPass) {
            const int len = LoadPass(A, at, xd);
            bool done = false;
            if constexpr (W == 4) {
                if (A.bands == 1) {
                    NoLow none;
                    const spectra_detail::OctBandArgs* runs[1] = {&A};
                    const double* inputs[1] = {xd + 4};
                    SkewedBands<1>(runs, inputs, len, none);
                    done = true;
                }
            }
            if (!done) {
                InputTerms(xd + 4, len, d);
                int g = A.group0;
                for (; g + kPair <= end; g += kPair)
                    Bands<kPair>(A, g, d, len);
                for (; g < end; ++g)
                    Bands<1>(A, g, d, len);
            }
            KeepHistory(A, xd, len);
        }
    }

#ifdef __AVX512F__
    // Lane group A.group0 of one run of stage inputs in lanes 0..3 and lane group B.group0 of
    // another in lanes 4..7 of 512-bit vectors, over as many inputs each (A.len == B.len):
    // the bands of two stages in one pass when a stage fills no more than four lanes. Each
    // half takes the steps of Bands<1> (BandStep); the histories stay in registers from pass
    // to pass.
    static void RunPair(const spectra_detail::OctBandArgs& A, const spectra_detail::OctBandArgs& B)
    {
        static_assert(W == 4, "two groups of four lanes");
        typedef double v8 __attribute__((vector_size(64)));
        typedef float v8f __attribute__((vector_size(32)));
        auto join = [](vd lo, vd hi) __attribute__((always_inline)) {
            return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
        };
        auto low = [](v8 v) __attribute__((always_inline)) {
            return __builtin_shufflevector(v, v, 0, 1, 2, 3);
        };
        auto high = [](v8 v) __attribute__((always_inline)) {
            return __builtin_shufflevector(v, v, 4, 5, 6, 7);
        };
        const int xp = A.xpad;
        const double* ca = A.coef + A.group0 * W;
        const double* cb = B.coef + B.group0 * W;
        const v8 one = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
        v8 cf[12], scale[3], h[12];
        v8 product = one;
        for (int sec = 0; sec < 3; ++sec) {
            for (int r = 0; r < 4; ++r)
                cf[4 * sec + r] = join(Load(ca + (7 * sec + 3 + r) * xp),
                                       Load(cb + (7 * sec + 3 + r) * xp));
            const v8 b0 = join(Load(ca + 7 * sec * xp), Load(cb + 7 * sec * xp));
            product = product * (b0 == 0.0 ? one : b0);
            scale[sec] = product;
        }
        double* sa = A.ystate + A.group0 * W;
        double* sb = B.ystate + B.group0 * W;
        for (int r = 0; r < 12; ++r)
            h[r] = join(Load(sa + r * xp), Load(sb + r * xp)) / scale[r / 4];
        v8f e = __builtin_shufflevector(LoadF(A.partial + A.group0 * W),
                                        LoadF(B.partial + B.group0 * W), 0, 1, 2, 3, 4, 5, 6, 7);

        alignas(64) double xa[4 + kPass];
        alignas(64) double xb[4 + kPass];
        alignas(64) double dab[2][kPass];
        for (int at = 0; at < A.len; at += kPass) {
            const int len = LoadPass(A, at, xa);
            LoadPass(B, at, xb);
            InputTerms(xa + 4, len, dab[0]);
            InputTerms(xb + 4, len, dab[1]);
#pragma GCC unroll 4
            for (int t = 0; t < len; ++t) {
                const double da = dab[0][t];
                const double db = dab[1][t];
                const v8 D = {da, da, da, da, db, db, db, db};
                BandStep<v8, v8f>(D, cf, h, scale[2], e);
            }
            KeepHistory(A, xa, len);
            KeepHistory(B, xb, len);
        }

        for (int r = 0; r < 12; ++r) {
            const v8 v = h[r] * scale[r / 4];
            Store(sa + r * xp, low(v));
            Store(sb + r * xp, high(v));
        }
        StoreF(A.partial + A.group0 * W, __builtin_shufflevector(e, e, 0, 1, 2, 3));
        StoreF(B.partial + B.group0 * W, __builtin_shufflevector(e, e, 4, 5, 6, 7));
        const v8f last = __builtin_convertvector(h[8] * scale[2], v8f);
        StoreF(A.lastOut + A.group0 * W, __builtin_shufflevector(last, last, 0, 1, 2, 3));
        StoreF(B.lastOut + B.group0 * W, __builtin_shufflevector(last, last, 4, 5, 6, 7));
    }
#endif

    // One band alone on four lanes and the stage's low-pass over the same input, in one loop.
    static void RunFused(const spectra_detail::OctBandArgs& A, const spectra_detail::OctLowArgs& L)
    {
        if constexpr (W == 4) {
            alignas(64) double xd[4 + kPass];
            alignas(64) float u[8 + kPass];
            for (int at = 0; at < A.len; at += kPass) {
                const int len = LoadPass(A, at, xd);
                for (int i = 0; i < 8; ++i)
                    u[i] = L.lowState[i];
                LowRecursion low(L, L.in + at, u);
                const spectra_detail::OctBandArgs* runs[1] = {&A};
                const double* inputs[1] = {xd + 4};
                SkewedBands<1>(runs, inputs, len, low);
                LowPass(L, u, len);
                KeepHistory(A, xd, len);
            }
        }
    }

#ifdef __AVX512F__
    // Two runs of one band each side by side in 512-bit vectors over as many inputs each
    // (A.len == B.len), the second beside its stage's low-pass over the same input (as
    // RunFused).
    static void RunFusedPair(const spectra_detail::OctBandArgs& A,
                             const spectra_detail::OctBandArgs& B,
                             const spectra_detail::OctLowArgs& LB)
    {
        alignas(64) double xa[4 + kPass];
        alignas(64) double xb[4 + kPass];
        alignas(64) float ub[8 + kPass];
        for (int at = 0; at < A.len; at += kPass) {
            const int len = LoadPass(A, at, xa);
            LoadPass(B, at, xb);
            for (int i = 0; i < 8; ++i)
                ub[i] = LB.lowState[i];
            LowRecursion low(LB, LB.in + at, ub);
            const spectra_detail::OctBandArgs* runs[2] = {&A, &B};
            const double* inputs[2] = {xa + 4, xb + 4};
            SkewedBands<2>(runs, inputs, len, low);
            LowPass(LB, ub, len);
            KeepHistory(A, xa, len);
            KeepHistory(B, xb, len);
        }
    }
#endif

    // The stage's decimation low-pass over its input.
    static void RunLow(const spectra_detail::OctLowArgs& A)
    {
        // Low-pass recursion values: the state, then one per input (see LowRecursion).
        alignas(64) float u[8 + kPass];
        for (int at = 0; at < A.len; at += kPass) {
            const int len = A.len - at < kPass ? A.len - at : kPass;
            const float* in = A.in + at;
            for (int i = 0; i < 8; ++i)
                u[i] = A.lowState[i];
            LowRecursion low(A, in, u);
            // Without 256-bit vectors the eight-step runs cost more than they save.
            if constexpr (W > 2) {
                for (int t = 0; t + 8 <= len; t += 8)
                    low.Run(t);
                low.Finish(len);
            } else {
                low.Steps(0, len);
            }
            LowPass(A, u, len);
        }
    }
};

}  // namespace
