// File Exit as the user waits for it: the program started as a user starts it with a workbook
// on the display of $DISPLAY (run under xvfb-run -s "-screen 0 1600x1000x24"), its curve on the
// screen, then File Exit chosen in its menu with keys (Alt+F, X); the time from the X to the
// process's end. Arg 0: a workbook of ten rows open; 1: a day's workbook (86,400 rows).
// TARVEX_BENCH_PROGRAM names another build of the program (a before-and-after comparison).
//
// `bench_program_exit --once PROGRAM FILE` runs one exit and prints its seconds, for a timer
// that pairs runs of two builds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AnalysedWorkbooks.h"
#include "BenchSupport.h"
#include "ProgramRun.h"

namespace {

using namespace benchsupport;

TempFolder& Folder() {
  static TempFolder folder("tarvex-bench-exit-");
  return folder;
}

// Seconds from the command to the process's end; below 0 when a step failed (why is set).
double OneExit(Display* display, const std::string& program, const std::string& file,
               const char*& why) {
  const pid_t pid = StartProgram(program, file, Folder().path());
  if (!WaitForCurve(display, pid)) {
    why = "no curve on the screen";
    WaitForEnd(pid, ProgramClock::now(), 0);
    return -1;
  }
  const Window main = MainWindowOf(display, pid);
  ProgramClock::time_point sent;
  if (main == 0 || !ChooseFileExit(display, main, sent)) {
    why = "the File menu did not open";
    WaitForEnd(pid, ProgramClock::now(), 0);
    return -1;
  }
  const double seconds = WaitForEnd(pid, sent);
  if (seconds < 0) why = "the program did not end within 30 s";
  return seconds;
}

const char* Program() {
  const char* program = std::getenv("TARVEX_BENCH_PROGRAM");
  return program ? program : TARVEX_PROGRAM;
}

void BM_ProgramFileExit(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return state.SkipWithError("no display (run under xvfb-run -s \"-screen 0 1600x1000x24\")");
  const std::string file =
      state.range(0) == 1 ? DayWorkbook(Folder().path()) : TinyWorkbook(Folder().path());
  for (auto _ : state) {
    const char* why = "";
    const double seconds = OneExit(display, Program(), file, why);
    if (seconds < 0) {
      state.SkipWithError(why);
      break;
    }
    state.SetIterationTime(seconds);
  }
  XCloseDisplay(display);
  state.SetLabel(state.range(0) == 1 ? "File Exit with a day's workbook open"
                                     : "File Exit with ten rows open");
}
BENCHMARK(BM_ProgramFileExit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--once") {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const char* why = "";
    const double seconds = OneExit(display, argv[2], argv[3], why);
    XCloseDisplay(display);
    if (seconds < 0) std::fprintf(stderr, "%s\n", why);
    std::printf("%.4f\n", seconds);
    return seconds < 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
