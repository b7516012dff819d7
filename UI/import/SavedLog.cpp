#include "import/SavedLog.h"
#include "platform/os/ErrorText.h"
#include "platform/os/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "document/DocServices.h"
#include "document/NoiseData.h"
#include "foundation/StringTable.h"
#include "import/GbkLineReader.h"
#include "import/ImportStrings.h"
#include "import/InstrumentLog.h"
#include "import/LocalTime.h"
#include "document/ReadCancel.h"
#include "import/RecordBound.h"
#include "import/WavFileLoader.h"
#include "platform/os/FileReplace.h"
#include "platform/os/Paths.h"
#include "platform/sync/ModalWait.h"
#include "platform/sync/ProgressSink.h"
#include "platform/text/TextCodec.h"

namespace tarvex::import {

namespace {

constexpr int kSlots = 8;
constexpr const char* kKindText[4] = {"Fi", "Si", "Ii", "eqt"};

// The channel's sample a as a level value.
float LevelAt(const NoiseDataCore& ch, std::int64_t a) {
  if (ch.m_paged) {
    float v = 0.0f;
    if (a < ch.m_store.GetCount() && !ch.m_store.IsMapped() && ch.m_store.GetBlock() != nullptr &&
        ch.m_store.GetRecordSize() == 4) {
      std::memcpy(&v, ch.m_store.GetBlock() + a * 4, 4);
    } else {
      const_cast<NoiseDataCore&>(ch).m_store.ReadRecord(a, &v);
    }
    return v;
  }
  if (a < static_cast<std::int64_t>(ch.m_samples.size())) return std::bit_cast<float>(ch.m_samples[a]);
  return 0.0f;
}

std::string LocalText(std::int64_t t, const char* format) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char text[64];
  if (std::strftime(text, sizeof text, format, &tm) == 0) return std::string();
  return text;
}

// Buffered writes of GBK lines to a file descriptor, each line ended by a carriage return.
class LineWriter {
 public:
  explicit LineWriter(int fd) : m_fd(fd) { m_buffer.reserve(kFlush + 4096); }
  void Line(const std::string& utf8) {
    m_buffer += tarvex::text::Utf8ToGbk(utf8);
    m_buffer += '\r';
    if (m_buffer.size() >= kFlush) Flush();
  }
  void Ascii(const char* text, size_t n) {
    m_buffer.append(text, n);
    if (m_buffer.size() >= kFlush) Flush();
  }
  bool Flush() {
    size_t done = 0;
    while (m_ok && done < m_buffer.size()) {
      const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_ok = false;
        m_errno = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return m_ok;
  }
  bool Ok() const { return m_ok; }
  int Errno() const { return m_errno; }

 private:
  static constexpr size_t kFlush = 1 << 16;
  int m_fd;
  std::string m_buffer;
  bool m_ok = true;
  int m_errno = 0;
};

std::string Format(const char* format, long long value, const char* label) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::string(text) + label;
}

std::string WriteErrorText(const std::string& path, int error) {
  return std::string("无法写入文件") + ":" + path + "（" + tarvex::os::ErrorText(error) + "）";
}

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  size_t from = 0;
  while (true) {
    const size_t tab = line.find('\t', from);
    fields.emplace_back(line.substr(from, tab == std::string_view::npos ? line.npos : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return fields;
}

// The first fields of a row, split at tabs, as views of the line: at most kRowFields (the date,
// the time and eight values); the last one found ends at the next tab. Returns the number of
// fields found.
constexpr std::size_t kRowFields = 10;
std::size_t RowFields(std::string_view line, std::array<std::string_view, kRowFields>& fields) {
  std::size_t n = 0;
  std::size_t from = 0;
  while (n < kRowFields) {
    const std::size_t tab = line.find('\t', from);
    fields[n++] = line.substr(from, tab == std::string_view::npos ? line.npos : tab - from);
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return n;
}

// A value field read as strtof reads the field on its own (the text after it never joins in).
float FieldValue(std::string_view field) {
  char text[64];
  if (field.size() < sizeof text) {
    std::memcpy(text, field.data(), field.size());
    text[field.size()] = '\0';
    return std::strtof(text, nullptr);
  }
  return std::strtof(std::string(field).c_str(), nullptr);
}

// A header time line: "%d-%d-%d\t%d:%d:%d" (a space or tab between date and time) from
// 2015-01-01 00:00:00, corrected as the instrument files' times.
std::int64_t ScanHeaderTime(const char* line) {
  TimeParts p{2015, 1, 1, 0, 0, 0};
  std::sscanf(line, "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
              &p.second);
  return CorrectedLocalTime(p);
}

}  // namespace

int SavedLogKind(const std::string& name) {
  static const char* const kFour[] = {"LAFi", "LCFi", "LZFi", "LASi", "LCSi",
                                      "LZSi", "LAIi", "LCIi", "LZIi"};
  for (int i = 0; i < 9; ++i)
    if (name.compare(0, 4, kFour[i]) == 0) return i / 3;
  static const char* const kFive[] = {"LAeqt", "LCeqt", "LZeqt"};
  for (const char* k : kFive)
    if (name.compare(0, 5, k) == 0) return 3;
  // The unweighted equivalent level of the instrument logs ("Leqt-0") reads back as itself.
  if (name.compare(0, 4, "Leqt") == 0) return 3;
  return -1;
}

std::string SavedLogFolderName(const std::string& title, std::int64_t now) {
  return title + LocalText(now, "_%y_%m_%d_%H_%M_%S");
}

bool WriteSavedLog(const std::string& path, const CurveSettings& s, const SavedLogChannels& slots,
                   tarvex::sync::ProgressSink& sink, std::string& error,
                   const std::array<const NoiseDataCore*, 8>& shown,
                   const std::function<std::int64_t(std::int64_t)>& recordedRow, bool dataDeleted) {
  auto recorded = [&recordedRow](std::int64_t a) { return recordedRow ? recordedRow(a) : a; };
  // A row's time from the channel's start: interval x its recorded row, in hundredths.
  auto rowHundredths = [&recorded](const NoiseDataCore& c, std::int64_t a) {
    return std::llround(static_cast<double>(c.m_interval) * static_cast<double>(recorded(a)) * 100.0);
  };
  const NoiseDataCore* ref = nullptr;
  const NoiseData* refRecord = nullptr;
  std::vector<const NoiseDataCore*> channels;
  for (int i = 0; i < kSlots; ++i) {
    const NoiseDataCore* c = shown[i] != nullptr ? shown[i] : slots[i];
    if (c != nullptr && c->m_sampleCount > 0) {
      channels.push_back(c);
      ref = c;
      refRecord = slots[i];
    }
  }
  // Row times step by the interval; without one every row would carry the same time and the
  // file could not be read back.
  if (ref != nullptr && !(ref->m_interval > 0.0f)) {
    error = "采样间隔为0，无法保存";
    return false;
  }

  // Everything goes to a new file beside path that replaces it at the end, so a file already
  // there survives every failure (a link stays a link, a file keeps its permissions).
  tarvex::os::FileReplacement file;
  if (!file.Open(path)) {
    error = WriteErrorText(path, errno);
    return false;
  }
  const int fd = file.Fd();
  LineWriter out(fd);

  static const char* const kColourLabel[8] = {
      "---L*Fi颜色设置1", "---L*Si颜色设置1", "---L*Ii颜色设置1", "---L*eqt颜色设置1",
      "---L*Fi颜色设置2", "---L*Si颜色设置2", "---L*Ii颜色设置2", "---L*eqt颜色设置2"};
  for (int i = 0; i < 8; ++i) out.Line(Format("%llu", s.m_curveColour[i], kColourLabel[i]));
  out.Line(Format("%lld", s.m_curveKind, "---曲线类型1折线2拟合"));
  out.Line(Format("%lld", s.m_displayMode, "---聚合模式1表示分开"));
  out.Line(Format("%lld", s.m_xAxisMode, "---时间类型，0表示绝对时间"));
  out.Line(Format("%lld", s.m_criterionLevel, "---事件中的限制声级"));
  out.Line(Format("%lld", s.m_exchangeRate, "---事件中的交换率"));
  out.Line(Format("%lld", s.m_eventMinDuration, "---事件中的持续时间"));
  out.Line(Format("%lld", s.m_eventMinLevel, "---事件中的最小阈值"));
  out.Line(Format("%lld", s.m_statChannel, "---事件中的计权模式"));
  out.Line(Format("%lld", s.m_thresholdChoice, "---事件中的门限声级,0表示N/A，1表示70,2表示80"));

  std::string names = "Date\tTime", units = "YYYY-MM-DD\thh:mm:ss.ss";
  for (const NoiseDataCore* c : channels) {
    names += "\t" + c->m_columnName;
    units += "\tdB";
  }
  if (ref != nullptr) {
    bool deleted = dataDeleted;
    if (refRecord != nullptr)
      for (const Data_Operate& op : refRecord->EditLog())
        deleted = deleted || op.m_kind == kEditDeleteRange || op.m_kind == 3;
    // The rows the times span: the gaps a cut left are counted, so that a reader that fills
    // them with zero rows stops after the last row, not before it.
    const std::int64_t spanned = ref->m_sampleCount > 0 ? recorded(ref->m_sampleCount - 1) + 1 : 0;
    deleted = deleted || spanned != ref->m_sampleCount;
    out.Line(Format("%lld", deleted ? 1 : 0, "--是否有删除数据"));
    out.Line(Format("%lld", std::max<std::int64_t>(spanned, ref->m_sampleCount), "--数据大小"));
    out.Line(Format("%lld", ref->m_sampleFormat, "--标识无效数据"));
    out.Line(Format("%lld", ref->m_sensitivityInt, "--左通道灵敏度mv/pa"));
    out.Line(Format("%lld", ref->m_rawSensitivity, "--右通道灵敏度mv/pa"));
    out.Line(LocalText(ref->m_startTime, "%Y-%m-%d %H:%M:%S") + "--------开始时间");
    // The end is the last row's own time (a cut log's rows end where their times say, not
    // where the row count times the interval would).
    const std::int64_t end = ref->m_sampleCount > 0
                                 ? ref->m_startTime + rowHundredths(*ref, ref->m_sampleCount - 1) / 100
                                 : ref->m_endTime;
    out.Line(LocalText(end, "%Y-%m-%d %H:%M:%S") + "--------结束时间");
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ref->m_offset));
    out.Line(std::string(text) + "--偏移时间长度");
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ref->m_interval));
    out.Line(std::string(text) + "--采样间隔");
    out.Line(Format("%lld", ref->m_tailWord, "--采样时间"));
  }
  out.Line(names);
  out.Line(units);

  if (ref != nullptr) {
    // Each row's time: the start plus interval x its recorded row, whole seconds and hundredths
    // taken from one value rounded to hundredths.
    const std::int64_t count = ref->m_sampleCount;
    tarvex::sync::PercentReporter percent(sink, count);
    std::int64_t lastSecond = -1;
    char dateText[32] = {};
    char row[32 + 16 * kSlots];
    for (std::int64_t a = 0; a < count && out.Ok(); ++a) {
      const std::int64_t hundredths = rowHundredths(*ref, a);
      const std::int64_t second = ref->m_startTime + hundredths / 100;
      if (second != lastSecond) {
        std::string t = LocalText(second, "%Y-%m-%d\t%H:%M:%S");
        std::snprintf(dateText, sizeof dateText, "%s", t.c_str());
        lastSecond = second;
      }
      int n = std::snprintf(row, sizeof row, "%s.%02d", dateText, static_cast<int>(hundredths % 100));
      for (const NoiseDataCore* c : channels)
        n += std::snprintf(row + n, sizeof row - n, "\t%.1f", static_cast<double>(LevelAt(*c, a)));
      row[n++] = '\r';
      out.Ascii(row, static_cast<size_t>(n));
      percent.Update(a + 1);
    }
  }
  bool ok = out.Flush();
  int err = out.Errno();
  if (ok && !file.Commit()) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    file.Abandon();
    error = WriteErrorText(path, err);
    return false;
  }
  return true;
}

