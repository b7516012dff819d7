/*
 * Checks how flights are stored, filtered, linked to events and deleted, both through the query
 * functions and through the two managers that keep results in memory. Links live in
 * EventMapFlight, and each side also carries a text copy of them: relatedEvent on the flight holds
 * event numbers, flightList on the event holds flight numbers. Deleting or unlinking has to keep
 * rows, links, both texts and the manager's list in step, or change nothing if a step fails. Raw
 * SQL prepares states and counts rows, so results don't rest solely on the functions under test.
 */
#include "StoreFixture.h"

class FlightsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The order is fixed: the point needs the airport's id and the source needs the point's
        // id.
        aid = AddAirport("A");
        mid = AddPoint(aid, "P");
        sid = AddSource(mid, "2023-05-01 00:00:00", "2023-05-02 00:00:00");
    }
    std::string aid, mid, sid;
};

TEST_F(FlightsTest, InsertAndReadByIdKeepTheColumnsApart) {
    // Each field gets a different value, so two columns swapped in the insert or the select would
    // show up below.
    FlightInfoRow f;
    f.aid = aid;
    f.no = "0000007";
    f.date = "2023-05-01";
    f.fltd = "CA1234";
    f.type = "1";
    f.rwyd = "36L";
    f.atot = "2023-05-01 08:15:00";
    f.ity = "B738";
    f.direct = "北京-上海";
    ASSERT_TRUE(InsertFlightInfo(f));
    FlightInfoRow r;
    // The caller sets no id; the insert fills in f.fid, which is used here to read the row back.
    ASSERT_TRUE(SelectFlightInfoById(f.fid, r));
    EXPECT_EQ(r.fid, f.fid);
    EXPECT_EQ(r.no, "0000007");
    EXPECT_EQ(r.date, "2023-05-01");
    EXPECT_EQ(r.fltd, "CA1234");
    EXPECT_EQ(r.type, "1");
    EXPECT_EQ(r.rwyd, "36L");
    EXPECT_EQ(r.atot, "2023-05-01 08:15:00");
    EXPECT_EQ(r.ity, "B738");
    EXPECT_EQ(r.direct, "北京-上海");
    EXPECT_EQ(r.relatedEvent, "");
    // The column is NULL in the table although the row read above shows an empty string, so code
    // working on the row can't tell the two apart.
    EXPECT_EQ(Scalar("select relatedEvent is null from flightinfo;"), "1");
}

TEST_F(FlightsTest, QueryFiltersByAirportTypeAndLinks) {
    const std::string other = AddAirport("B");
    AddFlight(aid, "CA1", "2023-05-01 08:00:00", "0000001", "0");
    const std::string linked = AddFlight(aid, "CA2", "2023-05-01 09:00:00", "0000002", "1");
    // CA3 gets an empty relatedEvent while CA1 keeps NULL. Both must count as unlinked, which is
    // why leaving out linked flights without other filters gives 2 of the 3.
    const std::string emptyText = AddFlight(other, "CA3", "2023-05-01 10:00:00", "0000001", "1");
    Sql("update flightinfo set relatedEvent = '202305010000001' where fid = '" + linked + "';");
    Sql("update flightinfo set relatedEvent = '' where fid = '" + emptyText + "';");

    std::vector<FlightInfoRow> list;
    struct Case {
        std::string aid, type;
        bool keepLinked;
        size_t expected;
    };
    const Case cases[] = {
        {"", "", true, 3},  {"", "", false, 2}, {aid, "", true, 2}, {aid, "", false, 1},
        {"", "1", true, 2}, {"", "1", false, 1}, {other, "0", true, 0},
    };
    for (const auto& c : cases) {
        // The same vector is passed each time. Its size matches the count for the current case, so
        // the query replaces the old content instead of adding to it.
        QueryFlights(list, c.aid, c.type, c.keepLinked);
        EXPECT_EQ(list.size(), c.expected) << c.aid << "/" << c.type << "/" << c.keepLinked;
    }
    FlightInfoManager manager;
    manager.Query("", "", true);
    ASSERT_EQ(manager.flights.size(), 3u);
    EXPECT_EQ(manager.flights[0].fltd, "CA3");  // last row returned first
}

