// Readers of file-type codes 11 and 22: workbooks in which a measurement was already analysed
// into bands, one row per sample. Each reader selects its columns by name from one sheet (the
// sheet's first used row holds the names); when a name is missing it tries its second list
// once. The workbook is only read, never created or changed.
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "foundation/Conversions.h"
#include "foundation/ExcelWorkbook.h"
#include "import/AnalysedSheets.h"
#include "import/ReaderSupport.h"
#include "import/Readers.h"
#include "platform/text/TextCodec.h"

using namespace tarvex::readers;
using tarvex::excel::CellType;

namespace {

// Why a workbook was refused: it has no sheet of the form's name with the form's columns.
std::string NoSheetText(const std::string& path, const char* table) {
  return "文件格式错误：工作簿 " + path + " 中没有工作表「" + table + "」，或该工作表缺少所需的列";
}

// Why a workbook could not be read: the workbook's own reason (it names the file), else the
// file named.
std::string UnreadableText(const std::string& path, const std::string& reason) {
  return reason.empty() ? "文件格式错误：无法读取工作簿 " + path : reason;
}

const std::vector<std::string> kThirdOctaveColumns = {
    "Measure Time", "Integral Time", "50Hz",  "63Hz",   "80Hz",  "100Hz", "125Hz",
    "160Hz",        "200Hz",         "250Hz", "315Hz",  "400Hz", "500Hz", "630Hz",
    "800Hz",        "1kHz",          "1k25Hz", "1k6Hz", "2kHz",  "2k5Hz", "3k15Hz",
    "4kHz",         "5kHz",          "6k3Hz", "8kHz",   "10kHz"};
const std::vector<std::string> kThirdOctaveRetryColumns = {
    "Measure Time", "Integral Time", "50Hz",   "63Hz",   "80Hz",  "100Hz", "125Hz",
    "160Hz",        "200Hz",         "250Hz",  "315Hz",  "400Hz", "500Hz", "630Hz",
    "800Hz",        "1kHz",          "1250Hz", "1600Hz", "2kHz",  "2500Hz", "3150Hz",
    "4kHz",         "5kHz",          "6300Hz", "8kHz",   "10kHz"};
const std::vector<std::string> kOctaveColumns = {
    "测点名", "测量时间", "测量量程", "测量模式", "计权模式", "积分时间", "16Hz",
    "31Hz5",  "63Hz",     "125Hz",    "250Hz",    "500Hz",    "1kHz",     "2kHz",
    "4kHz",   "8kHz",     "16kHz",    "A计权",    "C计权",    "Z计权"};

const std::vector<std::string> kThirdOctaveNames = {
    "50Hz",  "63Hz",  "80Hz",   "100Hz", "125Hz", "160Hz",  "200Hz", "250Hz", "315Hz",
    "400Hz", "500Hz", "630Hz",  "800Hz", "1kHz",  "1k25Hz", "1k6Hz", "2kHz",  "2k5Hz",
    "3k15Hz", "4kHz", "5kHz",   "6k3Hz", "8kHz",  "10kHz",  "W_A",   "W_C",   "W_Z"};
const std::vector<std::string> kWeightingNames = {"W_A", "W_C", "W_Z"};

struct SheetForm {
  const char* table;
  const std::vector<std::string>* columns;
  const std::vector<std::string>* retryColumns;
  int timeColumn, integralColumn, modeColumn;  // positions in the list; -1 none
  int firstBand, bands;                        // list positions of the band values
  int extremes;                                // columns whose extremes start afresh
  bool events;                                 // marker rows close events
  const std::vector<std::string>* names;
  int bandCount, selectedBand, columnOffset;
};

const SheetForm kCode11 = {"1_3OCT_Analyzed", &kThirdOctaveColumns, &kThirdOctaveRetryColumns,
                           0, 1, -1, 2, 24, 36, false, &kThirdOctaveNames, 24, 10, 0};
const SheetForm kCode22 = {"OCT分析", &kOctaveColumns, &kOctaveColumns,
                           1, 5, 3, 6, 14, 14, true, &kWeightingNames, 3, 0, 11};

using tarvex::text::EqualsNoCase;

// A date cell's text "YYYY-MM-DD hh:mm:ss" with ".cc" hundredths when it has any.
std::string DateText(tarvex::excel::Workbook& book, double serial) {
  tarvex::excel::DateParts p;
  if (!book.UnpackDate(serial, p)) return DoubleToText(serial);
  char text[40];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                        p.hour, p.minute, p.second);
  if (p.millisecond / 10 > 0 && n > 0)
    std::snprintf(text + n, sizeof text - n, ".%02d", p.millisecond / 10);
  return text;
}

