#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AnalysedDayFile.h"
#include "DocBenchEnv.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "import/AnalysedSheets.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsxWriter.h"

namespace {

using benchsupport::Env;

// A one-third-octave serial log: lines of 43 fixed-width values at 100 ms.
std::string SerialLog(int lines) {
  std::string path = (Env().folder / ("serial" + std::to_string(lines) + ".NX")).string();
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "Name:P1 Serial:1\r\n2016-03-05 08:05:00\r\n1/3-LOG Sample:100ms\r\n"
         "R:30-130dB Ts=10:00:00 Wei:A\r\nx\r\ny\r\nNo.     SPL(Z) SPL(C) 1kHz 8Hz\r\n";
  char field[32];
  for (int i = 0; i < lines; ++i) {
    std::string line;
    std::snprintf(field, sizeof field, "%08d%9.1f", i, 40.0 + i % 50);
    line += field;
    for (int k = 1; k < 43; ++k) {
      std::snprintf(field, sizeof field, "%7.1f", 30.0 + (i + k) % 60);
      line += field;
    }
    out << line << "\r\n";
  }
  return path;
}

// A level-time text export: nine levels per row at 46.875 per second.
std::string TextExport(int rows) {
  std::string path = (Env().folder / ("export" + std::to_string(rows) + "_L_T.txt")).string();
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
         "P1 2016-03-05 08:05:00 STA01 10:00:00 A\r\nfrequency:46.875\r\n"
         "Time\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n";
  char field[32];
  for (int i = 0; i < rows; ++i) {
    std::string line;
    for (int k = 0; k < 9; ++k) {
      std::snprintf(field, sizeof field, " %5.1f", 30.0 + (i + k) % 60);
      line += field;
    }
    out << line << "\r\n";
  }
  return path;
}

void Run(benchmark::State& state, const std::string& path, int code) {
  CTarvexDoc doc;
  for (auto _ : state) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    tarvex::readers::ReadThreadProc(&doc);
    doc.FinishRead();
    benchmark::DoNotOptimize(doc.GetSampleCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  state.counters["samples"] = doc.GetSampleCount();
}

void BM_SerialLog(benchmark::State& state) {
  Run(state, SerialLog(static_cast<int>(state.range(0))), 14);
}
BENCHMARK(BM_SerialLog)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TextExport(benchmark::State& state) {
  Run(state, TextExport(static_cast<int>(state.range(0))), 21);
}
BENCHMARK(BM_TextExport)->Arg(600000)->Unit(benchmark::kMillisecond);

// A day of one-second rows analysed into one-third-octave bands (86,400 rows of 26 columns: the
// time, the integral time and 24 bands), as a workbook of the "1_3OCT_Analyzed" sheet.
std::string AnalysedDayWorkbook() {
  const std::string path = (Env().folder / "analysed-day.xlsx").string();
  if (std::filesystem::exists(path)) return path;
  std::string error;
  if (!loadertest::WriteAnalysedDays(path, 1, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return path;
}

// File Open of that workbook up to a document whose samples a view can draw: the kind of the
// file from its sheets, then the read. Counters: peak_rss_MB (the highest resident memory of the
// run, in MB) and the samples read.
void BM_AnalysedDayWorkbook(benchmark::State& state) {
  const std::string path = AnalysedDayWorkbook();
  CTarvexDoc doc;
  benchsupport::ResetPeakRss();
  for (auto _ : state) {
    const int code = AnalysedSheetFileType(path);
    if (code != 11) state.SkipWithError("not an analysed workbook");
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    tarvex::readers::ReadThreadProc(&doc);
    doc.FinishRead();
    benchmark::DoNotOptimize(doc.GetSampleCount());
  }
  state.counters["peak_rss_MB"] = benchsupport::PeakRssMb();
  state.counters["samples"] = doc.GetSampleCount();
}
BENCHMARK(BM_AnalysedDayWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of that read which opens the workbook (its cells in memory), for where the time goes.
void BM_AnalysedDayWorkbookOpen(benchmark::State& state) {
  const std::string path = AnalysedDayWorkbook();
  benchsupport::ResetPeakRss();
  for (auto _ : state) {
    std::string error;
    auto book = tarvex::excel::Workbook::Open(path, &error);
    if (!book) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(book.get());
  }
  state.counters["peak_rss_MB"] = benchsupport::PeakRssMb();
}
BENCHMARK(BM_AnalysedDayWorkbookOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
