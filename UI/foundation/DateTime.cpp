/*
 * Keeps a point in time in two forms, seconds since 1970 in m_time and local calendar fields in
 * m_tm, and converts between them and text. SetNow and SetTime clamp the seconds and then rebuild
 * the fields through Refresh, while SetFields goes the other way with mktime. Text comes in
 * through Parse, which builds a pattern from the caller's separators and hands it to the StrPTime
 * scanner, whose result ends in SetFields. Arithmetic works on the seconds alone and returns
 * through SetTime, so its results are clamped too.
 */
#include "foundation/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string_view>

namespace {

// Local conversion covers 1970-01-01 00:00:00 UTC to 3000-12-31 23:59:59 UTC, as the 64-bit
// conversion of the original runtime did; anything else is -1. 32535216000 is
// 3001-01-01 00:00:00 UTC.
constexpr std::int64_t kLastConvertible = 32535216000 - 1;

// Limits seconds to 0..DateTime::kMaxTime, so a negative value, -1 included, becomes 0.
std::int64_t Clamp(std::int64_t t) {
  if (t < 0) return 0;
  if (t > DateTime::kMaxTime) return DateTime::kMaxTime;
  return t;
}

// Addition can overflow only when both operands have the same sign, so the sign of b tells which
// end was passed. Stopping at that end keeps a huge span from wrapping round to the wrong side
// before Clamp sees it.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// Here a negative b pushes the result upwards: 0 minus INT64_MIN overflows and gives INT64_MAX.
std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// The position of a name is the value stored in tm_wday (Sunday is 0) or tm_mon (January is 0), so
// the order must not change.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kDaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The cast matters because isspace is undefined for negative values, which bytes of UTF-8 text can
// be where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number within [low, high]: at least one digit, more only while they can still fit.
bool ReadNumber(const char*& text, int& dest, int low, int high) {
  if (!IsDigit(*text)) return false;
  int result = 0;
  int rest = high;
  do {
    result = result * 10 + (*text++ - '0');
    // rest caps the digits at as many as high has, leading zeros included. With high 12, "123"
    // reads 12 and leaves "3"; with high 31, "45" stops after 4, because 40 would already be too
    // large.
    rest /= 10;
  } while (result * 10 <= high && rest != 0 && IsDigit(*text));
  if (result < low || result > high) return false;
  dest = result;
  return true;
}

// Matches one of the names (full name tried before the short one for each entry).
bool ReadName(const char*& text, int& dest, const char* const* full, const char* const* shortNames,
              int count) {
  for (int i = 0; i < count; ++i) {
    // Trying the full name first makes "March" consumed whole; the short name would match too and
    // leave "ch" for the next pattern item.
    for (const char* name : {full[i], shortNames[i]}) {
      const std::size_t len = std::strlen(name);
      if (strncasecmp(text, name, len) == 0) {
        text += len;
        dest = i;
        return true;
      }
    }
  }
  return false;
}

struct ParseState {
  bool splitYear = false;  // a century or a two-digit year was read
};

// Walks pattern and text together and returns the first unread character, or null at the first
// mismatch. Composite items such as %T call it again with the same tm and st, so a %y inside %D
// still counts for a later %C.
const char* Scan(const char* text, const char* pattern, std::tm* tm, ParseState& st) {
  while (*pattern) {
    char c = *pattern++;
    // White space in the pattern matches any run of white space in the text, even an empty one.
    if (IsSpace(c)) {
      while (IsSpace(*text)) ++text;
      continue;
    }
    if (c != '%') {
      if (*text != c) return nullptr;
      ++text;
      continue;
    }
    // A pattern ending in a lone % yields the terminating zero here, which falls to the default
    // case and fails.
    c = *pattern++;
    while (c == 'E' || c == 'O') c = *pattern++;
    int v = 0;
    switch (c) {
      case '%':
        if (*text != '%') return nullptr;
        ++text;
        break;
      case 'D':
      case 'x':
        if (!(text = Scan(text, "%m/%d/%y", tm, st))) return nullptr;
        break;
      case 'R':
        if (!(text = Scan(text, "%H:%M", tm, st))) return nullptr;
        break;
      case 'T':
      case 'X':
        if (!(text = Scan(text, "%H:%M:%S", tm, st))) return nullptr;
        break;
      case 'c':
        if (!(text = Scan(text, "%x %X", tm, st))) return nullptr;
        break;
      case 'r':
        if (!(text = Scan(text, "%I:%M:%S %p", tm, st))) return nullptr;
        break;
      case 'n':
      case 't':
        while (IsSpace(*text)) ++text;
        break;
      case 'Y':
        if (!ReadNumber(text, v, 0, 9999)) return nullptr;
        tm->tm_year = v - 1900;
        break;
      case 'm':
        if (!ReadNumber(text, v, 1, 12)) return nullptr;
        tm->tm_mon = v - 1;
        break;
      case 'd':
      case 'e':
        if (!ReadNumber(text, v, 1, 31)) return nullptr;
        tm->tm_mday = v;
        break;
      case 'H':
      case 'k':
        if (!ReadNumber(text, v, 0, 23)) return nullptr;
        tm->tm_hour = v;
        break;
      case 'I':
      case 'l':
        if (!ReadNumber(text, v, 1, 12)) return nullptr;
        // 12 on the 12-hour clock is stored as hour 0, so this item gives 0..11.
        tm->tm_hour = v == 12 ? 0 : v;
        break;
      case 'M':
        if (!ReadNumber(text, v, 0, 59)) return nullptr;
        tm->tm_min = v;
        break;
      case 'S':
        if (!ReadNumber(text, v, 0, 61)) return nullptr;
        tm->tm_sec = v;
        break;
      case 'j':
        if (!ReadNumber(text, v, 1, 366)) return nullptr;
        tm->tm_yday = v - 1;
        break;
      case 'w':
        if (!ReadNumber(text, v, 0, 6)) return nullptr;
        tm->tm_wday = v;
        break;
      case 'U':
      case 'W':
        // The week number is checked and skipped; nothing is stored.
        if (!ReadNumber(text, v, 0, 53)) return nullptr;
        break;
      case 'C':
        if (!ReadNumber(text, v, 0, 99)) return nullptr;
        // %C and %y may come in either order, each keeping the half the other has set. For 20 then
        // 24, %C stores 100 (year 2000) and %y makes it 124 (2024); for 24 then 19, %y stores 124
        // and %C turns it into 24 (1924).
        tm->tm_year = st.splitYear ? v * 100 + (tm->tm_year + 1900) % 100 - 1900 : v * 100 - 1900;
        st.splitYear = true;
        break;
      case 'y':
        if (!ReadNumber(text, v, 0, 99)) return nullptr;
        if (st.splitYear) {
          tm->tm_year = (tm->tm_year + 1900) / 100 * 100 + v - 1900;
        } else {
          // Without a century, 0..68 means 2000..2068 and 69..99 means 1969..1999.
          tm->tm_year = v < 69 ? v + 100 : v;
        }
        st.splitYear = true;
        break;
      case 'a':
      case 'A':
        if (!ReadName(text, v, kDays, kDaysShort, 7)) return nullptr;
        tm->tm_wday = v;
        break;
      case 'b':
      case 'B':
      case 'h':
        if (!ReadName(text, v, kMonths, kMonthsShort, 12)) return nullptr;
        tm->tm_mon = v;
        break;
      default:
        return nullptr;
    }
  }
  return text;
}

// printf into a string of at most size - 1 characters; size must be at least 1. The attribute lets
// the compiler check the arguments against the format.
std::string Truncated(int size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Truncated(int size, const char* format, ...) {
  std::string buf(static_cast<std::size_t>(size), '\0');
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  if (n < 0) return {};
  // vsnprintf returns the length the full text would have had, so it is cut to what the buffer
  // really holds without the terminating zero.
  buf.resize(std::min(static_cast<std::size_t>(n), buf.size() - 1));
  return buf;
}

}  // namespace

std::tm LocalTimeFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative tm_isdst makes mktime work out itself whether daylight saving time applies.
  tm.tm_isdst = -1;
  return tm;
}