// A cell as text: a text as it is, a number as DoubleToText writes it, a date cell as
// "YYYY-MM-DD hh:mm:ss" with ".cc" hundredths when it has any, empty for empty cells. Made in
// text where it must be; a text cell is referred to, not copied (the view stays valid while the
// workbook does).
std::string_view CellText(tarvex::excel::Workbook& book, const tarvex::excel::CellView& v,
                          std::string& text) {
  switch (v.type) {
    case CellType::String:
      return v.text;
    case CellType::Number:
      text = v.isDate ? DateText(book, v.number) : DoubleToText(v.number);
      return text;
    case CellType::Boolean:
      return v.number != 0 ? "1" : "0";
    default:
      return {};
  }
}

// True when value is the double of a decimal of at most six significant digits (then its
// shortest text has no more): the value rounded to six digits, m * 10^-k with m and 10^k exact,
// is divided (or multiplied) once, which rounds as reading the decimal does. False leaves the
// question open.
bool HasSixDigits(double value) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (value == 0) return true;
  // Most levels are written with one decimal: such a value is a tenth of a whole number of
  // at most six digits (the quotient rounds as reading the decimal does), found without a
  // logarithm.
  if (const double tenths = std::nearbyint(value * 10); std::fabs(tenths) < 1e6 && tenths / 10 == value)
    return true;
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-15 || magnitude >= 1e15) return false;
  const int k = 5 - static_cast<int>(std::floor(std::log10(magnitude)));
  const double scaled = k >= 0 ? value * kTens[k] : value / kTens[-k];
  const double m = std::nearbyint(scaled);
  if (std::fabs(m) >= 1e6) return false;
  return (k >= 0 ? m / kTens[k] : m * kTens[-k]) == value;
}

// A band value as atof reads the cell's text: a number shown with six significant digits
// ("%lg") read back, which is the number itself when it has no more digits than that.
float CellLevel(tarvex::excel::Workbook& book, const tarvex::excel::CellView& v) {
  if (v.type == CellType::Number && !v.isDate && std::isfinite(v.number)) {
    if (HasSixDigits(v.number)) return static_cast<float>(v.number);
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v.number);
    if (ec == std::errc()) {
      int significant = 0;
      bool leading = true;
      for (const char* c = digits; c < end && *c != 'e'; ++c) {
        if (*c < '0' || *c > '9') continue;
        if (leading && *c == '0') continue;
        leading = false;
        ++significant;
      }
      if (significant <= 6) return static_cast<float>(v.number);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%lg", v.number);
    return AtoF(text);
  }
  std::string text;
  return AtoF(CellText(book, v, text));
}

// Local times of time texts "YYYY-MM-DD hh:mm:ss", as ParseDateTimeText gives them, with the
// last minute's start kept: rows a second apart need the calendar once a minute.
class SheetTimes {
 public:
  std::int64_t Of(const std::string& text) {
    const bool digits = text.size() >= 19 && text[17] >= '0' && text[17] <= '5' &&
                        text[18] >= '0' && text[18] <= '9';
    if (digits && m_valid && text.compare(0, 17, m_prefix) == 0)
      return m_minute + (text[17] - '0') * 10 + (text[18] - '0');
    const std::int64_t time = ParseDateTimeText(text);
    m_valid = false;
    if (digits) {
      // The minute's start, when the text's own fields are all in range (then the seconds
      // simply add).
      std::string start = text.substr(0, 17) + "00";
      const std::int64_t minute = ParseDateTimeText(start);
      const int seconds = (text[17] - '0') * 10 + (text[18] - '0');
      if (minute + seconds == time && ParseDateTimeText(text.substr(0, 17) + "59") ==
                                          minute + 59) {
        m_prefix.assign(text, 0, 17);
        m_minute = minute;
        m_valid = true;
      }
    }
    return time;
  }

 private:
  std::string m_prefix;
  std::int64_t m_minute = 0;
  bool m_valid = false;
};

