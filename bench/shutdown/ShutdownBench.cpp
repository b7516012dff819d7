// The device-plug watcher: started as at start-up, then stopped as at exit. Stopping must not
// wait for the watcher's poll to time out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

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

BENCHMARK_MAIN();
