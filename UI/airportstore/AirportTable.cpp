/*
 * Keeps airports and monitoring points in database tables and mirrors them in memory for editing.
 * The free functions run the SQL; AirportTable and MonitorPointManager each hold a list of rows
 * plus `current`, a separate copy being edited. Load fills the list and Select copies one entry
 * into `current`. Save writes `current` back, as an insert when its key is empty and as an update
 * otherwise. Save and Delete change the database first, then the list, and then send a store
 * notification, so a listener that reads the list finds it already up to date.
 */
#include "airportstore/AirportTable.h"

#include "airportstore/FlightInfoManager.h"
#include "airportstore/StoreChanges.h"
#include "airportstore/StoreSql.h"
#include "foundation/StringUtil.h"

using store::SqlRow;

namespace {

// Columns are read by position from a "select *", so the table's column order must begin with aid,
// airportname, describe. Keys go through Text, while text typed by users goes through UserText,
// the counterpart of ToDbText on the writing side.
AirportRow ReadAirport(const SqlRow& r) {
    AirportRow a;
    a.aid = r.Text(0);
    a.airportname = r.UserText(1);
    a.describe = r.UserText(2);
    return a;
}

// Depends on the table's column order in the same way: mid and aid come first as plain keys, then
// six user text columns. A column added in the middle of the table would shift the fields after
// it.
MonitorPointRow ReadMonitorPoint(const SqlRow& r) {
    MonitorPointRow m;
    m.mid = r.Text(0);
    m.aid = r.Text(1);
    m.name = r.UserText(2);
    m.loction = r.UserText(3);
    m.mainchannel = r.UserText(4);
    m.subchannel = r.UserText(5);
    m.longitude = r.UserText(6);
    m.latitude = r.UserText(7);
    return m;
}

}  // namespace

// ---- airport -------------------------------------------------------------------------------

bool SelectAirports(std::vector<AirportRow>& list) {
    // The result tells whether the list ended up with rows, so an empty table gives false.
    list.clear();
    store::ReadListFront<AirportRow>(list, "select * from airport;", {}, ReadAirport);
    return !list.empty();
}

// A row that already has a key is left out of the search, so saving an airport under its unchanged
// name still counts as unique. With a blank aid, as for a new airport, a single row with that name
// is enough to give false. The aid is taken by value because it is trimmed here.
bool IsAirportNameUnique(const std::string& name, std::string aid) {
    StringUtil::TrimInPlace(aid);
    if (!aid.empty()) {
        return !store::SqlExists("select aid from airport where airportname = ?1 and aid <> ?2;",
                                 {store::ToDbText(name), aid});
    }
    return !store::SqlExists("select aid from airport where airportname = ?1;",
                             {store::ToDbText(name)});
}

// The new key is written into the caller's row, which is how Save gets a complete entry for its
// list and why the next Save of that row becomes an update.
bool InsertAirport(AirportRow& row) {
    row.aid = store::NewKey();
    return store::SqlExec(
               "insert into airport (aid, airportname, describe, createdate) "
               "values (?1, ?2, ?3, ?4);",
               {row.aid, store::ToDbText(row.airportname), store::ToDbText(row.describe),
                std::string()}) > 0;
}

bool UpdateAirport(const AirportRow& row) {
    return store::SqlExec(
               "update airport set airportname = ?1, describe = ?2, updatedate = ?3 "
               "where aid = ?4;",
               {store::ToDbText(row.airportname), store::ToDbText(row.describe), std::string(),
                row.aid}) > 0;
}

// Delete does not ask this itself; a caller that wants to keep airports with monitoring points has
// to check first.
bool AirportHasMonitorPoints(std::string aid) {
    StringUtil::TrimInPlace(aid);
    return store::SqlExists("select mid from monitorpoint where aid = ?1;", {aid});
}

bool AirportHasReports(std::string aid) {
    StringUtil::TrimInPlace(aid);
    return store::SqlExists("select rid from reportinfo where aid = ?1;", {aid});
}

bool DeleteAirport(const std::string& aid) {
    store::SqlExec("delete from airport where aid = ?1;", {aid});
    return true;
}

// ---- monitorpoint --------------------------------------------------------------------------

bool SelectMonitorPoints(std::vector<MonitorPointRow>& list) {
    list.clear();
    store::ReadListFront<MonitorPointRow>(list, "select * from monitorpoint;", {},
                                          ReadMonitorPoint);
    return !list.empty();
}

bool SelectMonitorPointsOfAirport(std::vector<MonitorPointRow>& list, const std::string& aid) {
    // Cleared before the key is checked, so an empty aid gives an empty list and not the rows of
    // the previous airport.
    list.clear();
    if (aid.empty()) return false;
    store::ReadListFront<MonitorPointRow>(list, "select * from monitorpoint where aid = ?1;",
                                          {aid}, ReadMonitorPoint);
    return !list.empty();
}

