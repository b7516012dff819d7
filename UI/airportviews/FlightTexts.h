#pragma once
// The texts of the flight and flight-event views: the rows of their report grids, the fields
// of a flight, the query period of the flight-event list, and the entries of a flight's
// related-event text.
#include <array>
#include <ctime>
#include <string>

#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportviews/controls/ReportGridModel.h"

namespace flighttext {

// The flight identifier: the date without its "-" followed by the serial number, read as an
// unsigned number (empty or non-numeric text gives 0), in seven digits.
std::string FlightIdentifier(const FlightInfoRow& flight);

// The twelve items of a row of the flight list: identifier, date, airport, flight number,
// direction ("降落", "起飞" or "未知"), take-off time and runway, landing time and runway,
// aircraft type, related events and the flight key.
std::array<std::string, 12> FlightRecordTexts(const FlightInfoRow& flight,
                                             const std::string& airportName);

// The fields of the flight detail view. A flight whose direction reads as a landing ("0" or
// "降落") shows landing time and runway; every other flight shows them as take-off.
struct FlightFields {
  std::string flightNo, takeoffTime, takeoffRunway, landingTime, landingRunway, aircraft;
  std::string directionCode;  // the code to name with the direction dictionary
};
FlightFields FlightFieldsOf(const FlightInfoRow& flight);

// The query period of the flight-event list: from midnight of the date picker's day to the
// end picker's time of day on that same day ("YYYY-MM-DD hh:mm:ss" both).
struct Period {
  std::string start, end;
};
Period EventQueryPeriod(const std::tm& date, const std::tm& endTime);

// One entry of a flight's related-event text: the event's start date as eight digits and its
// seven-digit serial number. False when the entry is too short to hold both.
bool ParseRelatedEntry(const std::string& entry, std::string& date, std::string& no);

// The event among the flight's linked events whose start date (in its own start time) and
// serial number are those of the entry. False when there is none.
bool FindRelatedEvent(const std::string& fid, const std::string& entry, FlightEventRow& event);

// The measures of a flight event as both flight-detail grids show them, in seven columns from
// first on: starttime, endtime, maxLA, Lepn, Td, LAE(10), LAE(15).
void AddEventMeasureColumns(ReportGridModel& grid);
void SetEventMeasures(ReportGridModel& grid, int row, int first, const FlightEventRow& event);
// An event heard for less than five seconds (Td); its row is shown in red.
bool IsShortEvent(const FlightEventRow& event);

}  // namespace flighttext
