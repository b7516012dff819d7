#pragma once
// Text helpers shared by the result views: printf-style formatting, local-time texts and the
// tab-separated export files (written in the program's code page).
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
const CDateObject& SampleAt(const CTarvexDoc& doc, int index);

// Writes UTF-8 text as GBK to path (created or truncated). False when the file cannot be
// written; what was written stays.
bool WriteGbkFile(const std::filesystem::path& path, const std::string& utf8);

// A table that a view shows: column captions and widths, and one text per cell.
struct ColumnSpec {
  std::string caption;
  int width = 0;
};

}  // namespace resultviews
