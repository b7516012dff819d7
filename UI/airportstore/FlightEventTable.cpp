/*
 * Holds one event source in memory with its flight events, and edits the flight links of a chosen
 * event. LoadSource comes first, because LoadEvents, LoadCandidateFlights and DeleteEvent all work
 * from currentSource. SetEvent then picks the event and fetches the flights it may be linked to;
 * SetFlightNumbers changes the working text alone, and SaveFlightLinks turns that text into stored
 * links. SaveFlightLinks and DeleteEvent each do their writing in one transaction, so links,
 * flight rows and event rows change together.
 */
#include "airportstore/FlightEventTable.h"

#include "airportstore/AirportTable.h"
#include "airportstore/NoiseStatistics.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreSql.h"
#include "foundation/DateTime.h"
#include "foundation/StringUtil.h"

namespace {

std::vector<std::string> SplitNumbers(const std::string& numbers) {
    return StringUtil::Split(numbers, ",");
}

std::string Reformatted(const std::string& time) {
    DateTime t;
    t.Parse(time.c_str(), "-", " ", ":");
    return t.Format("-", " ", ":");
}

}  // namespace

bool FlightEventTable::LoadSource(const std::string& sid) {
    // Read into a row of its own: sid may be the stored source's own key.
    EventSourceRow row;
    const bool found = SelectEventSourceById(row, sid);
    // Assigned even when nothing was found, so a failed load does not leave the previous source in
    // place.
    currentSource = std::move(row);
    return found;
}

void FlightEventTable::ClearSource() { currentSource = EventSourceRow(); }

bool FlightEventTable::LoadEvents() {
    return SelectFlightEventsOfSource(sourceEvents, currentSource.sid);
}

void FlightEventTable::SetEvent(const std::string& eid, const std::string& numbers) {
    modified = false;
    currentEventId = eid;
    flightNumbers = numbers;
    LoadCandidateFlights();
}

void FlightEventTable::LoadCandidateFlights() {
    DateTime start;
    start.Parse(currentSource.startTime.c_str(), "-", " ", ":");
    DateTime end;
    end.Parse(currentSource.endTime.c_str(), "-", " ", ":");
    // A source from 10:00:20 to 10:30:20 asks for flights from 09:57:20 to 10:33:20;
    // SelectFlightsInPeriod then widens this to whole minutes, 09:57:00 up to 10:33:59.
    start -= static_cast<int64_t>(kCandidateMarginSeconds);
    end += static_cast<int64_t>(kCandidateMarginSeconds);

    MonitorPointRow point;
    SelectMonitorPointById(currentSource.mid, point);
    SelectFlightsInPeriod(candidateFlights, point.aid, start.Format("-", " ", ":"),
                          end.Format("-", " ", ":"));
}

std::string FlightEventTable::GetFlightNumbers() const { return flightNumbers; }

void FlightEventTable::SetFlightNumbers(const std::string& numbers) {
    flightNumbers = numbers;
    modified = true;
}

bool FlightEventTable::HasCandidateFlight(const std::string& number) const {
    for (const auto& f : candidateFlights) {
        if (f.fltd == number) return true;
    }
    return false;
}

bool FlightEventTable::ContainsFlightNumber(const std::string& number) const {
    for (const auto& n : SplitNumbers(flightNumbers)) {
        if (n == number) return true;
    }
    return false;
}

bool FlightEventTable::ExceedsFlightLimit(int countToAdd) const {
    // With nine numbers in the text, adding one gives 10 and is allowed; adding two gives 11 and
    // exceeds the limit.
    return static_cast<int>(SplitNumbers(flightNumbers).size()) + countToAdd > kMaxFlightsPerEvent;
}

bool FlightEventTable::SaveFlightLinks() {
    const std::vector<std::string> numbers = SplitNumbers(flightNumbers);
    store::Transaction tx;
    std::vector<std::string> linked;
    // The old flights are noted before their links go: a flight dropped from the event also needs
    // its relatedEvent rebuilt, and afterwards nothing would lead to it.
    SelectFlightIdsOfEvent(linked, currentEventId);
    DeleteEventLinks(currentEventId);
    for (const auto& fid : linked) RefreshRelatedEvent(fid);
    // Only numbers found among candidateFlights become links; others are passed over. The break
    // links a single flight per number even when several candidates carry it.
    for (const auto& number : numbers) {
        for (const auto& flight : candidateFlights) {
            if (flight.fltd == number) {
                InsertEventMapFlight(flight.fid, currentEventId);
                RefreshRelatedEvent(flight.fid);
                break;
            }
        }
    }
    RebuildFlightList(currentEventId);
    tx.Commit();
    return true;
}

bool FlightEventTable::GetLinkedFlightIds(std::vector<std::string>& list, const std::string& eid) {
    return SelectFlightIdsOfEvent(list, eid);
}

bool FlightEventTable::DeleteEvent(const std::string& eid) {
    store::Transaction tx;
    // An event no longer stored (deleted from another view) changes nothing.
    if (!DeleteFlightEventById(eid)) return false;
    std::vector<std::string> flights;
    // The links must be gone before RefreshRelatedEvent runs, since it rebuilds each flight's text
    // from the links still stored.
    TakeEventFlightLinks(eid, flights);
    for (const auto& fid : flights) RefreshRelatedEvent(fid);

    const SiteModel& site = GetSiteModel();
    NoiseStatistics stats;
    stats.periodStart = Reformatted(currentSource.startTime);
    stats.periodEnd = Reformatted(currentSource.endTime);
    stats.dayStartHour = site.dayStartHour;
    stats.eveningStartHour = site.eveningStartHour;
    stats.nightStartHour = site.nightStartHour;

    // The source row is rewritten from a recounted copy, so a failure leaves currentSource
    // and the database as they were.
    std::vector<FlightEventRow> events;
    // Read after the delete and inside the same transaction, so the statistics cover just the
    // remaining events.
    SelectFlightEventsOfSource(events, currentSource.sid);
    ComputeNoiseStatistics(events, stats);
    EventSourceRow source = currentSource;
    source.dayTimes = stats.dayCount;
    source.eveningTimes = stats.eveningCount;
    source.nightTimes = stats.nightCount;
    source.lwecpn = stats.wecpnl;
    source.lae10 = stats.laT10;
    source.lae15 = stats.laT15;
    UpdateEventSource(source);
    tx.Commit();

    sourceEvents = std::move(events);
    currentSource = source;
    return true;
}
