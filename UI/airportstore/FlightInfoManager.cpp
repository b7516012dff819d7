/*
 * Stores flights and keeps them in step with the links between flights and events. Whole rows are
 * read by column position through ReadFlightInfo, and inserts go through FlightInfoWriter, which
 * keeps its prepared statements for repeated use. Two stored texts are derived from the links: a
 * flight's relatedEvent, rebuilt by RefreshRelatedEvent, and an event's flightList, rebuilt by
 * RebuildFlightList. Each has to be rebuilt after the links change, inside the same transaction.
 * The managers at the end combine these steps and hold the rows for the views.
 */
#include "airportstore/FlightInfoManager.h"

#include <memory>

#include "airportstore/SiteModel.h"
#include "airportstore/StoreSql.h"
#include "foundation/StringUtil.h"
#include "foundation/DateTime.h"

using store::SqlRow;

namespace {

// Columns by position: fid, aid, no, date, fltd, type, rwyd, atot, ity, direct, relatedEvent.
void ReadFlightInfo(const SqlRow& r, FlightInfoRow& f, bool keepDirectOnNull = false) {
    f.fid = r.Text(0);
    f.aid = r.Text(1);
    f.no = r.Text(2);
    f.date = r.Text(3);
    f.fltd = r.UserText(4);
    f.type = r.Text(5);
    f.rwyd = r.UserText(6);
    f.atot = r.Text(7);
    f.ity = r.UserText(8);
    // With keepDirectOnNull a NULL column leaves the direct already in f; the other fields are
    // overwritten regardless.
    if (!keepDirectOnNull || !r.IsNull(9)) f.direct = r.UserText(9);
    f.relatedEvent = r.UserText(10);
}

FlightInfoRow MakeFlightInfo(const SqlRow& r) {
    FlightInfoRow f;
    ReadFlightInfo(r, f);
    return f;
}


}  // namespace

bool QueryFlights(std::vector<FlightInfoRow>& list, const std::string& aid,
                  const std::string& typeCode, bool keepLinked) {
    // Whether a flight counts as linked is judged by its relatedEvent text, not by EventMapFlight,
    // so the result depends on RefreshRelatedEvent having run after link changes.
    list.clear();
    // Each condition applies only when its value is given; ?4 tells whether linked flights
    // are kept.
    store::ReadListFront<FlightInfoRow>(
        list,
        "select * from flightinfo where (?1 = '' or aid = ?1) and (?2 = '' or \"type\" = ?2) "
        "and (?3 = 1 or relatedEvent = '' or relatedEvent is null);",
        {aid, typeCode, keepLinked ? 1 : 0}, MakeFlightInfo);
    return !list.empty();
}

bool SelectFlightInfoById(const std::string& fid, FlightInfoRow& row) {
    bool found = false;
    auto onRow = [&](const SqlRow& r) {
        // The row belongs to the caller and is filled directly, so it stays untouched when nothing
        // matches and keeps its direct when that column is NULL.
        ReadFlightInfo(r, row, true);
        found = true;
    };
    if (fid.empty()) {
        store::SqlQuery("select * from flightinfo;", {}, onRow);
    } else {
        store::SqlQuery("select * from flightinfo where fid = ?1;", {fid}, onRow);
    }
    return found;
}

int CountFlightsInDays(const std::string& aid, const std::string& start, const std::string& end) {
    // Only the days of start and end matter: 2024-03-01 14:00 to 2024-03-02 09:00 counts from
    // 2024-03-01 00:00:00 up to 2024-03-02 23:59:59.
    int count = 0;
    store::SqlQuery(
        "select count(*) from flightinfo where aid = ?1 and datetime(atot) >= datetime(?2) "
        "and datetime(atot) < datetime(?3);",
        {aid, start.substr(0, 10) + " 00:00:00", end.substr(0, 10) + " 23:59:59"},
        [&](const SqlRow& r) { count = r.Int(0); });
    return count;
}

