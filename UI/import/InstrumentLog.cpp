#include "import/InstrumentLog.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "document/DocServices.h"
#include "document/NoiseData.h"
#include "foundation/StringTable.h"
#include "import/GbkLineReader.h"
#include "import/ImportStrings.h"
#include "import/LogRowReader.h"
#include "import/LogRowScan.h"
#include "document/ReadCancel.h"
#include "import/RecordBound.h"
#include "import/TextScan.h"
#include "platform/os/ErrorText.h"
#include "platform/os/FindFiles.h"
#include "platform/os/UserFile.h"
#include "platform/sync/ProgressSink.h"
#include "platform/text/TextCodec.h"

namespace tarvex::import {

namespace {

constexpr int kSlotCount = 8;
// Asks for large pages under a long store that is about to be filled from start to end
// (fewer page faults); a hint only.
void PreferLargePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLarge = 2u << 20;
  if (bytes < 2 * kLarge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

bool FileModifiedSeconds(const std::filesystem::path& path, std::time_t& seconds) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  seconds = st.st_mtim.tv_sec;
  return true;
}

// Which kind of level a column name is (0 F, 1 S, 2 I, 3 eq; -1 none) and its weighting
// letter (0 for the unweighted "Leqt_" columns).
int ColumnKind(std::string_view name, char& weighting) {
  weighting = 0;
  if (name.size() >= 5 && name.substr(0, 4) == "Leqt" && name[4] == '_') return 3;
  if (name.size() < 4 || name[0] != 'L') return -1;
  const char w = name[1];
  if (w != 'A' && w != 'C' && w != 'Z') return -1;
  weighting = w;
  const std::string_view rest = name.substr(2, 2);
  if (rest == "Fi") return 0;
  if (rest == "Si") return 1;
  if (rest == "Ii") return 2;
  if (rest == "eq" && name.size() >= 5 && name[4] == 't') return 3;
  return -1;
}

}  // namespace

TimeParts ScanNxTimeLine(std::string_view line) {
  TimeParts p;
  // Five GBK bytes of anything come first; they must end on a character boundary for the
  // date behind them to be read.
  size_t pos = 0;
  size_t gbkBytes = 0;
  while (gbkBytes < 5 && pos < line.size()) {
    size_t len = 1;
    if (static_cast<unsigned char>(line[pos]) < 0x80) {
      gbkBytes += 1;
    } else {
      tarvex::text::DecodeUtf8(line, pos, len);
      gbkBytes += tarvex::text::GbkByteLength(line.substr(pos, len));
    }
    pos += len;
  }
  if (gbkBytes != 5) return p;
  TextScan s(line.substr(pos));
  if (!s.Int(p.year) || !s.Literal('-') || !s.Int(p.month) || !s.Literal('-') ||
      !s.Int(p.day)) {
    return p;
  }
  s.SkipSpace();
  if (!s.Int(p.hour) || !s.Literal(':') || !s.Int(p.minute) || !s.Literal(':')) return p;
  s.Int(p.second);
  return p;
}

bool ParseNxHeaderLines(const std::function<bool(std::string&)>& nextLine, NxHeader& h) {
  // Every line goes into one buffer; a line that is not there leaves it as it was.
  std::string buffer;
  bool allRead = true;
  auto next = [&] {
    if (!nextLine(buffer)) allRead = false;
  };

  next();  // line 1
  next();
  h.startTime = CorrectedLocalTime(ScanNxTimeLine(buffer));
  next();
  h.endTime = CorrectedLocalTime(ScanNxTimeLine(buffer));
  next();  // line 4: the elapsed time, which the end minus the start gives anyway

  auto scanRange = [&] {
    TextScan s(buffer);
    int v = 0;
    if (!s.Literal("Range:") || !s.Int(v)) return;
    h.rangeLow = v;
    if (s.Literal('-') && s.Int(v)) h.rangeHigh = v;
  };
  h.shortLayout = false;
  h.calibration = false;
  for (int i = 0; i < 28; ++i) {
    next();
    if (i == 13 && h.shortLayout) break;
    if (i == 1 && buffer.compare(0, 3, "Ran") == 0) {
      h.shortLayout = true;
      scanRange();
    }
    if (i == 2 && !h.shortLayout) scanRange();
    if (buffer.find("Cali@") != std::string::npos) h.calibration = true;
  }
  if (h.calibration) {
    next();
    next();
    next();
  }

  h.sampleInterval = 0.05f;
  TextScan s(buffer);
  float interval = 0;
  bool read = false;
  if (h.shortLayout) {
    std::string_view a, b;
    read = s.Token(a) && s.Token(b) && (s.SkipSpace(), s.Literal("SAMPLE:")) && s.Float(interval);
  } else {
    read = s.Literal("SAMPLE:") && s.Float(interval);
  }
  if (read) h.sampleInterval = interval;
  return allRead;
}

bool ReadNxHeader(const std::filesystem::path& path, NxHeader& h) {
  GbkLineReader reader;
  if (!reader.Open(path, GbkLineReader::Ends::AnyEndOrPair)) return false;
  // A file that ends early keeps the defaults of what it lacks.
  ParseNxHeaderLines(
      [&](std::string& buffer) {
        std::string_view line;
        if (!reader.ReadLine(line)) return false;
        buffer.assign(line);
        return true;
      },
      h);
  return true;
}

namespace {

// FindNxHeaderFile for a data file whose last-write time is known.
NxLookup FindNxHeaderFileOf(const std::filesystem::path& dataFile, std::time_t dataTime,
                            std::filesystem::path& header) {
  bool any = false;
  for (const auto& f : tarvex::os::FindFiles(dataFile.parent_path(), "*.NX")) {
    if (f.isDirectory) continue;
    any = true;
    if (f.modified == dataTime) {
      header = f.path;
      return NxLookup::Found;
    }
  }
  return any ? NxLookup::NoMatch : NxLookup::NoNxFile;
}

}  // namespace

NxLookup FindNxHeaderFile(const std::filesystem::path& dataFile, std::filesystem::path& header) {
  std::time_t dataTime = 0;
  FileModifiedSeconds(dataFile, dataTime);
  return FindNxHeaderFileOf(dataFile, dataTime, header);
}

std::vector<LogColumn> ClassifyLogColumns(std::string_view columnLine) {
  std::array<std::string_view, kMaxRowFields> fields;
  const int n = SplitRowFields(columnLine, fields);
  std::vector<LogColumn> columns;
  int seen[4] = {0, 0, 0, 0};
  for (int i = 2; i < n; ++i) {
    LogColumn c;
    c.name = std::string(fields[i]);
    char w = 0;
    const int kind = ColumnKind(fields[i], w);
    if (kind >= 0) {
      const bool later = seen[kind]++ > 0;
      c.slot = kind + 1 + (later ? 4 : 0);
      static const char* const kSuffix[4] = {"Fi", "Si", "Ii", "eqt"};
      if (w == 0) {
        c.channelName = "Leqt-0";
      } else {
        c.channelName = std::string("L") + w + kSuffix[kind] + (later ? "-2" : "-1");
      }
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

}  // namespace tarvex::import

using namespace tarvex::import;

bool ParseDateTimeHundredths(std::int64_t& time, std::string_view dateText,
                             std::string_view timeText, float& fraction) {
  return ScanRowTime(time, dateText, timeText, fraction, nullptr, nullptr);
}

namespace {

// Releases the samples of the slots a load has filled.
void ReleaseSlots(NoiseData* slots, const std::array<bool, kSlotCount>& filled) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (filled[i]) slots[i].ClearSamples();
  }
}

// The records the rows from offset on describe (at most count), by a pass over them; -1 when
// the display was closed meanwhile, -2 when the rows describe more than budget records.
std::int64_t RecordsReached(const std::filesystem::path& path, std::uint64_t offset,
                            std::int64_t startTime, int step, std::int64_t count,
                            std::int64_t budget, tarvex::sync::ProgressSink& sink) {
  LogRowReader rows(path, offset, {});
  rows.SetCancel([&sink] { return sink.IsClosed(); });
  RowPlacer placer(startTime, step, count, budget);
  try {
    while (!placer.Full()) {
      LogRowBatch* batch = rows.NextBatch();
      if (batch == nullptr) break;
      for (size_t i = 0; i < batch->Size() && !placer.Full(); ++i) {
        const bool ok = batch->TimeOk(i);
        placer.Place(ok, ok ? batch->Time(i) : 0, batch->Fraction(i));
      }
    }
  } catch (const ReadCancelled&) {
    return -1;
  }
  return placer.Refused() ? -2 : placer.Reached();
}

// Why a header's span or interval describes no log.
std::string NxHeaderSpanText(const std::string& path, bool badInterval, bool endBeforeStart,
                             bool overAYear) {
  const char* why = badInterval      ? "采样间隔不合理（应不小于0.01秒）"
                    : endBeforeStart ? "结束时间早于开始时间"
                    : overAYear      ? "测量时长超过一年"
                                     : "测量时长按采样间隔所含的记录过多";
  return "NX文件" + path + "所记录的" + why;
}

// Why a level log is refused when its folder holds no header file at all.
std::string NoHeaderText(const std::string& path) {
  return "找不到" + path + "的头文件（同一文件夹中没有.NX文件）";
}

void Fail(LogLoadRequest& req, const std::string& message) {
  if (!message.empty()) DocMessageBox(message);
  req.status = 1;
}

}  // namespace

void LogLoadThreadProc(LogLoadRequest& req, tarvex::sync::ProgressSink& sink) {
  namespace fs = std::filesystem;
  const int instrumentIndex = req.rangeHigh != nullptr ? *req.rangeHigh : -1;
  const fs::path dataPath(req.path);
  NoiseData* slots = req.slots;

  // The data file and its header file.
  std::time_t dataTime = 0;
  const int openError = tarvex::os::UserFileError(dataPath);
  if (openError != 0 || !FileModifiedSeconds(dataPath, dataTime)) {
    // A file of an instrument is fetched from it instead; the caller does that quietly.
    Fail(req, instrumentIndex < 0 ? tarvex::os::CannotOpenText(req.path, openError != 0 ? openError : ENOENT)
                                  : std::string());
    return;
  }
  fs::path headerPath;
  switch (FindNxHeaderFileOf(dataPath, dataTime, headerPath)) {
    case NxLookup::NoNxFile:
      DocMessageBox(NoHeaderText(req.path));
      Fail(req, LoadStr(kStrNoMatchingNx));
      return;
    case NxLookup::NoMatch:
      Fail(req, LoadStr(kStrNoMatchingNx));
      return;
    case NxLookup::Found:
      break;
  }

  NxHeader header;
  if (!ReadNxHeader(headerPath, header)) {
    Fail(req, LoadStr(kStrNoMatchingNx));
    return;
  }
  // A header whose span or interval cannot describe a log is not taken: an end before the
  // start, a span of more than a year, or an interval under 0.01 s (a step of 0 hundredths).
  const float interval = header.sampleInterval;
  const bool intervalOk = interval >= 0.01f && interval <= 1.0e6f;
  const int step = intervalOk ? static_cast<int>(interval * 100) : 0;
  const std::int64_t duration = header.endTime - header.startTime;
  std::int64_t count = step > 0 ? duration * 100 / step : 0;
  if (step < 1 || duration < 0 || duration > kMaxLogSpanSeconds || count > INT_MAX) {
    Fail(req, NxHeaderSpanText(headerPath.string(), step < 1, duration < 0,
                               duration > kMaxLogSpanSeconds));
    return;
  }
  if (req.rangeLow != nullptr && header.rangeLow) *req.rangeLow = *header.rangeLow;
  if (req.rangeHigh != nullptr && header.rangeHigh) *req.rangeHigh = *header.rangeHigh;

  for (int i = 0; i < kSlotCount; ++i) {
    NoiseData& s = slots[i];
    s.m_startTime = header.startTime;
    s.m_endTime = header.endTime;
    s.m_sampleFormat = 0;
    s.m_duration = duration;
    s.m_interval = interval;
  }

  // The channels: a template sized from the header, one slot per known column.
  for (int i = 0; i < kSlotCount; ++i) slots[i].ClearSamples();
  NoiseDataCore tmpl;
  tmpl.m_quantityName = LoadStr(kStrTime);
  tmpl.m_unit = "dB";
  tmpl.LogFlag() = 1;  // a level log: edits replay as on levels, not on a recording
  tmpl.m_bytesPerSample = 4;
  tmpl.m_paged = 1;
  tmpl.m_sampleRate = 0;
  tmpl.m_sampleFormat = 0;
  tmpl.m_offset = 0;
  tmpl.m_startTime = header.startTime;
  tmpl.m_endTime = header.endTime;

  GbkLineReader reader;
  if (!reader.Open(dataPath, GbkLineReader::Ends::AnyEnd)) {
    const int error = tarvex::os::UserFileError(dataPath);
    Fail(req, instrumentIndex < 0 ? tarvex::os::CannotOpenText(req.path, error != 0 ? error : EIO)
                                  : std::string());
    return;
  }
  std::string_view line;
  const std::vector<LogColumn> columns =
      reader.ReadLine(line) ? ClassifyLogColumns(line) : std::vector<LogColumn>();
  reader.ReadLine(line);  // the unit line
  const std::uint64_t rowsOffset = reader.Position();
  const std::uint64_t fileSize = reader.FileSize();
  reader.Close();

  // Records past the last one a row reaches are never written. A header that claims more
  // records than the rows can fill gets a store of only those the rows describe.
  const std::uint64_t rowBytes = fileSize - std::min(fileSize, rowsOffset);
  if (ClaimedRecords(count, rowBytes) < 0) {
    const std::int64_t budget = RecordBudget(rowBytes);
    const std::int64_t reached =
        RecordsReached(dataPath, rowsOffset, header.startTime, step, count, budget, sink);
    if (reached == -1) {
      req.status = 2;
      return;
    }
    if (reached < 0) {
      Fail(req, RecordBudgetMessage(budget));
      return;
    }
    if (reached < count) {
      // The time axis spans the rows there are, not the span the header claims; the user is
      // told that the header and the data disagree.
      const std::int64_t end =
          header.startTime + static_cast<std::int64_t>(std::ceil(static_cast<double>(reached) * step / 100.0));
      for (int i = 0; i < kSlotCount; ++i) {
        slots[i].m_endTime = end;
        slots[i].m_duration = end - header.startTime;
      }
      tmpl.m_endTime = end;
      DocMessageBox(kTextHeaderSpanCut);
    }
    count = reached;
  }
  tmpl.m_sampleCount = static_cast<int>(count);

  std::array<bool, kSlotCount> filled{};
  for (const LogColumn& c : columns) {
    if (c.slot == 0) continue;
    NoiseData& s = slots[c.slot - 1];
    tmpl.m_columnName = c.channelName;
    if (filled[c.slot - 1]) s.ClearSamples();
    if (!s.InitFrom(tmpl)) {
      filled[c.slot - 1] = true;
      ReleaseSlots(slots, filled);
      Fail(req, kTextOutOfMemory);
      return;
    }
    filled[c.slot - 1] = true;
  }

  // Where each column's values go: the memory block of its slot's store (every slot set up
  // above has one, zeroed, of count records). A later column of the same slot comes later in
  // the list, so its value is the one kept.
  std::vector<int> wanted;
  LogValueTargets targets;
  for (size_t j = 0; j < columns.size(); ++j) {
    if (columns[j].slot == 0) continue;
    NoiseData& s = slots[columns[j].slot - 1];
    if (s.m_store.IsMapped() || s.m_store.GetCount() < count || s.m_store.GetBlock() == nullptr) {
      continue;  // nothing to write into (no records)
    }
    wanted.push_back(static_cast<int>(j) + 2);
    targets.push_back(reinterpret_cast<float*>(s.m_store.GetBlock()));
    PreferLargePages(s.m_store.GetBlock(), static_cast<size_t>(count) * sizeof(float));
  }

  // The rows, from behind the unit line. Each row goes to the next record index; missing rows
  // before it (a time gap of whole steps) are zero records, which the fresh stores already
  // hold. Indices never pass the count.
  LogRowReader rows(dataPath, rowsOffset, wanted);
  rows.SetRowWidth(static_cast<int>(columns.size()) + 2);
  RowPlacer placer(header.startTime, step, count);
  int lastPercent = 0;
  std::int64_t lastRowIndex = -1;
  bool first = true;
  bool cancelled = false;
  rows.SetCancel([&sink] { return sink.IsClosed(); });

  while (!placer.Full() && !cancelled) {
    LogRowBatch* batch = nullptr;
    try {
      batch = rows.NextBatch();
    } catch (const ReadCancelled&) {
      cancelled = true;
      break;
    }
    if (batch == nullptr) break;
    for (size_t i = 0; i < batch->Size() && !placer.Full(); ++i) {
      const bool timeOk = batch->TimeOk(i);
      const std::int64_t t = timeOk ? batch->Time(i) : 0;
      const float fraction = batch->Fraction(i);
      if (first) {
        first = false;
        // A row whose date is refused gives no offset (its time is unknown).
        if (timeOk) {
          const float offset = static_cast<float>(t - header.startTime) + fraction;
          for (int k = 0; k < kSlotCount; ++k) slots[k].m_offset = offset;
        }
      }
      const std::int64_t index = placer.Place(timeOk, t, fraction);
      if (index < count) batch->SetIndex(i, index);
      lastRowIndex = index;
    }
    rows.Store(targets);
    const int percent = lastRowIndex < 0 ? 0 : static_cast<int>(lastRowIndex * 100 / count);
    if (percent > lastPercent) {
      lastPercent = percent;
      sink.SetPercent(percent);
    }
  }
  rows.Finish();

  if (cancelled) {
    ReleaseSlots(slots, filled);
    req.status = 2;
    return;
  }
  req.status = 0;
}
