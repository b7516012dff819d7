/*
 * Checks the airport and monitor point functions, and the list objects AirportTable and
 * MonitorPointManager built on them, against stored rows. Fixture helpers add rows and return
 * their keys; results are then read through the select functions or counted by plain SQL, so that
 * what an object holds in memory and what is stored are checked apart. The list objects share one
 * cycle: Load fills the list and current, ClearCurrent begins a new row, Save writes current, and
 * Delete removes a row with what depends on it. The counts rely on tables that are empty when a
 * test begins.
 */
#include "StoreFixture.h"

using AirportTableTest = StoreTest;

TEST_F(AirportTableTest, InsertWritesTheNewKeyAndLoadListsLastRowFirst) {
    AirportRow a;
    a.airportname = "首都机场";
    a.describe = "desc";
    // The insert writes the generated key into the row passed in, which is how the caller learns
    // it: 32 hex digits of either case.
    ASSERT_TRUE(InsertAirport(a));
    EXPECT_EQ(a.aid.size(), 32u);
    EXPECT_EQ(a.aid.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    AddAirport("B");
    AddAirport("C");

    AirportTable table;
    table.Load();
    ASSERT_EQ(table.airports.size(), 3u);
    EXPECT_EQ(table.airports[0].airportname, "C");
    EXPECT_EQ(table.airports[2].airportname, "首都机场");
    EXPECT_EQ(table.airports[2].describe, "desc");
    // Load makes entry 0 current, so with A, B, C order of insertion the newest row is the
    // selected one.
    EXPECT_EQ(table.current.airportname, "C");
}

TEST_F(AirportTableTest, SaveInsertsThenUpdatesInPlace) {
    AirportTable table;
    table.Load();
    EXPECT_TRUE(table.current.aid.empty());
    table.ClearCurrent();
    table.current.airportname = "X";
    ASSERT_TRUE(table.Save());
    ASSERT_EQ(table.airports.size(), 1u);
    // The insert must leave the new key in current. An empty key led to an insert; with the key
    // kept, the next Save updates that row instead of adding a second one.
    EXPECT_EQ(table.airports[0].aid, table.current.aid);
    EXPECT_EQ(table.current.aid.size(), 32u);

    table.current.airportname = "Y";
    table.current.describe = "d";
    ASSERT_TRUE(table.Save());
    EXPECT_EQ(table.airports.size(), 1u);
    EXPECT_EQ(table.airports[0].airportname, "Y");
    std::vector<AirportRow> rows;
    ASSERT_TRUE(SelectAirports(rows));
    // Read again from the database, because the list check above would pass even if only the copy
    // in memory had changed.
    EXPECT_EQ(rows[0].airportname, "Y");
    EXPECT_EQ(rows[0].describe, "d");

    // An update of a row that is not in the database changes nothing and is reported.
    table.current.aid = "MISSING";
    EXPECT_FALSE(table.Save());
}

TEST_F(AirportTableTest, SelectOutsideTheListEmptiesCurrent) {
    AddAirport("A");
    AirportTable table;
    table.Load();
    table.Select(-1);
    EXPECT_TRUE(table.current.aid.empty());
    // Loaded again to fill current, which the Select(-1) above emptied; otherwise the check after
    // Select(1) would pass without proving anything. With one row, 0 is the only valid index.
    table.Load();
    table.Select(1);
    EXPECT_TRUE(table.current.airportname.empty());
    table.Select(0);
    EXPECT_EQ(table.current.airportname, "A");
    EXPECT_EQ(table.AidOfName("A"), table.current.aid);
    EXPECT_EQ(table.NameOfAid(table.current.aid), "A");
    EXPECT_EQ(table.AidOfName("none"), "");
    // IndexOf searches by key, not by name, and answers -1 when no row matches.
    EXPECT_EQ(table.IndexOf("none"), -1);
}

TEST_F(AirportTableTest, NameUniquenessExcludesTheRowItself) {
    const std::string aid = AddAirport("Same");
    EXPECT_TRUE(IsAirportNameUnique("Same", aid));
    // Blanks around the key are ignored, so a padded key still excludes its own row.
    EXPECT_TRUE(IsAirportNameUnique("Same", "  " + aid + " "));
    // An empty key excludes no row, as for an airport not yet saved, so the stored "Same" counts
    // as a duplicate.
    EXPECT_FALSE(IsAirportNameUnique("Same", ""));
    EXPECT_FALSE(IsAirportNameUnique("Same", "OTHER"));
    EXPECT_TRUE(IsAirportNameUnique("same", ""));  // case counts
    EXPECT_TRUE(IsAirportNameUnique("Same ", ""));  // blanks count
}

TEST_F(AirportTableTest, TextsWithQuotesAreStoredAsGiven) {
    // Either quote could end a text literal early if the name were pasted unescaped into a
    // statement. The count of 1 below shows that the table and its row survive.
    const std::string name = "O'Hare\"); drop table airport; --";
    const std::string aid = AddAirport(name);
    EXPECT_FALSE(IsAirportNameUnique(name, ""));
    std::vector<AirportRow> rows;
    ASSERT_TRUE(SelectAirports(rows));
    EXPECT_EQ(rows[0].airportname, name);
    EXPECT_EQ(Count("airport"), 1);

    // The same for a point's name, both when it is written and when it is the search text.
    const std::string mid = AddPoint(aid, "P'1");
    EXPECT_EQ(SelectMonitorPointId("P'1"), mid);
}

TEST_F(AirportTableTest, AirportWithMonitorPointsIsGuardedAndDeleteTakesItsFlights) {
    const std::string aid = AddAirport("A");
    const std::string other = AddAirport("B");
    const std::string mid = AddPoint(aid, "P1");
    AirportTable table;
    table.Load();
    EXPECT_TRUE(table.HasMonitorPoints(aid));
    EXPECT_TRUE(table.HasMonitorPoints(" " + aid));
    EXPECT_FALSE(table.HasMonitorPoints(other));

    // The view deletes only after the point is gone.
    ASSERT_TRUE(DeleteMonitorPoint(mid));
    EXPECT_FALSE(table.HasMonitorPoints(aid));

    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 08:00:00");
    const std::string kept = AddFlight(other, "CA2", "2023-05-01 08:00:00");
    // An event elsewhere linked to the deleted airport's flight and to a kept one.
    const std::string otherPoint = AddPoint(other, "P2");
    const std::string sid = AddSource(otherPoint, "2023-05-01 07:00:00", "2023-05-01 09:00:00");
    const std::string eid = AddEvent(otherPoint, sid, "2023-05-01 08:01:00", "0000001");
    Link(fid, eid);
    Link(kept, eid);
    FlightEventRow e;
    ASSERT_TRUE(SelectFlightEventById(e, eid));
    EXPECT_EQ(e.flightList.size(), 7u);  // "CA1,CA2" in either order

    // Deletion reaches beyond the airport's own rows: its flight CA1 goes, and so does that
    // flight's link to an event at the other airport. That event stays and its text is rebuilt, so
    // two links become one and "CA1,CA2" becomes "CA2".
    ASSERT_TRUE(table.Delete(aid));
    EXPECT_EQ(table.IndexOf(aid), -1);
    EXPECT_EQ(table.airports.size(), 1u);
    EXPECT_EQ(Count("airport"), 1);
    EXPECT_EQ(Scalar("select count(*) from flightinfo where aid = '" + aid + "';"), "0");
    EXPECT_EQ(Count("flightinfo"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    ASSERT_TRUE(SelectFlightEventById(e, eid));
    EXPECT_EQ(e.flightList, "CA2");
}

TEST_F(AirportTableTest, MonitorPointFunctions) {
    const std::string a1 = AddAirport("A1");
    const std::string a2 = AddAirport("A2");
    MonitorPointRow m;
    m.aid = a1;
    m.name = "测点1";
    m.loction = "loc";
    m.mainchannel = "36L,36R";
    m.subchannel = "01";
    m.longitude = "116.3971";
    m.latitude = "39.9";
    ASSERT_TRUE(InsertMonitorPoint(m));
    AddPoint(a2, "P2");

    MonitorPointRow read;
    ASSERT_TRUE(SelectMonitorPointById(m.mid, read));
    EXPECT_EQ(read.aid, a1);
    EXPECT_EQ(read.name, "测点1");
    EXPECT_EQ(read.mainchannel, "36L,36R");
    EXPECT_EQ(read.latitude, "39.9");
    EXPECT_FALSE(SelectMonitorPointById("", read));
    EXPECT_FALSE(SelectMonitorPointById("NONE", read));
    EXPECT_EQ(SelectMonitorPointName(m.mid), "测点1");
    EXPECT_EQ(SelectMonitorPointName("NONE"), "");
    EXPECT_EQ(SelectMonitorPointId("测点1"), m.mid);
    // The name and key lookups answer an unknown value with an empty string, not with an error.
    EXPECT_EQ(SelectMonitorPointId("nobody"), "");

    // Starts with three entries so that the empty list below proves it is cleared even when an
    // empty key makes the function return false.
    std::vector<MonitorPointRow> list(3);
    EXPECT_FALSE(SelectMonitorPointsOfAirport(list, ""));
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(SelectMonitorPointsOfAirport(list, a1));
    EXPECT_EQ(list.size(), 1u);
    ASSERT_TRUE(SelectMonitorPoints(list));
    // Two, not three: the earlier result for a1 is replaced, not appended to.
    EXPECT_EQ(list.size(), 2u);

    EXPECT_FALSE(IsMonitorPointNameUnique("测点1", ""));
    EXPECT_TRUE(IsMonitorPointNameUnique("测点1", m.mid));

    m.name = "测点1b";
    // The airport key is updated along with the name, so a point can move to another airport.
    m.aid = a2;
    ASSERT_TRUE(UpdateMonitorPoint(m));
    ASSERT_TRUE(SelectMonitorPointById(m.mid, read));
    EXPECT_EQ(read.name, "测点1b");
    EXPECT_EQ(read.aid, a2);
}

TEST_F(AirportTableTest, MonitorPointManagerSavesAndGuardsDeletion) {
    const std::string aid = AddAirport("A");
    MonitorPointManager manager;
    manager.Load();
    EXPECT_TRUE(manager.monitorPoints.empty());
    manager.ClearCurrent();
    manager.current.aid = aid;
    manager.current.name = "P";
    ASSERT_TRUE(manager.IsNameUnique());
    ASSERT_TRUE(manager.Save());
    const std::string mid = manager.current.mid;
    ASSERT_EQ(manager.monitorPoints.size(), 1u);
    manager.current.loction = "north";
    // The key from the first Save makes this an update, and the list entry follows without a new
    // Load.
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(manager.monitorPoints[0].loction, "north");

    const std::string sid = AddSource(mid, "2023-05-01 07:00:00", "2023-05-01 09:00:00");
    // A second source for the same point, so that the zero count at the end shows deletion takes
    // more than the first.
    AddSource(mid, "2023-05-02 07:00:00", "2023-05-02 09:00:00");
    // Sources alone do not count as events; the answer changes only once an event is added.
    EXPECT_FALSE(manager.HasFlightEvents(mid));
    AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    EXPECT_TRUE(manager.HasFlightEvents(mid));
    EXPECT_TRUE(manager.HasFlightEvents(mid + "  "));

    Sql("delete from FlightEvents;");
    // The column name is spelled "vaild" here, and the statement must match the table.
    Sql("insert into reportinfo (rid, aid, mid, vaild) values ('R1', '" + aid + "', '" + mid +
        "', 1);");
    ASSERT_TRUE(manager.Delete(mid));
    EXPECT_TRUE(manager.monitorPoints.empty());
    EXPECT_EQ(Count("monitorpoint"), 0);
    // The point's event sources and reports go with it.
    EXPECT_EQ(Count("eventsource"), 0);
    EXPECT_EQ(Count("reportinfo"), 0);
}

TEST_F(AirportTableTest, ManagerLoadListsThePointsOfEveryAirport) {
    AddPoint(AddAirport("A"), "P1");
    AddPoint(AddAirport("B"), "P2");
    MonitorPointManager manager;
    manager.Load();
    ASSERT_EQ(manager.monitorPoints.size(), 2u);
    // The manager's list is not limited to one airport, and its newest point becomes current.
    EXPECT_EQ(manager.current.name, "P2");
}
