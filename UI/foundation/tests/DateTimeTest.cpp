/*
 * Checks DateTime as a count of seconds since 1970 that is read and written as local time, and
 * StrPTime as the pattern parser on its own. The DateTime tests share a fixture that fixes the
 * time zone, because their expected texts and second counts hold only at UTC+8. They separate two
 * policies: setting fields stores the converted value or -1, whereas assignment and arithmetic
 * clamp to the range from 0 to kMaxTime.
 */
#include "foundation/DateTime.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class DateTimeTest : public ::testing::Test {
 protected:
  // tzset makes the C library take up the changed TZ; without a fixed zone the expected values
  // would depend on the machine.
  void SetUp() override {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
};

// Local 2021-03-07 14:05:09 in Shanghai (UTC+8).
constexpr std::int64_t kSample = 1615097109;

// Two seconds of slack, since the clock can tick between the parse and this check.
bool IsNow(const DateTime& t) { return std::llabs(t.GetTime() - std::time(nullptr)) <= 2; }

}  // namespace

TEST_F(DateTimeTest, ParseAndFormatRoundTrip) {
  DateTime t("2021-03-07 14:05:09", "-", " ", ":");
  EXPECT_EQ(t.GetTime(), kSample);
  EXPECT_EQ(t.Format("-", " ", ":"), "2021-03-07 14:05:09");
  EXPECT_EQ(t.FormatDate(""), "20210307");
  EXPECT_EQ(t.FormatTime(":"), "14:05:09");
  // GMT text is eight hours behind the local fields: 14:05:09 becomes 06:05:09.
  EXPECT_EQ(t.FormatGmt(), "Sunday,07-March-2021 06:05:09 GMT");
}

