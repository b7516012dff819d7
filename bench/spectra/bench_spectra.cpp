// Speed of the 1/X-octave analyser on a minute of noise at 48 kHz, fed in blocks of 4800
// samples as the spectrum workers do. The counter "xRealTime" is the audio duration analysed
// per second of processor time on one core.
//
// Arguments of each benchmark: X, and the octave kernel's instruction set
// (0 automatic, 1 SSE2, 2 AVX2, 3 AVX-512).
#include "OctKernelApi.h"
#include "SpectraCore.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr size_t kSamples = 60 * 48000;
constexpr long kBlock = 4800;

const std::vector<float>& MinuteOfNoise()
{
    static const std::vector<float> noise = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        std::vector<float> v(kSamples);
        for (float& x : v)
            x = dist(rng);
        return v;
    }();
    return noise;
}

void BM_OctXAnalyze(benchmark::State& state)
{
    const int X = int(state.range(0));
    const int isa = int(state.range(1));
    spectra_detail::OctKernelFns fns;
    int lanes = 0;
    if (isa != spectra_detail::kIsaAuto && spectra_detail::SelectOctKernel(isa, 8, &fns, &lanes) != isa) {
        state.SkipWithError("instruction set not available");
        return;
    }
    spectra_detail::SetOctIsaForTesting(isa);
    const std::vector<float>& x = MinuteOfNoise();
    auto analyseMinute = [&x, X]() {
        OCT_X_Analyze a;
        a.init_1_XOct(kRate, X);
        float sink = 0.0f;
        for (size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock) {
            const float* r = a.Analyze_1_XOct(const_cast<float*>(x.data() + pos), kBlock);
            sink += r[0];
        }
        return sink;
    };
    // One untimed pass first, so that the processor's clock and caches have settled.
    benchmark::DoNotOptimize(analyseMinute());
    for (auto _ : state)
        benchmark::DoNotOptimize(analyseMinute());
    spectra_detail::SetOctIsaForTesting(spectra_detail::kIsaAuto);
    state.counters["xRealTime"] = benchmark::Counter(
        double(kSamples) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OctXAnalyze)
    ->ArgNames({"X", "isa"})
    ->Args({3, 0})
    ->Args({48, 0})
    ->Args({3, 1})
    ->Args({3, 2})
    ->Args({3, 3})
    ->Args({48, 1})
    ->Args({48, 2})
    ->Args({48, 3})
    ->Args({1, 0})
    ->Args({12, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