namespace {

// The 29 header lines of a saved log, kept one behind the other in one piece of text, each
// followed by a zero byte.
constexpr std::size_t kHeaderLines = 29;
class HeaderLines {
 public:
  HeaderLines() { m_text.reserve(2048); }
  void Add(std::string_view line) {
    m_start[m_count] = m_text.size();
    m_length[m_count] = line.size();
    ++m_count;
    m_text.append(line);
    m_text.push_back('\0');
  }
  std::size_t size() const { return m_count; }
  // Line i as a C string: up to its first zero byte, as the scanners read it.
  const char* Text(std::size_t i) const { return m_text.c_str() + m_start[i]; }
  std::string_view Line(std::size_t i) const { return std::string_view(m_text).substr(m_start[i], m_length[i]); }

 private:
  std::string m_text;
  std::array<std::size_t, kHeaderLines> m_start{};
  std::array<std::size_t, kHeaderLines> m_length{};
  std::size_t m_count = 0;
};

// The date and time of a saved log's row.
bool SavedRowTime(std::string_view line, std::int64_t& time, float& fraction) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return false;
  const std::string_view rest = line.substr(tab + 1);
  return ParseDateTimeHundredths(time, line.substr(0, tab), rest.substr(0, rest.find('\t')), fraction);
}

