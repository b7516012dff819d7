#pragma once
// The program's access to Excel workbooks: the flight-schedule import reads .xls and .xlsx
// workbooks with it, the report export fills its .xlsx template with it. A thin wrapper over
// platform/excel; texts are UTF-8, rows and columns count from 0.
#include <memory>
#include <string>

#include "platform/excel/Workbook.h"

using ExcelSheet = tarvex::excel::Sheet;

class ExcelWorkbook {
 public:
  ExcelWorkbook() = default;
  ~ExcelWorkbook() = default;
  ExcelWorkbook(const ExcelWorkbook&) = delete;
  ExcelWorkbook& operator=(const ExcelWorkbook&) = delete;

  // Releases a workbook loaded before, keeps the path and reads the file in the format it
  // holds, whatever its extension (Workbook::Open). False when it cannot be read;
  // GetError() then tells why.
  bool Load(const std::string& path);
  // The same, stopped when cancelled says so (asked at least every 50 ms of the read).
  bool Load(const std::string& path, const tarvex::excel::CancelCheck& cancelled);
  // The same, one sheet of an .xlsx workbook handed to rows as it is read (Workbook::Open).
  bool Load(const std::string& path, const tarvex::excel::CancelCheck& cancelled,
            tarvex::excel::RowReader* rows);
  // Saves the workbook under path (XML workbooks only); false when it cannot be written, the
  // file at path then unchanged.
  bool Save(const std::string& path);
  // Frees the workbook.
  void Release();

  const std::string& GetPath() const { return m_path; }
  const std::string& GetError() const { return m_error; }
  // Why the last Load failed (None after one that read the file).
  tarvex::excel::OpenFailure GetFailure() const { return m_failure; }
  tarvex::excel::Workbook* GetBook() { return m_book.get(); }
  // The sheet at index, or null.
  ExcelSheet* GetSheet(int index) { return m_book ? m_book->GetSheet(index) : nullptr; }

  // The cell as a date and time "YYYY-MM-DD hh:mm:00" (the seconds dropped; a time that
  // rounds up carries into the next minute, hour and day). Empty when the cell holds no
  // date number.
  std::string ReadDateCell(ExcelSheet* sheet, int row, int col);
  // A number cell as DoubleToText writes it; a text cell's text; anything else empty.
  std::string ReadCellText(ExcelSheet* sheet, int row, int col);
  // The same two from a cell already looked up (Sheet::View, Sheet::ViewRow), for readers of
  // many cells.
  std::string ReadDateCell(const tarvex::excel::CellView& cell) const;
  static std::string ReadCellText(const tarvex::excel::CellView& cell);
  // Writes a text or a number (read from text with "%lf", 0 when it holds none) keeping the
  // cell's style.
  bool WriteCellText(ExcelSheet* sheet, int row, int col, const std::string& text);
  bool WriteCellNumber(ExcelSheet* sheet, int row, int col, const std::string& text);
  // Copies template row `source` onto row `target` (columns 0 to 15): the target's height
  // becomes height points, the source row's merged ranges are reproduced from the target row
  // down, values and styles are copied; with clear set the target keeps the styles without
  // the values. Returns false, as it always has; nobody reads the result.
  bool CopyRow(ExcelSheet* sheet, int source, int target, bool clear, double height);

 private:
  std::unique_ptr<tarvex::excel::Workbook> m_book;
  std::string m_path;
  std::string m_error;
  tarvex::excel::OpenFailure m_failure = tarvex::excel::OpenFailure::None;
};
