// Spectrum of a whole 1-hour 48 kHz 16-bit recording (100 ms blocks) from the sample store to
// the finished OctResult, beside the analyser alone fed the same number of decoded samples, and
// two recordings analysed on two threads as the curve view does for a selection over both.
// The counter "xRealTime" is the audio duration analysed per second of wall time.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SpectraCore.h"
#include "curveview/NoiseViewData.h"
#include "curveview/OctAnalysis.h"
#include "document/NoiseData.h"

namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kFrames = std::int64_t(3600) * kRate;
constexpr int kBlock = kRate / 10;

// A mono 16-bit recording behind a 44-byte header, mapped as the curve view's display copy.
void MapRecording(const std::string& path, std::int64_t frames, NoiseData& left, NoiseViewData& view) {
  NoiseDataCore t;
  t.m_formatTag = kWaveFormatPcm;
  t.m_paged = 1;
  t.m_bytesPerSample = 2;
  t.m_sampleRate = kRate;
  t.m_sampleCount = static_cast<int>(frames);
  t.m_sensitivity = 50.0f;
  left.InitPagedFrom(t, path, 44, 1, 1);
  view.SetData(left);
}

// A mono recording of noise, written once, as the curve view's display copy.
struct Recording {
  benchsupport::TempFolder dir{"tarvex-bench-octave-"};
  NoiseData left;
  NoiseViewData view;
  explicit Recording(const char* name) {
    const std::string path = (dir.path() / name).string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    std::vector<unsigned char> header(44, 0);
    if (::write(fd, header.data(), 44) != 44) std::abort();
    std::vector<std::int16_t> buf(kRate);
    std::uint32_t seed = 7;
    for (std::int64_t s = 0; s < kFrames / kRate; ++s) {
      for (auto& x : buf) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<std::int16_t>(static_cast<std::int32_t>(seed >> 16) / 4 - 8192);
      }
      if (::write(fd, buf.data(), buf.size() * 2) != static_cast<ssize_t>(buf.size() * 2)) std::abort();
    }
    ::close(fd);
    MapRecording(path, kFrames, left, view);
  }
};

Recording& First() {
  static Recording r("one.wav");
  return r;
}
Recording& Second() {
  static Recording r("two.wav");
  return r;
}

// The whole chain for a recording: plan, worker over every block, time stamps.
void AnalyseAll(NoiseData& left, NoiseViewData& view, std::int64_t frames, int fraction, OctResult& result) {
  const OctChannelSettings settings = OctChannelSettings::From(left);
  OctThreadParam param;
  const OctPlanError error = PlanOctSegment(OctKind::Spectrum, fraction, {0, frames - 1, 0, "one.wav"},
                                            settings, 100, 0, result, param);
  if (!error.Ok()) std::abort();
  StoreOctSampleSource source(view, settings);
  param.source = &source;
  RunOctWorker(OctKind::Spectrum, param);
  FinishOctResult(OctKind::Spectrum, param, 100, "one.wav", result);
}

void AnalyseHour(Recording& rec, int fraction, OctResult& result) {
  AnalyseAll(rec.left, rec.view, kFrames, fraction, result);
}

