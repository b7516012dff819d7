#pragma once
// Flights (table `flightinfo`): the row, the statement functions, and the two table objects
// behind the flight list view and the flight detail view.
#include <memory>
#include <string>
#include <vector>

#include "airportstore/FlightEvents.h"
#include "airportstore/TableObject.h"

// One flight. A new row has all eleven texts empty; an empty fid marks a row not stored yet.
struct FlightInfoRow {
    std::string fid;
    std::string aid;
    std::string date;  // YYYY-MM-DD, the first 10 characters of atot
    std::string no;    // seven-digit serial number within the airport and date
    std::string fltd;  // flight number
    std::string type;  // "0" landing, "1" take-off, "255" anything else
    std::string rwyd;
    std::string atot;  // YYYY-MM-DD hh:mm:ss
    std::string ity;
    std::string direct;
    std::string relatedEvent;  // YYYYMMDD + event no per linked event, joined by ","
};

bool QueryFlights(std::vector<FlightInfoRow>& list, const std::string& aid,
                  const std::string& typeCode, bool keepLinked);
bool SelectFlightInfoById(const std::string& fid, FlightInfoRow& row);
int CountFlightsInDays(const std::string& aid, const std::string& start, const std::string& end);
bool SelectFlightsInPeriod(std::vector<FlightInfoRow>& list, const std::string& aid,
                           const std::string& start, const std::string& end);
bool SelectFlightByNumberInPeriod(FlightInfoRow& row, const std::string& aid,
                                  const std::string& fltd, const std::string& start,
                                  const std::string& end);
bool SelectFlightOfEvent(const std::string& eid, const std::string& fltd, FlightInfoRow& row);
bool IsNewFlight(const std::string& fltd, const std::string& atot, std::string aid);
bool InsertFlightInfo(FlightInfoRow& row);

// IsNewFlight and InsertFlightInfo for many flights in a row (an import): each statement is
// looked up once for all the rows and the values are bound without copies.
class FlightInfoWriter {
public:
    FlightInfoWriter();
    ~FlightInfoWriter();
    FlightInfoWriter(const FlightInfoWriter&) = delete;
    FlightInfoWriter& operator=(const FlightInfoWriter&) = delete;

    // As IsNewFlight.
    bool IsNew(const std::string& fltd, const std::string& atot, std::string aid);
    // As InsertFlightInfo.
    bool Insert(FlightInfoRow& row);

private:
    struct Statements;
    std::unique_ptr<Statements> statements_;
};
// Rebuilds the flight's relatedEvent text from its links.
bool RefreshRelatedEvent(const std::string& fid);
// Appends the distinct eids linked to the flight to the list, then deletes the flight's links.
bool DeleteFlightLinks(const std::string& fid, std::vector<std::string>& eids);
bool DeleteFlightInfo(const std::string& fid);
// Deletes the airport's flights without linked events whose atot lies in [start, end), with
// any link rows left over from events that no longer exist.
bool DeleteUnlinkedFlightsInRange(const std::string& aid, const std::string& start,
                                  const std::string& end);
// Deletes every flight of the airport with its links; the events that lose a link get their
// flight list rebuilt.
bool DeleteFlightsOfAirport(const std::string& aid);

// The flight list behind the flight list view and the batch deletion dialog.
class FlightInfoManager : public TableObject {
public:
    std::vector<FlightInfoRow> flights;

    void Query(const std::string& aid, const std::string& typeCode, bool keepLinked);
    // Deletes the flight with its links in one transaction and rebuilds the flight list of
    // every event that was linked to it.
    bool DeleteFlight(const std::string& fid);
    bool DeleteUnlinkedInRange(const std::string& airportName, const std::string& start,
                               const std::string& end);
};

// One flight and its linked flight events, behind the flight detail view.
class FlightDetailManager : public TableObject {
public:
    FlightInfoRow current;
    std::vector<FlightEventRow> events;  // newest first

    bool Reload(const std::string& fid);
    void LoadEvents();
    void Clear();
    // Removes one link between the event and the flight, in one transaction.
    bool UnlinkEvent(const std::string& eid, const std::string& fid);
};
