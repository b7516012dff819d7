#include "platform/excel/XlsxWriter.h"
#include "platform/os/ErrorText.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/FileReplace.h"

namespace fs = std::filesystem;

namespace tarvex::excel {

struct XlsxWriter::Impl {
  fs::path target;
  // The new file beside the target; the library writes it through its descriptor.
  tarvex::os::FileReplacement file;
  int openError = 0;
  lxw_workbook* book = nullptr;
  std::vector<lxw_worksheet*> sheets;
  bool failed = false;

  lxw_worksheet* Sheet(int index) {
    return book && index >= 0 && index < static_cast<int>(sheets.size()) ? sheets[index] : nullptr;
  }
};

XlsxWriter::XlsxWriter(fs::path path) : m_impl(std::make_unique<Impl>()) {
  // The file replaced is the one the user's own link names; it keeps its permissions.
  m_impl->target = path;
  std::string output = path.string();
  if (m_impl->file.Open(path.string())) {
    m_impl->target = m_impl->file.Target();
    // The library opens its output by name: the name of the new file's descriptor, which no
    // one else's file or link can stand in for.
    output = m_impl->file.FdPath();
  } else {
    // The sheets are still made, and Close says why the file could not be: that book is
    // never written (it is freed unwritten).
    m_impl->openError = errno;
  }
  m_impl->book = workbook_new(output.c_str());
  if (!m_impl->book) m_impl->failed = true;
}

XlsxWriter::~XlsxWriter() {
  if (!m_impl->book) return;
  // The library writes on close: let it; the new file is then removed with the replacement.
  if (m_impl->openError != 0)
    lxw_workbook_free(m_impl->book);
  else
    workbook_close(m_impl->book);
}

int XlsxWriter::AddSheet(std::string_view name) {
  if (!m_impl->book) return -1;
  std::string n(name);
  if (workbook_validate_sheet_name(m_impl->book, n.c_str()) != LXW_NO_ERROR) return -1;
  lxw_worksheet* sheet = workbook_add_worksheet(m_impl->book, n.c_str());
  if (!sheet) return -1;
  m_impl->sheets.push_back(sheet);
  return static_cast<int>(m_impl->sheets.size()) - 1;
}

bool XlsxWriter::WriteText(int sheet, int row, int col, std::string_view text) {
  lxw_worksheet* s = m_impl->Sheet(sheet);
  if (!s || row < 0 || col < 0) return false;
  std::string t(text);
  return worksheet_write_string(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                t.c_str(), nullptr) == LXW_NO_ERROR;
}

bool XlsxWriter::WriteNumber(int sheet, int row, int col, double value) {
  lxw_worksheet* s = m_impl->Sheet(sheet);
  if (!s || row < 0 || col < 0) return false;
  return worksheet_write_number(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                value, nullptr) == LXW_NO_ERROR;
}

bool XlsxWriter::SetRowHeight(int sheet, int row, double points) {
  lxw_worksheet* s = m_impl->Sheet(sheet);
  if (!s || row < 0) return false;
  return worksheet_set_row(s, static_cast<lxw_row_t>(row), points, nullptr) == LXW_NO_ERROR;
}

bool XlsxWriter::SetColumnWidth(int sheet, int col, double characters) {
  lxw_worksheet* s = m_impl->Sheet(sheet);
  if (!s || col < 0) return false;
  return worksheet_set_column(s, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                              characters, nullptr) == LXW_NO_ERROR;
}

bool XlsxWriter::MergeText(int sheet, int firstRow, int firstCol, int lastRow, int lastCol,
                           std::string_view text) {
  lxw_worksheet* s = m_impl->Sheet(sheet);
  if (!s || firstRow < 0 || firstCol < 0 || lastRow < firstRow || lastCol < firstCol) return false;
  std::string t(text);
  return worksheet_merge_range(s, static_cast<lxw_row_t>(firstRow),
                               static_cast<lxw_col_t>(firstCol), static_cast<lxw_row_t>(lastRow),
                               static_cast<lxw_col_t>(lastCol), t.c_str(),
                               nullptr) == LXW_NO_ERROR;
}

bool XlsxWriter::Close(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "无法写入工作簿文件 " + m_impl->target.string() + "：" + why;
    m_impl->file.Abandon();
    return false;
  };
  // The new file was made when the writer was: a folder that takes no file says why.
  if (m_impl->openError != 0) {
    if (m_impl->book) lxw_workbook_free(m_impl->book);
    m_impl->book = nullptr;
    return fail(tarvex::os::ErrorText(m_impl->openError));
  }
  if (!m_impl->book) return fail("无法创建工作簿");
  if (m_impl->sheets.empty() && AddSheet("Sheet1") < 0) return fail("无法创建工作表");
  errno = 0;
  lxw_error rc = workbook_close(m_impl->book);
  const int cause = errno;
  m_impl->book = nullptr;
  if (rc != LXW_NO_ERROR) return fail(cause != 0 ? tarvex::os::ErrorText(cause) : tarvex::os::WithLibraryWords("无法写入工作簿", lxw_strerror(rc)));
  if (!m_impl->file.Commit()) return fail(tarvex::os::ErrorText(errno));
  return true;
}

}  // namespace tarvex::excel
