// Date serial numbers, number-format codes and cell references.
#include <cctype>
#include <chrono>
#include <cmath>

#include "platform/excel/Workbook.h"

namespace tarvex::excel {

namespace {

constexpr double kMsPerDay = 86400000.0;
// The largest serial the program accepts: 9999-12-31.
constexpr double kMaxSerial = 2958466.0;

std::chrono::sys_days EpochDay(bool system1904) {
  using namespace std::chrono;
  // 1900 system: serial 1 is 1900-01-01, and 1900-02-29 (which did not exist) is serial 60,
  // so from serial 61 on, day 0 is 1899-12-30.
  return system1904 ? sys_days(year(1904) / January / 1) : sys_days(year(1899) / December / 30);
}

}  // namespace

bool UnpackDate(double serial, bool system1904, DateParts& parts) {
  if (!std::isfinite(serial) || serial < 0 || serial >= kMaxSerial) return false;
  // Whole milliseconds, rounded: a time just below a second, minute, hour or midnight carries
  // into the next one.
  long long totalMs = std::llround(serial * kMsPerDay);
  long long days = totalMs / static_cast<long long>(kMsPerDay);
  long long ms = totalMs % static_cast<long long>(kMsPerDay);
  parts.hour = static_cast<int>(ms / 3600000);
  parts.minute = static_cast<int>(ms / 60000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  if (!system1904 && days < 61) {
    // January and February 1900 of the 1900 system (day 0 is "1900-01-00").
    parts.year = 1900;
    if (days <= 31) {
      parts.month = 1;
      parts.day = static_cast<int>(days);
    } else {
      parts.month = 2;
      parts.day = static_cast<int>(days - 31);
    }
    return true;
  }
  using namespace std::chrono;
  year_month_day ymd{EpochDay(system1904) + std::chrono::days(days)};
  parts.year = int(ymd.year());
  parts.month = static_cast<int>(unsigned(ymd.month()));
  parts.day = static_cast<int>(unsigned(ymd.day()));
  return true;
}

double PackDate(const DateParts& parts, bool system1904) {
  using namespace std::chrono;
  double days = 0;
  if (parts.year != 0 || parts.month != 0 || parts.day != 0) {
    if (!system1904 && parts.year == 1900 && parts.month <= 2) {
      days = parts.month == 1 ? parts.day : 31 + parts.day;
    } else {
      sys_days date{year(parts.year) / month(unsigned(parts.month)) / day(unsigned(parts.day))};
      days = static_cast<double>((date - EpochDay(system1904)).count());
    }
  }
  double ms = ((parts.hour * 60.0 + parts.minute) * 60.0 + parts.second) * 1000.0 +
              parts.millisecond;
  return days + ms / kMsPerDay;
}

bool IsBuiltinDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

bool IsDateFormatCode(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case '"': {  // literal text
        std::size_t end = code.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        i = end;
        continue;
      }
      case '\\':  // escaped character
      case '_':   // space as wide as the next character
      case '*':   // fill with the next character
        ++i;
        continue;
      case '[': {  // colour, condition or locale; [h], [mm], [ss] are elapsed times
        std::size_t end = code.find(']', i + 1);
        if (end == std::string_view::npos) return false;
        std::string_view inner = code.substr(i + 1, end - i - 1);
        if (!inner.empty()) {
          char first = static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
          bool elapsed = first == 'h' || first == 'm' || first == 's';
          for (char k : inner)
            if (std::tolower(static_cast<unsigned char>(k)) != first) elapsed = false;
          if (elapsed) return true;
        }
        i = end;
        continue;
      }
      default: {
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's')
          return true;
      }
    }
  }
  return false;
}

std::string CellRef(int row, int col) {
  std::string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

bool ParseCellRef(std::string_view ref, int& row, int& col) {
  std::size_t i = 0;
  long c = 0;
  // The column's letters and the row's digits are ASCII whatever the locale.
  for (; i < ref.size(); ++i) {
    const char upper = static_cast<char>(ref[i] & ~0x20);
    if (upper < 'A' || upper > 'Z') break;
    c = c * 26 + (upper - 'A' + 1);
    if (c > 16384) return false;
  }
  if (i == 0 || i == ref.size()) return false;
  long r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + (ref[i] - '0');
    if (r > 1048576) return false;
  }
  if (r == 0) return false;
  row = static_cast<int>(r - 1);
  col = static_cast<int>(c - 1);
  return true;
}

}  // namespace tarvex::excel