bool SelectFlightsInPeriod(std::vector<FlightInfoRow>& list, const std::string& aid,
                           const std::string& start, const std::string& end) {
    list.clear();
    // Seconds are replaced to widen the period to whole minutes: 10:01:30 to 10:04:20 becomes
    // 10:01:00 up to, but not including, 10:04:59.
    store::ReadListFront<FlightInfoRow>(
        list,
        "select * from flightinfo where aid = ?1 and datetime(atot) >= datetime(?2) "
        "and datetime(atot) < datetime(?3);",
        {aid, start.substr(0, 16) + ":00", end.substr(0, 16) + ":59"}, MakeFlightInfo);
    return !list.empty();
}

bool SelectFlightByNumberInPeriod(FlightInfoRow& row, const std::string& aid,
                                  const std::string& fltd, const std::string& start,
                                  const std::string& end) {
    bool found = false;
    store::SqlQueryUntil(
        "select * from flightinfo where aid = ?1 and fltd = ?2 and datetime(atot) >= "
        "datetime(?3) and datetime(atot) < datetime(?4);",
        {aid, store::ToDbText(fltd), start.substr(0, 16) + ":00", end.substr(0, 16) + ":59"},
        [&](const SqlRow& r) {
            ReadFlightInfo(r, row);
            found = true;
            // Ends the query after the first match. The query sets no order, so with several
            // matching flights it is not determined which one is taken.
            return false;
        });
    return found;
}

bool SelectFlightOfEvent(const std::string& eid, const std::string& fltd, FlightInfoRow& row) {
    bool found = false;
    // A flight number comes back on other days, so the search is limited to flights linked to the
    // event. If several match, the last one read stays in row.
    store::SqlQuery(
        "select * from flightinfo where fid in (select fid from EventMapFlight where eid = ?1) "
        "and fltd = ?2;",
        {eid, store::ToDbText(fltd)}, [&](const SqlRow& r) {
            ReadFlightInfo(r, row);
            found = true;
        });
    return found;
}

// ---- FlightInfoWriter ----------------------------------------------------------------------

namespace {

// A flight is recognised by its number together with its exact time, so the same number at another
// time is a different flight.
const char* const kFlightOfAirport =
    "select fid from flightinfo where fltd = ?1 and atot = ?2 and aid = ?3;";
const char* const kFlightOfAnyAirport = "select fid from flightinfo where fltd = ?1 and atot = ?2;";
const char* const kInsertFlight =
    "insert into flightinfo (aid, \"no\", \"date\", fltd, \"type\", rwyd, atot, ity, direct, "
    "createdate, fid) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11);";

}  // namespace

// Each converted column has a buffer of its own because Insert holds four text views at once; a
// shared buffer would be overwritten while an earlier view still refers to it.
struct FlightInfoWriter::Statements {
    std::unique_ptr<store::ReusedStatement> ofAirport, ofAnyAirport, insert;
    std::string fltd, rwyd, ity, direct, now;  // converted texts, when they need converting
};

FlightInfoWriter::FlightInfoWriter() : statements_(std::make_unique<Statements>()) {}

// Defined here because the unique_ptr can delete Statements only where that type is complete.
FlightInfoWriter::~FlightInfoWriter() = default;

bool FlightInfoWriter::IsNew(const std::string& fltd, const std::string& atot, std::string aid) {
    // aid is taken by value, so trimming does not change the caller's text. A blank aid widens the
    // search to all airports.
    StringUtil::TrimInPlace(aid);
    Statements& s = *statements_;
    if (!aid.empty()) {
        // Prepared on first use, so a writer that is always given an airport never prepares the
        // other look-up.
        if (!s.ofAirport) s.ofAirport = std::make_unique<store::ReusedStatement>(kFlightOfAirport);
        return !s.ofAirport->Text(1, store::ToDbTextView(fltd, s.fltd))
                    .Text(2, atot)
                    .Text(3, aid)
                    .Exists();
    }
    if (!s.ofAnyAirport)
        s.ofAnyAirport = std::make_unique<store::ReusedStatement>(kFlightOfAnyAirport);
    return !s.ofAnyAirport->Text(1, store::ToDbTextView(fltd, s.fltd)).Text(2, atot).Exists();
}

