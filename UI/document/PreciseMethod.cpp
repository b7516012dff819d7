// The precise method ("精密法"): every sample of an event carries a one-third-octave spectrum;
// the metrics library gives its noy values, PNL, tone correction and PNLT, and from the PNLT
// series of the event its EPNL and effective duration.
#include "document/PreciseMethod.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FlyoverNoise.h"
#include "document/EventDetection.h"
#include "document/EventAnalysis.h"
#include "document/DocMetrics.h"
#include "document/EventIdentify.h"
#include "document/EventMethods.h"
#include "document/EventText.h"
#include "document/ToneCorrection.h"
#include "foundation/StringTable.h"
#include "platform/os/Debug.h"
#include "platform/os/ErrorText.h"
#include "platform/os/Paths.h"
#include "platform/text/TextCodec.h"

// The shortest event length of the detection (m_event_ts x rate) and the LAE of every event
// need the sample rate: without one the measurement is refused once, rather than every event
// reporting a failed LAE.
using eventmethods::RateKnown;
using eventmethods::Sample;

namespace precise {

bool SpectrumColumns(int code, int (&columns)[kBands]) {
  int first = 0;
  bool falling = false;
  switch (code) {
    case 10: first = 7; break;
    case 11: first = 0; break;
    case 12: first = 6; break;
    case 14: first = 33; falling = true; break;
    case 17: first = 9; break;
    default: return false;
  }
  for (int i = 0; i < kBands; ++i) columns[i] = falling ? first - i : first + i;
  return true;
}

}  // namespace precise

bool tarvex::doc::HasPreciseSpectrum(int code, int bandCount) {
  int columns[precise::kBands];
  if (!precise::SpectrumColumns(code, columns)) return false;
  for (int c : columns) {
    if (c >= bandCount || c >= CDateObject::kMaxValueColumns) return false;
  }
  return true;
}

namespace {

// The diagnostic table of an identification run, in the per-user state folder. A file that
// cannot be opened is reported once and then left alone; the measurement goes on.
class DiagnosticFile {
 public:
  explicit DiagnosticFile(const char* name) {
    std::string where = name;
    int cause = 0;
    try {
      const std::filesystem::path path = tarvex::os::StateFolder() / name;
      where = path.string();
      m_file = std::fopen(path.c_str(), "w+b");
      if (!m_file) cause = errno;
    } catch (const std::exception&) {
      m_file = nullptr;  // no state folder: the same as a file that cannot be opened
      cause = ENOENT;
    }
    if (!m_file) {
      // The text says which file and why.
      DocMessageBox(LoadStr(IDS_FILE_UNAVAILABLE) + ": " + where + "（" + tarvex::os::ErrorText(cause) + "）");
      return;
    }
    Write("maxN\ttotalN\tLPN\tC\tLTPN\t\r\n");
  }
  ~DiagnosticFile() {
    if (m_file) std::fclose(m_file);
  }
  DiagnosticFile(const DiagnosticFile&) = delete;
  DiagnosticFile& operator=(const DiagnosticFile&) = delete;

  void Sample(float nmax, float n, float pnl, float tc, float pnlt) {
    char line[160];
    std::snprintf(line, sizeof line, "%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n", nmax, n, pnl, tc, pnlt);
    Write(line);
  }
  void Event(int count, float pnltm, float epnl, float duration) {
    Write("事件\tmaxltpn\tlepn\tte\t\r\n");
    char line[160];
    std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t\r\n", count, pnltm, epnl, duration);
    Write(line);
  }

 private:
  // The file is ANSI (GBK) text, like every text file the program writes.
  void Write(const std::string& utf8) {
    if (!m_file) return;
    const std::string bytes = tarvex::text::Utf8ToGbk(utf8);
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
      std::fclose(m_file);
      m_file = nullptr;
    }
  }
  std::FILE* m_file = nullptr;
};

struct PreciseOptions {
  bool findMax = false;       // no detection: the detection maximum is the range's maximum
  bool rewriteLabels = true;  // measuring the stored events again (code 11) keeps their labels
  bool keepIncluded = false;  // ... and their included flags
  bool debugOutput = false;   // code 14's spectrum table
  DiagnosticFile* file = nullptr;
};