// An empty mid returns false without touching the row, so the caller's earlier contents stay in
// it.
bool SelectMonitorPointById(const std::string& mid, MonitorPointRow& row) {
    if (mid.empty()) return false;
    return store::ReadRow<MonitorPointRow>(row, "select * from monitorpoint where mid = ?1;", {mid},
                                           ReadMonitorPoint);
}

std::string SelectMonitorPointName(const std::string& mid) {
    std::string name;
    store::SqlQuery("select name from monitorpoint where mid = ?1;", {mid},
                    [&](const SqlRow& r) { name = r.UserText(0); });
    return name;
}

// The name is converted with ToDbText to match the stored form. Each row delivered overwrites mid,
// so among equal names the last one delivered wins; with no match the result is empty.
std::string SelectMonitorPointId(const std::string& name) {
    std::string mid;
    store::SqlQuery("select mid from monitorpoint where name = ?1;", {store::ToDbText(name)},
                    [&](const SqlRow& r) { mid = r.Text(0); });
    return mid;
}

// Names are compared across all airports, not just within the point's own: two airports cannot
// both have a point "North" if this check is respected.
bool IsMonitorPointNameUnique(const std::string& name, std::string mid) {
    StringUtil::TrimInPlace(mid);
    if (!mid.empty()) {
        return !store::SqlExists("select mid from monitorpoint where name = ?1 and mid <> ?2;",
                                 {store::ToDbText(name), mid});
    }
    return !store::SqlExists("select mid from monitorpoint where name = ?1;",
                             {store::ToDbText(name)});
}

bool MonitorPointHasFlightEvents(std::string mid) {
    StringUtil::TrimInPlace(mid);
    return store::SqlExists("select eid from FlightEvents where mid = ?1;", {mid});
}

bool InsertMonitorPoint(MonitorPointRow& row) {
    row.mid = store::NewKey();
    return store::SqlExec(
               "insert into monitorpoint (mid, aid, name, loction, mainchannel, subchannel, "
               "longitude, latitude, createdate) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9);",
               {row.mid, row.aid, store::ToDbText(row.name), store::ToDbText(row.loction),
                store::ToDbText(row.mainchannel), store::ToDbText(row.subchannel),
                store::ToDbText(row.longitude), store::ToDbText(row.latitude),
                std::string()}) > 0;
}

// Values are bound by position, so their order must follow ?1 to ?9. The key comes last because
// the where clause uses ?9.
bool UpdateMonitorPoint(const MonitorPointRow& row) {
    return store::SqlExec(
               "update monitorpoint set aid = ?1, name = ?2, loction = ?3, mainchannel = ?4, "
               "subchannel = ?5, longitude = ?6, latitude = ?7, updatedate = ?8 where mid = ?9;",
               {row.aid, store::ToDbText(row.name), store::ToDbText(row.loction),
                store::ToDbText(row.mainchannel), store::ToDbText(row.subchannel),
                store::ToDbText(row.longitude), store::ToDbText(row.latitude), std::string(),
                row.mid}) > 0;
}

bool DeleteMonitorPoint(const std::string& mid) {
    store::SqlExec("delete from monitorpoint where mid = ?1;", {mid});
    return true;
}

// Removes the rows that refer to the point from two other tables. FlightEvents is not touched
// here; HasFlightEvents lets a caller ask about those beforehand.
bool DeleteSourcesAndReportsOfMonitorPoint(const std::string& mid) {
    store::SqlExec("delete from eventsource where mid = ?1;", {mid});
    store::SqlExec("delete from reportinfo where mid = ?1;", {mid});
    return true;
}

// ---- AirportTable --------------------------------------------------------------------------

void AirportTable::Load() {
    // Loading also replaces `current`, so edits that were not saved are lost. The first airport
    // becomes the current one, or a blank row if there is none.
    SelectAirports(airports);
    if (airports.empty()) {
        current = AirportRow();
    } else {
        current = airports.front();
    }
}

void AirportTable::ClearCurrent() { current = AirportRow(); }

bool AirportTable::IsNameUnique() { return IsAirportNameUnique(current.airportname, current.aid); }

bool AirportTable::HasMonitorPoints(const std::string& aid) { return AirportHasMonitorPoints(aid); }

bool AirportTable::HasReports(const std::string& aid) { return AirportHasReports(aid); }

bool AirportTable::Save() {
    // An empty key marks a row not yet stored, as left by ClearCurrent or by Select with an index
    // outside the list.
    if (current.aid.empty()) {
        bool ok = InsertAirport(current);
        if (ok) {
            // New entries go to the front, which moves the existing ones up by one: an index held
            // from before the save now points at the preceding airport.
            airports.insert(airports.begin(), current);
            store::NotifyStoreChanged(store::kAirportsChanged);
        }
        return ok;
    }
    bool ok = UpdateAirport(current);
    if (ok) {
        // The entry is updated in place, so its position in the list stays the same. If the key is
        // not in the list, only the database changes.
        int i = IndexOf(current.aid);
        if (i >= 0) {
            airports[i].airportname = current.airportname;
            airports[i].describe = current.describe;
        }
        store::NotifyStoreChanged(store::kAirportsChanged);
    }
    return ok;
}