// The records the rows of a saved log describe (at most count), behind its header lines; -1
// when the display was closed meanwhile, -2 when the rows describe more than budget records.
std::int64_t SavedRowsReached(const std::string& path, std::size_t headerLines,
                              std::int64_t startTime, int step, std::int64_t count,
                              std::int64_t budget, tarvex::sync::ProgressSink& sink) {
  GbkLineReader reader;
  if (!reader.Open(path, GbkLineReader::Ends::AnyEndOrPair)) return 0;
  reader.SetCancel([&sink] { return sink.IsClosed(); });
  std::string_view line;
  RowPlacer placer(startTime, step, count, budget);
  try {
    for (std::size_t i = 0; i < headerLines && reader.ReadLine(line); ++i) {
    }
    while (!placer.Full() && reader.ReadLine(line)) {
      std::int64_t time = 0;
      float fraction = 0.0f;
      const bool timeOk = SavedRowTime(line, time, fraction);
      placer.Place(timeOk, time, fraction);
    }
  } catch (const ReadCancelled&) {
    return -1;
  }
  return placer.Refused() ? -2 : placer.Reached();
}


}  // namespace

int ReadSavedLog(const std::string& path, NoiseData* slots, CurveSettings& settings,
                 int& deleted, tarvex::sync::ProgressSink& sink, std::string& message) {
  GbkLineReader reader;
  if (!reader.Open(path, GbkLineReader::Ends::AnyEndOrPair)) {
    const int error = tarvex::os::UserFileError(path);
    message = tarvex::os::CannotOpenText(path, error != 0 ? error : EIO);
    return kSavedLogBroken;
  }
  HeaderLines header;
  std::string_view line;
  if (reader.ReadLine(line)) {
    // An instrument log begins with its column line ("    Date...").
    if (line.size() >= 7 && line.substr(4, 3) == "Dat") return kSavedLogNotSavedLog;
    // Nor is any file whose first line is not a number and its label: instrument logs whose
    // column line starts elsewhere go to their own reader as well.
    const size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || line.substr(digits, 3) != "---")
      return kSavedLogNotSavedLog;
    header.Add(line);
  }
  while (header.size() < kHeaderLines && reader.ReadLine(line)) header.Add(line);

  for (int i = 0; i < kSlots; ++i)
    if (slots[i].m_sampleCount > 0) slots[i].ClearSamples();
  if (header.size() < kHeaderLines) {
    message = kTextNoValidData;
    return kSavedLogBroken;
  }

  CurveSettings s = settings;
  for (int i = 0; i < 8; ++i) std::sscanf(header.Text(i), "%u", &s.m_curveColour[i]);
  int* const ints[9] = {&s.m_curveKind,    &s.m_displayMode, &s.m_xAxisMode,
                        &s.m_criterionLevel,   &s.m_exchangeRate, &s.m_eventMinDuration,
                        &s.m_eventMinLevel, &s.m_statChannel,   &s.m_thresholdChoice};
  for (int i = 0; i < 9; ++i) std::sscanf(header.Text(8 + i), "%d", ints[i]);
  int deletedFlag = 0;
  std::sscanf(header.Text(17), "%d", &deletedFlag);

  NoiseDataCore tmpl;
  std::sscanf(header.Text(18), "%d", &tmpl.m_sampleCount);
  std::sscanf(header.Text(19), "%d", &tmpl.m_sampleFormat);
  std::sscanf(header.Text(20), "%d", &tmpl.m_sensitivityInt);
  std::sscanf(header.Text(21), "%d", &tmpl.m_rawSensitivity);
  tmpl.m_startTime = ScanHeaderTime(header.Text(22));
  tmpl.m_endTime = ScanHeaderTime(header.Text(23));
  tmpl.m_offset = std::strtof(header.Text(24), nullptr);
  const float interval = std::strtof(header.Text(25), nullptr);
  std::sscanf(header.Text(26), "%d", &tmpl.m_tailWord);
  tmpl.m_quantityName = LoadStr(kStrTime);
  tmpl.m_unit = "dB";
  tmpl.LogFlag() = 1;  // a level log: edits replay as on levels, not on a recording
  tmpl.m_bytesPerSample = 4;
  tmpl.m_paged = 1;

  // The interval in hundredths divides the row gaps: one under 0.01 s cannot be read.
  const int step = interval >= 0.01f && interval <= 1.0e6f ? static_cast<int>(interval * 100) : 0;
  if (step < 1 || tmpl.m_sampleCount < 0) {
    message = kTextNoValidData;
    return kSavedLogBroken;
  }

  // A count larger than the rows can fill is cut to the records they describe.
  const std::uint64_t rowsOffset = reader.Position();
  const std::uint64_t rowBytes = reader.FileSize() - std::min(reader.FileSize(), rowsOffset);
  if (ClaimedRecords(tmpl.m_sampleCount, rowBytes) < 0) {
    const std::int64_t budget = RecordBudget(rowBytes);
    const std::int64_t reached = SavedRowsReached(path, header.size(), tmpl.m_startTime, step,
                                                  tmpl.m_sampleCount, budget, sink);
    if (reached == -1) return kSavedLogCancelled;
    if (reached < 0) {
      message = RecordBudgetMessage(budget);
      return kSavedLogBroken;
    }
    tmpl.m_sampleCount = static_cast<int>(reached);
  }

  // The channel names: slot by kind, the first of a kind to channel 1, later ones to channel 2.
  std::vector<std::string> names = SplitTabs(header.Line(27));
  std::array<int, 8> columnSlot;
  columnSlot.fill(-1);
  std::array<bool, 4> kindSeen{};
  std::array<bool, kSlots> filled{};
  for (size_t f = 2; f < names.size() && f < 10; ++f) {
    if (names[f].empty()) break;
    const int kind = SavedLogKind(names[f]);
    if (kind < 0) continue;
    const int slot = kind + (kindSeen[kind] ? 4 : 0);
    kindSeen[kind] = true;
    tmpl.m_columnName = names[f].compare(0, 4, "Leqt") == 0
                            ? std::string("Leqt-0")
                            : "L" + names[f].substr(1, 1) + kKindText[kind] + (slot < 4 ? "-1" : "-2");
    NoiseData& ch = slots[slot];
    if (filled[slot]) ch.ClearSamples();
    if (!ch.InitFrom(tmpl)) {
      for (int i = 0; i < kSlots; ++i)
        if (filled[i] || i == slot) slots[i].ClearSamples();
      message = kTextOutOfMemory;
      return kSavedLogBroken;
    }
    ch.m_interval = interval;
    ch.m_duration = tmpl.m_endTime - tmpl.m_startTime;
    filled[slot] = true;
    for (int& c : columnSlot)
      if (c == slot) c = -1;  // a later column of the slot is the one kept
    columnSlot[f - 2] = slot;
  }
  bool any = false;
  for (bool f : filled) any = any || f;
  if (!any && tmpl.m_sampleCount > 0) {
    message = kTextNoValidData;
    return kSavedLogBroken;
  }

  // The rows, each after the zero samples of a time gap of whole steps since the row before
  // (the fresh stores hold the zeros already).
  const std::int64_t count = tmpl.m_sampleCount;
  // Each filled slot's block of float records (the fresh stores are in memory), written in
  // place; a store without one takes its records one at a time.
  std::array<unsigned char*, kSlots> blocks{};
  for (int i = 0; i < kSlots; ++i) {
    VirtualMemoryManage& store = slots[i].m_store;
    if (filled[i] && !store.IsMapped() && store.GetRecordSize() == 4 && store.GetCount() >= count)
      blocks[i] = store.GetBlock();
  }
  tarvex::sync::PercentReporter percent(sink, count > 0 ? count : 1);
  RowPlacer placer(tmpl.m_startTime, step, count);
  // A file cut before it was saved: each row at the slot row of its time, the runs of rows
  // the file holds kept (the stretches between them are its cut).
  const bool cutFile = deletedFlag != 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  // Rows go on one step at a time; a gap of whole steps since the row before (the first row:
  // since the start) is the rows cut out there. The header gives the interval only to the
  // hundredth (0.125 s as 0.13): a gap is measured in the mean step of the rows that followed
  // each other so far, and rows one step apart never open one.
  const double headerStep = static_cast<double>(interval) * 100.0;
  std::int64_t lastAt = 0, stepSum = 0, stepCount = 0;
  auto placeByTime = [&](bool timeOk, std::int64_t time, float fraction) -> std::int64_t {
    const std::int64_t next = runs.empty() ? 0 : runs.back().second + 1;
    const double meanStep = stepCount > 0 ? static_cast<double>(stepSum) / static_cast<double>(stepCount) : headerStep;
    std::int64_t index = next;
    if (timeOk) {
      const std::int64_t h = static_cast<std::int64_t>((fraction + 0.000001) * 100);
      const std::int64_t at = (time - tmpl.m_startTime) * 100 + h;
      const std::int64_t steps = std::llround(static_cast<double>(at - lastAt) / meanStep);
      if (runs.empty()) {
        index = std::max<std::int64_t>(steps, 0);
      } else {
        index = next - 1 + std::max<std::int64_t>(steps, 1);
        if (steps <= 1 && at > lastAt) {
          stepSum += at - lastAt;
          ++stepCount;
        }
      }
      lastAt = at;
    } else {
      lastAt += std::llround(meanStep);
    }
    if (index >= count) return count;
    if (!runs.empty() && runs.back().second + 1 == index)
      runs.back().second = index;
    else
      runs.push_back({index, index});
    return index;
  };
  bool first = true, cancelled = false;
  std::int64_t rowNumber = 0;
  reader.SetCancel([&sink] { return sink.IsClosed(); });
  while (!placer.Full() && !cancelled) {
    try {
      if (!reader.ReadLine(line)) break;
    } catch (const ReadCancelled&) {
      cancelled = true;
      break;
    }
    std::array<std::string_view, kRowFields> fields;
    const std::size_t fieldCount = RowFields(line, fields);
    std::int64_t time = 0;
    float fraction = 0.0f;
    const bool timeOk = fieldCount >= 2 && ParseDateTimeHundredths(time, fields[0], fields[1], fraction);
    if (timeOk && first) {
      for (int i = 0; i < kSlots; ++i)
        if (filled[i]) slots[i].m_offset = static_cast<float>(time - tmpl.m_startTime) + fraction;
    }
    first = false;
    ++rowNumber;
    const std::int64_t index = cutFile ? placeByTime(timeOk, time, fraction) : placer.Place(timeOk, time, fraction);
    if (index >= count && cutFile) {
      // A row of a cut file goes where its time says: one past the span its header gives
      // cannot be placed, and a read without it would lose it.
      for (int i = 0; i < kSlots; ++i)
        if (slots[i].m_sampleCount > 0) slots[i].ClearSamples();
      message = "log文件 " + path + " 的第 " + std::to_string(rowNumber) + " 行数据的时间（" +
                std::string(fields[0]) + " " + std::string(fieldCount >= 2 ? fields[1] : std::string_view()) +
                "）与文件头的开始时间和采样间隔不符，落在文件头所写的 " + std::to_string(count) +
                " 行之外，无法读取";
      return kSavedLogBroken;
    }
    if (index >= count) break;
    for (size_t c = 0; c < 8 && c + 2 < fieldCount; ++c) {
      if (columnSlot[c] < 0) continue;
      const float value = FieldValue(fields[c + 2]);
      if (unsigned char* block = blocks[columnSlot[c]])
        std::memcpy(block + index * 4, &value, 4);
      else
        slots[columnSlot[c]].m_store.WriteRecord(index, &value);
    }
    percent.Update(index + 1);
  }
  if (cancelled) {
    for (int i = 0; i < kSlots; ++i)
      if (slots[i].m_sampleCount > 0) slots[i].ClearSamples();
    return kSavedLogCancelled;
  }
  // The file's cut: unless its rows fill every slot row, the runs they fill are kept.
  if (cutFile && !runs.empty() && !(runs.size() == 1 && runs[0].first == 0 && runs[0].second == count - 1)) {
    for (int i = 0; i < kSlots; ++i) {
      if (!filled[i]) continue;
      for (const auto& [a, b] : runs)
        slots[i].AddEdit({kEditKeepRanges, static_cast<int>(a), static_cast<int>(b), 0.0f, kFileCutGroup, 0.0f});
    }
  }
  settings = s;
  deleted = deletedFlag;
  return kSavedLogRead;
}

}  // namespace tarvex::import

