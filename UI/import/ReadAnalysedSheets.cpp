// Readers of file-type codes 11 and 22: workbooks in which a measurement was already analysed
// into bands, one row per sample. Each reader selects its columns by name from one sheet (the
// sheet's first used row holds the names); when a name is missing it tries its second list
// once. The workbook is only read, never created or changed.
#include <cstdio>
#include <cstring>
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

}  // namespace

std::string AnalysedCellText(tarvex::excel::Workbook& book, tarvex::excel::Sheet& sheet, int row,
                             int col) {
  tarvex::excel::CellValue v = sheet.Cell(row, col);
  switch (v.type) {
    case CellType::String:
      return v.text;
    case CellType::Number:
      if (v.isDate) {
        tarvex::excel::DateParts p;
        if (!book.UnpackDate(v.number, p)) return DoubleToText(v.number);
        char text[40];
        int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month,
                              p.day, p.hour, p.minute, p.second);
        if (p.millisecond / 10 > 0 && n > 0)
          std::snprintf(text + n, sizeof text - n, ".%02d", p.millisecond / 10);
        return text;
      }
      return DoubleToText(v.number);
    case CellType::Boolean:
      return v.number != 0 ? "1" : "0";
    default:
      return {};
  }
}

bool SelectSheetColumns(tarvex::excel::Workbook& book, const std::string& table,
                        const std::vector<std::string>& columns,
                        std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  tarvex::excel::Sheet* sheet = book.FindSheet(table);
  for (int i = 0; !sheet && i < book.SheetCount(); ++i)
    if (SameNoCase(book.GetSheet(i)->Name(), table)) sheet = book.GetSheet(i);
  if (!sheet) return false;
  const int header = sheet->FirstRow();
  const int lastCol = sheet->LastCol();
  std::vector<int> positions;
  for (const std::string& name : columns) {
    int found = -1;
    for (int c = sheet->FirstCol(); c < lastCol && found < 0; ++c)
      if (SameNoCase(AnalysedCellText(book, *sheet, header, c), name)) found = c;
    if (found < 0) return false;
    positions.push_back(found);
  }
  for (int r = header + 1; r < sheet->LastRow(); ++r) {
    std::vector<std::string> row;
    bool any = false;
    for (int c : positions) {
      row.push_back(AnalysedCellText(book, *sheet, r, c));
      any = any || !row.back().empty();
    }
    if (any) rows.push_back(std::move(row));  // rows left blank are no samples
  }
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
  return book.Load(path);
}

namespace {

int ReadAnalysedSheet(CTarvexDoc& doc, const SheetForm& form) {
  ExcelWorkbook book;
  if (!doc.ReadExcelViaOdbc(book, doc.m_path)) {
    DocMessageBox(std::string(kFormatError) + "\r\n" + book.GetError());
    return 0;
  }
  std::vector<std::vector<std::string>> rows;
  char marker = 'h';
  if (!SelectSheetColumns(*book.GetBook(), form.table, *form.columns, rows)) {
    marker = ':';
    if (!SelectSheetColumns(*book.GetBook(), form.table, *form.retryColumns, rows)) {
      DocMessageBox(kFormatError);
      return 0;
    }
  }
  book.Release();

  BeginRead(doc);
  doc.RemoveAllmData();
  doc.ResetColumnExtremes(0, form.extremes);
  CDateObject work;
  int eventStart = 0;
  for (const std::vector<std::string>& row : rows) {
    if (form.modeColumn >= 0 &&
        (row[form.modeColumn] == "Leq,1s" || row[form.modeColumn] == "Leq,T"))
      continue;
    if (row[form.integralColumn].find(marker) != std::string::npos) {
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
      float value = AtoF(row[form.firstBand + k]);
      work.SetColumn(k, value);
      UpdateExtremes(doc, k, value);
    }
    const std::string& timeText = row[form.timeColumn];
    work.m_time = CTarvexDoc::ParseDateTimeText(timeText);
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
