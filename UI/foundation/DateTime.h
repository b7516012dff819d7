#pragma once
// A point in time (or a duration) in whole seconds, with its broken-down local time.
#include <cstdint>
#include <ctime>
#include <string>

// Reads text against a strptime-style pattern into fields. Returns the rest of the text after
// the last conversion, or nullptr when the text does not match the pattern.
const char* StrPTime(const char* text, const char* pattern, std::tm* fields);

// The broken-down local time of the fields as given (no correction, no normalisation yet),
// daylight saving left to the time zone (tm_isdst -1).
std::tm LocalTimeFields(int year, int month, int day, int hour, int minute, int second);
// The same converted by mktime: seconds since 1970-01-01 00:00:00 UTC, -1 when it fails.
std::int64_t LocalTimeValue(int year, int month, int day, int hour, int minute, int second);

class DateTime {
 public:
  // The largest time value a DateTime holds (2038-01-19 03:14:07 UTC); values are clamped to
  // 0 .. kMaxTime by every operation except SetFields.
  static constexpr std::int64_t kMaxTime = 2147483647;

  DateTime();
  DateTime(const std::string& text, const std::string& dateSep, const std::string& dateTimeSep,
           const std::string& timeSep);
  DateTime(const DateTime& other);
  DateTime& operator=(const DateTime& other);
  DateTime& operator=(std::int64_t time);
  virtual ~DateTime();

  std::int64_t GetTime() const { return m_time; }
  int GetYear() const { return m_tm.tm_year + 1900; }
  int GetMonth() const { return m_tm.tm_mon + 1; }
  int GetDay() const { return m_tm.tm_mday; }
  int GetHour() const { return m_tm.tm_hour; }
  int GetMinute() const { return m_tm.tm_min; }
  int GetSecond() const { return m_tm.tm_sec; }
  // Days of the broken-down month (February: 29 in every year divisible by 4).
  int DaysInMonth() const;
  bool operator>(const DateTime& other) const { return m_time > other.m_time; }

  void SetNow();
  void SetTime(const DateTime& other);
  void SetTime(std::int64_t time);
  // Sets the value from local-time fields (out-of-range fields corrected first); returns the
  // converted time value, stored without clamping (-1 when it cannot be converted).
  std::int64_t SetFields(int year, int month, int day, int hour, int minute, int second);
  std::int64_t SetFields(const std::tm& fields);
  // Reads "Y<dateSep>m<dateSep>d[<dateTimeSep>H<timeSep>M<timeSep>S]"; a text that does not
  // match sets the current time.
  void Parse(const std::string& text, const std::string& dateSep, const std::string& dateTimeSep,
             const std::string& timeSep);

  std::string FormatDate(const std::string& sep) const;
  std::string FormatTime(const std::string& sep) const;
  std::string Format(const std::string& dateSep, const std::string& dateTimeSep,
                     const std::string& timeSep) const;
  std::string FormatGmt() const;

  DateTime& operator+=(std::int64_t span);
  DateTime& operator-=(std::int64_t span);
  DateTime& operator+=(const DateTime& other);
  DateTime& operator-=(const DateTime& other);
  DateTime operator+(std::int64_t span) const;
  DateTime operator-(std::int64_t span) const;
  DateTime operator+(const DateTime& other) const;
  // The difference in seconds (a duration), clamped: an earlier minus a later time gives 0.
  DateTime operator-(const DateTime& other) const;

 private:
  void Refresh();
  // Time value: seconds since 1970-01-01 00:00:00 UTC.
  std::int64_t m_time = 0;
  // Local-time reading of m_time.
  std::tm m_tm{};
};
