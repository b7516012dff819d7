#pragma once
// The matching run of one measured period at one monitoring point: the events are matched to
// the airport's flights and stored as flight events with their flight links and one event
// source, replacing the unreported results of an earlier run over the same period.
#include <set>
#include <string>
#include <vector>

#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightMatcher.h"
#include "airportstore/TableObject.h"

class CorrelationManager : public TableObject {
public:
    void SetStartTime(const std::string& text) { startTime = text; }
    void SetEndTime(const std::string& text) { endTime = text; }
    void ClearEvents() { matcher.events.clear(); }
    void AddEvent(const MatchEventInput& event) { matcher.events.push_back(event); }

    // True when the airport named airportName has a flight from 00:00:00 of the period's first
    // day to the end of its last day.
    bool HasFlightsOnDay();
    // Matches the events and writes the result in one transaction; database errors pass on
    // as CppSQLite3Exception with nothing of the run stored.
    void Run();

    // Removes the unreported flight events of the point that start within the period, with
    // their links and their event sources (and every other event of those sources).
    void DeleteUnreported();
    // Computes the statistics of the run into `row` and inserts it as the new event source.
    void BuildRows(const std::vector<MatchedEvent>& matched, EventSourceRow& row);
    void WriteFlightEvents(const std::vector<MatchedEvent>& matched);

    EventSourceRow source;  // the event source written by the last run
    std::string fileName;
    FlightMatcher matcher;
    std::string airportName;
    std::string monitorPointName;
    std::string startTime;  // YYYY-MM-DD hh:mm:ss...
    std::string endTime;
    std::string imagePath;

private:
    // DeleteUnreported, leaving the rebuilding of the flights' texts to the caller: the
    // flights that lost a link are added to touched.
    void DeleteUnreported(std::set<std::string>& touched);
};
