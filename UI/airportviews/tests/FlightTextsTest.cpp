// The texts of the flight views: list rows, a flight's fields, the event query period and the
// flight-number slots.
#include <gtest/gtest.h>

#include "airportviews/FlightNoPresenter.h"
#include "airportviews/FlightTexts.h"

namespace {

// The flight holds one time and one runway whatever its type, so a test can tell from the column
// they land in how the direction was read.
FlightInfoRow Flight(const std::string& type, const std::string& no = "0000012") {
  FlightInfoRow f;
  f.fid = "fid-1";
  f.date = "2026-12-14";
  f.no = no;
  f.fltd = "CA1234";
  f.type = type;
  f.atot = "2026-12-14 08:15:00";
  f.rwyd = "18L";
  f.ity = "A320";
  f.relatedEvent = "202612140000003";
  return f;
}

TEST(FlightRecordTexts, DirectionDecidesTimeAndRunwayColumns) {
  struct Case {
    std::string type;
    std::string direction;
    std::array<std::string, 4> timesAndRunways;  // take-off time, runway, landing time, runway
  };
  const std::vector<Case> cases = {
      {"0", "降落", {"", "", "2026-12-14 08:15:00", "18L"}},
      {"降落", "降落", {"", "", "2026-12-14 08:15:00", "18L"}},
      {"1", "起飞", {"2026-12-14 08:15:00", "18L", "", ""}},
      {"起飞", "起飞", {"2026-12-14 08:15:00", "18L", "", ""}},
      {"255", "未知", {"", "", "", ""}},
      {"", "未知", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    const auto items = flighttext::FlightRecordTexts(Flight(c.type), "首都机场");
    EXPECT_EQ(items[4], c.direction) << c.type;
    // The four columns are compared as one array, so a value in the wrong pair fails even when the
    // right pair is filled too.
    EXPECT_EQ((std::array<std::string, 4>{items[5], items[6], items[7], items[8]}),
              c.timesAndRunways)
        << c.type;
    // The date without its dashes, 20261214, followed by the seven-digit serial number 0000012.
    EXPECT_EQ(items[0], "202612140000012");
    EXPECT_EQ(items[1], "2026-12-14");
    EXPECT_EQ(items[2], "首都机场");
    EXPECT_EQ(items[3], "CA1234");
    EXPECT_EQ(items[9], "A320");
    EXPECT_EQ(items[10], "202612140000003");
    EXPECT_EQ(items[11], "fid-1");
  }
}

TEST(FlightRecordTexts, IdentifierReadsTheSerialNumberAsANumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0000012", "202612140000012"}, {"", "202612140000000"}, {"abc", "202612140000000"},
      {"12", "202612140000012"},      {"12345678", "2026121412345678"},
  };
  // The number is padded to seven digits, not cut to them: "12" becomes 0000012, while the eight
  // digits of 12345678 all stay and make the identifier one longer. Empty and non-numeric texts
  // read as 0.
  for (const auto& [no, id] : cases) EXPECT_EQ(flighttext::FlightIdentifier(Flight("0", no)), id) << no;
}

TEST(FlightFields, LandingsReadThroughTheStoresDirections) {
  struct Case {
    std::string type;
    bool landing;
    std::string code;
  };
  // "降落" is a landing as "0" is; every other flight shows take-off fields.
  for (const Case& c : std::vector<Case>{{"0", true, "0"}, {"降落", true, "0"}, {"1", false, "1"},
                                         {"起飞", false, "1"}, {"255", false, "255"}}) {
    const flighttext::FlightFields f = flighttext::FlightFieldsOf(Flight(c.type));
    // Type "255" counts as a take-off here, although FlightRecordTexts leaves all four of its
    // columns empty for the same flight.
    EXPECT_EQ(f.landingTime.empty(), !c.landing) << c.type;
    EXPECT_EQ(f.landingRunway.empty(), !c.landing) << c.type;
    EXPECT_EQ(f.takeoffTime.empty(), c.landing) << c.type;
    // The code is normalised for the two known directions, so "降落" gives "0" and "起飞" gives "1";
    // "255" comes back as it is.
    EXPECT_EQ(f.directionCode, c.code) << c.type;
    EXPECT_EQ(f.flightNo, "CA1234");
    EXPECT_EQ(f.aircraft, "A320");
  }
}

TEST(EventQueryPeriod, BothBoundsOnTheDatePickersDay) {
  std::tm date{};
  // std::tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026.
  date.tm_year = 2026 - 1900;
  date.tm_mon = 11;
  date.tm_mday = 14;
  date.tm_hour = 17;  // the date picker's time of day is not used
  std::tm end{};
  end.tm_year = 2025 - 1900;  // nor the end picker's date
  const std::vector<std::tuple<int, int, int, std::string>> cases = {
      {0, 0, 0, "2026-12-14 00:00:00"},
      {23, 59, 59, "2026-12-14 23:59:59"},
      {7, 5, 9, "2026-12-14 07:05:09"},
  };
  for (const auto& [h, m, s, expected] : cases) {
    end.tm_hour = h;
    end.tm_min = m;
    end.tm_sec = s;
    // The day comes from the first argument and the time of day from the second: 7, 5, 9 gives
    // 07:05:09 on the 14th. The start stays at midnight in every case.
    const flighttext::Period p = flighttext::EventQueryPeriod(date, end);
    EXPECT_EQ(p.start, "2026-12-14 00:00:00");
    EXPECT_EQ(p.end, expected);
  }
}

TEST(FlightNoSlots, LabelsCarryTheCommasOfTheJoinedText) {
  FlightNoSlots slots;
  slots.Show(0, "F1,");
  slots.Show(1, "F2,");
  slots.Show(2, "F3");
  EXPECT_EQ(slots.Labels(), (std::vector<std::string>{"F1,", "F2,", "F3"}));
  // Removing a middle slot moves the later ones down: F3 takes slot 1, which is why the next
  // Remove(1) takes F3 away.
  slots.Remove(1);
  EXPECT_EQ(slots.Labels(), (std::vector<std::string>{"F1,", "F3"}));
  EXPECT_EQ(slots.Joined(), "F1,F3");
  slots.Remove(1);
  EXPECT_EQ(slots.Joined(), "F1");
  // A number shown after a label without comma gives that label its comma.
  slots.Show(1, "F4");
  EXPECT_EQ(slots.Joined(), "F1,F4");
  // F4 moves down to slot 0, so the second Remove(0) empties the row and LastSlot becomes -1.
  slots.Remove(0);
  EXPECT_EQ(slots.Joined(), "F4");
  slots.Remove(0);
  EXPECT_EQ(slots.LastSlot(), -1);
  EXPECT_EQ(slots.Joined(), "");
  slots.Remove(0);  // nothing shown: nothing to remove
  // kSlots is one past the last valid index, so this number is dropped and the row stays empty.
  slots.Show(FlightNoSlots::kSlots, "F11");
  EXPECT_EQ(slots.LastSlot(), -1);
}

TEST(FlightNoSlots, ButtonsMapToSlots) {
  // The button ids do not follow the slot order: 1057 is slot 0, but the lower 1028 is slot 1. An
  // id that belongs to no slot gives -1, even 1027 right beside a valid one.
  const std::vector<std::pair<int, int>> cases = {
      {1057, 0}, {1028, 1}, {1058, 2}, {1065, 9}, {1082, -1}, {1027, -1}};
  for (auto [id, slot] : cases) EXPECT_EQ(FlightNoSlotOfButton(id), slot) << id;
}

}  // namespace