// The column list's positions among a header row's cells (in column order), or false when a
// name is missing.
bool SelectColumns(tarvex::excel::Workbook& book, const std::vector<tarvex::excel::RowCell>& header,
                   const std::vector<std::string>& columns, std::vector<int>& positions) {
  positions.clear();
  std::string text;
  for (const std::string& name : columns) {
    int found = -1;
    for (const tarvex::excel::RowCell& cell : header) {
      if (EqualsNoCase(std::string(CellText(book, cell.view, text)), name)) {
        found = cell.col;
        break;
      }
    }
    if (found < 0) return false;
    positions.push_back(found);
  }
  return true;
}

}  // namespace

bool SelectSheetColumns(tarvex::excel::Workbook& book, const std::string& table,
                        const std::vector<std::string>& columns, AnalysedColumns& selected) {
  selected = AnalysedColumns();
  tarvex::excel::Sheet* sheet = book.FindSheet(table);
  for (int i = 0; !sheet && i < book.SheetCount(); ++i)
    if (EqualsNoCase(book.GetSheet(i)->Name(), table)) sheet = book.GetSheet(i);
  if (!sheet) return false;
  const int header = sheet->FirstRow();
  std::vector<tarvex::excel::RowCell> cells;
  for (int c = sheet->FirstCol(); c < sheet->LastCol(); ++c) cells.push_back({c, sheet->View(header, c)});
  if (!SelectColumns(book, cells, columns, selected.positions)) return false;
  selected.sheet = sheet;
  selected.firstRow = header + 1;
  selected.endRow = sheet->LastRow();
  return true;
}

int SheetHundredths(const std::string& timeText) {
  // "YYYY-MM-DD hh:mm:ss.cc": the hundredths follow the seconds' point.
  if (timeText.size() < 21 || timeText[19] != '.') return 0;
  int value = 0;
  for (std::size_t i = 20; i < 22 && i < timeText.size(); ++i) {
    if (timeText[i] < '0' || timeText[i] > '9') return value;
    value = value * 10 + (timeText[i] - '0');
  }
  return timeText.size() == 21 ? value * 10 : value;
}

namespace {

// Takes the pages of a sample store's room on a thread of its own, a stretch ahead of the
// samples that fill it: the read's thread then writes into memory the system has given
// already (a page's first write costs far more than the writes into it). Only takes the pages
// (their contents stay as they are), never more than a stretch ahead of the samples: a sheet
// that names more rows than it holds costs no more memory than it would without.
class RoomPrefetch {
 public:
  // rooms: the store's room, for roomSamples samples past those it held then.
  RoomPrefetch(std::vector<CSampleColumns::Room> rooms, std::size_t roomSamples)
      : m_rooms(std::move(rooms)), m_roomSamples(roomSamples) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread: the pages are taken as the samples come.
    }
  }
  ~RoomPrefetch() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable()) m_thread.join();
  }
  RoomPrefetch(const RoomPrefetch&) = delete;
  RoomPrefetch& operator=(const RoomPrefetch&) = delete;
  // The store holds `samples` past those it held when the rooms were taken.
  void Reached(std::size_t samples) {
    {
      std::lock_guard lock(m_mutex);
      m_reached = samples;
    }
    m_changed.notify_one();
  }

 private:
  static constexpr std::size_t kAhead = std::size_t{1} << 16;  // samples
  void Run() {
    std::size_t done = 0;  // samples whose room is taken
    while (done < m_roomSamples) {
      std::size_t target = 0;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_reached + kAhead > done; });
        if (m_stop) return;
        target = std::min(m_roomSamples, m_reached + 2 * kAhead);
      }
      for (const CSampleColumns::Room& room : m_rooms)
        Take(room.begin + room.bytes * done / m_roomSamples, room.begin + room.bytes * target / m_roomSamples);
      done = target;
    }
  }
  // Takes the pages of [from, to) as a write would, writing nothing (an older system that
  // cannot leaves them to the writes).
  static void Take(const char* from, const char* to) {
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(from) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(to) + kPage - 1) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
  }
#ifdef MADV_POPULATE_WRITE
  static constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  static constexpr int kPopulateWrite = 23;
