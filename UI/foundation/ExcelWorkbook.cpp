/*
 * Keeps at most one loaded workbook and converts between its cells and text. The overloads of Load
 * end in the last one, which replaces the book; later calls work on the sheets GetSheet hands out
 * of it. Reading by row and column looks the cell up and passes its view to the overload that
 * converts it. Date reading and saving need a loaded book, while text reading, writing and row
 * copying need only a sheet.
 */
#include "foundation/ExcelWorkbook.h"

#include <cstdio>

#include "foundation/Conversions.h"

using namespace tarvex::excel;

bool ExcelWorkbook::Load(const std::string& path) { return Load(path, {}); }

bool ExcelWorkbook::Load(const std::string& path, const tarvex::excel::CancelCheck& cancelled) {
  return Load(path, cancelled, nullptr);
}

bool ExcelWorkbook::Load(const std::string& path, const tarvex::excel::CancelCheck& cancelled,
                         tarvex::excel::RowReader* rows) {
  // The old book goes first, so a failed load leaves no book behind and GetSheet then gives null.
  Release();
  m_path = path;
  m_error.clear();
  m_book = Workbook::Open(path, &m_error, cancelled, rows, nullptr, &m_failure);
  return m_book != nullptr;
}

bool ExcelWorkbook::Save(const std::string& path) {
  if (!m_book) {
    m_error = "No workbook is loaded.";
    return false;
  }
  return m_book->Save(path, &m_error);
}

void ExcelWorkbook::Release() { m_book.reset(); }

std::string ExcelWorkbook::ReadDateCell(ExcelSheet* sheet, int row, int col) {
  if (!m_book || !sheet) return {};
  return ReadDateCell(sheet->View(row, col));
}

std::string ExcelWorkbook::ReadDateCell(const CellView& cell) const {
  if (!m_book || cell.type != CellType::Number) return {};
  DateParts p;
  // Whole minutes: the serial is rounded to the millisecond first, so 59.9996 s carries
  // through minute, hour and day before the seconds are dropped.
  if (!m_book->UnpackDate(cell.number, p)) return {};
  // "%02d-%02d-%02d %02d:%02d:00", written digit by digit for the readers of many rows.
  const int fields[5] = {p.year, p.month, p.day, p.hour, p.minute};
  const char separators[5] = {'-', '-', ' ', ':', ':'};
  std::string text;
  text.reserve(20);
  for (int i = 0; i < 5; ++i) {
    const int value = fields[i];
    if (value < 0 || value > 99999) {  // not from UnpackDate: printf's form
      char buf[100];
      std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:00", p.year, p.month, p.day,
                    p.hour, p.minute);
      return buf;
    }
    char digits[8];
    int n = 0;
    // Digits come out lowest first and are appended in reverse below; n < 2 pads to two places.
    // The fields 2024, 3, 7, 9, 5 become "2024-03-07 09:05:", which the closing "00" completes.
    for (int v = value; v > 0 || n < 2; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0) text += digits[--n];
    text += separators[i];
  }
  text += "00";
  return text;
}

std::string ExcelWorkbook::ReadCellText(ExcelSheet* sheet, int row, int col) {
  if (!sheet) return {};
  return ReadCellText(sheet->View(row, col));
}

std::string ExcelWorkbook::ReadCellText(const CellView& cell) {
  if (cell.type == CellType::Number) return DoubleToText(cell.number);
  if (cell.type == CellType::String) return std::string(cell.text);
  return {};
}

bool ExcelWorkbook::WriteCellText(ExcelSheet* sheet, int row, int col, const std::string& text) {
  return sheet && sheet->WriteText(row, col, text);
}

bool ExcelWorkbook::WriteCellNumber(ExcelSheet* sheet, int row, int col, const std::string& text) {
  double value = 0;
  // sscanf takes a leading number and ignores what follows, so "12.5 kg" writes 12.5 and "abc"
  // writes 0.
  if (std::sscanf(text.c_str(), "%lf", &value) != 1) value = 0;
  return sheet && sheet->WriteNumber(row, col, value);
}

bool ExcelWorkbook::CopyRow(ExcelSheet* sheet, int source, int target, bool clear, double height) {
  if (!sheet) return false;
  constexpr int kColumns = 16;
  sheet->SetRowHeight(target, height);
  for (int col = 0; col < kColumns; ++col) {
    MergeRange m;
    if (sheet->GetMerge(source, col, m)) {
      sheet->Merge({target, target + m.lastRow - m.firstRow, m.firstCol, m.lastCol});
      // Skips the rest of the range just copied, so a merge over columns 2 to 4 is made once and
      // the search goes on at 5.
      col = m.lastCol;
    }
  }
  for (int col = 0; col < kColumns; ++col) sheet->CopyCell(source, col, target, col);
  if (clear)
    for (int col = 0; col < kColumns; ++col) sheet->ClearValue(target, col);
  return false;
}
