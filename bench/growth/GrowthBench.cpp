// The growth of every operation a user starts on a file's samples: each runs at n, 4n and 16n
// samples (rows, frames), and the end of the run prints, per operation, the exponent k of
// time ~ size^k from n to 16n and from 4n to 16n. k near 1 is linear; n log n gives a little
// over 1 (about 1.05 to 1.1 at these sizes); k of 1.5 or more is a step that grows with the
// input inside a loop over it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DocBenchEnv.h"
#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "curveview/OctAnalysis.h"
#include "document/NoiseData.h"
#include "document/EventIdentify.h"
#include "document/EventMethods.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "import/SavedLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/sync/SideBySidePool.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsxWriter.h"

namespace {

using benchsupport::Env;
namespace fs = std::filesystem;

// ---- Files the readers read ----------------------------------------------------------------

std::string Path(const std::string& name) { return (Env().folder / name).string(); }

// A file made once per size by write(out).
std::string MadeFile(const std::string& name, const std::function<void(std::ofstream&)>& write) {
  const std::string path = Path(name);
  if (fs::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  write(out);
  return path;
}

// A one-third-octave serial log (code 14): lines of 43 fixed-width values at 100 ms.
std::string SerialLog(long long lines) {
  return MadeFile("serial" + std::to_string(lines) + ".NX", [&](std::ofstream& out) {
    out << "Name:P1 Serial:1\r\n2016-03-05 08:05:00\r\n1/3-LOG Sample:100ms\r\n"
           "R:30-130dB Ts=10:00:00 Wei:A\r\nx\r\ny\r\nNo.     SPL(Z) SPL(C) 1kHz 8Hz\r\n";
    char field[32];
    for (long long i = 0; i < lines; ++i) {
      std::string line;
      std::snprintf(field, sizeof field, "%08lld%9.1f", i, 40.0 + i % 50);
      line += field;
      for (int k = 1; k < 43; ++k) {
        std::snprintf(field, sizeof field, "%7.1f", 30.0 + (i + k) % 60);
        line += field;
      }
      out << line << "\r\n";
    }
  });
}

const char kExportHead[] =
    "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
    "P1 2016-03-05 08:05:00 STA01 10:00:00 A\r\nfrequency:46.875\r\n";

// A level-time text export (code 21): nine levels a row.
std::string TextExport(long long rows) {
  return MadeFile("export" + std::to_string(rows) + "_L_T.txt", [&](std::ofstream& out) {
    out << kExportHead << "Time\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n";
    char field[32];
    for (long long i = 0; i < rows; ++i) {
      std::string line;
      for (int k = 0; k < 9; ++k) {
        std::snprintf(field, sizeof field, " %5.1f", 30.0 + (i + k) % 60);
        line += field;
      }
      out << line << "\r\n";
    }
  });
}

// The one-level text export: a level of two digits a line.
std::string OneLevelExport(long long rows) {
  return MadeFile("single" + std::to_string(rows) + "_L_T.txt", [&](std::ofstream& out) {
    out << kExportHead << "Time\tLAFinst(dB)\r\nx\r\ny\r\n";
    for (long long i = 0; i < rows; ++i) out << 40 + i % 50 << "\n";
  });
}

// An instrument text file (code 27): ten value columns at 100 ms.
std::string InstrumentText(long long rows) {
  return MadeFile("nx" + std::to_string(rows) + ".NX", [&](std::ofstream& out) {
    out << "NX3580\r\n测点:P1\r\n类型:1/1OCT\r\n开始时间:2021-05-04 00:00:00\r\n"
           "间隔:100ms\r\n[data]\r\n";
    for (int c = 0; c < 10; ++c) out << "L" << c << " ";
    out << "Time\r\n";
    char row[256];
    for (long long r = 0; r < rows; ++r) {
      int n = 0;
      for (int c = 0; c < 10; ++c)
        n += std::snprintf(row + n, sizeof row - n, "%.1f\t", 40.0 + (r * 7 + c) % 500 / 10.0);
      std::snprintf(row + n, sizeof row - n, "00:00:00:000\r\n");
      out << row;
    }
  });
}

// A level log of one value a line.
std::string LevelLog(long long rows) {
  return MadeFile("level" + std::to_string(rows) + ".txt", [&](std::ofstream& out) {
    out << "Time LAeqt\rsecond\r";
    for (long long i = 0; i < rows; ++i) out << (i % 2 ? "50.1\r" : "61.7\r");
  });
}

// A workbook of rows x 10 numbers, written by the workbook writer.
bool WriteWorkbook(const std::string& path, long long rows) {
  tarvex::excel::XlsxWriter writer(path);
  const int sheet = writer.AddSheet("Data");
  for (long long r = 0; r < rows; ++r)
    for (int c = 0; c < 10; ++c) writer.WriteNumber(sheet, int(r), c, 40.0 + double((r + c) % 500) / 10);
  std::string error;
  return writer.Close(&error);
}

std::string Workbook(long long rows) {
  const std::string path = Path("book" + std::to_string(rows) + ".xlsx");
  if (!fs::exists(path)) WriteWorkbook(path, rows);
  return path;
}

void ReadDocument(benchmark::State& state, const std::string& path, int code) {
  CTarvexDoc doc;
  for (auto _ : state) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    tarvex::readers::ReadThreadProc(&doc);
    doc.FinishRead();
    benchmark::DoNotOptimize(doc.GetSampleCount());
  }
  if (doc.GetSampleCount() == 0) state.SkipWithError("nothing read");
  state.counters["samples"] = double(doc.GetSampleCount());
}

// ---- Documents the analyses run on ---------------------------------------------------------

// A level at sample k: a 40-second flyover (peak 85 dB over 50 dB) every 300 s at 10 a second.
float Level(long long k) {
  const double t = static_cast<double>(k % 3000) / 10;
  const double d = (t - 60.0) / 8.0;
  return static_cast<float>(50.0 + 35.0 * std::exp(-d * d) + 0.5 * std::sin(k * 0.37));
}

// n samples at 10 a second, the level in column 0 and (with spectrum) a spectrum in the
// columns of code 17; with labelled, every sample carries a label of the file's own.
void Fill(CTarvexDoc& doc, long long n, bool spectrum, bool labelled) {
  doctest::RemoveAllSamples(doc);
  doc.ClearEvents();
  const std::int64_t start = 1620093600;
  for (long long k = 0; k < n; ++k) {
    CDateObject s;
    const float level = Level(k);
    s.m_value[1] = level;
    if (spectrum)
      for (int i = 0; i < 24; ++i) s.m_value[10 + i] = level - 8 - 0.3f * float(i);
    const std::int64_t time = start + k / 10;
    const int hundredths = int(k % 10) * 10;
    if (labelled) {
      doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.samples.AppendLabelled(s, time, hundredths, "2021-05-04 " + std::to_string(k)); });
    } else {
      doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.samples.Append(s, time, hundredths); });
    }
  }
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = 10; });
  doc.SetEventMinValue(65);
  doc.SetEventTs(8);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = spectrum ? 17 : 27; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = spectrum ? 33 : 1; });
}