// The per-event step over samples a..b, read with layout, with the detection maximum M at m.
// What it writes into the samples (the perceived-noise fields, the time labels again) goes to
// out.
void MeasurePrecise(const CTarvexDoc& doc, const tarvex::doc::ColumnLayout& layout, EventAnalysis& out,
                    CEventObject& ev, int a, int b, float M, int m, const PreciseOptions& options) {
  int columns[precise::kBands];
  if (!precise::SpectrumColumns(layout.fileType, columns)) {
    throw std::logic_error("no spectrum for file-type code " + std::to_string(layout.fileType));
  }
  const int slot = eventmethods::CheckedColumn(layout.AnalysedColumn()) + 1;
  const bool caac = doc.NoyTable() == 1;
  std::vector<float> series;
  std::vector<std::string> labels;
  if (b >= a) {
    series.reserve(static_cast<std::size_t>(b - a + 1));
    labels.reserve(static_cast<std::size_t>(b - a + 1));
  }
  float pnltMax = 0, pnltMin = 1000;
  float kept = 0;
  int keptIndex = 0;
  float lowest = 1000;
  if (options.debugOutput) {
    tarvex::os::OutputDebugString(
        "time\t50Hz\t 63Hz\t80Hz\t100Hz\t125Hz\t160Hz\t200Hz\t250Hz\t315\t400H\t500H\t630H\t"
        "800H\t1kH\t1k2\t1k6H\t2kH\t2k5H\t3k1\t4kH\t5kHz\t6k3H\t8kHz\t10kH\t修正C\t"
        "重新计算修正C\r\n");
  }
  const CSampleColumns& samples = doc.Samples();
  if (a <= b) out.BeginSpan(Sample(doc, a), Sample(doc, b), options.rewriteLabels);
  for (int k = a; k <= b; ++k) {
    const std::size_t s = Sample(doc, k);
    float A[precise::kBands], B[precise::kBands];
    for (int i = 0; i < precise::kBands; ++i) A[i] = B[i] = samples.Value(s, columns[i]);
    const float nmax = caac ? GetRodiN_CAAC(B, precise::kBands) : GetRodiN(B, precise::kBands);
    const float n = GetRodiTotalN(B, precise::kBands, nmax);
    const float pnl = GetRodiLpn(n);
    const float tc = GetRodiC(A, precise::kBands);
    const float pnlt = GetRodiLtpn(pnl, tc, &pnltMax, &pnltMin);
    series.push_back(pnlt);
    labels.emplace_back(EventAnalysis::LabelAfter(samples, s, options.rewriteLabels));
    out.Perceived(n, pnl, tc, pnlt);
    const float v = samples.Value(s, slot - 1);
    if (options.findMax && v > kept) {
      kept = v;
      keptIndex = k;
    }
    lowest = eventmethods::LowestBandLevel(samples, s, 0, layout.bandCount, lowest);
    if (options.file) options.file->Sample(nmax, n, pnl, tc, pnlt);
    if (options.debugOutput) {
      char clock[16] = {};
      std::time_t t = static_cast<std::time_t>(samples.Time(s));
      std::tm parts{};
      if (localtime_r(&t, &parts)) std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
      std::string line = clock;
      char field[32];
      std::snprintf(field, sizeof field, ".%d", samples.Hundredths(s) * 10);
      line += field;
      // The levels in the record's own column order (10 kHz first for this kind).
      for (int c = 10; c <= 33; ++c) {
        std::snprintf(field, sizeof field, "\t%0.1f", samples.Value(s, c));
        line += field;
      }
      std::snprintf(field, sizeof field, "\t%0.6f", tc);
      line += field;
      std::snprintf(field, sizeof field, "\t%0.6f\r\n", ToneCorrection(A, precise::kBands, 0));
      line += field;
      tarvex::os::OutputDebugString(line);
    }
  }
  if (labels.empty()) {
    throw std::out_of_range("event " + std::to_string(a) + ".." + std::to_string(b) +
                            " holds no sample");
  }
  if (options.findMax) {
    M = kept;
    m = keptIndex;
  }
  std::vector<const char*> times;
  times.reserve(labels.size());
  for (const std::string& label : labels) times.push_back(label.c_str());
  float duration = 0;
  int first = 0, last = 0, maxPosition = 0;
  const float epnl = GetRodiLepnEX(series.data(), times.data(), pnltMax, &duration,
                                   static_cast<int>(series.size()), &first, &last, &maxPosition);

  const auto e10 = tarvex::doc::SoundExposure(samples, doc.SampleRate(), a, b, slot - 1, M, m, 10);
  const auto e15 = tarvex::doc::SoundExposure(samples, doc.SampleRate(), a, b, slot - 1, M, m, 15);
  const float lae10 = e10 ? e10->lae : 0, lae15 = e15 ? e15->lae : 0;
  const int count10 = e10 ? e10->count : 0, count15 = e15 ? e15->count : 0;

  ev.m_start = a;
  ev.m_end = b;
  ev.m_max = pnltMax;
  ev.m_min = pnltMin;
  ev.m_lepn = epnl;
  ev.m_duration = duration;
  ev.m_startTime = labels.front();
  ev.m_endTime = labels.back();
  ev.m_left10 = first;
  ev.m_right10 = last;
  ev.m_maxIndex = maxPosition;
  ev.m_detectMax = M;
  ev.m_detectMaxIndex = m;
  ev.m_lowestBand = lowest;
  if (!options.keepIncluded) ev.m_included = 1;
  ev.m_lae10 = lae10;
  ev.m_lae15 = lae15;
  ev.m_lae10Count = count10;
  ev.m_lae15Count = count15;
}

