// Block kernel of the 1/X-octave analyser: runs the band-pass filters of one decimation stage
// over a block of stage input samples, all bands of the stage side by side in SIMD lanes, and
// the stage's decimation low-pass beside them.
//
// Every lane performs exactly the arithmetic of CFilter::filter on a three-section cascade of
// fourth-order band-pass sections whose numerators are b0 (1 - 2 z^-2 + z^-4) (b1 = b3 = 0), in
// the same order, so the results are bit-identical to filtering each band on its own.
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

    // Band filters of NG lane groups from group g over the whole block, side by side so that
    // their recursions overlap; with the low-pass when LP is set.
    template <int NG, bool LP>
    static void Groups(const spectra_detail::OctStageArgs& A, int g)
    {
        const int xp = A.xpad;
        // Coefficients per section s (0..2): b0, b2, b4, a1, a2, a3, a4 at rows 7 s + 0..6.
        vd cf[NG][21];
        // Output histories of the three sections (h[k][4 s + i]: section s, i + 1 samples ago).
        vd h[NG][12];
        vf e[NG], last[NG];
#pragma GCC unroll 4
        for (int k = 0; k < NG; ++k) {
            const double* c = A.coef + (g + k) * W;
#pragma GCC unroll 21
            for (int r = 0; r < 21; ++r)
                cf[k][r] = Load(c + r * xp);
            const double* st = A.ystate + (g + k) * W;
#pragma GCC unroll 12
            for (int r = 0; r < 12; ++r)
                h[k][r] = Load(st + r * xp);
            e[k] = LoadF(A.partial + (g + k) * W);
            last[k] = LoadF(A.lastOut + (g + k) * W);
        }
        // Input history of the first section (shared by all bands of the stage).
        double x1 = A.xhist[0], x2 = A.xhist[1], x3 = A.xhist[2], x4 = A.xhist[3];

        // Decimation low-pass state w0 (oldest) .. w7 (newest).
        float w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0, w7 = 0;
        float lb0 = 0, lb1 = 0, lb2 = 0, lb3 = 0, lb4 = 0;
        float la1 = 0, la2 = 0, la3 = 0, la4 = 0, la5 = 0, la6 = 0, la7 = 0, la8 = 0;
        float ylow = 0;
        int parity = 0;
        int outCount = 0;
        float* out = A.decOut;
        if (LP) {
            w0 = A.lowState[0]; w1 = A.lowState[1]; w2 = A.lowState[2]; w3 = A.lowState[3];
            w4 = A.lowState[4]; w5 = A.lowState[5]; w6 = A.lowState[6]; w7 = A.lowState[7];
            lb0 = A.lowB[0]; lb1 = A.lowB[1]; lb2 = A.lowB[2]; lb3 = A.lowB[3]; lb4 = A.lowB[4];
            la1 = A.lowA[1]; la2 = A.lowA[2]; la3 = A.lowA[3]; la4 = A.lowA[4];
            la5 = A.lowA[5]; la6 = A.lowA[6]; la7 = A.lowA[7]; la8 = A.lowA[8];
            ylow = *A.lastLow;
            parity = *A.parity;
            outCount = *A.decCount;
        }

        const float* in = A.in;
        const int len = A.len;
#pragma GCC unroll 2
        for (int t = 0; t < len; ++t) {
            const float xin = in[t];
            const double x0 = xin;
            const vd X0 = Splat(x0), X2 = Splat(x2), X4 = Splat(x4);

#pragma GCC unroll 4
            for (int k = 0; k < NG; ++k) {
                const vd* c = cf[k];
                vd* p = h[k];
                // Section 1 on the stage input.
                vd y1 = c[0] * X0;
                y1 = y1 - c[3] * p[0];
                y1 = y1 + (c[1] * X2 - c[4] * p[1]);
                y1 = y1 - c[5] * p[2];
                y1 = y1 + (c[2] * X4 - c[6] * p[3]);
                // Section 2 on section 1's output (its input history is section 1's outputs).
                vd y2 = c[7] * y1;
                y2 = y2 - c[10] * p[4];
                y2 = y2 + (c[8] * p[1] - c[11] * p[5]);
                y2 = y2 - c[12] * p[6];
                y2 = y2 + (c[9] * p[3] - c[13] * p[7]);
                // Section 3 on section 2's output.
                vd y3 = c[14] * y2;
                y3 = y3 - c[17] * p[8];
                y3 = y3 + (c[15] * p[5] - c[18] * p[9]);
                y3 = y3 - c[19] * p[10];
                y3 = y3 + (c[16] * p[7] - c[20] * p[11]);

                p[3] = p[2]; p[2] = p[1]; p[1] = p[0]; p[0] = y1;
                p[7] = p[6]; p[6] = p[5]; p[5] = p[4]; p[4] = y2;
                p[11] = p[10]; p[10] = p[9]; p[9] = p[8]; p[8] = y3;

                const vf yf = __builtin_convertvector(y3, vf);
                e[k] = e[k] + yf * yf;
                last[k] = yf;
            }
            x4 = x3; x3 = x2; x2 = x1; x1 = x0;

            if (LP) {
                const float u = xin - la1 * w7 - la2 * w6 - la3 * w5 - la4 * w4 - la5 * w3 -
                                la6 * w2 - la7 * w1 - la8 * w0;
                const float y = lb0 * (u + w0) + lb1 * (w7 + w1) + lb2 * (w6 + w2) +
                                lb3 * (w5 + w3) + lb4 * w4;
                w0 = w1; w1 = w2; w2 = w3; w3 = w4; w4 = w5; w5 = w6; w6 = w7; w7 = u;
                ylow = y;
                if (parity == 0 && A.emit)
                    out[outCount++] = static_cast<float>(static_cast<double>(y) * 1.0055);
                parity ^= 1;
            }
        }

#pragma GCC unroll 4
        for (int k = 0; k < NG; ++k) {
            double* st = A.ystate + (g + k) * W;
#pragma GCC unroll 12
            for (int r = 0; r < 12; ++r)
                Store(st + r * xp, h[k][r]);
            StoreF(A.partial + (g + k) * W, e[k]);
            StoreF(A.lastOut + (g + k) * W, last[k]);
        }
        if (LP) {
            A.lowState[0] = w0; A.lowState[1] = w1; A.lowState[2] = w2; A.lowState[3] = w3;
            A.lowState[4] = w4; A.lowState[5] = w5; A.lowState[6] = w6; A.lowState[7] = w7;
            A.lowState[8] = w7;
            *A.lastLow = ylow;
            *A.parity = parity;
            *A.decCount = outCount;
        }
        (void)x1;
    }

    static void Run(const spectra_detail::OctStageArgs& A)
    {
        if (A.len <= 0)
            return;
        // Two groups side by side overlap their recursions; measured, that pays with 2 and 8
        // lanes, while with 4 lanes (16 registers of 4 doubles) the spills cost more.
        constexpr int kPair = W == 4 ? 1 : 2;
        int g = 0;
        if (kPair == 2 && A.groups >= 2) {
            Groups<kPair, true>(A, 0);
            g = 2;
        } else {
            Groups<1, true>(A, 0);
            g = 1;
        }
        for (; g + kPair <= A.groups; g += kPair)
            Groups<kPair, false>(A, g);
        for (; g < A.groups; ++g)
            Groups<1, false>(A, g);
        // Input history for the next block: the four newest stage inputs.
        double h[8];
        int k = 0;
        for (int i = 3; i >= 0; --i)
            h[k++] = A.xhist[i];
        for (int t = A.len >= 4 ? A.len - 4 : 0; t < A.len; ++t)
            h[k++] = A.in[t];
        for (int i = 0; i < 4; ++i)
            A.xhist[i] = h[k - 1 - i];
    }
};

}  // namespace