// A document filled before each timed run (filling it is not the operation). The operation
// runs once untimed first: the allocator then holds the memory of a run's large vectors (its
// threshold for mapping them afresh rises after the first is freed), so that a row's times do
// not depend on the rows run before it in the same process (the unlabelled and the labelled
// rows do the same work and find the same events, the "events" counter).
// These rows time the method alone; what the user waits for after the command, in the
// program, is timed by bench_commands_in_program (analysis/*, view/*, export/*).
void OnDocument(benchmark::State& state, bool spectrum, bool labelled,
                const std::function<void(CTarvexDoc&)>& op) {
  Env();
  CTarvexDoc doc;
  Fill(doc, state.range(0), spectrum, labelled);
  op(doc);
  for (auto _ : state) {
    state.PauseTiming();
    Fill(doc, state.range(0), spectrum, labelled);
    state.ResumeTiming();
    op(doc);
  }
  state.counters["events"] = double(doc.Events().size());
}

// ---- Level channels and recordings the views draw ------------------------------------------

constexpr int kWidth = 1920;
const BandRect kBand{0, 0, kWidth + 54, 400};

// A level channel of n values in a memory store, as the curve view's data.
struct LevelChannel {
  NoiseData source;
  NoiseViewData view;
  explicit LevelChannel(long long n) {
    NoiseDataCore t;
    t.m_modeWord = 1;
    t.m_paged = 1;
    t.m_bytesPerSample = 4;
    t.m_sampleCount = int(n);
    t.m_startTime = 1433116800;
    source.InitFrom(t);
    source.m_interval = 0.05f;
    float* block = reinterpret_cast<float*>(source.m_store.GetBlock());
    for (long long i = 0; i < n; ++i) block[i] = 50.0f + 20.0f * std::sin(float(i) * 0.001f) + float(i % 7);
    view.SetData(source);
    view.ShowWindow(0, 0, 0);
    view.ShowSamplesAs(1);
    view.SetValueRange(200, 0);
  }
};

