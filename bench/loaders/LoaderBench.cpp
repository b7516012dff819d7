// Loading a long instrument log (24 hours at 0.05 s, eight level columns) and opening a long
// recording (one hour, 48 kHz, 16-bit stereo). "cold" runs drop the file's pages from the
// page cache first, so the disk is read; "warm" runs find them cached. BM_DiskSequentialRead
// reads the same log file with plain read() calls: the disk's own speed for this size.
// Counters: MB/s of the file, and peak_rss_MB, the highest resident memory during the run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/NoiseData.h"
#include "import/WavFileLoader.h"

namespace {

namespace fs = std::filesystem;

// The day at 20 rows a second makes 1,728,000 rows. kRowsPerSecond has to agree with the header's
// SAMPLE:0.05 and with the k * 5 hundredths in each row's time.
constexpr std::int64_t kLogSeconds = 24 * 3600;
constexpr int kRowsPerSecond = 20;
constexpr std::int64_t kRecordingFrames = 48000LL * 3600;

// The bench's own folder, removed at exit.
fs::path Folder() {
  static const benchsupport::TempFolder folder("tarvex-loader-bench-");
  return folder.path();
}

void SetModified(const fs::path& path, std::int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The log: header file and data file, written once.
const fs::path& LogFile() {
  // The static's initialiser runs at the first call alone, so the runs share one log. Each
  // benchmark calls this before its loop, which keeps the writing out of the timings.
  static const fs::path data = [] {
    const fs::path header = Folder() / "0001.NX";
    const fs::path data = Folder() / "0001.log";
    {
      // The inner scope closes the header before SetModified stamps it; a flush after that would
      // change the time again.
      std::ofstream h(header, std::ios::binary);
      h << "header\r"
        << "Start2024-03-05 00:00:00\r"
        << "End  2024-03-06 00:00:00\r"
        << "Time\tTm=24h0m0s\r";
      for (int line = 5; line < 32; ++line) h << (line == 7 ? "Range:30-130" : "x") << '\r';
      h << "SAMPLE:0.05\r";
    }
    std::FILE* f = std::fopen(data.c_str(), "wb");
    std::fputs("Date\tTime\tLAFi\tLASi\tLAIi\tLAeqt\tLCFi\tLCSi\tLCIi\tLCeqt\r", f);
    std::fputs("\t\tdB\tdB\tdB\tdB\tdB\tdB\tdB\tdB\r", f);
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    // A fixed seed gives the same levels in every run of the program.
    unsigned noise = 12345;
    for (std::int64_t s = 0; s < kLogSeconds; ++s) {
      const int hh = static_cast<int>(s / 3600), mm = static_cast<int>(s / 60 % 60),
                ss = static_cast<int>(s % 60);
      for (int k = 0; k < kRowsPerSecond; ++k) {
        // A row takes 63 bytes: 22 of date and time, eight times a tab and four characters, and
        // the '\r'. The 256 bytes kept free therefore hold a whole row, and the buffer is written
        // out only between rows.
        if (used + 256 > buf.size()) {
          std::fwrite(buf.data(), 1, used, f);
          used = 0;
        }
        used += std::snprintf(buf.data() + used, 256, "2024-03-05\t%02d:%02d:%02d.%02d", hh, mm, ss, k * 5);
        for (int c = 0; c < 8; ++c) {
          noise = noise * 1103515245u + 12345u;
          // The upper bits modulo 600 give 0 to 599, so levels run from 40.0 to 99.9 and are
          // always four characters wide.
          used += std::snprintf(buf.data() + used, 32, "\t%.1f", 40.0 + (noise >> 16) % 600 / 10.0);
        }
        buf[used++] = '\r';
      }
    }
    std::fwrite(buf.data(), 1, used, f);
    std::fclose(f);
    // Both files get one modification time, set after they are closed. The loader is handed only
    // the log's path, so keep the two times equal.
    SetModified(header, 1709568000);
    SetModified(data, 1709568000);
    return data;
  }();
  return data;
}

// The recording: a real file of one hour of 16-bit stereo frames at 48 kHz.
const fs::path& RecordingFile() {
  static const fs::path path = [] {
    const fs::path p = Folder() / "rec.wav";
    std::string head = "RIFF";
    // Appends the low n bytes of v, lowest first, as WAV fields are stored: 48000 (0xBB80) in four
    // bytes becomes 80 BB 00 00.
    auto put = [&](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) head.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(0, 4);
    head += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(48000, 4);
    put(48000 * 4, 4);
    put(4, 2);
    put(16, 2);
    std::string fact(60, ' ');
    // Each replacement is as long as the blanks it covers, so the chunk stays at 60 bytes and the
    // offsets hold.
    fact.replace(16, 19, "2024-03-05 10:00:00");
    fact.replace(40, 8, "Lx=-26.0");
    head += "FACT";
    put(static_cast<std::uint32_t>(fact.size()), 4);
    head += fact;
    head += "DATA";
    // 172,800,000 frames of 4 bytes are 691,200,000 bytes, which fits the 32-bit size field.
    put(static_cast<std::uint32_t>(kRecordingFrames * 4), 4);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<std::int16_t> block(1 << 20);
    // The ramp wraps in 16 bits and repeats every 65,536 samples. The block holds 16 such periods,
    // so it joins on to itself without a jump.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(i * 37);
    // Counted in samples, two a frame: 345,600,000, written as 329 full blocks and a last one of
    // 618,496.
    std::int64_t left = kRecordingFrames * 2;
    while (left > 0) {
      const std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
      std::fwrite(block.data(), 2, static_cast<size_t>(n), f);
      left -= n;
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

std::int64_t FileSize(const fs::path& p) { return static_cast<std::int64_t>(fs::file_size(p)); }

// The sync comes first because POSIX_FADV_DONTNEED leaves dirty pages cached, and a file just
// written has them. Length 0 means to the end of the file.
void DropFromCache(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

using benchsupport::PeakRssMb;
using benchsupport::ResetPeakRss;
using benchsupport::RssMb;

// CPU time of the whole process (every thread), in ms.
double ProcessCpuMs() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Call it after the loop, when the iteration count is final and the peak covers all the loads. MB
// here is 2^20 bytes.
void Report(benchmark::State& state, std::int64_t bytes, double baseRss) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["base_rss_MB"] = baseRss;
}

void BM_LoadInstrumentLog(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const fs::path& data = LogFile();
  const std::int64_t bytes = FileSize(data);
  std::array<NoiseData, 8> slots;
  const double base = RssMb();
  ResetPeakRss();
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& s : slots) s.ClearSamples();
    if (cold) DropFromCache(data);
    // Read while the clock is paused, after the clearing and the cache drop, so their CPU time is
    // not counted.
    const double cpu0 = ProcessCpuMs();
    state.ResumeTiming();
    WavFileLoader loader;
    int high = -1, low = 0;
    if (!loader.LoadInstrumentLog(data.string(), slots.data(), &high, &low, -1)) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(slots[0].m_sampleCount);
    state.PauseTiming();
    cpu += ProcessCpuMs() - cpu0;
    // The next iteration opens with PauseTiming, which needs a running clock. The loader's
    // destructor runs after this line, so it counts in the wall time but not in cpu.
    state.ResumeTiming();
  }
  Report(state, bytes, base);
  // The mean per load; it can exceed the wall time when several threads work.
  state.counters["cpu_ms_all_threads"] = cpu / static_cast<double>(state.iterations());
  state.counters["samples_per_channel"] = slots[0].m_sampleCount;
}
// Real time is used so that waiting for the disk and work on other threads count.
BENCHMARK(BM_LoadInstrumentLog)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->UseRealTime();

void BM_DiskSequentialRead(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const fs::path& data = LogFile();
  const std::int64_t bytes = FileSize(data);
  std::vector<char> buf(1 << 20);
  const double base = RssMb();
  ResetPeakRss();
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) DropFromCache(data);
    state.ResumeTiming();
    int fd = ::open(data.c_str(), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::int64_t total = 0;
    // Short reads simply add up; the loop ends at 0 (end of file) or at -1 (an error).
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  Report(state, bytes, base);
}
BENCHMARK(BM_DiskSequentialRead)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->UseRealTime();

void BM_OpenRecording(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const fs::path& path = RecordingFile();
  const std::int64_t bytes = FileSize(path);
  NoiseData left, right;
  const double base = RssMb();
  ResetPeakRss();
  for (auto _ : state) {
    state.PauseTiming();
    left.ClearSamples();
    right.ClearSamples();
    if (cold) DropFromCache(path);
    state.ResumeTiming();
    WavFileLoader loader;
    if (!loader.Load2(path.string(), &left, &right, -1)) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(right.m_sampleCount);
  }
  // Set here without Report, so this benchmark gives no bytes-per-second rate.
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["base_rss_MB"] = base;
  state.counters["frames"] = left.m_sampleCount;
}
// With no fixed iteration count, the library repeats the opening until it has timed enough.
BENCHMARK(BM_OpenRecording)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
