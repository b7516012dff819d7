// Reading a workbook of the binary format, parsed in a child process.
#include "platform/excel/ReadMeter.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/WorkbookInternal.h"
#include "platform/excel/XlsChild.h"

namespace fs = std::filesystem;

namespace tarvex::excel {

bool Workbook::LoadXls(const fs::path& path, std::string* error) {
  m_format = Format::Xls;
  ReadMeter& meter = *m_meter;
  // Parsed by a child process: a file that crashes or hangs the parser only fails to open.
  // The answer carries each cell's text, and is read into some three times its size: a
  // quarter of the budget at most.
  XlsContents contents;
  XlsChildLimits limits;
  limits.cells = meter.Budget().bytes / sizeof(Sheet::StoredCell);
  limits.textBytes = meter.Budget().bytes;
  limits.answerBytes = std::min<std::uint64_t>(limits.answerBytes, meter.Budget().bytes / 4);
  const CancelCheck* cancel = meter.Cancel();
  if (cancel && *cancel) limits.cancelled = *cancel;
  if (!ReadXlsInChild(path, contents, error, limits)) {
    if (contents.overBudget) meter.SetOverBudget();
    if (limits.cancelled && limits.cancelled()) {
      meter.SetCancelled();
      SetError(error, StopText(path, ""));
    }
    return false;
  }
  m_1904 = contents.uses1904;
  for (XlsSheet& read : contents.sheets) {
    if (!meter.Room(m_sheets) || !meter.Hold(sizeof(Sheet) + ReadMeter::StringBytes(read.name.size()))) {
      SetError(error, StopText(path, ""));
      return false;
    }
    std::unique_ptr<Sheet> sheet(new Sheet(this, std::move(read.name)));
    Sheet::Row* row = nullptr;
    int rowIndex = -1;
    for (XlsCell& cell : read.cells) {
      const bool text = cell.value.type == CellType::String || cell.value.type == CellType::Error;
      bool room = true;
      if (!row || cell.row != rowIndex) {
        room = meter.Hold(kMapNodeBytes + sizeof(std::pair<const int, Sheet::Row>));
        rowIndex = cell.row;
        row = &sheet->m_rows[rowIndex];
      }
      if (!room || !meter.Room(row->cells) ||
          (text && (!meter.Room(sheet->m_texts.bytes, cell.value.text.size()) ||
                    !meter.Room(sheet->m_texts.ends)))) {
        SetError(error, StopText(path, ""));
        return false;
      }
      sheet->SetValue(rowIndex, cell.col, cell.value);
    }
    // Cells come in the file's order: each row is put in column order once, at the end.
    for (auto& [index, stored] : sheet->m_rows) Sheet::OrderCells(stored);
    read.cells = std::vector<XlsCell>();
    m_sheets.push_back(std::move(sheet));
  }
  return true;
}

}  // namespace tarvex::excel