// A 48 kHz 16-bit mono recording of `frames` frames of noise, written once.
std::string Recording(long long frames) {
  const std::string path = Path("rec" + std::to_string(frames) + ".wav");
  if (fs::exists(path)) return path;
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  std::vector<unsigned char> header(44, 0);
  if (::write(fd, header.data(), 44) != 44) std::abort();
  std::vector<std::int16_t> buf(48000);
  std::uint32_t seed = 7;
  for (long long done = 0; done < frames; done += static_cast<long long>(buf.size())) {
    for (auto& x : buf) {
      seed = seed * 1664525u + 1013904223u;
      x = static_cast<std::int16_t>(static_cast<std::int32_t>(seed >> 16) / 4 - 8192);
    }
    const std::size_t count = std::size_t(std::min<long long>(frames - done, static_cast<long long>(buf.size())));
    if (::write(fd, buf.data(), count * 2) != ssize_t(count * 2)) std::abort();
  }
  ::close(fd);
  return path;
}

void MapRecording(const std::string& path, long long frames, NoiseData& left, NoiseViewData& view) {
  NoiseDataCore t;
  t.m_formatTag = kWaveFormatPcm;
  t.m_paged = 1;
  t.m_bytesPerSample = 2;
  t.m_sampleRate = 48000;
  t.m_sampleCount = int(frames);
  t.m_sensitivity = 50.0f;
  left.InitPagedFrom(t, path, 44, 1, 1);
  view.SetData(left);
  view.ShowWindow(0, 0, 0);
}

// ---- The operations ------------------------------------------------------------------------

struct Operation {
  const char* name;
  long long n;  // the smallest size; 4n and 16n follow
  std::function<void(benchmark::State&)> run;
};

// Operations whose work runs on threads of their own are timed by the clock; the others by the
// processor time of the process (a modal-wait job runs on a worker), which a busy machine
// disturbs less.
bool TimedByClock(const std::string& name) {
  return name.rfind("picture/wave", 0) == 0 || name == "analysis/octave_third" ||
         name == "save/saved_log";
}