#endif

  const std::vector<CSampleColumns::Room> m_rooms;
  const std::size_t m_roomSamples;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_reached = 0;
  bool m_stop = false;
  std::thread m_thread;
};

// The samples and events of a sheet's rows, gathered as the rows come and given to the read
// at the end.
class AnalysedRows {
 public:
  AnalysedRows(FileRead& read, const SheetForm& form) : m_read(read), m_form(form) {}

  // The columns have been selected (marker: the integral time's text that marks a row to leave
  // out). The rows from firstRow to endRow are to come (for the progress).
  void Begin(std::size_t width, char marker, int firstRow, int endRow) {
    m_row.assign(width, tarvex::excel::CellView{});
    m_marker = marker;
    m_firstRow = firstRow;
    m_read.SetReadTotal(std::max(1, endRow - firstRow));
    m_read.SetReadProgress(0);
    // The rows to come (a sheet has at most 1,048,576) are the samples' room.
    m_samples.Reserve(static_cast<std::size_t>(std::max(0, endRow - firstRow)));
  }
  void Reset() {
    m_prefetch.reset();
    m_prefetchTried = false;
    m_samples.clear();
    m_events.clear();
    m_eventStart = 0;
    m_outOfMemory = false;
  }
  // The selected cells of row r, in the order of the column list (m_row filled by the caller).
  std::vector<tarvex::excel::CellView>& Cells() { return m_row; }
  // Takes row r from Cells(); false when no more rows can be kept (memory ran out).
  bool Take(tarvex::excel::Workbook& book, int r);
  bool OutOfMemory() const { return m_outOfMemory; }
  // Gives the samples and events to the read.
  void Commit();

 private:
  FileRead& m_read;
  const SheetForm& m_form;
  std::vector<tarvex::excel::CellView> m_row;
  char m_marker = 'h';
  int m_firstRow = 0;
  CSampleColumns m_samples;
  std::vector<CEventObject> m_events;
  int m_eventStart = 0;
  bool m_outOfMemory = false;
  CDateObject m_work;
  std::string m_scratch, m_timeText;
  SheetTimes m_times;
  // The pages of a long sheet's samples taken ahead of them (from the first sample, which
  // makes the columns; m_prefetchEnd: the samples the room holds).
  std::unique_ptr<RoomPrefetch> m_prefetch;
  bool m_prefetchTried = false;
  std::size_t m_prefetchBase = 0, m_prefetchEnd = 0;
};

bool AnalysedRows::Take(tarvex::excel::Workbook& book, int r) {
  if ((r & 1023) == 0) m_read.SetReadProgress(r - m_firstRow);
  // Rows left blank in every selected column are no samples.
  bool any = false;
  for (const tarvex::excel::CellView& cell : m_row) {
    const CellType t = cell.type;
    any = any || t == CellType::Number || t == CellType::Boolean ||
          (t == CellType::String && !cell.text.empty());
  }
  if (!any) return true;
  if (m_form.modeColumn >= 0) {
    const tarvex::excel::CellView& mode = m_row[m_form.modeColumn];
    if (mode.type == CellType::String && (mode.text == "Leq,1s" || mode.text == "Leq,T")) return true;
  }
  const int count = static_cast<int>(m_samples.size());
  if (CellText(book, m_row[m_form.integralColumn], m_scratch).find(m_marker) != std::string_view::npos) {
    if (m_form.events && count > m_eventStart) {
      CEventObject event;
      event.m_start = m_eventStart;
      event.m_end = count - 1;
      event.m_startTime = m_samples.TimeLabel(std::size_t(event.m_start));
      event.m_endTime = m_samples.TimeLabel(std::size_t(event.m_end));
      event.m_included = 1;
      m_events.push_back(std::move(event));
      m_eventStart = count;
    }
    return true;
  }
  for (int k = 0; k < m_form.bands; ++k) m_work.SetColumn(k, CellLevel(book, m_row[m_form.firstBand + k]));
  m_timeText.assign(CellText(book, m_row[m_form.timeColumn], m_scratch));
  // The room's pages are no longer taken once the store may grow past it.
  if (m_prefetch && m_samples.size() >= m_prefetchEnd) m_prefetch.reset();
  try {
    m_samples.AppendLabelled(m_work, m_times.Of(m_timeText), SheetHundredths(m_timeText), m_timeText);
  } catch (const std::bad_alloc&) {
    m_outOfMemory = true;
    return false;
  }
  if (m_prefetch && (m_samples.size() & 1023) == 0) m_prefetch->Reached(m_samples.size() - m_prefetchBase);
  if (!m_prefetchTried) {
    m_prefetchTried = true;
    constexpr std::size_t kLong = std::size_t{1} << 16;
    if (m_samples.RoomSamples() >= kLong) {
      m_prefetchBase = m_samples.size();
      m_prefetchEnd = m_prefetchBase + m_samples.RoomSamples();
      m_prefetch = std::make_unique<RoomPrefetch>(m_samples.Rooms(), m_samples.RoomSamples());
    }
  }
  return true;
}

