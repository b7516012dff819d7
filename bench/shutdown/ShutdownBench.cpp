// The device-plug watcher: started as at start-up, then stopped as at exit. Stopping must not
// wait for the watcher's poll to time out. The curve view's settings written at exit, into a
// file on the disk of the program (beside this executable), as the program writes init.ini.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "curveview/ui/TarvexViewSettings.h"
#include "platform/hid/Hotplug.h"

static void BM_PlugWatcherStop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    hid::HotplugMonitor monitor;
    monitor.Start([](const std::string&, const std::string&) {});
    // The thread is inside its wait when the exit comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
    monitor.Stop();
  }
}
BENCHMARK(BM_PlugWatcherStop)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Every key of the curve view's settings written into an init.ini of the program's size.
static void BM_WriteViewSettings(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() /
      ("tarvex-bench-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path ini = folder / "init.ini";
  CurveSettings settings;
  if (!WriteCurveSettings(ini, settings, 0, 0)) state.SkipWithError("cannot write init.ini");
  int volume = 0;
  for (auto _ : state) {
    settings.m_volume = ++volume % 101;
    if (!WriteCurveSettings(ini, settings, 1, 0)) state.SkipWithError("cannot write init.ini");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteViewSettings)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

BENCHMARK_MAIN();
