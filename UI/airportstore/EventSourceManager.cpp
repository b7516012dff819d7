/*
 * Stores, finds and deletes rows of the table eventsource, and keeps the list and the current
 * entry that a query fills. The free functions each run one SQL statement, and EventSourceManager
 * combines them. Deleting a source through the manager also takes its flight events and their
 * flight links, then rebuilds the text of the flights involved, all before a single commit.
 */
#include "airportstore/EventSourceManager.h"

#include <algorithm>

#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/StoreSql.h"

using store::SqlRow;

namespace {

// Columns are taken by position from a "select *", so these indexes must follow the column order
// of the table: a column inserted before lwecpn, for instance, would shift index 9 and all after
// it.
EventSourceRow ReadEventSource(const SqlRow& r) {
    EventSourceRow s;
    s.sid = r.Text(0);
    s.rid = r.Text(1);
    s.mid = r.Text(2);
    s.filename = r.UserText(3);
    s.startTime = r.Text(4);
    s.endTime = r.Text(5);
    s.dayTimes = r.Int(6);
    s.eveningTimes = r.Int(7);
    s.nightTimes = r.Int(8);
    s.lwecpn = r.Double(9);
    s.lae10 = r.Double(10);
    s.lae15 = r.Double(11);
    s.image = r.UserText(12);
    return s;
}

}  // namespace

bool SelectEventSourceById(EventSourceRow& row, const std::string& sid) {
    return store::ReadRow<EventSourceRow>(row, "select * from eventsource where sid = ?1;", {sid},
                                          ReadEventSource);
}

// A flight linked to two events of the source comes back twice, since the query has no distinct.
bool SelectFlightIdsOfSource(std::vector<std::string>& list, const std::string& sid) {
    return store::ReadIdsFront(list,
                               "select m.fid from EventMapFlight m join FlightEvents e "
                               "on m.eid = e.eid where e.sid = ?1;",
                               {sid});
}

bool SelectEventIdsOfSource(std::vector<std::string>& list, const std::string& sid) {
    return store::ReadIdsFront(list, "select eid from FlightEvents where sid = ?1;", {sid});
}

// Only the start time is tested, with both bounds included: for a period ending at 23:59:59, a
// source running from 22:00 to 02:00 the next day is still found. A blank or null rid counts as
// unreported.
bool SelectUnreportedEventSources(std::vector<EventSourceRow>& list, const std::string& mid,
                                  const std::string& start, const std::string& end) {
    return store::ReadListFrontToNull<EventSourceRow>(
        list,
        "select * from eventsource where mid = ?1 and datetime(startTime) >= datetime(?2) "
        "and datetime(startTime) <= datetime(?3) and (rid = '' or rid is null) "
        "order by startTime asc;",
        {mid, start, end}, ReadEventSource);
}

// Overwrites row.sid with a new key, which the caller then needs to tie flight events to this
// source. The levels are rounded for the database only; the row keeps its own values.
bool InsertEventSource(EventSourceRow& row) {
    row.sid = store::NewKey();
    return store::SqlExec(
               "insert into eventsource (sid, rid, mid, filename, startTime, endTime, dayTimes, "
               "eveningTimes, nightTimes, lwecpn, \"lae(10)\", \"lae(15)\", image, createdate) "
               "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14);",
               {row.sid, row.rid, row.mid, store::ToDbText(row.filename), row.startTime,
                row.endTime, row.dayTimes, row.eveningTimes, row.nightTimes,
                store::TwoDecimals(row.lwecpn), store::TwoDecimals(row.lae10),
                store::TwoDecimals(row.lae15), store::ToDbText(row.image),
                store::NowText()}) > 0;
}

// Leaves rid and createdate as stored, so a changed row.rid is not written here.
bool UpdateEventSource(const EventSourceRow& row) {
    return store::SqlExec(
               "update eventsource set mid = ?1, filename = ?2, startTime = ?3, endTime = ?4, "
               "dayTimes = ?5, eveningTimes = ?6, nightTimes = ?7, lwecpn = ?8, \"lae(10)\" = ?9, "
               "\"lae(15)\" = ?10, image = ?11, updatedate = ?12 where sid = ?13;",
               {row.mid, store::ToDbText(row.filename), row.startTime, row.endTime, row.dayTimes,
                row.eveningTimes, row.nightTimes, store::TwoDecimals(row.lwecpn),
                store::TwoDecimals(row.lae10), store::TwoDecimals(row.lae15),
                store::ToDbText(row.image), store::NowText(), row.sid}) > 0;
}

// Removes the source row alone and returns true even if no row had this sid; its events and links
// are left to the caller.
bool DeleteEventSource(const std::string& sid) {
    store::SqlExec("delete from eventsource where sid = ?1;", {sid});
    return true;
}

// ---- EventSourceManager --------------------------------------------------------------------

void EventSourceManager::Query(const std::string& mid, const std::string& start,
                               const std::string& end) {
    sources.clear();
    SelectUnreportedEventSources(sources, mid, start, end);
    if (sources.empty()) {
        // Without this, an empty result would leave the entry of the previous query as current.
        current = EventSourceRow();
    } else {
        current = sources.front();
    }
}

void EventSourceManager::ClearCurrent() { current = EventSourceRow(); }

bool EventSourceManager::DeleteSources(const std::string& sid) {
    store::Transaction tx;
    DeleteEventSource(sid);
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        if (it->sid == sid) {
            sources.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    }
    std::vector<std::string> eids;
    // The ids must be collected before the loop deletes the events that carry the sid.
    SelectEventIdsOfSource(eids, sid);
    std::vector<std::string> touchedFlights;
    for (const auto& eid : eids) {
        TakeEventFlightLinks(eid, touchedFlights);
        DeleteFlightEventById(eid);
    }
    // Each flight that lost a link is rebuilt once, from the links it has left.
    std::sort(touchedFlights.begin(), touchedFlights.end());
    // unique drops only neighbouring repeats, hence the sort first: f2, f1, f2 becomes f1, f2, f2
    // and then f1, f2.
    touchedFlights.erase(std::unique(touchedFlights.begin(), touchedFlights.end()),
                         touchedFlights.end());
    for (const auto& fid : touchedFlights) RefreshRelatedEvent(fid);
    tx.Commit();
    return true;
}
