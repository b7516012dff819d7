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

    // Band filters of lane group g over the whole block; with the low-pass when LP is set.
    template <bool LP>
    static void Group(const spectra_detail::OctStageArgs& A, int g)
    {
        const int xp = A.xpad;
        const double* c = A.coef + g * W;
        // Coefficients per section: b0, b2, b4, a1, a2, a3, a4.
        const vd b0a = Load(c + 0 * xp), b2a = Load(c + 1 * xp), b4a = Load(c + 2 * xp);
        const vd a1a = Load(c + 3 * xp), a2a = Load(c + 4 * xp), a3a = Load(c + 5 * xp),
                 a4a = Load(c + 6 * xp);
        const vd b0b = Load(c + 7 * xp), b2b = Load(c + 8 * xp), b4b = Load(c + 9 * xp);
        const vd a1b = Load(c + 10 * xp), a2b = Load(c + 11 * xp), a3b = Load(c + 12 * xp),
                 a4b = Load(c + 13 * xp);
        const vd b0c = Load(c + 14 * xp), b2c = Load(c + 15 * xp), b4c = Load(c + 16 * xp);
        const vd a1c = Load(c + 17 * xp), a2c = Load(c + 18 * xp), a3c = Load(c + 19 * xp),
                 a4c = Load(c + 20 * xp);

        double* st = A.ystate + g * W;
        // Output histories of the three sections (1 = newest).
        vd p1 = Load(st + 0 * xp), p2 = Load(st + 1 * xp), p3 = Load(st + 2 * xp),
           p4 = Load(st + 3 * xp);
        vd q1 = Load(st + 4 * xp), q2 = Load(st + 5 * xp), q3 = Load(st + 6 * xp),
           q4 = Load(st + 7 * xp);
        vd r1 = Load(st + 8 * xp), r2 = Load(st + 9 * xp), r3 = Load(st + 10 * xp),
           r4 = Load(st + 11 * xp);
        // Input history of the first section (shared by all bands of the stage).
        double x1 = A.xhist[0], x2 = A.xhist[1], x3 = A.xhist[2], x4 = A.xhist[3];

        vf e = LoadF(A.energy + g * W);
        vf last = LoadF(A.lastOut + g * W);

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
#pragma GCC unroll 4
        for (int t = 0; t < len; ++t) {
            const float xin = in[t];
            const double x0 = xin;
            const vd X0 = Splat(x0), X2 = Splat(x2), X4 = Splat(x4);

            vd y1 = b0a * X0;
            y1 = y1 - a1a * p1;
            y1 = y1 + (b2a * X2 - a2a * p2);
            y1 = y1 - a3a * p3;
            y1 = y1 + (b4a * X4 - a4a * p4);

            vd y2 = b0b * y1;
            y2 = y2 - a1b * q1;
            y2 = y2 + (b2b * p2 - a2b * q2);
            y2 = y2 - a3b * q3;
            y2 = y2 + (b4b * p4 - a4b * q4);

            vd y3 = b0c * y2;
            y3 = y3 - a1c * r1;
            y3 = y3 + (b2c * q2 - a2c * r2);
            y3 = y3 - a3c * r3;
            y3 = y3 + (b4c * q4 - a4c * r4);

            p4 = p3; p3 = p2; p2 = p1; p1 = y1;
            q4 = q3; q3 = q2; q2 = q1; q1 = y2;
            r4 = r3; r3 = r2; r2 = r1; r1 = y3;
            x4 = x3; x3 = x2; x2 = x1; x1 = x0;

            const vf yf = __builtin_convertvector(y3, vf);
            e = e + yf * yf;
            last = yf;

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

        Store(st + 0 * xp, p1); Store(st + 1 * xp, p2); Store(st + 2 * xp, p3);
        Store(st + 3 * xp, p4);
        Store(st + 4 * xp, q1); Store(st + 5 * xp, q2); Store(st + 6 * xp, q3);
        Store(st + 7 * xp, q4);
        Store(st + 8 * xp, r1); Store(st + 9 * xp, r2); Store(st + 10 * xp, r3);
        Store(st + 11 * xp, r4);
        StoreF(A.energy + g * W, e);
        StoreF(A.lastOut + g * W, last);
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
        Group<true>(A, 0);
        for (int g = 1; g < A.groups; ++g)
            Group<false>(A, g);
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
