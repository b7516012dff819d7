// File Open of a day's analysed workbook (86,400 rows of 26 columns) up to its first picture.
//
// BM_DayToDocPicture: in a fresh process per iteration (the heap as cold as at the program's
// first open): the kind of the file from its sheets, the read, the document's figures after it,
// and the picture of the document's levels (one column per display step, at most 1,600, drawn
// on a canvas of the view's size). Counter child_peak_MB: the child's highest resident memory.
//
// BM_ProgramFileToPicture: the program started with the file on the display of $DISPLAY (run
// under xvfb-run with a 1600x1000 screen), up to the curve's colour on the screen: arg 1 a day's
// workbook, arg 7 a week's (604,800 rows); the same with a workbook of ten rows (arg 0) is the
// start-up's part. Counters: peak_MB, the program's highest resident memory, and cpu_s, its
// processor seconds (all threads) up to the curve. Skipped without a display.
// TARVEX_BENCH_PROGRAM names another build of the program to start (a before-and-after
// comparison).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "AnalysedWorkbooks.h"
#include "DocBenchEnv.h"
#include "curveview/DocDisplay.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "import/AnalysedSheets.h"
#include "platform/canvas/Canvas.h"

#ifdef TARVEX_BENCH_X11
#include "ProgramRun.h"
#endif

namespace {

using benchsupport::Env;
using Clock = std::chrono::steady_clock;

std::string DayWorkbook() { return benchsupport::DayWorkbook(Env().folder); }
std::string WeekWorkbook() { return benchsupport::WeekWorkbook(Env().folder); }
std::string TinyWorkbook() { return benchsupport::TinyWorkbook(Env().folder); }

// The document's way from the file to its picture, as File Open and the view go it.
void FileToDocPicture(const std::string& path) {
  CTarvexDoc doc;
  const int code = AnalysedSheetFileType(path);
  if (code != 11) std::_Exit(3);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
  tarvex::readers::ReadThreadProc(&doc);
  doc.FinishRead();
  const int count = doc.GetSampleCount();
  if (count != 86400) std::_Exit(4);
  DocDisplay display;
  display.StartOver(count);
  tarvex::canvas::Canvas picture(1600, 900);
  const int width = 1600 - 60;
  display.FitStep(count, width);
  const int step = std::max(1, display.Step());
  const int a = doc.AnalysedColumn();
  const tarvex::canvas::Pen pen{0xFFF09E9Fu};
  int x = 50;
  for (int i = 0; i < count && x < 1600 - 10; i += step, ++x) {
    const int last = std::min(count, i + step);
    float v = doc.Samples().Value(size_t(i), a);
    for (int q = i + 1; q < last; ++q) v = std::max(v, doc.Samples().Value(size_t(q), a));
    picture.DrawLine(pen, x, 880, x, 880 - int(v * 5));
  }
}

constexpr const char* kChildRead = "--child-read";

// The child's part: the way above, its seconds written to the pipe fd.
int ChildRead(const std::string& path, int fd) {
  Env();
  const auto start = Clock::now();
  FileToDocPicture(path);
  // Its own peak from /proc: a child's resource usage would count the forked parent's too.
  const double figures[2] = {std::chrono::duration<double>(Clock::now() - start).count(),
                             benchsupport::PeakRssMb()};
  return ::write(fd, figures, sizeof figures) == sizeof figures ? 0 : 2;
}

void BM_DayToDocPicture(benchmark::State& state) {
  const std::string path = DayWorkbook();
  double peak = 0;
  for (auto _ : state) {
    benchsupport::ChildFigures figures;
    if (!benchsupport::RunChildMode("bench_fileopen", kChildRead, path, figures))
      return state.SkipWithError("the child's read failed");
    state.SetIterationTime(figures.seconds);
    peak = std::max(peak, figures.peakMb);
  }
  state.counters["child_peak_MB"] = peak;
  state.SetLabel("fresh process: kind, read, figures, picture of 86,400 rows");
}
BENCHMARK(BM_DayToDocPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

#ifdef TARVEX_BENCH_X11
const char* Program() {
  const char* program = std::getenv("TARVEX_BENCH_PROGRAM");
  return program ? program : TARVEX_PROGRAM;
}

// Seconds from the program's start with path until its curve is on the screen (0 or less:
// never within 60 s); peakMb the program's highest resident memory, cpuSeconds the processor
// time of all its threads until then (less bent by the machine's load than the wall time).
double ProgramToPicture(Display* display, const std::string& program, const std::string& path,
                        double& peakMb, double& cpuSeconds) {
  const auto start = Clock::now();
  const pid_t pid = benchsupport::StartProgram(program, path, Env().folder);
  const bool shown = benchsupport::WaitForCurve(display, pid);
  const double found = shown ? benchsupport::SecondsSince(start) : -1;
  peakMb = 0;
  std::ifstream statusFile("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(statusFile, line);)
    if (line.rfind("VmHWM:", 0) == 0) peakMb = std::stod(line.substr(6)) / 1024.0;
  cpuSeconds = 0;
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // After the command's closing parenthesis: state is field 3, utime and stime fields 14, 15.
  if (const std::size_t paren = stat.rfind(')'); paren != std::string::npos) {
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (fields >> utime >> stime) cpuSeconds = double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return found;
}

void BM_ProgramFileToPicture(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return state.SkipWithError("no display (run under xvfb-run -s \"-screen 0 1600x1000x24\")");
  const int days = int(state.range(0));
  const std::string path = days == 7 ? WeekWorkbook() : days == 1 ? DayWorkbook() : TinyWorkbook();
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    double peakMb = 0, cpuSeconds = 0;
    const double seconds = ProgramToPicture(display, Program(), path, peakMb, cpuSeconds);
    if (seconds <= 0) {
      XCloseDisplay(display);
      return state.SkipWithError("no curve on the screen");
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, peakMb);
    cpu += cpuSeconds;
  }
  XCloseDisplay(display);
  state.counters["peak_MB"] = peak;
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.SetLabel(days == 7   ? "the program with a week's workbook"
                 : days == 1 ? "the program with a day's workbook"
                             : "the program with ten rows (start-up)");
}
BENCHMARK(BM_ProgramFileToPicture)->Arg(0)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kChildRead) return ChildRead(argv[2], std::atoi(argv[3]));
#ifdef TARVEX_BENCH_X11
  // --once PROGRAM FILE: one start of PROGRAM with FILE, ended once its curve is on the screen;
  // prints the seconds and the program's processor seconds until then (a timer of whole
  // processes can time this process instead).
  // --workbooks FOLDER makes the day's, the week's and the ten rows' workbooks there.
  if (argc == 3 && std::string(argv[1]) == "--workbooks") {
    std::printf("%s\n%s\n%s\n", benchsupport::DayWorkbook(argv[2]).c_str(),
                benchsupport::WeekWorkbook(argv[2]).c_str(), benchsupport::TinyWorkbook(argv[2]).c_str());
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--once") {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    double peakMb = 0, cpuSeconds = 0;
    const double seconds = ProgramToPicture(display, argv[2], argv[3], peakMb, cpuSeconds);
    XCloseDisplay(display);
    std::printf("%.4f %.2f\n", seconds, cpuSeconds);
    return seconds > 0 ? 0 : 1;
  }
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