bool AirportTable::Delete(const std::string& aid) {
    // Both deletes belong to one transaction, so the airport and its flights go together. The list
    // is changed only after Commit.
    store::Transaction tx;
    DeleteAirport(aid);
    DeleteFlightsOfAirport(aid);
    tx.Commit();
    int i = IndexOf(aid);
    // The aid may refer to a string inside this very list, so nothing may read it after the erase.
    if (i >= 0) airports.erase(airports.begin() + i);
    store::NotifyStoreChanged(store::kAirportsChanged);
    return true;
}

void AirportTable::Select(int index) {
    // With three airports, indexes 0 to 2 select a row, while -1 or 3 gives a blank one. The size
    // is cast to int to keep the comparison signed. IndexOf's -1 can therefore be passed straight
    // in.
    if (index < 0 || index >= static_cast<int>(airports.size())) {
        current = AirportRow();
    } else {
        current = airports[index];
    }
}

int AirportTable::IndexOf(const std::string& aid) const {
    for (size_t i = 0; i < airports.size(); ++i) {
        if (airports[i].aid == aid) return static_cast<int>(i);
    }
    return -1;
}

// Exact comparison against the loaded list, not the database; the first match wins, and an unknown
// name gives an empty string.
std::string AirportTable::AidOfName(const std::string& name) const {
    for (const auto& a : airports) {
        if (a.airportname == name) return a.aid;
    }
    return std::string();
}

std::string AirportTable::NameOfAid(const std::string& aid) const {
    int i = IndexOf(aid);
    return i >= 0 ? airports[i].airportname : std::string();
}

// ---- MonitorPointManager -------------------------------------------------------------------

void MonitorPointManager::Load() {
    SelectMonitorPoints(monitorPoints);
    if (monitorPoints.empty()) {
        current = MonitorPointRow();
    } else {
        current = monitorPoints.front();
    }
}

void MonitorPointManager::ClearCurrent() { current = MonitorPointRow(); }

bool MonitorPointManager::IsNameUnique() { return IsMonitorPointNameUnique(current.name, current.mid); }

bool MonitorPointManager::HasFlightEvents(const std::string& mid) {
    return MonitorPointHasFlightEvents(mid);
}

// Follows the same insert or update choice as AirportTable::Save, keyed on mid.
bool MonitorPointManager::Save() {
    if (current.mid.empty()) {
        bool ok = InsertMonitorPoint(current);
        if (ok) {
            monitorPoints.insert(monitorPoints.begin(), current);
            store::NotifyStoreChanged(store::kMonitorPointsChanged);
        }
        return ok;
    }
    bool ok = UpdateMonitorPoint(current);
    if (ok) {
        int i = IndexOf(current.mid);
        if (i >= 0) {
            // Copies each field except the key. A field added to MonitorPointRow has to be added
            // here too, as well as in ReadMonitorPoint and the insert and update statements, or
            // the list and the database will differ until the next Load.
            MonitorPointRow& e = monitorPoints[i];
            e.aid = current.aid;
            e.name = current.name;
            e.loction = current.loction;
            e.mainchannel = current.mainchannel;
            e.subchannel = current.subchannel;
            e.longitude = current.longitude;
            e.latitude = current.latitude;
        }
        store::NotifyStoreChanged(store::kMonitorPointsChanged);
    }
    return ok;
}

bool MonitorPointManager::Delete(const std::string& mid) {
    // The point, its sources and its reports are removed in one transaction, before the list entry
    // goes.
    store::Transaction tx;
    DeleteMonitorPoint(mid);
    DeleteSourcesAndReportsOfMonitorPoint(mid);
    tx.Commit();
    int i = IndexOf(mid);
    if (i >= 0) monitorPoints.erase(monitorPoints.begin() + i);
    store::NotifyStoreChanged(store::kMonitorPointsChanged);
    return true;
}

void MonitorPointManager::Select(int index) {
    if (index < 0 || index >= static_cast<int>(monitorPoints.size())) {
        current = MonitorPointRow();
    } else {
        current = monitorPoints[index];
    }
}

// A linear search by key; -1 means not loaded, and Save and Delete then leave the list alone.
int MonitorPointManager::IndexOf(const std::string& mid) const {
    for (size_t i = 0; i < monitorPoints.size(); ++i) {
        if (monitorPoints[i].mid == mid) return static_cast<int>(i);
    }
    return -1;
}
