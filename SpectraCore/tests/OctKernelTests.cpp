// Every block kernel the processor can run gives exactly the results of the sample-by-sample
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

TEST(OctKernels, EveryInstructionSetMatchesTheDefinition)
{
    for (int isa : {kIsaSse2, kIsaAvx2, kIsaAvx512}) {
        OctStageFn fn = nullptr;
        int lanes = 0;
        if (SelectOctKernel(isa, 8, &fn, &lanes) != isa) {
            std::printf("instruction set %d not available here\n", isa);
            continue;
        }
        IsaGuard guard(isa);
        for (int X : {1, 3, 6, 12, 48}) {
            SCOPED_TRACE("isa " + std::to_string(isa) + " X " + std::to_string(X));
            OCT_X_Analyze a;
            octref::ReferenceOctX ref;
            ASSERT_EQ(a.init_1_XOct(48000, X), 1);
            ASSERT_TRUE(ref.Init(48000, X));
            const size_t total = X >= 12 ? 30000 : 120000;
            std::vector<float> x = octref::Noise(total, 11 * X + isa);
            const long blocks[] = {4800, 1, 2, 3, 777, 8192, 5};
            size_t pos = 0;
            for (int call = 0; pos < x.size(); ++call) {
                long n = blocks[call % 7];
                if (pos + size_t(n) > x.size())
                    n = long(x.size() - pos);
                const float* r = a.Analyze_1_XOct(x.data() + pos, n);
                const std::vector<float>& e = ref.Analyze(x.data() + pos, n);
                for (int b = 0; b < ref.Bands(); ++b)
                    ASSERT_EQ(r[b], e[b]) << "call " << call << " band " << b;
                pos += size_t(n);
            }
        }
    }
}

}  // namespace