TEST_F(FlightsTest, DayAndMinuteRanges) {
    AddFlight(aid, "F0", "2023-05-01 00:00:00");
    AddFlight(aid, "F1", "2023-05-02 23:59:58");
    AddFlight(aid, "F2", "2023-05-02 23:59:59");
    AddFlight(AddAirport("B"), "F3", "2023-05-01 12:00:00");
    // Only the dates of the bounds matter: F0 at midnight counts although the start says 13:14:15.
    // The range runs up to but not including 23:59:59 of the last day, so F1 counts, F2 does not,
    // and the result is 2.
    EXPECT_EQ(CountFlightsInDays(aid, "2023-05-01 13:14:15", "2023-05-02"), 2);

    Sql("delete from flightinfo;");
    AddFlight(aid, "T1", "2023-05-01 10:19:59");
    AddFlight(aid, "T2", "2023-05-01 10:20:00");
    AddFlight(aid, "T3", "2023-05-01 10:25:58");
    AddFlight(aid, "T4", "2023-05-01 10:25:59");
    std::vector<FlightInfoRow> list;
    // The bounds are widened to whole minutes: from 10:20:00 inclusive up to 10:25:59 exclusive.
    // T2 and T3 fall inside; T1 and T4 lie one second outside.
    ASSERT_TRUE(SelectFlightsInPeriod(list, aid, "2023-05-01 10:20:37", "2023-05-01 10:25:12"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fltd, "T3");
    EXPECT_EQ(list[1].fltd, "T2");

    FlightInfoRow f;
    EXPECT_TRUE(SelectFlightByNumberInPeriod(f, aid, "T3", "2023-05-01 10:20:37",
                                             "2023-05-01 10:25:12"));
    EXPECT_EQ(f.atot, "2023-05-01 10:25:58");
    FlightInfoRow none;
    // The lookup by number uses the same widened bounds, so T4 is not found even though its number
    // is right.
    EXPECT_FALSE(SelectFlightByNumberInPeriod(none, aid, "T4", "2023-05-01 10:20:37",
                                              "2023-05-01 10:25:12"));
}

TEST_F(FlightsTest, IsNewFlightComparesNumberTimeAndAirport) {
    const std::string other = AddAirport("B");
    AddFlight(aid, "CA1", "2023-05-01 08:00:00");
    EXPECT_FALSE(IsNewFlight("CA1", "2023-05-01 08:00:00", aid));
    // Spaces around the airport id are ignored. With an empty id, two lines below, the flight is
    // found without naming its airport.
    EXPECT_FALSE(IsNewFlight("CA1", "2023-05-01 08:00:00", " " + aid + " "));
    EXPECT_TRUE(IsNewFlight("CA1", "2023-05-01 08:00:00", other));
    EXPECT_FALSE(IsNewFlight("CA1", "2023-05-01 08:00:00", ""));
    EXPECT_TRUE(IsNewFlight("CA1", "2023-05-01 8:00:00", aid));  // the text must match exactly
    EXPECT_TRUE(IsNewFlight("CA2", "2023-05-01 08:00:00", aid));
}

TEST_F(FlightsTest, RelatedEventListsLinkedEventsInLinkOrder) {
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    // The event linked first has the later time and the higher number, so the expected text can
    // only follow the order of the links.
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 09:00:00", "0000005");
    const std::string e2 = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000004");
    ASSERT_TRUE(InsertEventMapFlight(fid, e1));
    ASSERT_TRUE(InsertEventMapFlight(fid, e2));
    // This link points to an event that does not exist. It adds nothing to the list, not even an
    // empty entry.
    ASSERT_TRUE(InsertEventMapFlight(fid, "GONE"));
    ASSERT_TRUE(RefreshRelatedEvent(fid));
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(fid, f));
    EXPECT_EQ(f.relatedEvent, "202305010000005,202305010000004");

    // Without links the refresh writes an empty text instead of leaving the old one. An unknown
    // flight id gives false.
    Sql("delete from EventMapFlight;");
    ASSERT_TRUE(RefreshRelatedEvent(fid));
    ASSERT_TRUE(SelectFlightInfoById(fid, f));
    EXPECT_EQ(f.relatedEvent, "");
    EXPECT_FALSE(RefreshRelatedEvent("NONE"));
}

TEST_F(FlightsTest, FlightOfEventMatchesTheNumber) {
    const std::string f1 = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string f2 = AddFlight(aid, "MU2", "2023-05-01 07:58:00");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    Link(f1, eid);
    Link(f2, eid);
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightOfEvent(eid, "MU2", f));
    EXPECT_EQ(f.fid, f2);
    // A failed lookup leaves the output row as it was, so callers must go by the return value and
    // not by the content of the row.
    EXPECT_FALSE(SelectFlightOfEvent(eid, "XX9", f));
    EXPECT_EQ(f.fid, f2);
}

