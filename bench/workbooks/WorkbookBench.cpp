// Opening a day of one-second rows (86,400 rows of a time text and 25 levels, 26 cells a row)
// written as an .xlsx workbook, and a week of them (604,800 rows), and listing the day's sheet
// names. Counters: peak_rss_MB, the
// highest resident memory during the run, and cells per second. The goal: the whole open
// well under a second and a few hundred MB at most.
//
// BM_AnalysedWeekFileOpen: File Open of a week's analysed workbook (604,800 one-second rows of
// 26 columns, some 75 MB), from the kind of the file to the samples the document holds, in a
// fresh process per iteration (its heap as cold as the program's). Counter child_peak_MB: the
// child's highest resident memory, the open's own (the writing of the workbook is not in it).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AnalysedDayFile.h"
#include "BenchSupport.h"
#include "DocBenchEnv.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "import/AnalysedSheets.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsxWriter.h"

namespace {

namespace fs = std::filesystem;
namespace ex = tarvex::excel;

constexpr int kRows = 86400;  // a day
constexpr int kLevels = 25;

// A workbook of `days` days of rows, written once.
fs::path WriteWorkbook(const fs::path& folder, int days) {
  const int rows = kRows * days;
  fs::path p = folder / (std::to_string(days) + "days.xlsx");
  ex::XlsxWriter writer(p);
  int sheet = writer.AddSheet("Data");
  writer.WriteText(sheet, 0, 0, "Time");
  for (int c = 1; c <= kLevels; ++c) writer.WriteText(sheet, 0, c, "L" + std::to_string(c));
  for (int r = 1; r <= rows; ++r) {
    char time[32];
    std::snprintf(time, sizeof time, "2024-05-%02d %02d:%02d:%02d", 1 + (r - 1) / kRows, (r - 1) / 3600 % 24,
                  (r - 1) / 60 % 60, (r - 1) % 60);
    writer.WriteText(sheet, r, 0, time);
    for (int c = 1; c <= kLevels; ++c) writer.WriteNumber(sheet, r, c, 40 + (r * 7 + c) % 500 / 10.0);
  }
  std::string error;
  if (!writer.Close(&error)) std::fprintf(stderr, "%s\n", error.c_str());
  return p;
}

const benchsupport::TempFolder& Folder() {
  static const benchsupport::TempFolder folder("tarvex-workbook-bench-");
  return folder;
}

const fs::path& DayWorkbook() {
  static const fs::path path = WriteWorkbook(Folder().path(), 1);
  return path;
}

const fs::path& WeekWorkbook() {
  static const fs::path path = WriteWorkbook(Folder().path(), 7);
  return path;
}

// Arg: days (1 or 7).
void BM_OpenWorkbook(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  const fs::path& path = days == 7 ? WeekWorkbook() : DayWorkbook();
  benchsupport::ResetPeakRss();
  for (auto _ : state) {
    std::string error;
    auto book = ex::Workbook::Open(path, &error);
    if (!book) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(book.get());
  }
  state.counters["peak_rss_MB"] = benchsupport::PeakRssMb();
  state.counters["cells_per_s"] = benchmark::Counter(
      double(kRows * days + 1) * (kLevels + 1), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = double(fs::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_OpenWorkbook)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_SheetNamesOfDayWorkbook(benchmark::State& state) {
  const fs::path& path = DayWorkbook();
  for (auto _ : state) {
    std::vector<std::string> names;
    std::string error;
    if (!ex::Workbook::SheetNames(path, names, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(names.data());
  }
}
BENCHMARK(BM_SheetNamesOfDayWorkbook)->Unit(benchmark::kMillisecond);

const fs::path& AnalysedWeekWorkbook() {
  static const fs::path path = [] {
    fs::path p = Folder().path() / "analysed-week.xlsx";
    std::string error;
    if (!loadertest::WriteAnalysedDays(p, 7, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }();
  return path;
}

constexpr const char* kChildFileOpen = "--child-file-open";
constexpr int kWeekRows = 7 * kRows;

// The child's part: File Open of the workbook at path, its seconds and its peak (MB) written
// to the pipe fd.
int ChildFileOpen(const char* path, int fd) {
  benchsupport::Env();
  const auto start = std::chrono::steady_clock::now();
  CTarvexDoc doc;
  const int code = AnalysedSheetFileType(path);
  if (code != 11) return 3;
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
  tarvex::readers::ReadThreadProc(&doc);
  doc.FinishRead();
  if (doc.GetSampleCount() != kWeekRows) return 4;
  const double figures[2] = {
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
      benchsupport::PeakRssMb()};
  return ::write(fd, figures, sizeof figures) == sizeof figures ? 0 : 2;
}

void BM_AnalysedWeekFileOpen(benchmark::State& state) {
  const fs::path& path = AnalysedWeekWorkbook();
  double peak = 0;
  for (auto _ : state) {
    benchsupport::ChildFigures figures;
    if (!benchsupport::RunChildMode("bench_workbooks", kChildFileOpen, path.string(), figures))
      return state.SkipWithError("the child's File Open failed");
    state.SetIterationTime(figures.seconds);
    peak = std::max(peak, figures.peakMb);
  }
  state.counters["child_peak_MB"] = peak;
  state.counters["file_MB"] = double(fs::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_AnalysedWeekFileOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kChildFileOpen) == 0)
    return ChildFileOpen(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
