/*
 * Turns flight and flight-event rows into the texts, query bounds and grid cells that the views
 * show. The functions keep no state between calls. Direction decides in both flight conversions
 * where the single time and runway of a row go, but they differ on an unreadable direction.
 * FindRelatedEvent takes an entry apart with ParseRelatedEntry and looks for its parts among the
 * events linked to the flight.
 */
#include "airportviews/FlightTexts.h"

#include <vector>

#include "airportstore/SiteModel.h"
#include "foundation/Conversions.h"
#include "foundation/StringUtil.h"

namespace flighttext {

namespace {

// "降落", "起飞" or "" by the store's reading of the direction.
std::string Direction(const std::string& type) { return SiteModel::NormaliseDirectionText(type); }

}  // namespace

std::string FlightIdentifier(const FlightInfoRow& flight) {
  std::string date = flight.date;
  StringUtil::ReplaceAll(date, "-", "");
  // Date "2024-03-05" with number "42" gives "202403050000042". A number above 9999999 is not cut
  // and makes the identifier longer.
  return StringUtil::Format("%s%07u", date.c_str(), unsigned(TextToUInt(flight.no.c_str())));
}

std::array<std::string, 12> FlightRecordTexts(const FlightInfoRow& flight,
                                             const std::string& airportName) {
  std::array<std::string, 12> items;
  items[0] = FlightIdentifier(flight);
  items[1] = flight.date;
  items[2] = airportName;
  items[3] = flight.fltd;
  const std::string direction = Direction(flight.type);
  items[4] = direction.empty() ? "未知" : direction;
  // For an unknown direction, items 5 to 8 all stay empty.
  if (direction == "起飞") {
    items[5] = flight.atot;
    items[6] = flight.rwyd;
  } else if (direction == "降落") {
    items[7] = flight.atot;
    items[8] = flight.rwyd;
  }
  items[9] = flight.ity;
  items[10] = flight.relatedEvent;
  items[11] = flight.fid;
  return items;
}

FlightFields FlightFieldsOf(const FlightInfoRow& flight) {
  FlightFields f;
  f.flightNo = flight.fltd;
  f.aircraft = flight.ity;
  const std::string direction = Direction(flight.type);
  if (direction == "降落") {
    f.landingTime = flight.atot;
    f.landingRunway = flight.rwyd;
    f.directionCode = "0";
  } else {
    f.takeoffTime = flight.atot;
    f.takeoffRunway = flight.rwyd;
    // An unreadable direction lands here too: its time shows as take-off, and its raw type is
    // passed on as the code.
    f.directionCode = direction == "起飞" ? "1" : flight.type;
  }
  return f;
}

Period EventQueryPeriod(const std::tm& date, const std::tm& endTime) {
  char day[32];
  std::strftime(day, sizeof day, "%Y-%m-%d", &date);
  Period p;
  p.start = StringUtil::Format("%s 00:00:00", day);
  // Both bounds use the same day text; only the time of day is read from endTime. 7:05:09 becomes
  // "07:05:09".
  p.end = StringUtil::Format("%s %.2d:%.2d:%.2d", day, endTime.tm_hour, endTime.tm_min,
                             endTime.tm_sec);
  return p;
}

bool ParseRelatedEntry(const std::string& entry, std::string& date, std::string& no) {
  // Needs at least one character after the eight of the date. Neither part is checked for digits,
  // and a refusal leaves date and no untouched.
  if (entry.size() <= 8) return false;
  date = entry.substr(0, 4) + "-" + entry.substr(4, 2) + "-" + entry.substr(6, 2);
  no = entry.substr(8);
  return true;
}

bool FindRelatedEvent(const std::string& fid, const std::string& entry, FlightEventRow& event) {
  std::string date, no;
  if (fid.empty() || !ParseRelatedEntry(entry, date, no)) return false;
  std::vector<FlightEventRow> events;
  SelectFlightEventsOfFlight(events, fid);
  for (const FlightEventRow& e : events) {
    // The number is compared as text, so "42" does not match "0000042". The date is compared with
    // the first ten characters of the start time.
    if (e.no == no && e.startTime.compare(0, 10, date) == 0) {
      event = e;
      return true;
    }
  }
  return false;
}

void AddEventMeasureColumns(ReportGridModel& grid) {
  grid.AddColumn("starttime", 150, true);
  grid.AddColumn("endtime", 150, true);
  grid.AddColumn("maxLA", 100, true);
  grid.AddColumn("Lepn", 100, true);
  grid.AddColumn("Td", 100, true);
  grid.AddColumn("LAE(10)", 100, true);
  grid.AddColumn("LAE(15)", 100, true);
}

// The offsets must follow the column order of AddEventMeasureColumns; first leaves room for a
// caller's own leading columns.
void SetEventMeasures(ReportGridModel& grid, int row, int first, const FlightEventRow& e) {
  grid.SetText(row, first, e.startTime);
  grid.SetText(row, first + 1, e.endTime);
  grid.SetNumber(row, first + 2, e.maxLA, "%0.2f");
  grid.SetNumber(row, first + 3, e.lepn, "%0.2f");
  grid.SetNumber(row, first + 4, e.td, "%0.2f");
  grid.SetNumber(row, first + 5, e.lae10, "%0.2f");
  grid.SetNumber(row, first + 6, e.lae15, "%0.2f");
}

// Exactly 5.0 does not count as short.
bool IsShortEvent(const FlightEventRow& event) { return event.td < 5.0; }

}  // namespace flighttext
