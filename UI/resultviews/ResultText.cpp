/*
 * Formats texts for the result views and writes their tab-separated tables as workbooks.
 * SaveTableWorkbook runs WriteTableWorkbook inside a modal wait; that function splits the table
 * into lines and cells, asks ExportNumber whether each cell is a number, and sets the column
 * widths last, when every row has been seen. Failures come back as false with a reason text.
 */
#include "resultviews/ResultText.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/sync/ModalWait.h"
#include "platform/text/TextCodec.h"

namespace resultviews {

namespace {
// The caption of the progress window of an export that takes a while.
constexpr unsigned kStrSavingWorkbook = 5126;  // "Excel文件保存中"
}  // namespace

CDateObject SampleAt(const CTarvexDoc& doc, int index) {
  if (index < 0 || index >= doc.GetSampleCount())
    throw std::invalid_argument("sample index outside the sample array");
  return doc.Samples().Row(std::size_t(index));
}

std::string Fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures, and it uses up its argument list, so the second pass needs the
  // untouched one. The extra byte holds the terminator and is cut off again afterwards.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(std::size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(std::size_t(n));
  }
  va_end(args);
  return out;
}

std::string LocalTimeText(std::int64_t t, const char* format) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::string();
  char buf[64];
  // strftime returns 0 when the text does not fit the 64 bytes, and the result is then empty.
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

bool ExportNumber(const std::string& text, double& number) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  // A bare "dB" is not stripped. "65.2dB" becomes 65.2, but "65.2 dB" stays text because the blank
  // left after the digits stops the scan. On false, number is left untouched.
  if (t.size() > 2 && t.substr(t.size() - 2) == "dB") t.remove_suffix(2);
  // Optional sign, digits, optional point and digits: no exponents, no "inf" or "nan".
  std::size_t i = 0, digits = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
  if (digits == 0 || i != t.size()) return false;
  number = std::strtod(std::string(t).c_str(), nullptr);
  return true;
}

bool WriteTableWorkbook(const std::filesystem::path& path, const std::string& sheetName,
                        const std::string& table, std::string* error) {
  tarvex::excel::XlsxWriter writer(path);
  const int sheet = writer.AddSheet(sheetName);
  bool ok = sheet >= 0;
  std::vector<std::size_t> widths;
  std::size_t start = 0;
  for (int row = 0; ok && start < table.size(); ++row) {
    std::size_t end = table.find("\r\n", start);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(start, end - start);
    // For a last line without "\r\n" this passes the end of the table, which ends the loop.
    start = end + 2;
    // Only one tab is removed, so an empty last cell in front of it still counts as a cell.
    if (!line.empty() && line.back() == '\t') line.pop_back();
    std::vector<std::string> cells;
    for (std::size_t from = 0; !line.empty();) {
      std::size_t tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
    for (std::size_t col = 0; ok && col < cells.size(); ++col) {
      const std::string& cell = cells[col];
      double number = 0;
      if (ExportNumber(cell, number))
        ok = writer.WriteNumber(sheet, row, int(col), number);
      else if (!cell.empty())
        ok = writer.WriteText(sheet, row, int(col), cell);
      // Width in characters of the column's widest text (a Chinese character is two wide).
      widths[col] = std::max(widths[col], tarvex::text::Utf8ToGbk(cell).size());
    }
  }
  // Columns get at least 6 + 2 = 8 characters, even when all their cells are short.
  for (std::size_t c = 0; ok && c < widths.size(); ++c)
    ok = writer.SetColumnWidth(sheet, int(c), double(std::max<std::size_t>(widths[c], 6) + 2));
  std::string why;
  // Close is reached only when every write succeeded; a failed write leaves why empty and gets the
  // general message.
  if (!ok || !writer.Close(&why)) {
    if (error) *error = why.empty() ? "无法写入工作簿" : why;
    return false;
  }
  return true;
}

bool SaveTableWorkbook(const std::filesystem::path& path, const std::string& sheetName,
                       const std::string& table, std::string* error) {
  bool written = false;
  std::string why;
  // The lambda works on locals by reference, which holds because the wait returns only after the
  // work is done.
  tarvex::sync::RunModalWait(LoadStr(kStrSavingWorkbook), [&](tarvex::sync::ProgressSink&) {
    written = WriteTableWorkbook(path, sheetName, table, &why);
  });
  if (!written && error) *error = why;
  return written;
}


}  // namespace resultviews