using namespace tarvex::import;

SavedLogChannels::SavedLogChannels(const NoiseData* eight) {
  if (eight != nullptr)
    for (std::size_t i = 0; i < m_slots.size(); ++i) m_slots[i] = eight + i;
}

namespace {

// Writes the saved log behind the progress display; false with the text for the user.
bool WriteLogWithProgress(const std::string& path, const SavedLogView& view, std::string& error) {
  bool ok = false;
  tarvex::sync::RunModalWait(LoadStr(4125), [&](tarvex::sync::ProgressSink& sink) {
    ok = WriteSavedLog(path, view.settings, view.logSlots, sink, error, view.shown, view.recordedRow, view.dataDeleted);
  });
  return ok;
}

}  // namespace

bool SaveLogFile(const std::string& path, const SavedLogView& view) {
  std::string error;
  if (!WriteLogWithProgress(path, view, error)) {
    DocMessageBox(error);
    return false;
  }
  GetMainFrameServices().SetStatusText(0, LoadStr(4123));
  return true;
}

bool SaveShownRecording(const std::string& path, const NoiseDataCore* shown, const NoiseData& record,
                        std::int64_t start) {
  // Writing a copy of the store only reads its records (its file position moves).
  const NoiseDataCore& from = shown != nullptr && shown->m_paged && shown->m_store.IsMapped() ? *shown : record;
  VirtualMemoryManage& store = const_cast<NoiseDataCore&>(from).m_store;
  if (store.FileChanged() || record.m_store.FileChanged()) {
    const std::string& file = record.m_store.GetSourcePath().empty() ? store.GetSourcePath() : record.m_store.GetSourcePath();
    DocMessageBox(std::string(kTextRecordingChanged) + file);
    return false;
  }
  int cause = 0;
  // The copy starts where its first sample shown lies, which its header has to say: written
  // into the copy before it takes the name.
  const int result = store.SaveToFile(path, start, &cause, [start](int fd) { return WriteWavStartTime(fd, start); });
  if (result != VirtualMemoryManage::kOk) {
    DocMessageBox(WriteErrorText(path, cause));
    return false;
  }
  return true;
}

