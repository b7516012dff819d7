#include "import/FlashLog.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "document/NoiseData.h"
#include "foundation/StringTable.h"
#include "import/GbkLineReader.h"
#include "import/ImportStrings.h"
#include "import/LogRowScan.h"
#include "import/RecordBound.h"
#include "import/TextScan.h"
#include "platform/text/TextCodec.h"

using namespace tarvex::import;

namespace {

constexpr int kSlotCount = 8;
// A header line ends within this many bytes: the first three lines, then the others.
constexpr std::size_t kShortLine = 100;
constexpr std::size_t kLongLine = 200;

// Cuts a page into lines ended by carriage returns; a line feed right behind one belongs to
// that line end. A line must end within its limit of bytes.
class PageLines {
 public:
  PageLines(const std::uint8_t* page, int length)
      : m_text(reinterpret_cast<const char*>(page), std::size_t(std::max(length, 0))) {}
  bool Next(std::string& line, std::size_t limit) {
    const std::size_t window = std::min(limit, m_text.size() - std::min(m_pos, m_text.size()));
    if (window == 0) return false;
    const void* cr = std::memchr(m_text.data() + m_pos, '\r', window);
    if (cr == nullptr) return false;
    const std::size_t end = std::size_t(static_cast<const char*>(cr) - m_text.data());
    const std::string_view bytes = m_text.substr(m_pos, end - m_pos);
    line = IsAsciiText(bytes) ? std::string(bytes) : tarvex::text::GbkToUtf8(bytes);
    m_pos = end + 1;
    if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
    return true;
  }
  std::size_t Position() const { return m_pos; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

bool FlashLogReader::ParseFlashRecordHeader(const std::uint8_t* page, int length) {
  PageLines lines(page, length);
  int read = 0;
  NxHeader header;
  const bool complete = ParseNxHeaderLines(
      [&](std::string& line) { return lines.Next(line, read++ < 3 ? kShortLine : kLongLine); }, header);
  if (!complete) return false;
  // A header whose span or interval describes no log is not taken (nothing would be sized
  // from it): an end before the start, more than a year, an interval under 0.01 s.
  const float interval = header.sampleInterval;
  if (!(interval >= 0.01f && interval <= 1.0e6f)) return false;
  const int step = static_cast<int>(interval * 100);
  const std::int64_t duration = header.endTime - header.startTime;
  if (step < 1 || duration < 0 || duration > kMaxLogSpanSeconds) return false;
  const std::int64_t count = duration * 100 / step;
  if (count > INT_MAX) return false;

  m_header = header;
  m_headerRead = true;
  m_step = step;
  m_count = count;
  m_grows = ClaimedRecords(count, 0) < 0;
  m_outOfMemory = false;
  m_rowBytes = 0;
  m_placer = RowPlacer(header.startTime, step, count, RecordBudget(0));
  m_carry.clear();
  m_columnSlot.clear();
  for (int i = 0; i < kSlotCount; ++i) {
    NoiseData& s = m_slots[i];
    s.ClearSamples();
    s.m_startTime = header.startTime;
    s.m_endTime = header.endTime;
    s.m_duration = duration;
    s.m_interval = interval;
    s.m_sampleFormat = 0;
    s.m_offset = 0;
  }
  return true;
}

bool FlashLogReader::ParseFlashLogPage(const std::uint8_t* page, int length, bool laterPage) {
  if (!m_headerRead) return false;
  std::size_t from = 0;
  if (!laterPage) {
    // The column line and the unit line.
    PageLines lines(page, length);
    std::string columnLine, unitLine;
    if (!lines.Next(columnLine, kLongLine) || !lines.Next(unitLine, kLongLine)) return false;
    NoiseDataCore tmpl;
    tmpl.m_quantityName = LoadStr(kStrTime);
    tmpl.m_unit = "dB";
    tmpl.LogFlag() = 1;  // a level log: edits replay as on levels, not on a recording
    tmpl.m_bytesPerSample = 4;
    tmpl.m_paged = 1;
    // A store larger than a header alone may claim grows with the rows instead.
    tmpl.m_sampleCount = m_grows ? 0 : static_cast<int>(m_count);
    tmpl.m_startTime = m_header.startTime;
    tmpl.m_endTime = m_header.endTime;
    m_columnSlot.clear();
    for (int i = 0; i < kSlotCount; ++i) m_slots[i].ClearSamples();
    for (const LogColumn& c : ClassifyLogColumns(columnLine)) {
      m_columnSlot.push_back(c.slot);
      if (c.slot == 0) continue;
      NoiseData& s = m_slots[c.slot - 1];
      tmpl.m_columnName = c.channelName;
      s.ClearSamples();
      if (!s.InitFrom(tmpl)) {
        for (int i = 0; i < kSlotCount; ++i) m_slots[i].ClearSamples();
        return false;
      }
    }
    m_rowBytes = 0;
    m_placer = RowPlacer(m_header.startTime, m_step, m_count, RecordBudget(0));
    m_carry.clear();
    from = lines.Position();
  }
  // The records held never pass the budget of the rows' bytes that have arrived so far.
  m_rowBytes += std::size_t(std::max(length, 0)) - std::min(from, std::size_t(std::max(length, 0)));
  m_placer.SetBudget(RecordBudget(m_rowBytes));

  // The rows: the unfinished one of the page before, then this page's text.
  std::string text;
  text.reserve(m_carry.size() + std::size_t(std::max(length, 0)));
  text = std::move(m_carry);
  m_carry.clear();
  if (std::size_t(std::max(length, 0)) > from)
    text.append(reinterpret_cast<const char*>(page) + from, std::size_t(length) - from);
  std::size_t pos = 0;
  while (!m_placer.Full()) {
    const void* cr = std::memchr(text.data() + pos, '\r', text.size() - pos);
    if (cr == nullptr) {
      // A row without its end yet: kept for the next page, unless it is longer than any row.
      if (text.size() - pos >= kMaxCarry) return false;
      m_carry.assign(text, pos, std::string::npos);
      return true;
    }
    const std::size_t end = std::size_t(static_cast<const char*>(cr) - text.data());
    if (end - pos >= kMaxCarry) return false;
    if (!PlaceRow(std::string_view(text).substr(pos, end - pos))) return false;
    pos = end + 1;
  }
  return false;
}

bool FlashLogReader::PlaceRow(std::string_view row) {
  std::string converted;
  if (!IsAsciiText(row)) {
    converted = tarvex::text::GbkToUtf8(row);
    row = converted;
  }
  std::array<std::string_view, kMaxRowFields> fields;
  int n = SplitRowFields(row, fields);
  if (n < 2) return false;  // an empty row: the data end here
  if (n < static_cast<int>(m_columnSlot.size()) + 2) {
    // Short by an empty column between tabs: each value stays in its own column.
    std::array<std::string_view, kMaxRowFields> tabbed;
    const int t = SplitTabFields(row, tabbed);
    if (t > n && !tabbed[0].empty() && !tabbed[1].empty()) {
      fields = tabbed;
      n = t;
    }
  }
  std::int64_t time = 0;
  float fraction = 0;
  if (!ScanRowTime(time, fields[0], fields[1], fraction, nullptr, nullptr)) return false;
  if (m_placer.Reached() == 0) {
    const float offset = static_cast<float>(time - m_header.startTime) + fraction;
    for (int i = 0; i < kSlotCount; ++i) m_slots[i].m_offset = offset;
  }
  // Missing rows: zero samples, which the fresh stores hold already. Never past the count.
  const std::int64_t index = m_placer.Place(true, time, fraction);
  if (m_placer.Refused()) {
    for (int i = 0; i < kSlotCount; ++i) m_slots[i].ClearSamples();
    return false;
  }
  if (index >= m_count) return true;
  if (m_grows && !GrowSlots(index + 1)) {
    m_outOfMemory = true;
    for (int i = 0; i < kSlotCount; ++i) m_slots[i].ClearSamples();
    return false;
  }
  for (std::size_t j = 0; j < m_columnSlot.size() && int(j) + 2 < n; ++j) {
    const int slot = m_columnSlot[j];
    if (slot == 0 || fields[j + 2].empty()) continue;  // an empty sample stays 0
    const float value = static_cast<float>(TextToDouble(fields[j + 2]));
    m_slots[slot - 1].m_store.WriteRecord(index, &value);
  }
  return true;
}

std::string FlashLogReader::RefusalMessage() const {
  return m_outOfMemory ? std::string(kTextOutOfMemory) : RecordBudgetMessage(m_placer.Budget());
}

bool FlashLogReader::GrowSlots(std::int64_t records) {
  for (int slot : m_columnSlot) {
    if (slot == 0) continue;
    NoiseData& s = m_slots[slot - 1];
    if (s.m_store.GetCount() >= records) continue;
    // Room at once for as many records as the rows read so far may describe (the budget,
    // never past the header's count): no copying as the rows go on.
    if (!s.m_store.Grow(records, std::min(m_count, m_placer.Budget()))) return false;
    s.m_sampleCount = static_cast<int>(records);
  }
  return true;
}
