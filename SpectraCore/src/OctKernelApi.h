// Interface between the 1/X-octave analyser and its per-instruction-set block kernels.
#pragma once

namespace spectra_detail {

// The work of one stage is split into units that the analyser's scheduler runs independently:
// the stage's decimation low-pass (which makes the next stage's input) and runs of its band
// lane groups. Arrays of per-band values have xpad entries (bands padded to 8).

// Lane groups group0 .. group0 + groups - 1 of one stage over len stage input samples.
struct OctBandArgs {
    const float* in;
    int len;
    int group0;
    int groups;
    int bands;           // bands per octave
    int xpad;
    const double* coef;  // 21 rows of xpad: per section b0, b2, b4, a1, a2, a3, a4
    double* ystate;      // 12 rows of xpad: output histories of the three sections
    double* xhist;       // 4 newest stage inputs, newest first (the unit's own copy)
    float* partial;      // xpad: sums of the squared outputs over this run (see kPartialRun)
    float* lastOut;      // xpad
};

// The stage's decimation low-pass over len stage input samples.
struct OctLowArgs {
    const float* in;
    int len;
    const float* lowB;   // 9 low-pass numerator coefficients
    const float* lowA;   // 9 low-pass denominator coefficients
    const double* lowSteps; // kLowStepWeights weights of eight recursion steps at once
    float* lowState;     // 9 low-pass state values
    float* lastLow;      // newest low-pass output
    int* parity;         // 0 when the next low-pass output feeds the next stage
    bool emit;           // whether the next stage exists
    float* decOut;       // next stage's input buffer
    int* decCount;       // entries in decOut
};

// The decimation low-pass recursion v[t] = x[t] - (a1 v[t-1] + ... + a8 v[t-8]) taken eight
// steps at a time: value t0 + j is the sum over m of weight (m, j) times input t0 + m and over
// i of weight (8 + i - 1, j) times value t0 - i (rows of eight, row r lane j at 8 r + j), so
// that the eight values of a run depend on the run before only, not on each other.
constexpr int kLowStepWeights = 16 * 8;
void OctLowStepWeights(const float* lowA, double* weights);

struct OctKernelFns {
    void (*bands)(const OctBandArgs&) = nullptr;
    void (*low)(const OctLowArgs&) = nullptr;
    // One band per octave on four lanes: the band and the low-pass in one loop, where their
    // two chains overlap (nullptr for other lane widths).
    void (*fused)(const OctBandArgs&, const OctLowArgs&) = nullptr;
    // Two runs of one lane group each (one group per stage) side by side in one pass over as
    // many inputs each (a.len == b.len): the bands of two stages at once where the vector
    // unit holds twice the lanes (nullptr elsewhere).
    void (*pair)(const OctBandArgs& a, const OctBandArgs& b) = nullptr;
    // Two runs of one band per octave side by side over as many inputs each, the second
    // beside its stage's low-pass (as fused) (nullptr where the vector unit holds no eight
    // lanes).
    void (*fusedPair)(const OctBandArgs& a, const OctBandArgs& b, const OctLowArgs& lowB) =
        nullptr;
};

// The energy sums of the bands are kept in double precision; the kernels add the squares of
// at most this many stage samples in single precision, and the caller adds those partial sums
// into the double sums whenever the stage's sample count since its last result reaches a
// multiple of it.
constexpr int kPartialRun = 1024;

enum OctIsa { kIsaAuto = 0, kIsaSse2 = 1, kIsaAvx2 = 2, kIsaAvx512 = 3 };

OctKernelFns OctKernelSse2();
OctKernelFns OctKernelAvx2();
OctKernelFns OctKernelAvx512();
OctKernelFns OctKernelAvx512Quad();  // four lanes with the 32 AVX-512 registers

// Lane width and kernels for an instruction set (kIsaAuto: the best the processor supports for
// the given number of bands per octave). Returns the instruction set chosen; a requested set
// the processor lacks falls back to SSE2.
int SelectOctKernel(int requested, int bandsPerOctave, OctKernelFns* fns, int* lanes);

// Instruction set used by analysers set up from now on in this process (tests and
// benchmarks compare the kernels); kIsaAuto restores the automatic choice.
void SetOctIsaForTesting(int isa);

}  // namespace spectra_detail