void AnalysedRows::Commit() {
  m_prefetch.reset();
  BeginRead(m_read);
  m_read.ResetColumnExtremes(0, m_form.extremes);
  if (m_outOfMemory) DocMessageBox(tarvex::readers::kMemoryText);
  // Each band's values in the order of the samples, read where the store holds them (a band
  // no sample fills reads 0 in every sample).
  for (int k = 0; k < m_form.bands; ++k) {
    const auto& values = m_samples.ColumnValues(k);
    if (values.empty()) {
      if (!m_samples.empty()) UpdateExtremes(m_read, k, 0.0f);
      continue;
    }
    for (const float value : values) UpdateExtremes(m_read, k, value);
  }
  m_read.TakeSamples(std::move(m_samples));
  m_samples.clear();
  m_read.TakeFileEvents(std::move(m_events));
  m_events.clear();
}

// The analysed sheet taken row by row as the workbook is read: the first row holding cells
// names the columns, the rows after it are samples.
class AnalysedRowReader : public tarvex::excel::RowReader {
 public:
  AnalysedRowReader(FileRead& read, const SheetForm& form) : m_form(form), m_rows(read, form) {}

  int ChooseSheet(const std::vector<std::string>& names) override {
    m_chosen = true;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == m_form.table) return static_cast<int>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
      if (EqualsNoCase(names[i], m_form.table)) return static_cast<int>(i);
    m_chosen = false;
    return -1;
  }
  void Dimension(int lastRow) override { m_lastRow = lastRow; }
  void Restart() override {
    m_rows.Reset();
    m_header = false;
    m_previous = -1;
  }
  bool Row(tarvex::excel::Workbook& book, int row, const std::vector<tarvex::excel::RowCell>& cells) override {
    // (A cancelled read is stopped by the open's own check: none is needed here.)
    // Rows out of order are read by the whole sheet kept in memory instead.
    if (row <= m_previous) {
      m_unordered = true;
      return false;
    }
    m_previous = row;
    if (!m_header) {
      m_header = true;
      char marker = 'h';
      if (!SelectColumns(book, cells, *m_form.columns, m_positions)) {
        marker = ':';
        if (!SelectColumns(book, cells, *m_form.retryColumns, m_positions)) {
          m_noColumns = true;
          return false;
        }
      }
      m_rows.Begin(m_positions.size(), marker, row + 1, std::max(row + 1, m_lastRow + 1));
      return true;
    }
    std::vector<tarvex::excel::CellView>& out = m_rows.Cells();
    for (std::size_t k = 0; k < m_positions.size(); ++k) {
      const int col = m_positions[k];
      // A row without gaps holds column c at place c: looked up only when it has gaps.
      if (col < int(cells.size()) && cells[std::size_t(col)].col == col) {
        out[k] = cells[std::size_t(col)].view;
        continue;
      }
      auto c = std::lower_bound(cells.begin(), cells.end(), col,
                                [](const tarvex::excel::RowCell& cell, int col) { return cell.col < col; });
      out[k] = c != cells.end() && c->col == col ? c->view : tarvex::excel::CellView{};
    }
    return m_rows.Take(book, row);
  }

  bool Chosen() const { return m_chosen; }
  bool HasHeader() const { return m_header; }
  bool NoColumns() const { return m_noColumns; }
  bool Unordered() const { return m_unordered; }
  AnalysedRows& Rows() { return m_rows; }

 private:
  const SheetForm& m_form;
  AnalysedRows m_rows;
  std::vector<int> m_positions;
  int m_lastRow = 0, m_previous = -1;
  bool m_chosen = false, m_header = false, m_noColumns = false, m_unordered = false;
};

