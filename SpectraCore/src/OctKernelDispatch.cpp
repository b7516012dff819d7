// Choice of the block kernel of the 1/X-octave analyser by the processor's instruction sets.
#include "OctKernelApi.h"

#include <atomic>

namespace spectra_detail {

namespace {
std::atomic<int> g_forcedIsa{kIsaAuto};

// The wider kernels are compiled with fused multiply-adds.
bool HasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool HasAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("fma");
}
}  // namespace

void OctLowStepWeights(const float* lowA, double* weights)
{
    // Each value written out over the eight inputs of the run and the eight values before it
    // (in double precision).
    double wx[8][8] = {}, wv[8][9] = {};
    for (int j = 0; j < 8; ++j) {
        wx[j][j] = 1.0;
        for (int k = 1; k <= 8; ++k) {
            const double a = lowA[k];
            if (j - k >= 0) {
                for (int m = 0; m < 8; ++m)
                    wx[j][m] -= a * wx[j - k][m];
                for (int i = 1; i <= 8; ++i)
                    wv[j][i] -= a * wv[j - k][i];
            } else {
                wv[j][k - j] -= a;
            }
        }
    }
    for (int j = 0; j < 8; ++j) {
        for (int m = 0; m < 8; ++m)
            weights[8 * m + j] = wx[j][m];
        for (int i = 1; i <= 8; ++i)
            weights[8 * (8 + i - 1) + j] = wv[j][i];
    }
}

void SetOctIsaForTesting(int isa) { g_forcedIsa.store(isa); }

int SelectOctKernel(int requested, int bandsPerOctave, OctKernelFns* fns, int* lanes)
{
    __builtin_cpu_init();
    if (requested == kIsaAuto)
        requested = g_forcedIsa.load();
    if (requested == kIsaAuto) {
        if (HasAvx512())
            requested = kIsaAvx512;
        else if (HasAvx2())
            requested = kIsaAvx2;
        else
            requested = kIsaSse2;
    }
    if (requested == kIsaAvx512 && HasAvx512()) {
        // Bands of one stage share a lane group; eight lanes only pay off for more than four
        // bands per octave, and four lanes gain the 32 registers of AVX-512.
        if (bandsPerOctave > 4) {
            *fns = OctKernelAvx512();
            *lanes = 8;
        } else {
            *fns = OctKernelAvx512Quad();
            *lanes = 4;
        }
        return kIsaAvx512;
    }
    if (requested == kIsaAvx2 && HasAvx2()) {
        *fns = OctKernelAvx2();
        *lanes = 4;
        return kIsaAvx2;
    }
    *fns = OctKernelSse2();
    *lanes = 2;
    return kIsaSse2;
}

}  // namespace spectra_detail