bool SaveWavCopies(const std::string& logPath, const SavedLogView& view) {
  const size_t cut = logPath.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : logPath.substr(0, cut + 1);
  for (const SavedLogWav& w : view.wavs) {
    if (w.channel == nullptr) continue;
    // A recording the view does not show (none of it lies under the levels) is left out: the
    // folder holds what the view showed.
    if (w.shown != nullptr && w.shown->m_sampleCount <= 0) continue;
    const std::string target = folder + VirtualMemoryManage::GetFileName(w.path);
    // The copy is the recording as the view shows it, in step with the levels written beside
    // it, and starts where the view placed it under them.
    if (!SaveShownRecording(target, w.shown, *w.channel, w.start)) return false;
  }
  return true;
}

bool SaveLogToFolder(const std::string& folder, const SavedLogView& view) {
  const std::string name = SavedLogFolderName(view.frameTitle, static_cast<std::int64_t>(std::time(nullptr)));
  std::filesystem::path dir = std::filesystem::path(folder) / name;
  std::error_code ec;
  if (!std::filesystem::create_directory(dir, ec) || ec) {
    // Never into a folder that was there already: a failure removes the folder made here.
    DocMessageBox(WriteErrorText(dir.string(), ec ? ec.value() : EEXIST));
    return false;
  }
  const std::string logPath = (dir / view.frameTitle).string();
  std::string error;
  bool ok = WriteLogWithProgress(logPath, view, error);
  if (!ok) {
    DocMessageBox(error);
  } else {
    ok = SaveWavCopies(logPath, view);  // a failed copy has said why
  }
  if (!ok) {
    tarvex::os::RemoveTreeNoFollow(dir);
    return false;
  }
  // The folder made for the files, which the user did not name.
  GetMainFrameServices().SetStatusText(0, LoadStr(4123) + "：" + dir.string());
  return true;
}

SavedLogRead OpenSavedLog(const std::string& path, const CurveSettings& current) {
  SavedLogRead read;
  read.settings = current;
  std::string message;
  int flag = 0;
  tarvex::sync::RunModalWait(path + LoadStr(kStrReadingDataFile), [&](tarvex::sync::ProgressSink& sink) {
    read.result = ReadSavedLog(path, read.slots.data(), read.settings, flag, sink, message);
  });
  if (read.result != kSavedLogRead) {
    // Nothing of a file that was not read whole is handed on.
    read.slots = std::array<NoiseData, 8>{};
    read.settings = current;
  }
  read.deleted = read.result == kSavedLogRead && flag != 0;
  if (read.result == kSavedLogBroken) DocMessageBox(message);
  if (read.result == kSavedLogRead) GetMainFrameServices().SetStatusText(0, LoadStr(kStrLogReadOk));
  if (read.result == kSavedLogCancelled) GetMainFrameServices().SetStatusText(0, LoadStr(kStrLogReadCancelled));
  return read;
}
