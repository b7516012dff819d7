#include "import/LogRowScan.h"

#include <cstring>

#include "import/TextScan.h"

namespace tarvex::import {

int SplitRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields) {
  int n = 0;
  size_t i = 0;
  const size_t size = line.size();
  const char* p = line.data();
  while (n < kMaxRowFields) {
    while (i < size && IsScanSpace(p[i])) ++i;
    if (i >= size) break;
    const size_t start = i;
    while (i < size && !IsScanSpace(p[i])) ++i;
    fields[n++] = std::string_view(p + start, i - start);
  }
  return n;
}

int ScanRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields,
                  const std::array<int, kMaxRowFields>& slotOf,
                  std::array<float, kMaxRowFields>& values) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = line.data();
  const char* const e = p + line.size();
  int n = 0;
  while (n < kMaxRowFields) {
    while (p < e && IsScanSpace(*p)) ++p;
    if (p >= e) break;
    const char* start = p;
    const int slot = slotOf[static_cast<size_t>(n)];
    bool done = false;
    if (slot >= 0) {
      // Plain decimals are converted while the field is walked.
      const char* q = p;
      bool negative = false;
      if (*q == '-' || *q == '+') negative = *q++ == '-';
      std::uint64_t mantissa = 0;
      int digits = 0, fraction = 0;
      while (q < e && static_cast<unsigned char>(*q - '0') < 10) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
        ++digits;
      }
      if (q < e && *q == '.') {
        ++q;
        while (q < e && static_cast<unsigned char>(*q - '0') < 10) {
          mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
          ++digits;
          ++fraction;
        }
      }
      if ((q == e || IsScanSpace(*q)) && digits > 0 && digits <= 15) {
        const double v = static_cast<double>(mantissa) / kPow10[fraction];
        values[static_cast<size_t>(slot)] = static_cast<float>(negative ? -v : v);
        p = q;
        done = true;
      }
    }
    if (!done) {
      while (p < e && !IsScanSpace(*p)) ++p;
      if (slot >= 0) values[static_cast<size_t>(slot)] = FieldToFloat(std::string_view(start, static_cast<size_t>(p - start)));
    }
    fields[static_cast<size_t>(n++)] = std::string_view(start, static_cast<size_t>(p - start));
  }
  return n;
}

namespace {

void ScanDate(std::string_view text, TimeParts& p) {
  TextScan s(text);
  if (!s.Int(p.year) || !s.Literal('-') || !s.Int(p.month) || !s.Literal('-')) return;
  s.Int(p.day);
}

// "%f" on the text after the point: plain digits directly, anything else by the scanner.
void ScanFraction(std::string_view text, float& fraction) {
  if (!text.empty() && text.size() <= 15) {
    std::uint64_t v = 0;
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i] - '0') < 10) {
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    if (i == text.size()) {
      fraction = static_cast<float>(static_cast<double>(v));
      return;
    }
  }
  TextScan s(text);
  s.Float(fraction);
}

void ScanTime(std::string_view text, TimeParts& p, float& fraction) {
  TextScan s(text);
  if (!s.Int(p.hour) || !s.Literal(':') || !s.Int(p.minute) || !s.Literal(':') ||
      !s.Int(p.second) || !s.Literal('.')) {
    return;
  }
  ScanFraction(s.Rest(), fraction);
}

}  // namespace

bool ScanRowTime(std::int64_t& time, std::string_view dateText, std::string_view timeText,
                 float& fraction, LocalTimeCache* times, RowDateCache* dates) {
  TimeParts p;
  if (dates != nullptr && dates->valid && dateText.size() == dates->length &&
      std::memcmp(dateText.data(), dates->text, dates->length) == 0) {
    p.year = dates->year;
    p.month = dates->month;
    p.day = dates->day;
  } else {
    ScanDate(dateText, p);
    if (dates != nullptr && dateText.size() <= sizeof dates->text) {
      std::memcpy(dates->text, dateText.data(), dateText.size());
      dates->length = dateText.size();
      dates->valid = true;
      dates->year = p.year;
      dates->month = p.month;
      dates->day = p.day;
    }
  }
  ScanTime(timeText, p, fraction);
  if (p.year < 1950 || p.year > 2499) return false;
  fraction /= 100;
  CorrectTimeParts(p);
  time = times != nullptr ? times->Convert(p) : LocalTimeFromParts(p);
  return true;
}

}  // namespace tarvex::import