TEST_F(DateTimeTest, ParseCases) {
  struct Case { const char* text; const char* want; };  // nullptr: the current time
  const Case cases[] = {
      {"2021-3-7 4:5:9", "2021-03-07 04:05:09"},
      {"2021-03-07", "2021-03-07 00:00:00"},
      {"2021-03-07 14:05:09.5", "2021-03-07 14:05:09"},
      {"2021-03-07 14:05:60", "2021-03-07 14:05:00"},  // second 60 read, then corrected
      {"2021-02-31 00:00:00", "2021-03-03 00:00:00"},  // rolled into March
      {"2021/03/07 14:05:09", nullptr},
      {" 2021-03-07 14:05:09", nullptr},
      {"2021-13-07 14:05:09", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    DateTime t;
    // A start value far from the present, so a Parse that left the object untouched would fail the
    // nullptr cases.
    t.SetTime(1);
    t.Parse(c.text, "-", " ", ":");
    if (c.want)
      EXPECT_EQ(t.Format("-", " ", ":"), c.want) << c.text;
    else
      EXPECT_TRUE(IsNow(t)) << c.text;
  }
}

TEST_F(DateTimeTest, SetFieldsCorrectsAndDoesNotClamp) {
  DateTime t;
  // Each field out of range falls back to its lowest value instead of carrying over: month 13 and
  // day 0 become 1, and 24:60:61 becomes 00:00:00.
  const std::int64_t got = t.SetFields(2021, 13, 0, 24, 60, 61);
  EXPECT_EQ(got, t.GetTime());
  EXPECT_EQ(t.Format("-", " ", ":"), "2021-01-01 00:00:00");
  EXPECT_EQ(t.SetFields(0, 1, 1, 0, 0, 0), -1);  // year 0 -> 1900, outside the conversion
  EXPECT_EQ(t.GetTime(), -1);
  EXPECT_EQ(t.SetFields(2040, 1, 1, 0, 0, 0), 2208960000);  // past 2038: stored unclamped
  // The conversion ends with 3000-12-31 23:59:59 UTC (08:00 on 3001-01-01 in Shanghai).
  EXPECT_EQ(t.SetFields(3000, 1, 1, 0, 0, 0), 32503651200);
  EXPECT_EQ(t.Format("-", " ", ":"), "3000-01-01 00:00:00");
  // Local 23:59:59 is still eight hours short of the limit, hence the 8 * 3600. The last accepted
  // second is 07:59:59 on the next local day, and one second later gives -1.
  EXPECT_EQ(t.SetFields(3000, 12, 31, 23, 59, 59), 32535215999 - 8 * 3600);
  EXPECT_EQ(t.SetFields(3001, 1, 1, 7, 59, 59), 32535215999);
  EXPECT_EQ(t.SetFields(3001, 1, 1, 8, 0, 0), -1);
  EXPECT_EQ(t.SetFields(1970, 1, 1, 7, 59, 59), -1);  // before 1970-01-01 00:00:00 UTC
  EXPECT_EQ(t.SetFields(1970, 1, 1, 8, 0, 0), 0);
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021.
  fields.tm_year = 121;
  fields.tm_mon = 2;
  fields.tm_mday = 7;
  fields.tm_hour = 14;
  fields.tm_min = 5;
  fields.tm_sec = 9;
  EXPECT_EQ(t.SetFields(fields), kSample);
}

TEST_F(DateTimeTest, ArithmeticIsClamped) {
  DateTime t;
  t = kSample;
  EXPECT_EQ((t + 60).GetTime(), kSample + 60);
  EXPECT_EQ((t - 60).GetTime(), kSample - 60);
  // The plain sum would not fit in 64 bits; the result must still be kMaxTime.
  t += INT64_MAX;
  EXPECT_EQ(t.GetTime(), DateTime::kMaxTime);
  t -= std::int64_t{3000000000};
  EXPECT_EQ(t.GetTime(), 0);
  t = -5;
  EXPECT_EQ(t.GetTime(), 0);
  t = std::int64_t{1} << 40;
  EXPECT_EQ(t.GetTime(), DateTime::kMaxTime);

  DateTime early, late;
  early = 1000;
  late = 1600;
  EXPECT_EQ((late - early).GetTime(), 600);
  // 1000 - 1600 would be -600, and a negative difference becomes 0.
  EXPECT_EQ((early - late).GetTime(), 0);
  EXPECT_EQ((early + late).GetTime(), 2600);
  late -= early;
  EXPECT_EQ(late.GetTime(), 600);
  late += early;
  EXPECT_EQ(late.GetTime(), 1600);
  EXPECT_TRUE(late > early);
  DateTime copy(late);
  copy = copy;
  EXPECT_EQ(copy.GetTime(), 1600);
  // 1600 seconds is 00:26:40 UTC, so 08:26:40 in Shanghai.
  EXPECT_EQ(copy.GetHour(), 8);  // broken-down local time follows the value
}

TEST_F(DateTimeTest, DaysInMonth) {
  struct Case { int year, month, days; };
  const Case cases[] = {{2021, 1, 31}, {2021, 4, 30}, {2021, 2, 28}, {2020, 2, 29}, {1900, 2, 29}};
  for (const auto& c : cases) {
    DateTime t;
    // Day 1 exists in every month, so the date cannot roll into the next one before the days are
    // counted.
    t.SetFields(c.year, c.month, 1, 12, 0, 0);
    EXPECT_EQ(t.DaysInMonth(), c.days) << c.year << "-" << c.month;
  }
}

TEST(StrPTime, Conversions) {
  // The numbers are in std::tm terms, and rest is the text left after the match, or nullptr when
  // the match fails.
  struct Case { const char* text; const char* pattern; bool ok; int year, mon, mday, hour, min, sec; const char* rest; };
  // Two-digit years split by century: 21 gives 2021 (121) but 85 gives 1985 (85). With %I, 12 is
  // hour 0, and %T accepts second 61.
  const Case cases[] = {
      {"2021312", "%Y%m%d", true, 121, 2, 12, 0, 0, 0, ""},  // %m takes only 3 of 312
      {"07/03/21", "%D", true, 121, 6, 3, 0, 0, 0, ""},
      {"07/03/85", "%x", true, 85, 6, 3, 0, 0, 0, ""},
      {"20 21", "%C %y", true, 121, 0, 1, 0, 0, 0, ""},
      {"12:30", "%I:%M", true, 100, 0, 1, 0, 30, 0, ""},
      {"  mar 5", "%n%b %e", true, 100, 2, 5, 0, 0, 0, ""},
      {"Sunday, MARCH 7", "%A, %B %d", true, 100, 2, 7, 0, 0, 0, ""},
      {"23:59:61 tail", "%T", true, 100, 0, 1, 23, 59, 61, " tail"},
      {"100%", "%Y%%", true, -1800, 0, 1, 0, 0, 0, ""},
      {"01:02:03 AM", "%r", false, 0, 0, 0, 0, 0, 0, nullptr},  // %p is unknown
      {"24:00", "%H:%M", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"x", "%q", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2021", "%EY", true, 121, 0, 1, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    // Fields the pattern does not name keep these presets, which is why "12:30" still expects year
    // 100 and day 1.
    tm.tm_year = 100;
    tm.tm_mday = 1;
    const char* rest = StrPTime(c.text, c.pattern, &tm);
    ASSERT_EQ(rest != nullptr, c.ok) << c.text << " ~ " << c.pattern;
    // After a failed match the content of tm is left unchecked.
    if (!c.ok) continue;
    EXPECT_STREQ(rest, c.rest);
    EXPECT_EQ(tm.tm_year, c.year) << c.text;
    EXPECT_EQ(tm.tm_mon, c.mon) << c.text;
    EXPECT_EQ(tm.tm_mday, c.mday) << c.text;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.text;
    EXPECT_EQ(tm.tm_min, c.min) << c.text;
    EXPECT_EQ(tm.tm_sec, c.sec) << c.text;
  }
}