// The columns the precise method needs must exist in the measurement.
bool SpectrumAvailable(const tarvex::doc::ColumnLayout& layout) {
  if (tarvex::doc::HasPreciseSpectrum(layout.fileType, layout.bandCount)) return true;
  DocMessageBox(LoadStr(IDS_NOT_SPECTRUM_RECORD));
  return false;
}

// The identification of the precise variants: detection core, per-event step, diagnostics.
bool IdentifyPrecise(const CTarvexDoc& doc, const tarvex::doc::ColumnLayout& layout, EventAnalysis& out,
                     const char* fileName, bool debugOutput) {
  if (!SpectrumAvailable(layout) || !RateKnown(doc)) return false;
  std::vector<float> levels = eventmethods::ColumnLevels(doc.Samples(), layout.AnalysedColumn());
  const std::size_t total = levels.size();
  DiagnosticFile file(fileName);
  PreciseOptions options;
  options.debugOutput = debugOutput;
  options.file = &file;
  events::DetectEvents(levels.data(), static_cast<int>(levels.size()), doc.EventMinValue(),
                       doc.EventTs() * doc.SampleRate(), [&](const events::DetectedRange& r) {
                         CEventObject ev;
                         MeasurePrecise(doc, layout, out, ev, r.start, r.end, r.max, r.maxIndex, options);
                         file.Event(static_cast<int>(out.events.size()) + 1, ev.m_max,
                                    ev.m_lepn, ev.m_duration);
                         out.events.push_back(ev);
                         out.Passed(std::size_t(r.end), total);
                       });
  return true;
}

}  // namespace

namespace tarvex::doc {

bool IdentifyPreciseVariant(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out) {
  const int code = layout.fileType;
  const char* name = code == 14   ? "error: CheckEvents_3140Plus_jinmi()"
                     : code == 17 ? "error: CheckEvents_3580_jinmi()"
                                  : "error: CheckEvents_3140_jinmi()";
  try {
    return IdentifyPrecise(doc, layout, out, code == 10 || code == 12 ? "Tms.txt" : "Tm.txt", code == 14);
  } catch (const AnalysisStopped&) {
    throw;
  } catch (...) {
    DocMessageBox(name);
    return false;
  }
}

bool RemeasurePrecise(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out) {
  try {
    if (!SpectrumAvailable(layout) || !RateKnown(doc)) return false;
    PreciseOptions options;
    options.findMax = true;
    options.rewriteLabels = false;
    options.keepIncluded = true;
    out.events = doc.Events();
    for (std::size_t i = 0; i < out.events.size(); ++i) {
      CEventObject& ev = out.events[i];
      MeasurePrecise(doc, layout, out, ev, ev.m_start, ev.m_end, 0, 0, options);
      out.Passed(i + 1, out.events.size());
    }
    return true;
  } catch (const AnalysisStopped&) {
    throw;
  } catch (...) {
    DocMessageBox("error: CheckEvents_3570()");
    return false;
  }
}

std::optional<MeasuredEvent> MeasurePreciseRange(const CTarvexDoc& doc, int start, int end) {
  try {
    const ColumnLayout layout = LayoutOf(doc);
    if (!SpectrumAvailable(layout) || !RateKnown(doc)) return std::nullopt;
    MeasuredEvent measured;
    measured.event.m_start = start;
    measured.event.m_end = end;
    PreciseOptions options;
    options.findMax = true;
    MeasurePrecise(doc, layout, measured.analysis, measured.event, start, end, 0, 0, options);
    return measured;
  } catch (...) {
    DocMessageBox("error: CalculateEvent_Jinmi()");
    return std::nullopt;
  }
}

}  // namespace tarvex::doc
