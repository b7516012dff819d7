/*
 * Turns date and time parts into seconds, as given, after correction, or through a cache of one
 * minute.
 */
#include "import/LocalTime.h"

#include "foundation/DateTime.h"

namespace tarvex::import {

void CorrectTimeParts(TimeParts& p) {
  if (p.year < 1900) p.year = 2015;
  if (p.month < 1 || p.month > 12) p.month = 1;
  // Not checked against the month: 30 February passes and is normalised into March on conversion.
  if (p.day < 1 || p.day > 31) p.day = 1;
  if (p.hour < 0 || p.hour > 23) p.hour = 0;
  if (p.minute < 0 || p.minute > 59) p.minute = 0;
  if (p.second < 0 || p.second > 59) p.second = 0;
}

std::int64_t LocalTimeFromParts(const TimeParts& p) {
  return LocalTimeValue(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

std::int64_t CorrectedLocalTime(TimeParts parts) {
  CorrectTimeParts(parts);
  // 1890 has already become 2015 above, so this raises only 1900..1969.
  if (parts.year < 1970) parts.year = 1970;
  if (parts.year > 3000) parts.year = 3000;
  return LocalTimeFromParts(parts);
}

std::int64_t LocalTimeCache::Convert(const TimeParts& p) {
  // Converted in full, leaving the remembered minute untouched.
  if (p.second < 0 || p.second > 59) return LocalTimeFromParts(p);
  if (p.year != m_year || p.month != m_month || p.day != m_day || p.hour != m_hour ||
      p.minute != m_minute) {
    TimeParts start = p;
    start.second = 0;
    m_minuteStart = LocalTimeFromParts(start);
    m_year = p.year;
    m_month = p.month;
    m_day = p.day;
    m_hour = p.hour;
    m_minute = p.minute;
  }
  // 12:34:56 is the stored value of 12:34:00 plus 56.
  return m_minuteStart + p.second;
}

}  // namespace tarvex::import