std::vector<Operation> Operations() {
  return {
      {"read/serial_log", 25000, [](benchmark::State& s) { ReadDocument(s, SerialLog(s.range(0)), 14); }},
      {"read/text_export", 50000, [](benchmark::State& s) { ReadDocument(s, TextExport(s.range(0)), 21); }},
      {"read/text_export_one_level", 200000,
       [](benchmark::State& s) { ReadDocument(s, OneLevelExport(s.range(0)), 21); }},
      {"read/instrument_text", 25000, [](benchmark::State& s) { ReadDocument(s, InstrumentText(s.range(0)), 27); }},
      {"read/level_log", 200000,
       [](benchmark::State& s) {
         const std::string path = LevelLog(s.range(0));
         CTarvexDoc doc;
         for (auto _ : s) {
           tarvex::readers::ReadLevelLog(doc, nullptr, path);
           benchmark::DoNotOptimize(doc.GetSampleCount());
         }
         if (doc.GetSampleCount() == 0) s.SkipWithError("nothing read");
       }},
      {"read/workbook", 10000,
       [](benchmark::State& s) {
         const std::string path = Workbook(s.range(0));
         for (auto _ : s) {
           std::string error;
           auto book = tarvex::excel::Workbook::Open(path, &error);
           if (!book) s.SkipWithError(error.c_str());
           benchmark::DoNotOptimize(book.get());
         }
       }},
      {"analysis/simple", 200000,
       [](benchmark::State& s) { OnDocument(s, false, false, [](CTarvexDoc& d) { benchmark::DoNotOptimize(tarvex::doc::IdentifyEvents(d, 21)); }); }},
      {"analysis/simple_labelled", 200000,
       [](benchmark::State& s) { OnDocument(s, false, true, [](CTarvexDoc& d) { benchmark::DoNotOptimize(tarvex::doc::IdentifyEvents(d, 21)); }); }},
      {"analysis/precise", 25000,
       [](benchmark::State& s) { OnDocument(s, true, false, [](CTarvexDoc& d) { benchmark::DoNotOptimize(tarvex::doc::IdentifyEvents(d, 17)); }); }},
      {"analysis/precise_labelled", 25000,
       [](benchmark::State& s) { OnDocument(s, true, true, [](CTarvexDoc& d) { benchmark::DoNotOptimize(tarvex::doc::IdentifyEvents(d, 17)); }); }},
      {"analysis/leq_statistics", 200000,
       [](benchmark::State& s) { OnDocument(s, false, false, [](CTarvexDoc& d) { d.OnCalculateLeq(); }); }},
      {"analysis/db31470", 200000,
       [](benchmark::State& s) {
         Env();
         CTarvexDoc doc;
         Fill(doc, s.range(0), false, false);
         if (std::optional<EventAnalysis> run = tarvex::doc::IdentifyEvents(doc, 21)) doc.SetEvents(run->events);
         const std::vector<float> levels = eventmethods::AnalysedLevels(doc);
         for (auto _ : s) benchmark::DoNotOptimize(db31470::Evaluate(levels, doc.Db31470Events(), doc.SampleRate()));
         s.counters["events"] = double(doc.Events().size());
       }},
      {"analysis/octave_third", 480000,
       [](benchmark::State& s) {
         const long long frames = s.range(0);
         NoiseData left;
         NoiseViewData view;
         MapRecording(Recording(frames), frames, left, view);
         for (auto _ : s) {
           const OctChannelSettings settings = OctChannelSettings::From(left);
           OctThreadParam param;
           OctResult result;
           if (!PlanOctSegment(OctKind::Spectrum, 3, {0, frames - 1, 0, "rec.wav"}, settings, 100, 0, result, param).Ok())
             s.SkipWithError("no plan");
           StoreOctSampleSource source(view, settings);
           param.source = &source;
           RunOctWorker(OctKind::Spectrum, param);
           FinishOctResult(OctKind::Spectrum, param, 100, "rec.wav", result);
           benchmark::DoNotOptimize(result.levels.data());
         }
       }},
      {"save/saved_log", 50000,
       [](benchmark::State& s) {
         Env();
         std::array<NoiseData, 8> slots;
         for (int c : {0, 3}) {
           NoiseDataCore t;
           t.m_quantityName = "时间";
           t.m_columnName = c == 0 ? "LAFi-1" : "LAeqt-1";
           t.m_unit = "dB";
           t.m_bytesPerSample = 4;
           t.m_paged = 1;
           t.m_sampleCount = int(s.range(0));
           t.m_startTime = 1620093600;
           t.m_endTime = t.m_startTime + s.range(0) / 2;
           slots[std::size_t(c)].InitFrom(t);
           slots[std::size_t(c)].m_interval = 0.5f;
           float* block = reinterpret_cast<float*>(slots[std::size_t(c)].m_store.GetBlock());
           for (long long i = 0; i < s.range(0); ++i) block[i] = Level(i);
         }
         SavedLogView view;
         view.frameTitle = "run";
         view.logSlots = slots.data();
         CTarvexDoc doc;
         const std::string path = Path("saved.log");
         for (auto _ : s)
           if (!SaveLogFile(path, view)) s.SkipWithError("not saved");
       }},
      {"save/workbook", 10000,
       [](benchmark::State& s) {
         const std::string path = Path("saved.xlsx");
         for (auto _ : s)
           if (!WriteWorkbook(path, s.range(0))) s.SkipWithError("not saved");
       }},
      {"picture/log_exact_columns", 400000,
       [](benchmark::State& s) {
         // A channel as it comes from its file: nothing of it summed up yet.
         for (auto _ : s) {
           s.PauseTiming();
           auto channel = std::make_unique<LevelChannel>(s.range(0));
           s.ResumeTiming();
           channel->view.BuildColumnData(kBand, 1);
           benchmark::DoNotOptimize(channel->view.FloatColumns().maxima.data());
           s.PauseTiming();
           channel.reset();
           s.ResumeTiming();
         }
       }},
      {"picture/log_redraw", 400000,
       [](benchmark::State& s) {
         LevelChannel channel(s.range(0));
         channel.view.BuildColumnData(kBand, 1);
         tarvex::canvas::Canvas canvas(kBand.right, kBand.bottom);
         CurveViewSettings settings;
         for (auto _ : s) {
           channel.view.DrawChannelBand(kBand, settings, canvas);
           benchmark::DoNotOptimize(canvas.Data());
         }
       }},
      {"picture/wave_exact_overview", 2880000,
       [](benchmark::State& s) {
         const long long frames = s.range(0);
         const std::string path = Recording(frames);
         NoiseData left;
         NoiseViewData view;
         MapRecording(path, frames, left, view);
         for (auto _ : s) {
           NoiseZipData zip;
           view.BuildOverview(kBand, zip, path, 0);
           benchmark::DoNotOptimize(&zip);
         }
       }},
      {"picture/wave_first_preview", 2880000,
       [](benchmark::State& s) {
         // The picture shown while the overview is still being built.
         const long long frames = s.range(0);
         const std::string path = Recording(frames);
         NoiseData left;
         NoiseViewData view;
         MapRecording(path, frames, left, view);
         view.SetOverviewPending(true);
         NoiseZipData zip;
         tarvex::sync::SideBySidePool pool(tarvex::sync::SideBySidePool::HelperThreads());
         for (auto _ : s) {
           view.BuildWaveColumns(kBand, &zip, pool);
           benchmark::DoNotOptimize(view.IntColumns().maxima.data());
         }
       }},
      {"picture/wave_exact_columns", 2880000,
       [](benchmark::State& s) {
         // The exact columns read from the samples themselves (no overview).
         const long long frames = s.range(0);
         const std::string path = Recording(frames);
         NoiseData left;
         NoiseViewData view;
         MapRecording(path, frames, left, view);
         for (auto _ : s) {
           view.BuildColumnData(kBand, 0);
           benchmark::DoNotOptimize(view.IntColumns().maxima.data());
         }
       }},
  };
}

