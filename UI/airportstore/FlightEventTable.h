#pragma once
// The table object behind the flight-event list and detail views and the flight-number dialog:
// one event source with its flight events, and the editing of one event's flight links.
#include <string>
#include <vector>

#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/TableObject.h"

class FlightEventTable : public TableObject {
public:
    // At most this many flights are linked to one event.
    static constexpr int kMaxFlightsPerEvent = 10;
    // Candidate flights lie within this many seconds before the source's start and after its end.
    static constexpr int kCandidateMarginSeconds = 180;

    std::vector<FlightEventRow> sourceEvents;     // oldest first
    std::vector<FlightInfoRow> candidateFlights;  // flights that may be linked to the event
    EventSourceRow currentSource;
    std::string currentEventId;
    std::string flightNumbers;  // working copy of the event's flight numbers, joined by ","

    bool LoadSource(const std::string& sid);
    void ClearSource();
    bool LoadEvents();
    void SetEvent(const std::string& eid, const std::string& numbers);
    void LoadCandidateFlights();
    std::string GetFlightNumbers() const;
    void SetFlightNumbers(const std::string& numbers);
    bool HasCandidateFlight(const std::string& number) const;
    bool ContainsFlightNumber(const std::string& number) const;
    bool ExceedsFlightLimit(int countToAdd) const;
    // Replaces the links of currentEventId by the flights of flightNumbers, in one transaction.
    bool SaveFlightLinks();
    bool GetLinkedFlightIds(std::vector<std::string>& list, const std::string& eid);
    // Deletes one flight event with its links and recounts the current source, in one
    // transaction. False when the event is no longer stored (nothing changed).
    bool DeleteEvent(const std::string& eid);
};