void BM_SpectrumFromStore(benchmark::State& state) {
  Recording& rec = First();
  const int fraction = static_cast<int>(state.range(0));
  for (auto _ : state) {
    OctResult result;
    AnalyseHour(rec, fraction, result);
    benchmark::DoNotOptimize(result.levels.data());
  }
  state.counters["xRealTime"] = benchmark::Counter(3600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The analyser alone: one minute of the recording decoded once, fed 60 times in 100 ms blocks.
void BM_AnalyserAlone(benchmark::State& state) {
  Recording& rec = First();
  const int fraction = static_cast<int>(state.range(0));
  std::vector<float> minute(std::size_t(60) * kRate);
  StoreOctSampleSource source(rec.view, OctChannelSettings::From(rec.left));
  source.Read(0, static_cast<int>(minute.size()), minute.data());
  for (auto _ : state) {
    OCT_X_Analyze analyser;
    analyser.init_1_XOct(float(kRate), fraction);
    float sink = 0.0f;
    for (int m = 0; m < 60; ++m)
      for (std::size_t at = 0; at + kBlock <= minute.size(); at += kBlock)
        sink += analyser.Analyze_1_XOct(minute.data() + at, kBlock)[0];
    benchmark::DoNotOptimize(sink);
  }
  state.counters["xRealTime"] = benchmark::Counter(3600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// CPU time of the process, every thread of the analyser included, in seconds.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The SciPy chain of scipy_octave.py over `seconds` of noise: wall and CPU seconds per second
// of audio; false when Python or SciPy is missing.
bool SciPyPerAudioSecond(int fraction, int seconds, double& wall, double& cpu) {
  const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                              "/bench/octave/scipy_octave.py' --times --fraction " +
                              std::to_string(fraction) + " --seconds " + std::to_string(seconds) +
                              " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  double audio = 0;
  const int got = std::fscanf(pipe, "%lf %lf %lf", &audio, &wall, &cpu);
  const int status = ::pclose(pipe);
  if (got != 3 || status != 0 || audio <= 0) return false;
  wall /= audio;
  cpu /= audio;
  return true;
}

// The hour's spectrum beside the same chain written with SciPy (scipy_octave.py), run one after
// the other in each iteration so that both meet the same load; with --benchmark_repetitions
// the runs interleave. Counters: xRealTime and xRealTimeCpu of this analyser, the same of
// SciPy, the ratios (how many times faster this analyser is) by wall and by CPU time, and the
// machine's load (one-minute average) when the iteration began, since other work on the
// machine slows both. SciPy analyses TARVEX_SCIPY_SECONDS of noise (300 at the least and by
// default), its speed per audio second being steady over that much.
void BM_SpectrumVsSciPy(benchmark::State& state) {
  Recording& rec = First();
  const int fraction = static_cast<int>(state.range(0));
  const char* env = std::getenv("TARVEX_SCIPY_SECONDS");
  const int scipySeconds = env && std::atoi(env) > 0 ? std::max(300, std::atoi(env)) : 300;
  double wall = 0, cpu = 0, scipyWall = 0, scipyCpu = 0, load = 0;
  for (auto _ : state) {
    double now[1] = {0};
    if (::getloadavg(now, 1) == 1) load += now[0];
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    OctResult result;
    AnalyseHour(rec, fraction, result);
    benchmark::DoNotOptimize(result.levels.data());
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    state.PauseTiming();
    double w = 0, c = 0;
    if (!SciPyPerAudioSecond(fraction, scipySeconds, w, c)) {
      state.SkipWithError("no SciPy (apt-get install python3-scipy)");
      break;
    }
    scipyWall += w * 3600.0;
    scipyCpu += c * 3600.0;
    state.ResumeTiming();
  }
  if (wall <= 0 || cpu <= 0 || scipyWall <= 0 || scipyCpu <= 0) return;
  const double n = double(state.iterations());
  state.counters["xRealTime"] = 3600.0 * n / wall;
  state.counters["xRealTimeCpu"] = 3600.0 * n / cpu;
  state.counters["scipyXRealTime"] = 3600.0 * n / scipyWall;
  state.counters["scipyXRealTimeCpu"] = 3600.0 * n / scipyCpu;
  state.counters["ratio"] = scipyWall / wall;
  state.counters["ratioCpu"] = scipyCpu / cpu;
  state.counters["load"] = load / n;
}

// Two recordings, each on its own thread.
void BM_TwoRecordings(benchmark::State& state) {
  Recording& a = First();
  Recording& b = Second();
  for (auto _ : state) {
    OctResult ra, rb;
    std::thread other([&] { AnalyseHour(b, 3, rb); });
    AnalyseHour(a, 3, ra);
    other.join();
    benchmark::DoNotOptimize(ra.levels.data());
  }
  state.counters["xRealTime"] = benchmark::Counter(7200.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SpectrumFromStore)->ArgName("X")->Arg(3)->Arg(48)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AnalyserAlone)->ArgName("X")->Arg(1)->Arg(3)->Arg(12)->Arg(48)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TwoRecordings)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SpectrumVsSciPy)->ArgName("X")->Arg(1)->Arg(3)->Arg(6)->Arg(12)->Arg(24)->Arg(48)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
// `bench_octave --levels FILE X`: the spectrum of a mono 48 kHz 16-bit recording behind a
// 44-byte header, one kept band a line, highest first: label, level, maximum, minimum (dB).
// scipy_octave.py compares its own chain with these. Otherwise the benchmarks run.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--levels") {
    const std::string path = argv[2];
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    const std::int64_t frames = (bytes - 44) / 2;
    NoiseData left;
    NoiseViewData view;
    MapRecording(path, frames, left, view);
    OctResult result;
    AnalyseAll(left, view, frames, std::atoi(argv[3]), result);
    for (std::size_t i = 0; i < result.levels.size(); ++i)
      std::printf("%s %.6f %.6f %.6f\n", result.bandNames[result.bandNames.size() - 1 - i].c_str(),
                  result.levels[i], result.maxima[i], result.minima[i]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