bool FlightInfoWriter::Insert(FlightInfoRow& row) {
    Statements& s = *statements_;
    // The new key replaces any fid in row and stays there for the caller. Duplicates are not
    // checked here, so call IsNew first. A relatedEvent in row is not stored, as the statement
    // does not list that column.
    row.fid = store::NewKey();
    if (!s.insert) s.insert = std::make_unique<store::ReusedStatement>(kInsertFlight);
    s.now = store::NowText();
    return s.insert->Text(1, row.aid)
               .Text(2, row.no)
               .Text(3, row.date)
               .Text(4, store::ToDbTextView(row.fltd, s.fltd))
               .Text(5, row.type)
               .Text(6, store::ToDbTextView(row.rwyd, s.rwyd))
               .Text(7, row.atot)
               .Text(8, store::ToDbTextView(row.ity, s.ity))
               .Text(9, store::ToDbTextView(row.direct, s.direct))
               .Text(10, s.now)
               .Text(11, row.fid)
               .Exec() > 0;
}

bool IsNewFlight(const std::string& fltd, const std::string& atot, std::string aid) {
    // Builds a writer for this single call; a loop over many flights should keep one
    // FlightInfoWriter and reuse its statements.
    return FlightInfoWriter().IsNew(fltd, atot, std::move(aid));
}

bool InsertFlightInfo(FlightInfoRow& row) { return FlightInfoWriter().Insert(row); }

// Writes one entry per linked event, its start date without separators followed by its serial
// number: event 0000012 of 2024-03-05 becomes 202403050000012. The date is needed because serial
// numbers repeat from day to day. Without links the text becomes empty, which makes the flight
// count as unlinked. False means that no flight has this fid.
bool RefreshRelatedEvent(const std::string& fid) {
    std::string text;
    auto onRow = [&](const SqlRow& r) {
        if (!text.empty()) text += ",";
        DateTime start;
        start.Parse(r.Text(1).c_str(), "-", " ", ":");
        text += start.FormatDate("");
        text += r.Text(0);
    };
    // The links in the order they were stored; a link whose event is gone adds nothing.
    if (fid.empty()) {
        store::SqlQuery(
            "select e.\"no\", e.startTime from EventMapFlight m left join FlightEvents e "
            "on m.eid = e.eid where e.\"no\" is not null order by m.rowid;",
            {}, onRow);
    } else {
        store::SqlQuery(
            "select e.\"no\", e.startTime from EventMapFlight m left join FlightEvents e "
            "on m.eid = e.eid where e.\"no\" is not null and m.fid = ?1 order by m.rowid;",
            {fid}, onRow);
    }
    return store::SqlExec("update flightinfo set relatedEvent = ?1, updatedate = ?2 where fid = ?3;",
                          {text, store::NowText(), fid}) > 0;
}

bool DeleteFlightLinks(const std::string& fid, std::vector<std::string>& eids) {
    // The events are noted before the delete, since their flightList has to be rebuilt afterwards
    // and the links are what leads to them. They are added to eids without emptying it.
    store::SqlQuery("select distinct eid from EventMapFlight where fid = ?1;", {fid},
                    [&](const SqlRow& r) {
                        if (!r.IsNull(0)) eids.push_back(r.Text(0));
                    });
    store::SqlExec("delete from EventMapFlight where fid = ?1;", {fid});
    return true;
}

bool DeleteFlightInfo(const std::string& fid) {
    // Removes the flight row only. The links have to be deleted separately, and the result is true
    // even when no such flight was stored.
    store::SqlExec("delete from flightinfo where fid = ?1;", {fid});
    return true;
}