// Unlike SetFields this checks no ranges: mktime carries excess over, so month 13 becomes January
// of the next year.
std::int64_t LocalTimeValue(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm = LocalTimeFields(year, month, day, hour, minute, second);
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// Text left over after the pattern is no failure. Fields the pattern doesn't name keep their
// values, and a failed scan may already have changed some.
const char* StrPTime(const char* text, const char* pattern, std::tm* fields) {
  if (!text || !pattern || !fields) return nullptr;
  ParseState st;
  return Scan(text, pattern, fields, st);
}

DateTime::DateTime() { SetNow(); }

DateTime::DateTime(const std::string& text, const std::string& dateSep,
                   const std::string& dateTimeSep, const std::string& timeSep) {
  // Parse starts from a copy of m_tm, so the fields must be filled first.
  SetNow();
  Parse(text, dateSep, dateTimeSep, timeSep);
}

DateTime::DateTime(const DateTime& other) { SetTime(other.m_time); }

DateTime& DateTime::operator=(const DateTime& other) {
  if (this != &other) SetTime(other.m_time);
  return *this;
}

DateTime& DateTime::operator=(std::int64_t time) {
  SetTime(time);
  return *this;
}

DateTime::~DateTime() = default;

void DateTime::Refresh() {
  const std::time_t t = static_cast<std::time_t>(m_time);
  localtime_r(&t, &m_tm);
}

int DateTime::DaysInMonth() const {
  switch (GetMonth()) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return GetYear() % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

void DateTime::SetNow() {
  m_time = Clamp(static_cast<std::int64_t>(std::time(nullptr)));
  Refresh();
}

void DateTime::SetTime(const DateTime& other) { SetTime(other.m_time); }

void DateTime::SetTime(std::int64_t time) {
  m_time = Clamp(time);
  Refresh();
}

// Each field out of range is replaced on its own, the others staying as given: month 13 becomes 1.
// A day that is within 1..31 but too large for its month passes, and mktime moves it on, 31 April
// becoming 1 May.
std::int64_t DateTime::SetFields(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1) year = 1900;
  if (month < 1 || month > 12) month = 1;
  if (day < 1 || day > 31) day = 1;
  if (hour < 0 || hour > 23) hour = 0;
  if (minute < 0 || minute > 59) minute = 0;
  if (second < 0 || second > 59) second = 0;
  const std::tm tm = LocalTimeFields(year, month, day, hour, minute, second);
  std::tm converted = tm;
  std::int64_t t = static_cast<std::int64_t>(mktime(&converted));
  // Outside the convertible range m_time becomes -1, past Clamp, while m_tm keeps the checked
  // fields as they were entered.
  if (t < 0 || t > kLastConvertible) {
    t = -1;
    m_tm = tm;
  } else {
    m_tm = converted;
  }
  m_time = t;
  return t;
}

// Weekday, day of the year and the daylight flag of the argument are ignored.
std::int64_t DateTime::SetFields(const std::tm& fields) {
  return SetFields(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                   fields.tm_min, fields.tm_sec);
}

void DateTime::Parse(const std::string& text, const std::string& dateSep,
                     const std::string& dateTimeSep, const std::string& timeSep) {
  // The separators become part of the pattern, so a space in one matches any run of white space
  // and a % would start a conversion.
  std::string pattern = "%Y" + dateSep + "%m" + dateSep + "%d";
  if (text.find(dateTimeSep) != std::string::npos)
    pattern += dateTimeSep + "%H" + timeSep + "%M" + timeSep + "%S";
  std::tm fields = m_tm;
  // A text with a date alone thus means midnight, not the present time of day.
  fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
  if (StrPTime(text.c_str(), pattern.c_str(), &fields)) {
    SetFields(fields);
  } else {
    SetNow();
  }
}

std::string DateTime::FormatDate(const std::string& sep) const {
  // Separators are passed as arguments, not as part of the format, so a % in them is printed as it
  // is. The result is cut at 31 characters.
  return Truncated(32, "%04d%s%02d%s%02d", GetYear(), sep.c_str(), GetMonth(), sep.c_str(), GetDay());
}

std::string DateTime::FormatTime(const std::string& sep) const {
  return Truncated(32, "%02d%s%02d%s%02d", GetHour(), sep.c_str(), GetMinute(), sep.c_str(),
                   GetSecond());
}

std::string DateTime::Format(const std::string& dateSep, const std::string& dateTimeSep,
                             const std::string& timeSep) const {
  return FormatDate(dateSep) + dateTimeSep + FormatTime(timeSep);
}

std::string DateTime::FormatGmt() const {
  const std::time_t t = static_cast<std::time_t>(m_time);
  std::tm gmt{};
  gmtime_r(&t, &gmt);
  char buf[50];
  // Time 0 gives "Thursday,01-January-1970 00:00:00 GMT" in the C locale; strftime takes the names
  // from the current locale.
  const std::size_t n = std::strftime(buf, sizeof buf, "%A,%d-%B-%Y %H:%M:%S GMT", &gmt);
  return std::string(buf, n);
}

DateTime& DateTime::operator+=(std::int64_t span) {
  SetTime(SaturatingAdd(m_time, span));
  return *this;
}

// A span larger than the time held ends at 0, not before 1970.
DateTime& DateTime::operator-=(std::int64_t span) {
  SetTime(SaturatingSub(m_time, span));
  return *this;
}

DateTime& DateTime::operator+=(const DateTime& other) { return *this += other.m_time; }

DateTime& DateTime::operator-=(const DateTime& other) { return *this -= other.m_time; }

DateTime DateTime::operator+(std::int64_t span) const {
  DateTime r(*this);
  r += span;
  return r;
}

DateTime DateTime::operator-(std::int64_t span) const {
  DateTime r(*this);
  r -= span;
  return r;
}

DateTime DateTime::operator+(const DateTime& other) const { return *this + other.m_time; }

// The difference is itself a DateTime whose seconds are the distance: 100 minus 40 holds 60.
// Subtracting a later time from an earlier one gives 0.
DateTime DateTime::operator-(const DateTime& other) const { return *this - other.m_time; }
