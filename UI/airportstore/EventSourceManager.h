#pragma once
// Event sources (table `eventsource`): one measured period of a monitoring point with the
// statistics of the flight events found in it.
#include <string>
#include <vector>

#include "airportstore/TableObject.h"

// One row of eventsource, fields in column order. A new row holds empty texts and zeros.
struct EventSourceRow {
    std::string sid;
    std::string rid;  // daily report the row was copied into; empty for an unreported source
    std::string mid;
    std::string filename;
    std::string startTime;  // YYYY-MM-DD hh:mm:ss
    std::string endTime;
    int dayTimes = 0;
    int eveningTimes = 0;
    int nightTimes = 0;
    double lwecpn = 0;
    double lae10 = 0;  // column "lae(10)", shown as La-T(10)
    double lae15 = 0;  // column "lae(15)", shown as La-T(15)
    std::string image;
};

bool SelectEventSourceById(EventSourceRow& row, const std::string& sid);
// The fid of every link of every event of the source, at the front of the list (not emptied).
bool SelectFlightIdsOfSource(std::vector<std::string>& list, const std::string& sid);
// The eid of every event of the source, at the front of the list (not emptied).
bool SelectEventIdsOfSource(std::vector<std::string>& list, const std::string& sid);
// Unreported sources of the point starting in [start, end], at the front of the list (not
// emptied), newest first.
bool SelectUnreportedEventSources(std::vector<EventSourceRow>& list, const std::string& mid,
                                  const std::string& start, const std::string& end);
bool InsertEventSource(EventSourceRow& row);
bool UpdateEventSource(const EventSourceRow& row);
bool DeleteEventSource(const std::string& sid);

// The event sources behind the flight-event list view.
class EventSourceManager : public TableObject {
public:
    EventSourceRow current;
    std::vector<EventSourceRow> sources;  // newest first

    void Query(const std::string& mid, const std::string& start, const std::string& end);
    void ClearCurrent();
    // Deletes the source with its flight events and their links in one transaction.
    bool DeleteSources(const std::string& sid);
};