// The sheet read from a workbook whose cells are all in memory.
int ReadStoredSheet(FileRead& read, const SheetForm& form, tarvex::excel::Workbook& workbook) {
  AnalysedColumns columns;
  char marker = 'h';
  if (!SelectSheetColumns(workbook, form.table, *form.columns, columns)) {
    marker = ':';
    if (!SelectSheetColumns(workbook, form.table, *form.retryColumns, columns)) {
      DocMessageBox(NoSheetText(read.Path(), form.table));
      return 0;
    }
  }
  AnalysedRows rows(read, form);
  rows.Begin(columns.positions.size(), marker, columns.firstRow, columns.endRow);
  const tarvex::excel::Sheet& sheet = *columns.sheet;
  for (int r = columns.firstRow; r < columns.endRow; ++r) {
    // A cancelled read ends as cancelled, never as done with the rows so far.
    if (read.CancelRequested()) throw FileRead::ReadCancelled{};
    sheet.ViewRow(r, columns.positions, rows.Cells());
    if (!rows.Take(workbook, r)) break;
  }
  rows.Commit();
  return 1;
}

int ReadAnalysedSheet(FileRead& read, const SheetForm& form) {
  // The workbook File Open has read already for this path, else the file, its sheet taken row
  // by row as it is read.
  std::shared_ptr<ExcelWorkbook> book = read.TakeOpenedWorkbook();
  int taken = 0;
  if (book && book->GetPath() == read.Path() && book->GetBook()) {
    taken = ReadStoredSheet(read, form, *book->GetBook());
  } else {
    book = std::make_shared<ExcelWorkbook>();
    AnalysedRowReader reader(read, form);
    const bool loaded = book->Load(read.Path(), [&read] { return read.CancelRequested(); }, &reader);
    if (reader.NoColumns() || (loaded && reader.Chosen() && !reader.HasHeader())) {
      DocMessageBox(NoSheetText(read.Path(), form.table));
      return 0;
    }
    if (reader.Unordered() && !read.CancelRequested()) {
      // The whole sheet in memory puts its rows in order.
      reader.Rows().Reset();
      if (!book->Load(read.Path(), [&read] { return read.CancelRequested(); })) {
        if (!read.CancelRequested()) DocMessageBox(UnreadableText(read.Path(), book->GetError()));
        return 0;
      }
      taken = ReadStoredSheet(read, form, *book->GetBook());
    } else if (reader.Rows().OutOfMemory()) {
      reader.Rows().Commit();
      taken = 1;
    } else if (!loaded) {
      if (!read.CancelRequested()) DocMessageBox(UnreadableText(read.Path(), book->GetError()));
      return 0;
    } else if (!reader.Chosen()) {
      taken = ReadStoredSheet(read, form, *book->GetBook());
    } else {
      reader.Rows().Commit();
      taken = 1;
    }
  }
  book.reset();
  if (!taken) return 0;
  read.SetColumnNames(*form.names);
  read.SetBandLayout(form.bandCount, form.selectedBand, form.columnOffset);
  return 1;
}

}  // namespace

int tarvex::readers::ReadAnalyzedOctaveSheet(FileRead& read) { return ReadAnalysedSheet(read, kCode11); }

int tarvex::readers::ReadOctaveAnalysisSheet(FileRead& read) { return ReadAnalysedSheet(read, kCode22); }

int AnalysedSheetFileType(const std::string& path, const tarvex::excel::CancelCheck& cancelled,
                          std::string* error) {
  // Only the sheet names are needed: the cells are read once, by the reader.
  std::vector<std::string> names;
  if (!tarvex::excel::Workbook::SheetNames(path, names, error, cancelled)) return -1;
  for (const SheetForm* form : {&kCode11, &kCode22})
    for (const std::string& name : names)
      if (EqualsNoCase(name, form->table)) return form == &kCode11 ? 11 : 22;
  return -1;
}

int AnalysedSheetFileType(tarvex::excel::Workbook& book) {
  for (const SheetForm* form : {&kCode11, &kCode22})
    for (int i = 0; i < book.SheetCount(); ++i)
      if (EqualsNoCase(book.GetSheet(i)->Name(), form->table)) return form == &kCode11 ? 11 : 22;
  return -1;
}
