// Throughput of the paged sample store over a mapped 64 MiB recording of 16-bit samples.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/VirtualMemoryManage.h"

namespace {

constexpr std::int64_t kBytes = 64 << 20;
constexpr std::int64_t kHeader = 44;
// The count follows from the other two constants: 67,108,864 bytes less the 44 skipped, halved,
// gives 33,554,410 two-byte samples.
constexpr std::int64_t kRecords = (kBytes - kHeader) / 2;

// The first call writes the file and later calls return the same path. Each benchmark calls this
// before its loop, so the write is not timed. The process id in the name keeps two simultaneous
// runs apart.
const std::string& Recording() {
  static const std::string path = [] {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(::getpid()) + ".wav");
    std::vector<std::int16_t> data(static_cast<std::size_t>(kBytes / 2));
    // The pattern starts at byte 0, so the 44 skipped bytes hold samples too, not a WAV header.
    // The cast wraps: i = 1057 gives 32767, i = 1058 gives 32798, stored as -32738.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::int16_t>(i * 31);
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      (void)!::write(fd, data.data(), static_cast<size_t>(kBytes));
      ::close(fd);
    }
    return p.string();
  }();
  return path;
}

void BM_ReadRecordSequential(benchmark::State& state) {
  VirtualMemoryManage store;
  store.OpenFile(kRecords, 2, 48000, Recording(), kHeader);
  std::int64_t sum = 0;
  for (auto _ : state) {
    std::int16_t v = 0;
    for (std::int64_t i = 0; i < kRecords; ++i) {
      store.ReadRecord(i, &v);
      sum += v;
    }
  }
  // Using the sum keeps the compiler from dropping the additions as dead code.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kRecords * 2);
}
BENCHMARK(BM_ReadRecordSequential)->Unit(benchmark::kMillisecond);

void BM_ReadBytesStream(benchmark::State& state) {
  VirtualMemoryManage store;
  store.OpenFile(kRecords, 2, 48000, Recording(), kHeader);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::int64_t pos = 0;
    // The body is empty: ReadBytes itself has to move pos forward, and its zero or false result
    // ends the pass.
    while (store.ReadBytes(buffer.data(), state.range(0), pos)) {
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * (kBytes - kHeader));
}
BENCHMARK(BM_ReadBytesStream)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_CreateTempCopy(benchmark::State& state) {
  VirtualMemoryManage source;
  source.OpenFile(kRecords, 2, 48000, Recording(), kHeader);
  for (auto _ : state) {
    VirtualMemoryManage copy;
    copy.CreateTempCopy(0, kRecords, 2, 48000, source);
    state.PauseTiming();
    std::string path = copy.GetPath();
    // Releasing and deleting each copy, off the clock, keeps 64 MiB files from piling up in the
    // temporary folder.
    copy.Release();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CreateTempCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoveRangeAtStart(benchmark::State& state) {
  VirtualMemoryManage source;
  source.OpenFile(kRecords, 2, 48000, Recording(), kHeader);
  for (auto _ : state) {
    state.PauseTiming();
    VirtualMemoryManage copy;
    // The removal changes the store, so each iteration needs a fresh copy, made while the timer is
    // paused.
    copy.CreateTempCopy(0, kRecords, 2, 48000, source);
    state.ResumeTiming();
    copy.RemoveRange(0, 999);
    state.PauseTiming();
    std::string path = copy.GetPath();
    copy.Release();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  // Counts the bytes that remain: records 0 to 999 are 1000 samples, or 2000 bytes.
  state.SetBytesProcessed(state.iterations() * (kBytes - kHeader - 2000));
}
BENCHMARK(BM_RemoveRangeAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The file outlives every benchmark because they share it, so it is deleted here, after the last
  // one has run.
  std::filesystem::remove(Recording());
  return 0;
}
