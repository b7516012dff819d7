#pragma once
// Text helpers shared by the result views: printf-style formatting, local-time texts and the
// exports, tables of tab-separated lines written as .xlsx workbooks.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <filesystem>
#include <string>
#include <vector>

class CDateObject;
class CTarvexDoc;

namespace resultviews {

// Whether code is one of set (the views' file-type code sets).
inline bool In(int code, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

// printf into a std::string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The local time of t in strftime format (default "%Y-%m-%d %H:%M:%S").
std::string LocalTimeText(std::int64_t t, const char* format = "%Y-%m-%d %H:%M:%S");

// The document's sample record at index; throws std::invalid_argument outside the samples.
CDateObject SampleAt(const CTarvexDoc& doc, int index);

// A cell of an exported table: a text that reads wholly as a decimal number, alone or followed
// by "dB", is that number; any other text stays text.
bool ExportNumber(const std::string& text, double& number);

// Writes an export table (UTF-8 lines ended by "\r\n", cells separated by "\t"; the tab that
// ends a line opens no cell) as a new .xlsx workbook with one sheet of that name: numbers as
// numbers, texts as texts, each column wide enough for its texts. The file is replaced only
// when the whole workbook is written; false with the reason in *error.
bool WriteTableWorkbook(const std::filesystem::path& path, const std::string& sheetName,
                        const std::string& table, std::string* error);

// The export of a table as the user waits for it: WriteTableWorkbook on a worker by the
// modal-wait pattern, so that the windows stay drawn while the file is written and synced and
// no second command starts meanwhile; returns once the file is written or refused.
bool SaveTableWorkbook(const std::filesystem::path& path, const std::string& sheetName,
                       const std::string& table, std::string* error);

// A table that a view shows: column captions and widths, and one text per cell.
struct ColumnSpec {
  std::string caption;
  int width = 0;
};

}  // namespace resultviews
