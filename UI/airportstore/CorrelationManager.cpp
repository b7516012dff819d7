#include "airportstore/CorrelationManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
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
    // Every flight that loses or gains a link has its text rebuilt once, at the end.
    std::set<std::string> touched;
    DeleteUnreported(touched);
    BuildRows(matched, source);

    const std::string& mid = matcher.GetMonitorPoint().mid;
    // The next serial number of each day, read once per day: inside the transaction only this
    // run adds events, so counting on gives the numbers that reading again would.
    std::map<std::string, int> nextNo;
    for (const auto& m : matched) {
        const MatchEventInput& in = matcher.events[static_cast<std::size_t>(m.index)];
        FlightEventRow row = EventLevels(in);
        row.sid = source.sid;
        const std::string day = row.startTime.substr(0, 10);
        auto next = nextNo.find(day);
        if (next == nextNo.end()) {
            const std::string first = GetSiteModel().NextSerialNo(1, std::string(), row.startTime);
            next = nextNo.emplace(day, std::atoi(first.c_str())).first;
        }
        char no[16];
        std::snprintf(no, sizeof no, "%07d", next->second++);
        row.no = no;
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
    std::set<std::string> touched;
    DeleteUnreported(touched);
    for (const auto& fid : touched) RefreshRelatedEvent(fid);
}

void CorrelationManager::DeleteUnreported(std::set<std::string>& touched) {
    std::vector<FlightEventRow> events;
    SelectUnreportedFlightEvents(events, matcher.GetMonitorPoint().mid, startTime.substr(0, 19),
                                 endTime.substr(0, 19));
    std::vector<std::string> sources;
    std::vector<std::string> fids;
    for (const auto& e : events) {
        DeleteFlightEventById(e.eid);
        fids.clear();
        TakeEventFlightLinks(e.eid, fids);
        touched.insert(fids.begin(), fids.end());
        if (!e.sid.empty()) sources.push_back(e.sid);
    }
    // A source removed here may hold events outside the period (an earlier run over a longer
    // or shifted period): they go with it, so no event is left without its source.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    for (const auto& sid : sources) {
        DeleteEventSource(sid);
        std::vector<std::string> eids;
        SelectEventIdsOfSource(eids, sid);
        for (const auto& eid : eids) {
            fids.clear();
            TakeEventFlightLinks(eid, fids);
            touched.insert(fids.begin(), fids.end());
            DeleteFlightEventById(eid);
        }
    }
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
