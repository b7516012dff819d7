#pragma once
// Matching of measured noise events to flights: an event belongs to a flight when it starts
// shortly after the flight's take-off or landing.
#include <string>
#include <vector>

#include "airportstore/AirportTable.h"
#include "airportstore/FlightInfoManager.h"
#include "foundation/DateTime.h"

// One measured noise event handed over for matching, copied by value.
struct MatchEventInput {
    std::string text1;  // the three texts are carried but not read by the matching
    std::string text2;
    std::string text3;
    DateTime start;
    DateTime end;
    float maxLA = 0;  // LAmax or PNLTM, dB
    float lepn = 0;   // EPNL, dB
    float td = 0;     // Td or Te
    float lae10 = 0;  // LAE(10)
    float lae15 = 0;  // LAE(15)
};

// The working record of one event during a matching run.
struct MatchedEvent {
    int index = 0;                     // position in the input list, from 0
    DateTime eventTime;                // the event's start
    std::vector<FlightInfoRow> flights;  // in the order they were matched
    std::string flightList;            // their flight numbers joined by ","
};

class FlightMatcher {
public:
    // At most this many flights are matched to one event.
    static constexpr int kMaxFlightsPerEvent = 10;

    // The window comes from the settings (FlightMatchPeriod).
    FlightMatcher();
    explicit FlightMatcher(int windowSeconds) : window(windowSeconds) {}

    void SetFlights(const std::vector<FlightInfoRow>& rows) { flights = rows; }
    MonitorPointRow& GetMonitorPoint() { return monitorPoint; }
    int GetWindow() const { return window; }

    // One MatchedEvent per input event, with the flights that match it.
    void Run(std::vector<MatchedEvent>& matched);

    void BuildMatchedEvents(std::vector<MatchedEvent>& matched) const;
    // First the flights on runways that the point watches (rwyd within mainchannel), then the
    // others; both in the order of `flights`.
    void SplitFlightsByRunway(std::vector<const FlightInfoRow*>& watched,
                              std::vector<const FlightInfoRow*>& others) const;
    // Adds the matching flights of the group to each event, trying the group from its last
    // flight to its first, until the event holds kMaxFlightsPerEvent flights. A take-off's
    // reference is atot + delay, a landing's atot - delay; a flight of any other type never
    // matches. An event matches when 0 < start - reference <= window seconds.
    void MatchEventsToFlights(std::vector<MatchedEvent>& matched,
                              const std::vector<const FlightInfoRow*>& group) const;
    void TraceMatches(const std::vector<MatchedEvent>& matched) const;

    std::vector<MatchEventInput> events;
    std::vector<FlightInfoRow> flights;
    MonitorPointRow monitorPoint;

private:
    int window = 180;
};
