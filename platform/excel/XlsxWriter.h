#pragma once
// Writes a new .xlsx workbook: sheets of texts and numbers, row heights, column widths and
// merged ranges. The new file is made beside the target when the writer is (the one rule of
// os::FileReplacement: the user's own links followed, nobody else's), written when Close is
// called and renamed over the target, so a failed write leaves whatever was there.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvex::excel {

class XlsxWriter {
 public:
  explicit XlsxWriter(std::filesystem::path path);
  ~XlsxWriter();  // an unclosed writer writes nothing
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  // Appends a sheet and returns its index, or -1 (bad or taken name, writer failed).
  int AddSheet(std::string_view name);
  bool WriteText(int sheet, int row, int col, std::string_view text);
  bool WriteNumber(int sheet, int row, int col, double value);
  bool SetRowHeight(int sheet, int row, double points);
  bool SetColumnWidth(int sheet, int col, double characters);
  // Merges a range and writes text into it.
  bool MergeText(int sheet, int firstRow, int firstCol, int lastRow, int lastCol,
                 std::string_view text);

  // Writes the workbook. False with a message in *error.
  bool Close(std::string* error);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tarvex::excel
