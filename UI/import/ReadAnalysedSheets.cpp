// Readers of file-type codes 11 and 22: workbooks in which a measurement was already analysed
// into bands, one row per sample. Each reader selects its columns by name from one sheet (the
// sheet's first used row holds the names); when a name is missing it tries its second list
// once. The workbook is only read, never created or changed.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/TarvexDoc.h"
#include "foundation/Conversions.h"
#include "foundation/ExcelWorkbook.h"
#include "import/AnalysedSheets.h"
#include "import/ReaderSupport.h"

using namespace tarvex::readers;
using tarvex::excel::CellType;

namespace {

constexpr const char* kFormatError = "File format error!";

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

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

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

// The text of a cell as AnalysedCellText gives it, into text; a text cell is referred to, not
// copied (the view stays valid while the workbook does).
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

// A band value as atof reads the cell's text: a number shown with six significant digits
// ("%lg") read back, which is the number itself when it has no more digits than that.
float CellLevel(tarvex::excel::Workbook& book, const tarvex::excel::CellView& v) {
  if (v.type == CellType::Number && !v.isDate && std::isfinite(v.number)) {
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
    const std::int64_t time = CTarvexDoc::ParseDateTimeText(text);
    m_valid = false;
    if (digits) {
      // The minute's start, when the text's own fields are all in range (then the seconds
      // simply add).
      std::string start = text.substr(0, 17) + "00";
      const std::int64_t minute = CTarvexDoc::ParseDateTimeText(start);
      const int seconds = (text[17] - '0') * 10 + (text[18] - '0');
      if (minute + seconds == time && CTarvexDoc::ParseDateTimeText(text.substr(0, 17) + "59") ==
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

}  // namespace

std::string AnalysedCellText(tarvex::excel::Workbook& book, tarvex::excel::Sheet& sheet, int row,
                             int col) {
  std::string text;
  const std::string_view view = CellText(book, sheet.View(row, col), text);
  return std::string(view);
}

bool SelectSheetColumns(tarvex::excel::Workbook& book, const std::string& table,
                        const std::vector<std::string>& columns, AnalysedColumns& selected) {
  selected = AnalysedColumns();
  tarvex::excel::Sheet* sheet = book.FindSheet(table);
  for (int i = 0; !sheet && i < book.SheetCount(); ++i)
    if (SameNoCase(book.GetSheet(i)->Name(), table)) sheet = book.GetSheet(i);
  if (!sheet) return false;
  const int header = sheet->FirstRow();
  const int firstCol = sheet->FirstCol();
  const int lastCol = sheet->LastCol();
  for (const std::string& name : columns) {
    int found = -1;
    for (int c = firstCol; c < lastCol && found < 0; ++c)
      if (SameNoCase(AnalysedCellText(book, *sheet, header, c), name)) found = c;
    if (found < 0) return false;
    selected.positions.push_back(found);
  }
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

bool CTarvexDoc::ReadExcelViaOdbc(ExcelWorkbook& book, const std::string& path) {
  return book.Load(path, [this] { return m_readCancel.load(); });
}

namespace {

int ReadAnalysedSheet(CTarvexDoc& doc, const SheetForm& form) {
  // The workbook File Open has read already for this path, else the file.
  std::shared_ptr<ExcelWorkbook> book = std::move(doc.m_openedWorkbook);
  doc.m_openedWorkbook.reset();
  if (!book || book->GetPath() != doc.m_path || !book->GetBook()) {
    book = std::make_shared<ExcelWorkbook>();
    if (!doc.ReadExcelViaOdbc(*book, doc.m_path)) {
      if (!doc.m_readCancel) DocMessageBox(std::string(kFormatError) + "\r\n" + book->GetError());
      return 0;
    }
  }
  tarvex::excel::Workbook& workbook = *book->GetBook();
  AnalysedColumns columns;
  char marker = 'h';
  if (!SelectSheetColumns(workbook, form.table, *form.columns, columns)) {
    marker = ':';
    if (!SelectSheetColumns(workbook, form.table, *form.retryColumns, columns)) {
      DocMessageBox(kFormatError);
      return 0;
    }
  }

  BeginRead(doc);
  doc.RemoveAllmData();
  doc.ResetColumnExtremes(0, form.extremes);
  doc.m_progressTotal = std::max(1, columns.endRow - columns.firstRow);
  doc.m_progressPos = 0;
  CDateObject work;
  int eventStart = 0;
  const tarvex::excel::Sheet& sheet = *columns.sheet;
  const std::size_t width = columns.positions.size();
  std::vector<tarvex::excel::CellView> row(width);
  std::string scratch, timeText;
  SheetTimes times;
  for (int r = columns.firstRow; r < columns.endRow; ++r) {
    if (doc.m_readCancel) break;
    if ((r & 1023) == 0) doc.m_progressPos = r - columns.firstRow;
    // Rows left blank in every selected column are no samples.
    bool any = false;
    sheet.ViewRow(r, columns.positions, row);
    for (std::size_t k = 0; k < width; ++k) {
      const CellType t = row[k].type;
      any = any || t == CellType::Number || t == CellType::Boolean ||
            (t == CellType::String && !row[k].text.empty());
    }
    if (!any) continue;
    if (form.modeColumn >= 0) {
      const tarvex::excel::CellView& mode = row[form.modeColumn];
      if (mode.type == CellType::String && (mode.text == "Leq,1s" || mode.text == "Leq,T")) continue;
    }
    if (CellText(workbook, row[form.integralColumn], scratch).find(marker) != std::string_view::npos) {
      if (form.events && doc.GetSampleCount() > eventStart) {
        CEventObject event;
        event.m_start = eventStart;
        event.m_end = doc.GetSampleCount() - 1;
        event.m_startTime = doc.m_samples[event.m_start]->m_timeLabel;
        event.m_endTime = doc.m_samples[event.m_end]->m_timeLabel;
        event.m_included = 1;
        doc.m_events.push_back(std::move(event));
        eventStart = doc.GetSampleCount();
      }
      continue;
    }
    for (int k = 0; k < form.bands; ++k) {
      const float value = CellLevel(workbook, row[form.firstBand + k]);
      work.SetColumn(k, value);
      UpdateExtremes(doc, k, value);
    }
    timeText.assign(CellText(workbook, row[form.timeColumn], scratch));
    work.m_time = times.Of(timeText);
    work.m_hundredths = SheetHundredths(timeText);
    std::memset(work.m_timeLabel, 0, sizeof work.m_timeLabel);
    std::strncpy(work.m_timeLabel, timeText.c_str(), sizeof work.m_timeLabel - 1);
    try {
      doc.AddSample(std::make_unique<CDateObject>(work));
    } catch (const std::bad_alloc&) {
      DocMessageBox("Memory is not enough!\r\nNot all of data have read in.");
      break;
    }
  }
  book.reset();
  doc.SetColumnNames(*form.names);
  doc.m_bandCount = form.bandCount;
  doc.m_selectedBand = form.selectedBand;
  doc.m_columnOffset = form.columnOffset;
  return 1;
}

}  // namespace

int CTarvexDoc::ReadAnalyzedOctaveSheet() { return ReadAnalysedSheet(*this, kCode11); }

int CTarvexDoc::ReadOctaveAnalysisSheet() { return ReadAnalysedSheet(*this, kCode22); }

int AnalysedSheetFileType(const std::string& path) {
  // Only the sheet names are needed: the cells are read once, by the reader.
  std::string error;
  std::vector<std::string> names;
  if (!tarvex::excel::Workbook::SheetNames(path, names, &error)) return -1;
  for (const SheetForm* form : {&kCode11, &kCode22})
    for (const std::string& name : names)
      if (SameNoCase(name, form->table)) return form == &kCode11 ? 11 : 22;
  return -1;
}

int AnalysedSheetFileType(tarvex::excel::Workbook& book) {
  for (const SheetForm* form : {&kCode11, &kCode22})
    for (int i = 0; i < book.SheetCount(); ++i)
      if (SameNoCase(book.GetSheet(i)->Name(), form->table)) return form == &kCode11 ? 11 : 22;
  return -1;
}