TEST_F(FlightsTest, DeleteFlightTakesItsLinksAndRebuildsTheEventsFlightLists) {
    const std::string f1 = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string f2 = AddFlight(aid, "MU2", "2023-05-01 07:58:00");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    Link(f1, eid);
    Link(f2, eid);
    FlightInfoManager manager;
    manager.Query(aid, "", true);
    ASSERT_EQ(manager.flights.size(), 2u);

    ASSERT_TRUE(manager.DeleteFlight(f1));
    // The manager's own list drops the flight too, without a new query.
    EXPECT_EQ(manager.flights.size(), 1u);
    EXPECT_EQ(manager.flights[0].fid, f2);
    EXPECT_EQ(Count("flightinfo"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    FlightEventRow e;
    ASSERT_TRUE(SelectFlightEventById(e, eid));
    EXPECT_EQ(e.flightList, "MU2");
}

TEST_F(FlightsTest, FailedDeleteFlightRollsBackEverything) {
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    Link(fid, eid);
    FlightInfoManager manager;
    manager.Query(aid, "", true);
    // The flight-list rebuild fails after the flight and its links were deleted.
    Sql("create trigger fail_update before update on FlightEvents "
        "begin select raise(abort, 'refused'); end;");
    // The exception reaches the caller, and the list in memory must still hold the flight, since
    // the rollback brought its row and link back.
    EXPECT_THROW(manager.DeleteFlight(fid), CppSQLite3Exception);
    EXPECT_EQ(Count("flightinfo"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    EXPECT_EQ(manager.flights.size(), 1u);
    EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST_F(FlightsTest, DeleteUnlinkedInRangeKeepsLinkedFlights) {
    const std::string linked = AddFlight(aid, "L1", "2023-05-01 08:00:00");
    const std::string unlinked = AddFlight(aid, "U1", "2023-05-01 09:00:00");
    AddFlight(aid, "U2", "2023-05-01 10:00:00");  // at the end: kept
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:01:00", "0000001");
    Link(linked, eid);
    // A leftover link to an event that no longer exists goes with its flight.
    Sql("insert into EventMapFlight (fid, eid) values ('" + unlinked + "', 'GONE');");

    // The range deletion finds the airport by name in the site model, so the model has to be
    // loaded after airport A was added. The airport added further down is missing from it.
    GetSiteModel().Init();
    FlightInfoManager manager;
    ASSERT_TRUE(manager.DeleteUnlinkedInRange("A", "2023-05-01 00:00:00", "2023-05-01 10:00:00"));
    std::vector<FlightInfoRow> list;
    QueryFlights(list, aid, "", true);
    // L1 stays because it is linked to an existing event and U2 because the end of the range is
    // exclusive. U1 goes, along with its leftover link.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    // An airport the site model does not know deletes nothing.
    AddAirport("New");
    ASSERT_TRUE(manager.DeleteUnlinkedInRange("New", "2000-01-01 00:00:00", "2030-01-01 00:00:00"));
    EXPECT_EQ(Count("flightinfo"), 2);
}

TEST_F(FlightsTest, DetailManagerReloadsUnlinksAndClears) {
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    const std::string e2 = AddEvent(mid, sid, "2023-05-01 09:00:00", "0000002");
    Link(fid, e1);
    Link(fid, e2);
    FlightDetailManager detail;
    ASSERT_TRUE(detail.Reload(fid));
    detail.LoadEvents();
    ASSERT_EQ(detail.events.size(), 2u);
    // The event with the later start is listed first, although it was linked second.
    EXPECT_EQ(detail.events[0].eid, e2);

    // Removing the link must rebuild both text copies: the event's flight list becomes empty and
    // the flight keeps just the first event's number.
    ASSERT_TRUE(detail.UnlinkEvent(e2, fid));
    detail.LoadEvents();
    ASSERT_EQ(detail.events.size(), 1u);
    FlightEventRow e;
    ASSERT_TRUE(SelectFlightEventById(e, e2));
    EXPECT_EQ(e.flightList, "");
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(fid, f));
    EXPECT_EQ(f.relatedEvent, "202305010000001");

    // A failed reload also clears the flight and events loaded before, so old details can't be
    // taken for the flight asked for.
    EXPECT_FALSE(detail.Reload("NONE"));
    EXPECT_TRUE(detail.current.fid.empty());
    EXPECT_TRUE(detail.events.empty());
}
