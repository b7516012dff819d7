// The curve view's readers: instrument logs, saved logs and recordings read aside, with the
// recordings that match a log, their display copies made before any view takes them.
#include "curveview/ui/CurveRead.h"

#include <algorithm>
#include <span>
#include <utility>

#include "curveview/ui/CurveViewRules.h"
#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "import/RecordingMatch.h"
#include "import/SavedLog.h"
#include "import/WavFileLoader.h"
#include "import/ui/InstrumentPane.h"
#include "platform/os/FindFiles.h"
#include "platform/sync/ModalWait.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

namespace {

// The text of a display copy that could not be made.
constexpr const char* kNoCopyMemory = "分配窗口虚拟内存失败";

// The first slot holding samples, -1 when none does.
int FirstFilledSlot(std::span<const CurveLogSlot> slots) {
  for (int i = 0; i < int(slots.size()); ++i)
    if (slots[std::size_t(i)].channel.m_sampleCount > 0) return i;
  return -1;
}

// The recordings whose span meets the log channel's, beside the log.
std::vector<std::string> FindMatchingWavFiles(const NoiseData& logChannel, const std::string& logPath) {
  const size_t cut = logPath.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string(".") : logPath.substr(0, cut + 1);
  std::vector<tarvex::os::FoundFile> files = tarvex::os::FindFiles(folder, "*.WAV");
  if (files.empty()) return {};
  std::vector<std::string> found;
  tarvex::sync::RunModalWait(LoadStr(4134), [&](tarvex::sync::ProgressSink& sink) {
    found = RecordingsOfSpan(files, logChannel.m_startTime, logChannel.m_endTime,
                             [&sink, &files](const std::string& path, int read) {
                               sink.SetPercent(int(read * 100 / std::int64_t(files.size())));
                               sink.SetCaption("Searching match file:" + path);
                             });
  });
  return found;
}

// The recordings of files beside a log, read aside with their copies made against its slots
// and taken whole: a file that fails leaves none open (a box says so).
std::vector<CurveRecording> ReadLogRecordings(const std::vector<std::string>& files,
                                              std::span<const CurveLogSlot> logSlots, int instrumentIndex) {
  const int logSlot = FirstFilledSlot(logSlots);
  const size_t n = files.size();
  if (n == 0) return {};
  std::vector<CurveRecording> opened(n);
  for (size_t i = 0; i < n; ++i) {
    opened[i].file = files[i];
    opened[i].right.emplace();
  }
  // Each recording is read by the loader that its own header calls for.
  auto loadOne = [&opened, instrumentIndex](size_t i) {
    WavFileLoader loader;
    CurveRecording& r = opened[i];
    if (IsLevelMeterRecording(r.file))
      return loader.Load2(r.file, &r.left.samples, &r.right->samples, instrumentIndex);
    return loader.Load(r.file, &r.left.samples, &r.right->samples, instrumentIndex);
  };
  bool failed = false;
  if (n < 5) {
    for (size_t i = 0; i < n && !failed; ++i) failed = !loadOne(i);
  } else {
    // One progress dialog: each file's own load reports into it.
    tarvex::sync::RunModalWait(LoadStr(4176), [&](tarvex::sync::ProgressSink& sink) {
      sink.SetCaption(LoadStr(4176));
      for (size_t i = 0; i < n && !failed; ++i) {
        tarvex::sync::NestedProgressRange range(int(i * 100 / n), int((i + 1) * 100 / n));
        failed = !loadOne(i);
        if (!failed) sink.SetPercent(int(i * 100 / n));
      }
    });
  }
  if (failed) {
    for (CurveRecording& r : opened) {
      r.left.samples.ClearSamples();
      r.right->samples.ClearSamples();
    }
    DocMessageBox(LoadStr(4026));
    return {};
  }
  const bool anyRight = std::any_of(opened.begin(), opened.end(),
                                    [](const CurveRecording& r) { return r.right->samples.m_sampleCount > 0; });
  if (!anyRight)
    for (CurveRecording& r : opened) r.right.reset();
  auto logs = [&logSlots](int slot) -> const NoiseData& { return logSlots[std::size_t(slot)].channel; };
  // The recordings take the log's offset before their copies are made, so that the copies
  // (and the times they tell) start from it.
  if (logSlot >= 0 && opened[0].left.samples.m_startTime == logs(logSlot).m_startTime) {
    const float offset = logs(logSlot).m_offset;
    ForEachChannel(opened, [offset](RecordingChannel& c, size_t, int) { c.samples.m_offset = offset; });
  }
  // Recordings saved beside a log that kept its cut tell, through it, when their samples
  // behind each seam were recorded.
  if (logSlot >= 0)
    ForEachChannel(opened, [&](RecordingChannel& c, size_t, int) { NoiseViewData::TakeFileCut(c.samples, logs(logSlot)); });
  // The copies are made in place, the first channels first: the second channel's copies are
  // marked channel 2 before they are made, so that each maps the file copy its first channel
  // made rather than copying the file again.
  ForEachChannel(opened, [&](RecordingChannel& c, size_t, int channel) {
    if (channel == 1) c.copy.SetFileChannel(2);
    NoiseViewData::ClipWaveToLogRange(c.copy, c.samples, logSlots);
  });
  return opened;
}

// The log open-mode question (unless the user chose to skip it) and the recordings that match
// the log of slots, read aside.
std::vector<CurveRecording> RecordingsForLog(const std::string& path, std::span<const CurveLogSlot> slots,
                                             int instrument) {
  const int first = FirstFilledSlot(slots);
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (first < 0 || !main) return {};
  if (!main->SkipsLogOpenDialog()) {
    DialogLogOpenMode dialog(nullptr);
    dialog.SetChoices(main->OpensLogRecordings(), false);
    dialog.ShowModal();
    main->ChooseLogOpenMode(dialog.Open(), dialog.DontShow());
  }
  if (!main->OpensLogRecordings()) return {};
  return ReadLogRecordings(FindMatchingWavFiles(slots[std::size_t(first)].channel, path), slots, instrument);
}

}  // namespace

