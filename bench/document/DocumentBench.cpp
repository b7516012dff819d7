/*
 * Times two document operations on generated data: reading an instrument text file, and computing
 * background levels over samples that already carry events. The read benchmark writes its input
 * once, sets the file type and path on a document, then repeats the read and its finishing step on
 * that same document. The background benchmark fills samples and events directly, so no file is
 * read.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DocBenchEnv.h"
#include <atomic>

#include "document/DocMetrics.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"

namespace {

using benchsupport::Env;

// An NX3580 file of rows x 10 value columns at 100 ms.
std::string MakeFile(int rows) {
  std::string path = (Env().folder / ("bench" + std::to_string(rows) + ".NX")).string();
  // A file left from an earlier run is reused by row count alone, so a change to the contents
  // written below needs the old file removed.
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "NX3580\r\n测点:P1\r\n类型:1/1OCT\r\n开始时间:2021-05-04 00:00:00\r\n"
         "间隔:100ms\r\n[data]\r\n";
  for (int c = 0; c < 10; ++c) out << "L" << c << " ";
  out << "Time\r\n";
  char row[256];
  for (int r = 0; r < rows; ++r) {
    int n = 0;
    for (int c = 0; c < 10; ++c) {
      // Values run from 40.0 to 89.9: row 100, column 0 gives 700 % 500 / 10.0 = 20.0, so 60.0.
      n += std::snprintf(row + n, sizeof row - n, "%.1f\t", 40.0 + (r * 7 + c) % 500 / 10.0);
    }
    std::snprintf(row + n, sizeof row - n, "00:00:00:000\r\n");
    out << row;
  }
  return path;
}

void BM_ReadInstrumentTextFile(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string path = MakeFile(rows);
  CTarvexDoc doc;
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 27; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
  for (auto _ : state) {
    tarvex::readers::ReadThreadProc(&doc);
    doc.FinishRead();
    benchmark::DoNotOptimize(doc.GetSampleCount());
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<long long>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadInstrumentTextFile)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BackgroundLevels(benchmark::State& state) {
  Env();
  const int samples = static_cast<int>(state.range(0));
  CTarvexDoc doc;
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    for (int i = 0; i < samples; ++i) {
      CDateObject s;
      s.SetColumn(0, 40.0f + i % 30);
      // Ten consecutive samples share one second.
      d.samples.Append(s, 1620057600 + i / 10, 0);
    }
    // For 3,000,000 samples this makes 3,000 events, each ending 100 samples after its start and
    // inside the data.
    for (int e = 0; e + 100 < samples; e += 1000) {
      CEventObject ev;
      ev.m_start = e;
      ev.m_end = e + 100;
      d.events.push_back(ev);
    }
  });
  // Stays false, so no run is cancelled.
  const std::atomic<bool> cancel{false};
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvex::doc::BackgroundLevels(doc.Samples(), doc.Events(), doc.CurrentAverageSettings(), cancel));
  }
  state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_BackgroundLevels)->Arg(3000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
