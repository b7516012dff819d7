// Parsing a binary workbook with freexl into the cells of the helper's answer.
#include <freexl.h>

#include <cstdio>
#include <string>

#include "platform/excel/XlsChild.h"

namespace tarvex::excel {

std::string ParseXlsFile(const char* path, XlsContents& book, unsigned long long maxCells,
                         unsigned long long maxText) {
  unsigned long long cells = 0, text = 0;
  const std::string name = path;
  const void* handle = nullptr;
  if (freexl_open(path, &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    return "文件 " + name + " 不是可读的 Excel 工作簿（已损坏或是其他格式）";
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};

  unsigned int info = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    return "工作簿 " + name + " 有密码保护";
  }
  if (freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK)
    book.uses1904 = info == FREEXL_BIFF_DATEMODE_1904;
  unsigned int sheets = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
    return "工作簿 " + name + " 已损坏（没有工作表目录）";
  for (unsigned int s = 0; s < sheets; ++s) {
    const char* sheetName = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &sheetName) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK) {
      return "工作簿 " + name + " 已损坏（第 " + std::to_string(s + 1) + " 个工作表）";
    }
    XlsSheet sheet;
    sheet.name = sheetName ? sheetName : "";
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) rows = cols = 0;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
          return "工作簿 " + name + " 已损坏（工作表 " + sheet.name + " 的单元格 " +
                 CellRef(int(r), c) + "）";
        }
        CellValue value;
        switch (v.type) {
          case FREEXL_CELL_INT:
            value.type = CellType::Number;
            value.number = v.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            value.type = CellType::Number;
            value.number = v.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            value.type = CellType::String;
            value.text = v.value.text_value ? v.value.text_value : "";
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME: {
            // The library gives date cells as text: back to a serial of this workbook.
            DateParts p;
            const char* t = v.value.text_value ? v.value.text_value : "";
            if (v.type == FREEXL_CELL_TIME)
              std::sscanf(t, "%d:%d:%d", &p.hour, &p.minute, &p.second);
            else
              std::sscanf(t, "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
                          &p.second);
            value.type = CellType::Number;
            value.isDate = true;
            try {
              value.number = PackDate(p, book.uses1904);
            } catch (...) {
              value.number = 0;
            }
            break;
          }
          default:
            continue;
        }
        text += value.text.size();
        if ((maxCells && ++cells > maxCells) || (maxText && text > maxText)) {
          book.overBudget = true;
          return OverBudgetText(name);
        }
        sheet.cells.push_back({int(r), int(c), std::move(value)});
      }
    }
    book.sheets.push_back(std::move(sheet));
  }
  return std::string();
}

}  // namespace tarvex::excel
