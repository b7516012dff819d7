/*
 * Reads and writes flight events and the link rows that tie them to flights. The event readers
 * select whole rows and hand them to ReadFlightEvent, which goes by column position. An event's
 * flightList is a stored copy of what its links say, so it is out of date after a link change
 * until RebuildFlightList has run. No function here opens a transaction; callers that combine
 * several of them do.
 */
#include "airportstore/FlightEvents.h"

#include "airportstore/StoreSql.h"

using store::SqlRow;

namespace {

// The indexes follow the table's column order, so inserting or moving a column there means
// renumbering here.
FlightEventRow ReadFlightEvent(const SqlRow& r) {
    FlightEventRow e;
    e.eid = r.Text(0);
    e.rid = r.Text(1);
    e.mid = r.Text(2);
    e.sid = r.Text(3);
    e.no = r.Text(4);
    e.startTime = r.Text(5);
    e.endTime = r.Text(6);
    e.maxLA = r.Double(7);
    e.lepn = r.Double(8);
    e.td = r.Double(9);
    e.lae10 = r.Double(10);
    e.lae15 = r.Double(11);
    e.flightList = r.UserText(12);
    e.type = r.Int(13);
    return e;
}

}  // namespace

bool SelectFlightEventById(FlightEventRow& row, const std::string& eid) {
    return store::ReadRow<FlightEventRow>(row, "select * from FlightEvents where eid = ?1;", {eid},
                                          ReadFlightEvent);
}

bool SelectFlightEventsOfFlight(std::vector<FlightEventRow>& list, const std::string& fid) {
    list.clear();
    if (fid.empty()) return false;
    // The query runs oldest first because each row goes to the front: events at 08:00 and 09:00
    // end up as 09:00, 08:00.
    store::ReadListFront<FlightEventRow>(
        list,
        "select * from FlightEvents where eid in (select eid from EventMapFlight where fid = ?1) "
        "order by startTime asc;",
        {fid}, ReadFlightEvent);
    return !list.empty();
}

bool SelectUnreportedFlightEvents(std::vector<FlightEventRow>& list, const std::string& mid,
                                  const std::string& start, const std::string& end) {
    list.clear();
    // An event starting exactly at end is left out, so adjoining periods do not share it. SQLite's
    // datetime gives NULL for text it cannot parse, and such a comparison drops the row.
    store::ReadListFront<FlightEventRow>(
        list,
        "select * from FlightEvents where mid = ?1 and datetime(startTime) >= datetime(?2) "
        "and datetime(startTime) < datetime(?3) and (rid = '' or rid is null);",
        {mid, start.substr(0, 19), end.substr(0, 19)}, ReadFlightEvent);
    return !list.empty();
}

bool SelectFlightEventsOfFlightByNo(FlightEventRow& row, const std::string& fid,
                                    const std::string& date, const std::string& no) {
    // The serial number starts again each day, so it identifies an event only together with the
    // date, which must be YYYY-MM-DD.
    return store::ReadRow<FlightEventRow>(
        row,
        "select * from FlightEvents where eid in (select eid from EventMapFlight where fid = ?1) "
        "and datetime(startTime) >= datetime(?2) and datetime(startTime) < datetime(?3) "
        "and \"no\" = ?4;",
        {fid, date + " 00:00:00", date + " 23:59:59", no}, ReadFlightEvent);
}

bool SelectFlightEventsOfSource(std::vector<FlightEventRow>& list, const std::string& sid) {
    list.clear();
    if (sid.empty()) return false;
    // Descending order in the query gives oldest first in the list, as each row is put at the
    // front.
    store::ReadListFront<FlightEventRow>(
        list, "select * from FlightEvents where sid = ?1 order by startTime desc;", {sid},
        ReadFlightEvent);
    return !list.empty();
}

bool SelectFlightIdsOfEvent(std::vector<std::string>& list, const std::string& eid) {
    return store::ReadIdsFront(list, "select fid from EventMapFlight where eid = ?1;", {eid});
}

bool InsertFlightEvent(FlightEventRow& row) {
    // Any eid set by the caller is replaced. The new key stays in row, ready for
    // InsertEventMapFlight.
    row.eid = store::NewKey();
    return store::SqlExec(
               "insert into FlightEvents (rid, mid, sid, \"no\", startTime, endTime, maxLA, "
               "lepn, td, \"lae(10)\", \"lae(15)\", flightList, \"type\", createdate, eid) "
               "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15);",
               {row.rid, row.mid, row.sid, row.no, row.startTime, row.endTime,
                store::TwoDecimals(row.maxLA), store::TwoDecimals(row.lepn),
                store::TwoDecimals(row.td), store::TwoDecimals(row.lae10),
                store::TwoDecimals(row.lae15), store::ToDbText(row.flightList), row.type,
                store::NowText(), row.eid}) > 0;
}

// The event's links stay behind; remove them as well with TakeEventFlightLinks, which also tells
// which flights need refreshing.
bool DeleteFlightEventById(const std::string& eid) {
    return store::SqlExec("delete from FlightEvents where eid = ?1;", {eid}) > 0;
}

bool InsertEventMapFlight(const std::string& fid, const std::string& eid) {
    return store::SqlExec("insert into EventMapFlight (fid, eid) values (?1, ?2);", {fid, eid}) >
           0;
}

bool DeleteEventLinks(const std::string& eid) {
    // The count is ignored: an event without links is a normal case and also gives true.
    store::SqlExec("delete from EventMapFlight where eid = ?1;", {eid});
    return true;
}

bool DeleteEventMapFlight(const std::string& fid, const std::string& eid) {
    store::SqlExec("delete from EventMapFlight where fid = ?1 and eid = ?2;", {fid, eid});
    return true;
}

// Two linked flights numbered CA1 on different days and one numbered MU2 give CA1 once and MU2
// once. An event without links gets an empty text; the result is false when no event has that eid.
bool RebuildFlightList(const std::string& eid) {
    // A link whose flight row no longer exists yields a NULL number and adds nothing.
    std::string joined;
    store::SqlQuery(
        "select distinct f.fltd from EventMapFlight m left join flightinfo f on m.fid = f.fid "
        "where m.eid = ?1;",
        {eid}, [&](const SqlRow& r) {
            if (r.IsNull(0)) return;
            if (!joined.empty()) joined += ",";
            // Text and not UserText: the number goes straight back into the database and keeps its
            // stored form.
            joined += r.Text(0);
        });
    return store::SqlExec(
               "update FlightEvents set flightList = ?1, updatedate = ?2 where eid = ?3;",
               {joined, store::NowText(), eid}) > 0;
}

bool TakeEventFlightLinks(const std::string& eid, std::vector<std::string>& list) {
    // The fids are collected before the delete, as the links are the only place they are looked
    // up. The caller passes them to RefreshRelatedEvent.
    store::SqlQuery("select distinct fid from EventMapFlight where eid = ?1;", {eid},
                    [&](const SqlRow& r) {
                        if (!r.IsNull(0)) list.push_back(r.Text(0));
                    });
    store::SqlExec("delete from EventMapFlight where eid = ?1;", {eid});
    return true;
}
