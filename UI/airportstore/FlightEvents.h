#pragma once
// Flight events (table `FlightEvents`) and their links to flights (table `EventMapFlight`).
#include <string>
#include <vector>

// One row of FlightEvents, fields in column order. A new row holds empty texts and zeros.
struct FlightEventRow {
    std::string eid;
    std::string rid;  // daily report the row was copied into; empty for an unreported event
    std::string mid;
    std::string sid;
    std::string no;         // seven-digit serial number within the day of its start
    std::string startTime;  // YYYY-MM-DD hh:mm:ss
    std::string endTime;
    double maxLA = 0;
    double lepn = 0;
    double td = 0;
    double lae10 = 0;  // column "lae(10)"
    double lae15 = 0;  // column "lae(15)"
    std::string flightList;  // flight numbers of the linked flights, joined by ","
    int type = 0;
};

// Readers of one row overwrite the row (the last row read wins) and leave it untouched when
// there is none. List readers put each row at the front of the list. Errors pass on as
// CppSQLite3Exception after the debug output.
bool SelectFlightEventById(FlightEventRow& row, const std::string& eid);
// The events linked to the flight, newest first; false without a query for an empty fid.
bool SelectFlightEventsOfFlight(std::vector<FlightEventRow>& list, const std::string& fid);
// Unreported events of the point starting in [start, end) (texts cut to 19 characters).
bool SelectUnreportedFlightEvents(std::vector<FlightEventRow>& list, const std::string& mid,
                                  const std::string& start, const std::string& end);
bool SelectFlightEventsOfFlightByNo(FlightEventRow& row, const std::string& fid,
                                    const std::string& date, const std::string& no);
// The events of the source, oldest first; false without a query for an empty sid.
bool SelectFlightEventsOfSource(std::vector<FlightEventRow>& list, const std::string& sid);
// Puts the fid of every link of the event at the front of the list (not emptied first).
bool SelectFlightIdsOfEvent(std::vector<std::string>& list, const std::string& eid);
bool InsertFlightEvent(FlightEventRow& row);
// True when a stored event was deleted; false when none has that eid.
bool DeleteFlightEventById(const std::string& eid);
bool InsertEventMapFlight(const std::string& fid, const std::string& eid);
bool DeleteEventLinks(const std::string& eid);
bool DeleteEventMapFlight(const std::string& fid, const std::string& eid);
// Rebuilds the event's flightList from its links (distinct flight numbers joined by ",").
bool RebuildFlightList(const std::string& eid);
// Appends the distinct fids of the event's links to the list, then deletes those links.
bool TakeEventFlightLinks(const std::string& eid, std::vector<std::string>& list);