// Keeps each run's time and prints the exponents at the end.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const long long size = std::stoll(run.run_name.args);
      m_times[name][size] = TimedByClock(name) ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n(processor time of the process, clock time for work on threads of its own)\n");
    std::printf("%-30s %12s %12s %12s %8s %8s\n", "operation", "t(n) ms", "t(4n) ms", "t(16n) ms",
                "k n..16n", "k 4n..16n");
    for (const auto& [name, times] : m_times) {
      if (times.size() != 3) continue;
      auto it = times.begin();
      const double t1 = it->second, t4 = (++it)->second, t16 = (++it)->second;
      const double whole = std::log(t16 / t1) / std::log(16.0);
      const double upper = std::log(t16 / t4) / std::log(4.0);
      std::printf("%-30s %12.2f %12.2f %12.2f %8.2f %8.2f%s\n", name.c_str(), t1, t4, t16, whole, upper,
                  upper > 1.2 ? "  above n log n" : "");
    }
  }

 private:
  std::map<std::string, std::map<long long, double>> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Operation& op : Operations()) {
    auto* b = benchmark::RegisterBenchmark(op.name, op.run)
                  ->Arg(op.n)
                  ->Arg(op.n * 4)
                  ->Arg(op.n * 16)
                  ->Unit(benchmark::kMillisecond)
                  ->MinTime(0.2);
    if (TimedByClock(op.name)) {
      b->UseRealTime();
    } else {
      b->MeasureProcessCPUTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
