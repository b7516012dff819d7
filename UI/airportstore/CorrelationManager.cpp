#include "airportstore/CorrelationManager.h"

#include <algorithm>
#include <set>

#include "airportstore/FlightEvents.h"
#include "airportstore/NoiseStatistics.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreSql.h"
#include "foundation/AppSettings.h"

namespace {

std::string TimeText(const DateTime& t) { return t.Format("-", " ", ":"); }

std::string NormalisedTime(const std::string& text) {
    DateTime t;
    t.Parse(text, "-", " ", ":");
    return TimeText(t);
}

FlightEventRow EventLevels(const MatchEventInput& in) {
    FlightEventRow row;
    row.startTime = TimeText(in.start);
    row.endTime = TimeText(in.end);
    row.maxLA = in.maxLA;
    row.lepn = in.lepn;
    row.td = in.td;
    row.lae10 = in.lae10;
    row.lae15 = in.lae15;
    return row;
}

}  // namespace

bool CorrelationManager::HasFlightsOnDay() {
    const std::string aid = GetSiteModel().NameToCode(SiteModel::kAirports, airportName);
    return CountFlightsInDays(aid, startTime.substr(0, 10), endTime.substr(0, 10)) > 0;
}

void CorrelationManager::Run() {
    SiteModel& site = GetSiteModel();
    const std::string aid = site.NameToCode(SiteModel::kAirports, airportName);
    const std::string mid = site.NameToCode(SiteModel::kMonitorPoints, monitorPointName);

    MonitorPointRow point;
    SelectMonitorPointById(mid, point);
    matcher.GetMonitorPoint() = point;

    // A flight can match an event of the period when its reference time (atot moved by the
    // delay) lies up to a window before the event, so the flights are read from a period
    // widened by window and delay on both sides; the matcher applies the exact rule.
    const std::int64_t margin =
        static_cast<std::int64_t>(matcher.GetWindow()) + GetSettings().GetFlightMatchDelay();
    DateTime from;
    from.Parse(startTime, "-", " ", ":");
    from -= margin;
    DateTime to;
    to.Parse(endTime, "-", " ", ":");
    to += margin;
    std::vector<FlightInfoRow> flights;
    if (!aid.empty()) SelectFlightsInPeriod(flights, aid, TimeText(from), TimeText(to));
    matcher.SetFlights(flights);

    std::vector<MatchedEvent> matched;
    matcher.Run(matched);
    WriteFlightEvents(matched);
}

void CorrelationManager::WriteFlightEvents(const std::vector<MatchedEvent>& matched) {
    store::Transaction tx;
    DeleteUnreported();
    BuildRows(matched, source);

    const std::string& mid = matcher.GetMonitorPoint().mid;
    std::set<std::string> touched;
    for (const auto& m : matched) {
        const MatchEventInput& in = matcher.events[static_cast<std::size_t>(m.index)];
        FlightEventRow row = EventLevels(in);
        row.sid = source.sid;
        row.no = GetSiteModel().NextSerialNo(1, std::string(), row.startTime);
        row.mid = mid;
        row.flightList = m.flightList;
        row.type = 1;
        InsertFlightEvent(row);
        for (const auto& f : m.flights) {
            InsertEventMapFlight(f.fid, row.eid);
            touched.insert(f.fid);
        }
    }
    for (const auto& fid : touched) RefreshRelatedEvent(fid);
    tx.Commit();
}

void CorrelationManager::DeleteUnreported() {
    std::vector<FlightEventRow> events;
    SelectUnreportedFlightEvents(events, matcher.GetMonitorPoint().mid, startTime.substr(0, 19),
                                 endTime.substr(0, 19));
    std::vector<std::string> sources;
    for (const auto& e : events) {
        DeleteFlightEventById(e.eid);
        std::vector<std::string> fids;
        TakeEventFlightLinks(e.eid, fids);
        for (const auto& fid : fids) RefreshRelatedEvent(fid);
        if (!e.sid.empty()) {
            DeleteEventSource(e.sid);
            sources.push_back(e.sid);
        }
    }
    // A source removed here may hold events outside the period (an earlier run over a longer
    // or shifted period): they go with it, so no event is left without its source.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    std::set<std::string> touched;
    for (const auto& sid : sources) {
        std::vector<std::string> eids;
        SelectEventIdsOfSource(eids, sid);
        for (const auto& eid : eids) {
            std::vector<std::string> fids;
            TakeEventFlightLinks(eid, fids);
            touched.insert(fids.begin(), fids.end());
            DeleteFlightEventById(eid);
        }
    }
    for (const auto& fid : touched) RefreshRelatedEvent(fid);
}

void CorrelationManager::BuildRows(const std::vector<MatchedEvent>& matched,
                                   EventSourceRow& row) {
    std::vector<FlightEventRow> levels;
    levels.reserve(matched.size());
    for (const auto& m : matched) {
        levels.push_back(EventLevels(matcher.events[static_cast<std::size_t>(m.index)]));
    }
    const SiteModel& site = GetSiteModel();
    NoiseStatistics stats;
    stats.periodStart = NormalisedTime(startTime);
    stats.periodEnd = NormalisedTime(endTime);
    stats.dayStartHour = site.dayStartHour;
    stats.eveningStartHour = site.eveningStartHour;
    stats.nightStartHour = site.nightStartHour;
    ComputeNoiseStatistics(levels, stats);

    row = EventSourceRow();
    row.mid = matcher.GetMonitorPoint().mid;
    row.filename = fileName;
    row.startTime = stats.periodStart;
    row.endTime = stats.periodEnd;
    row.dayTimes = stats.dayCount;
    row.eveningTimes = stats.eveningCount;
    row.nightTimes = stats.nightCount;
    row.lwecpn = stats.wecpnl;
    row.lae10 = stats.laT10;
    row.lae15 = stats.laT15;
    row.image = imagePath;
    InsertEventSource(row);
}