std::optional<CurveRead> ReadLoadedLog(const std::string& path, std::array<NoiseData, 8> channels, int instrument,
                                       bool savedLog, const CurveSettings* settings, bool fileCut) {
  CurveLogRead read;
  if (!CurveViewState::MakeLogSlots(std::move(channels), read.slots)) {
    DocMessageBox(kNoCopyMemory);
    return std::nullopt;
  }
  // A file whose rows have a cut in them shows their times relative, as after a deletion
  // here, and absolute times are not offered.
  if (fileCut)
    for (CurveLogSlot& slot : read.slots) slot.copy.SetTimeAxisMode(1);
  read.path = path;
  read.instrument = instrument;
  read.savedLog = savedLog;
  if (settings) read.settings = *settings;
  read.recordings = RecordingsForLog(path, read.slots, instrument);
  return CurveRead(std::move(read));
}

std::optional<CurveRead> ReadInstrumentLog(const std::string& path, int instrument, bool savedLog) {
  WavFileLoader loader;
  int high = instrument, low = 0;
  std::array<NoiseData, 8> channels;
  if (loader.LoadInstrumentLog(path, channels.data(), &high, &low, instrument))
    return ReadLoadedLog(path, std::move(channels), instrument, savedLog);
  // A log on an instrument that its disk does not give is fetched from the instrument's flash.
  if (instrument >= 0) return CurveRead(CurveFetchRead{path, instrument});
  return std::nullopt;
}

std::optional<CurveRead> ReadSavedLog(const std::string& path, int instrument, const CurveSettings& settings) {
  SavedLogRead read = ::OpenSavedLog(path, settings);
  // No saved log: the file is read as an instrument log.
  if (read.result == kSavedLogNotSavedLog) return ReadInstrumentLog(path, instrument, true);
  if (read.result != kSavedLogRead) return std::nullopt;
  return ReadLoadedLog(path, std::move(read.slots), instrument, true, &read.settings, read.deleted);
}

std::optional<CurveRead> ReadRecording(const std::string& path, int instrument, bool levelMeter) {
  NoiseData left;
  NoiseData right;
  WavFileLoader loader;
  const bool ok = levelMeter ? loader.Load2(path, &left, &right, instrument) : loader.Load(path, &left, &right, instrument);
  if (!ok) {
    if (instrument < 0) return std::nullopt;
    // Fetched whole over the instrument's USB link; the copy then opens as a recording.
    if (CPanePropertyGrid* pane = CPanePropertyGrid::Get()) pane->ReadInstrumentRecording(path, instrument);
    return CurveRead(CurveFetchedElsewhere{});
  }
  // Its display copies are made aside too: a copy that cannot be made refuses the recording.
  CurveRecordingRead read;
  read.path = path;
  read.instrument = instrument;
  read.levelMeter = levelMeter;
  read.recording.resize(1);
  CurveRecording& r = read.recording[0];
  r.file = path;
  r.left.samples = std::move(left);
  if (right.m_sampleCount > 0) r.right.emplace().samples = std::move(right);
  if (r.right) r.right->copy.SetFileChannel(2);  // maps the file copy of the first channel
  for (int c = 0; c < 2; ++c)
    if (RecordingChannel* channel = r.Channel(c); channel && !channel->copy.SetData(channel->samples)) {
      DocMessageBox(kNoCopyMemory);
      return std::nullopt;
    }
  return CurveRead(std::move(read));
}
