// Rendering a whole 1920 x 400 band (axes, curve, labels); column sets of a 1920-pixel plot (a 24-hour level log at 0.05 s; a 1-hour 48 kHz 16-bit
// stereo recording through its overview) at several zoom levels and scroll positions, and the
// overview building of that recording.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "document/NoiseData.h"
#include "platform/canvas/Canvas.h"
#include "platform/sync/SideBySidePool.h"

namespace {

constexpr int kWidth = 1920;
const BandRect kBand{0, 0, kWidth + 54, 470};

// A 24-hour log at 0.05 s: 1,728,000 levels in a memory store.
struct LogFixture {
  NoiseData source;
  NoiseViewData view;
  LogFixture() {
    const int n = 24 * 3600 * 20;
    NoiseDataCore t;
    t.m_modeWord = 1;
    t.m_paged = 1;
    t.m_bytesPerSample = 4;
    t.m_sampleCount = n;
    t.m_startTime = 1433116800;
    source.InitFrom(t);
    source.m_interval = 0.05f;
    float* block = reinterpret_cast<float*>(source.m_store.GetBlock());
    for (int i = 0; i < n; ++i) block[i] = 50.0f + 20.0f * std::sin(i * 0.001f) + static_cast<float>(i % 7);
    view.SetData(source);
  }
};

LogFixture& Log() {
  static LogFixture f;
  return f;
}

// A 1-hour 48 kHz 16-bit stereo recording (691 MB) written once into a scratch folder.
struct WaveFixture {
  benchsupport::TempFolder dir{"tarvex-bench-curve-"};
  std::string path;
  std::int64_t frames = std::int64_t(3600) * 48000;
  NoiseData left;
  NoiseViewData view;
  NoiseZipData zip;
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
  WaveFixture() {
    path = (dir.path() / "hour.wav").string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    std::vector<std::int16_t> buf(2 * 48000);
    std::uint32_t seed = 1;
    std::vector<unsigned char> header(44, 0);
    if (::write(fd, header.data(), 44) != 44) std::abort();
    for (std::int64_t s = 0; s < frames / 48000; ++s) {
      for (auto& x : buf) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<std::int16_t>(seed >> 16);
      }
      if (::write(fd, buf.data(), buf.size() * 2) != static_cast<ssize_t>(buf.size() * 2)) std::abort();
    }
    ::close(fd);
    NoiseDataCore t;
    t.m_formatTag = kWaveFormatPcm;
    t.m_paged = 1;
    t.m_bytesPerSample = 2;
    t.m_sampleRate = 48000;
    t.m_sampleCount = static_cast<int>(frames);
    left.InitPagedFrom(t, path, 44, 2, 1);
    view.SetData(left);
    view.BuildOverview(kBand, zip, path, 0);
  }
};

WaveFixture& Wave() {
  static WaveFixture f;
  return f;
}

// Zoom as the visible share of the full scale (1 = whole channel), scroll position 0..1.
void SetWindow(NoiseViewData& v, double share, double position) {
  const double visible = kWidth * share;
  v.ShowWindow(v.CutLeft(), v.CutRight(), share >= 1.0 ? 0 : kWidth);
  v.SetZoomCuts(static_cast<float>((kWidth - visible) * position), v.CutRight());
  v.SetZoomCuts(v.CutLeft(), static_cast<float>(kWidth - visible - v.CutLeft()));
}

void BM_LogColumns(benchmark::State& state) {
  auto& f = Log();
  SetWindow(f.view, 1.0 / static_cast<double>(state.range(0)), state.range(1) / 100.0);
  for (auto _ : state) {
    f.view.BuildColumnData(kBand, 1);
    benchmark::DoNotOptimize(f.view.FloatColumns().maxima.data());
  }
  state.SetLabel("1,728,000 levels, 1/" + std::to_string(state.range(0)) + " visible");
}
BENCHMARK(BM_LogColumns)->Args({1, 0})->Args({4, 50})->Args({64, 100})->Args({4096, 30})->Unit(benchmark::kMillisecond);

void BM_WaveColumns(benchmark::State& state) {
  auto& f = Wave();
  SetWindow(f.view, 1.0 / static_cast<double>(state.range(0)), state.range(1) / 100.0);
  for (auto _ : state) {
    f.view.BuildWaveColumns(kBand, &f.zip, f.pool);
    benchmark::DoNotOptimize(f.view.IntColumns().maxima.data());
  }
  state.SetLabel("172,800,000 samples, 1/" + std::to_string(state.range(0)) + " visible");
}
BENCHMARK(BM_WaveColumns)
    ->Args({1, 0})->Args({8, 50})->Args({86, 0})->Args({87, 100})->Args({200, 30})->Args({4096, 70})
    ->Args({1000000, 50})
    ->Unit(benchmark::kMillisecond);

void BM_BuildOverview(benchmark::State& state) {
  auto& f = Wave();
  SetWindow(f.view, 1.0, 0.0);
  std::int64_t bytes = 0;
  double cpu = 0;
  auto processCpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  };
  for (auto _ : state) {
    benchsupport::ResetPeakRss();
    const double before = benchsupport::ProcStatusMb("VmRSS");
    const double cpu0 = processCpu();
    NoiseZipData zip;
    f.view.BuildOverview(kBand, zip, f.path, 0);
    cpu += processCpu() - cpu0;
    state.counters["peak_rss_growth_MB"] = benchsupport::PeakRssMb() - before;
    bytes += f.frames * 4;  // the file is read whole (both channels interleave)
  }
  state.SetBytesProcessed(bytes);
  // The rate per second of processor time (the worker's work), apart from waiting for a core.
  state.counters["GB_per_cpu_second"] = static_cast<double>(bytes) / cpu / 1e9;
}
BENCHMARK(BM_BuildOverview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A full band with a 1920-pixel plot, 400 pixels high: background, scroll strip, frame, value
// axis with grid and labels, the curve of the 24-hour log and the clock-time axis.
void BM_RenderBand(benchmark::State& state) {
  auto& f = Log();
  SetWindow(f.view, state.range(0) == 0 ? 1.0 : 1.0 / 8192, 0.5);
  f.view.ShowSamplesAs(1);
  f.view.SetCurveColour(0xFF4BF3A7);
  f.view.SetValueRange(200, 0);
  const BandRect band{0, 0, kWidth + 54, 400};
  f.view.BuildColumnData(band, 1);
  tarvex::canvas::Canvas canvas(band.right, band.bottom);
  CurveViewSettings view;
  for (auto _ : state) {
    f.view.DrawChannelBand(band, view, canvas);
    benchmark::DoNotOptimize(canvas.Data());
  }
  state.SetLabel(state.range(0) == 0 ? "1920 columns" : "points (fewer samples than columns)");
}
BENCHMARK(BM_RenderBand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
