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
