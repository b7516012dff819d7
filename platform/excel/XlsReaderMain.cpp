// tarvex-xls-reader PATH: reads a binary workbook with freexl and writes its cells to standard
// output in the answer form of XlsChild.h. The program runs it as a child of its own under
// limits, so that a damaged or hostile file can end only this process.
#include <freexl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/excel/XlsChild.h"

namespace ex = tarvex::excel;

namespace {

// The cells of every sheet, or an error text.
std::string ReadBook(const char* path, ex::XlsContents& book) {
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
    ex::XlsSheet sheet;
    sheet.name = sheetName ? sheetName : "";
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) rows = cols = 0;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
          return "工作簿 " + name + " 已损坏（工作表 " + sheet.name + " 的单元格 " +
                 ex::CellRef(int(r), c) + "）";
        }
        ex::CellValue value;
        switch (v.type) {
          case FREEXL_CELL_INT:
            value.type = ex::CellType::Number;
            value.number = v.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            value.type = ex::CellType::Number;
            value.number = v.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            value.type = ex::CellType::String;
            value.text = v.value.text_value ? v.value.text_value : "";
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME: {
            // The library gives date cells as text: back to a serial of this workbook.
            ex::DateParts p;
            const char* t = v.value.text_value ? v.value.text_value : "";
            if (v.type == FREEXL_CELL_TIME)
              std::sscanf(t, "%d:%d:%d", &p.hour, &p.minute, &p.second);
            else
              std::sscanf(t, "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
                          &p.second);
            value.type = ex::CellType::Number;
            value.isDate = true;
            try {
              value.number = ex::PackDate(p, book.uses1904);
            } catch (...) {
              value.number = 0;
            }
            break;
          }
          default:
            continue;
        }
        sheet.cells.push_back({int(r), int(c), std::move(value)});
      }
    }
    book.sheets.push_back(std::move(sheet));
  }
  return std::string();
}

bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WORKBOOK.xls\n", argv[0]);
    return 2;
  }
  ex::XlsContents book;
  const std::string error = ReadBook(argv[1], book);
  return WriteAll(error.empty() ? ex::EncodeXls(book) : ex::EncodeXlsError(error)) ? 0 : 1;
}