bool DeleteUnlinkedFlightsInRange(const std::string& aid, const std::string& start,
                                  const std::string& end) {
    // Shared by both deletes so that they pick the same flights. The times are compared as given,
    // with end excluded and no widening to minutes or days.
    static const char* const kRange =
        "aid = ?1 and datetime(atot) >= datetime(?2) and datetime(atot) < datetime(?3) "
        "and (relatedEvent = '' or relatedEvent is null)";
    store::Transaction tx;
    // Unlinked means an empty relatedEvent, so link rows may still exist. They go first, because
    // the subselect finds them through flights that the next statement deletes.
    store::SqlExec(std::string("delete from EventMapFlight where fid in (select fid from "
                               "flightinfo where ") + kRange + ");",
                   {aid, start, end});
    store::SqlExec(std::string("delete from flightinfo where ") + kRange + ";", {aid, start, end});
    tx.Commit();
    return true;
}

// The order matters: the affected events and their links are both found through flightinfo, so the
// flights go after them. The lists are rebuilt last, when the deleted numbers can no longer be
// joined in: an event listing CA1 of this airport and MU2 of another keeps MU2.
bool DeleteFlightsOfAirport(const std::string& aid) {
    store::Transaction tx;
    std::vector<std::string> eids;
    store::SqlQuery(
        "select distinct m.eid from EventMapFlight m join flightinfo f on m.fid = f.fid "
        "where f.aid = ?1;",
        {aid}, [&](const SqlRow& r) {
            if (!r.IsNull(0)) eids.push_back(r.Text(0));
        });
    store::SqlExec(
        "delete from EventMapFlight where fid in (select fid from flightinfo where aid = ?1);",
        {aid});
    store::SqlExec("delete from flightinfo where aid = ?1;", {aid});
    for (const auto& eid : eids) RebuildFlightList(eid);
    tx.Commit();
    return true;
}

// ---- FlightInfoManager ---------------------------------------------------------------------

void FlightInfoManager::Query(const std::string& aid, const std::string& typeCode,
                              bool keepLinked) {
    QueryFlights(flights, aid, typeCode, keepLinked);
}

bool FlightInfoManager::DeleteFlight(const std::string& fid) {
    store::Transaction tx;
    // The flight may go before its links here, as DeleteFlightLinks finds them by fid alone.
    bool result = DeleteFlightInfo(fid);
    std::vector<std::string> eids;
    DeleteFlightLinks(fid, eids);
    for (const auto& eid : eids) RebuildFlightList(eid);
    tx.Commit();
    // The list in memory is changed after the commit, so a database error leaves it as it was. The
    // break is required because erase invalidates the iterator; fid may also refer to the erased
    // row's own text and must not be used after that.
    for (auto it = flights.begin(); it != flights.end(); ++it) {
        if (it->fid == fid) {
            flights.erase(it);
            break;
        }
    }
    return result;
}

bool FlightInfoManager::DeleteUnlinkedInRange(const std::string& airportName,
                                              const std::string& start, const std::string& end) {
    std::string aid = GetSiteModel().NameToCode(0, airportName);
    // The flights already in memory are not touched; call Query again to show the new state.
    DeleteUnlinkedFlightsInRange(aid, start, end);
    return true;
}

// ---- FlightDetailManager -------------------------------------------------------------------

bool FlightDetailManager::Reload(const std::string& fid) {
    // Clearing first means that a flight no longer stored leaves empty fields instead of the old
    // ones. Do not pass current.fid itself, because it is emptied before the look-up uses it.
    Clear();
    return SelectFlightInfoById(fid, current);
}

// Works on the flight loaded by Reload; with an empty current.fid the list is emptied without a
// query.
void FlightDetailManager::LoadEvents() { SelectFlightEventsOfFlight(events, current.fid); }

void FlightDetailManager::Clear() {
    // All eleven texts go: the view redraws from current after the flight was deleted.
    events.clear();
    current = FlightInfoRow();
}

bool FlightDetailManager::UnlinkEvent(const std::string& eid, const std::string& fid) {
    store::Transaction tx;
    // The link goes first, since both rebuilds read the remaining links: one for the event's
    // flight numbers, one for the flight's events. The events list in memory still shows the event
    // until LoadEvents runs.
    DeleteEventMapFlight(fid, eid);
    RebuildFlightList(eid);
    RefreshRelatedEvent(fid);
    tx.Commit();
    return true;
}
