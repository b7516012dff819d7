// Every block kernel the processor can run gives the results of the sample-by-sample
// definition.
#include "OctKernelApi.h"
#include "OctReference.h"
#include "SpectraCore.h"

#include <gtest/gtest.h>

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

}  // namespace
