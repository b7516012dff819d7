#pragma once
// Local date and time parts to a 64-bit count of seconds, and the correction rule that the
// instrument readers apply to time parts read from files.
#include <cstdint>

namespace tarvex::import {

struct TimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The instrument files' correction: a year below 1900 becomes 2015, a month outside 1..12 and
// a day outside 1..31 become 1, an hour outside 0..23 and a minute or second outside 0..59
// become 0.
void CorrectTimeParts(TimeParts& parts);

// The local time of the parts as seconds since 1970-01-01 00:00:00 UTC (daylight saving as
// the time zone says). Parts are taken as they are (mktime's normalisation applies).
std::int64_t LocalTimeFromParts(const TimeParts& parts);

// The parts corrected as above, the year then brought into 1970..3000 (the years a time value
// of the program covers), as local time.
std::int64_t CorrectedLocalTime(TimeParts parts);

// The same, remembering the last minute converted: rows of a log fall many to a minute, and a
// time zone's offset changes only at whole minutes, so the seconds can be added to it.
class LocalTimeCache {
 public:
  std::int64_t Convert(const TimeParts& parts);

 private:
  int m_year = -1, m_month = -1, m_day = -1, m_hour = -1, m_minute = -1;
  std::int64_t m_minuteStart = 0;
};

}  // namespace tarvex::import
