/*
 * Checks the plain functions for flight events and for the links between events and flights. An
 * event carries a text of its flights' numbers, while the links themselves are separate rows, so
 * after links change RebuildFlightList has to be called to bring the text in line. The select
 * functions are checked for their order, for the bounds of their time ranges and for what they
 * leave in the caller's variables when nothing is found.
 */
#include "StoreFixture.h"

class FlightEventsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        aid = AddAirport("A");
        mid = AddPoint(aid, "P");
        // Spans the whole day so that the events of the tests can lie anywhere in it.
        sid = AddSource(mid, "2023-05-01 00:00:00", "2023-05-02 00:00:00");
    }
    std::string aid, mid, sid;
};

TEST_F(FlightEventsTest, InsertMakesANewKeyAndRoundsLevelsToTwoDecimals) {
    FlightEventRow e;
    // A key already in the row must not be used: the insert replaces it with a new one.
    e.eid = "OLD";
    e.mid = mid;
    e.sid = sid;
    e.no = "0000003";
    e.startTime = "2023-05-01 08:00:00";
    e.endTime = "2023-05-01 08:00:30";
    e.maxLA = 85.456;
    e.lepn = 90.004;
    e.td = 12.5;
    e.lae10 = 80.125;
    e.lae15 = 81;
    e.flightList = "CA1,MU2";
    e.type = 1;
    ASSERT_TRUE(InsertFlightEvent(e));
    EXPECT_NE(e.eid, "OLD");
    EXPECT_EQ(e.eid.size(), 32u);

    FlightEventRow r;
    ASSERT_TRUE(SelectFlightEventById(r, e.eid));
    EXPECT_EQ(r.no, "0000003");
    EXPECT_EQ(r.startTime, "2023-05-01 08:00:00");
    // 85.456 is stored as 85.46, and 90.004 below loses its last digit and becomes 90.
    EXPECT_DOUBLE_EQ(r.maxLA, 85.46);
    EXPECT_DOUBLE_EQ(r.lepn, 90.0);
    EXPECT_DOUBLE_EQ(r.td, 12.5);
    EXPECT_DOUBLE_EQ(r.lae15, 81);
    EXPECT_EQ(r.flightList, "CA1,MU2");
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.rid, "");
    // A new row has a creation time but no update time until it is changed.
    EXPECT_EQ(Scalar("select updatedate is null from FlightEvents;"), "1");
    EXPECT_EQ(Scalar("select length(createdate) from FlightEvents;"), "19");

    FlightEventRow untouched;
    untouched.no = "keep";
    // When no row is found, the caller's variable keeps its content, so the return value must be
    // checked before the row is used.
    EXPECT_FALSE(SelectFlightEventById(untouched, "NONE"));
    EXPECT_EQ(untouched.no, "keep");
}

TEST_F(FlightEventsTest, EventsOfSourceRunOldestFirstAndEmptyKeyReadsNothing) {
    // The later event is added first, so the order checked below can come only from the start
    // times and not from the order of insertion.
    AddEvent(mid, sid, "2023-05-01 10:00:00", "0000002");
    AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    AddEvent(mid, "other", "2023-05-01 09:00:00", "0000003");
    // Starts with two blank entries; a size of two afterwards shows that they were replaced and
    // not added to.
    std::vector<FlightEventRow> list(2);
    ASSERT_TRUE(SelectFlightEventsOfSource(list, sid));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].startTime, "2023-05-01 08:00:00");
    EXPECT_EQ(list[1].startTime, "2023-05-01 10:00:00");
    EXPECT_FALSE(SelectFlightEventsOfSource(list, ""));
    EXPECT_TRUE(list.empty());
    // Given an entry again, so that the check after the next call shows that this function also
    // clears the list when it refuses an empty key.
    list.resize(1);
    EXPECT_FALSE(SelectFlightEventsOfFlight(list, ""));
    EXPECT_TRUE(list.empty());
}

TEST_F(FlightEventsTest, EventsOfFlightRunNewestFirst) {
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    const std::string e2 = AddEvent(mid, sid, "2023-05-01 09:00:00", "0000002");
    // Belongs to the same source but is not linked to the flight, so it must not appear in the
    // result.
    AddEvent(mid, sid, "2023-05-01 10:00:00", "0000003");
    Link(fid, e1);
    Link(fid, e2);
    std::vector<FlightEventRow> list;
    ASSERT_TRUE(SelectFlightEventsOfFlight(list, fid));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].eid, e2);
    EXPECT_EQ(list[1].eid, e1);
}

TEST_F(FlightEventsTest, UnreportedEventsIncludeTheStartAndExcludeTheEnd) {
    AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    AddEvent(mid, sid, "2023-05-01 09:00:00", "0000002");
    AddEvent(mid, sid, "2023-05-01 08:30:00", "0000003");
    // A null report key counts as unreported too. The column name is quoted because NO is an SQL
    // keyword.
    Sql("update FlightEvents set rid = null where \"no\" = '0000003';");
    const std::string reported = AddEvent(mid, sid, "2023-05-01 08:40:00", "0000004");
    Sql("update FlightEvents set rid = 'R1' where eid = '" + reported + "';");

    std::vector<FlightEventRow> list;
    // Compared as text, "08:00:00" sorts before "08:00:00.123", so the fraction must be dropped or
    // the event at the start would be missed. The event at 09:00:00 falls on the end and is left
    // out.
    ASSERT_TRUE(SelectUnreportedFlightEvents(list, mid, "2023-05-01 08:00:00.123",
                                             "2023-05-01 09:00:00"));
    ASSERT_EQ(list.size(), 2u);
    // Four rows are stored, so the two missing above were filtered out: one by time, one by its
    // report.
    EXPECT_EQ(Count("FlightEvents"), 4);
    for (const auto& e : list) EXPECT_NE(e.no, "0000002");
}

TEST_F(FlightEventsTest, EventByNumberIsLookedUpWithinItsDay) {
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string inDay = AddEvent(mid, sid, "2023-05-01 23:59:58", "0000001");
    // The lookup's day ends before 23:59:59, so this event is not found by its number, while the
    // one a second earlier is.
    const std::string lastSecond = AddEvent(mid, sid, "2023-05-01 23:59:59", "0000002");
    Link(fid, inDay);
    Link(fid, lastSecond);
    FlightEventRow r;
    ASSERT_TRUE(SelectFlightEventsOfFlightByNo(r, fid, "2023-05-01", "0000001"));
    EXPECT_EQ(r.eid, inDay);
    FlightEventRow none;
    EXPECT_FALSE(SelectFlightEventsOfFlightByNo(none, fid, "2023-05-01", "0000002"));
    // The same number on another day finds nothing; numbers identify an event only together with
    // the day.
    EXPECT_FALSE(SelectFlightEventsOfFlightByNo(none, fid, "2023-05-02", "0000001"));
    EXPECT_TRUE(none.eid.empty());
}

TEST_F(FlightEventsTest, LinksAndTheRebuiltFlightList) {
    const std::string f1 = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string f2 = AddFlight(aid, "MU2", "2023-05-01 07:58:00");
    // A different flight with the same number as f1, so that the rebuilt text has a duplicate to
    // merge.
    const std::string f3 = AddFlight(aid, "CA1", "2023-05-01 07:57:00", "0000002");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    ASSERT_TRUE(InsertEventMapFlight(f1, eid));
    ASSERT_TRUE(InsertEventMapFlight(f2, eid));
    ASSERT_TRUE(InsertEventMapFlight(f3, eid));
    ASSERT_TRUE(InsertEventMapFlight("GONE", eid));  // a flight row that no longer exists
    ASSERT_TRUE(RebuildFlightList(eid));
    FlightEventRow r;
    ASSERT_TRUE(SelectFlightEventById(r, eid));
    // Distinct numbers; the missing flight adds nothing.
    EXPECT_TRUE(r.flightList == "CA1,MU2" || r.flightList == "MU2,CA1") << r.flightList;
    // No event row exists to take the text, and the return value reports that.
    EXPECT_FALSE(RebuildFlightList("NONE"));

    std::vector<std::string> ids = {"first"};
    ASSERT_TRUE(SelectFlightIdsOfEvent(ids, eid));
    // Each key read goes to the front of the list, which is not cleared first: four links and the
    // entry already there make five, with the old entry last.
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.back(), "first");
    EXPECT_EQ(ids[0], "GONE");  // the last link read is entry 0

    ASSERT_TRUE(DeleteEventMapFlight(f2, eid));
    ASSERT_TRUE(RebuildFlightList(eid));
    ASSERT_TRUE(SelectFlightEventById(r, eid));
    // The two remaining flights share one number, which is listed once.
    EXPECT_EQ(r.flightList, "CA1");

    std::vector<std::string> taken = {"x"};
    // Reads the flight keys and removes the links in one call, since the keys could not be found
    // once the links are gone. Unlike the select above, it appends after the entries already
    // there.
    ASSERT_TRUE(TakeEventFlightLinks(eid, taken));
    EXPECT_EQ(taken.size(), 4u);  // x, f1, f3, GONE
    EXPECT_EQ(taken[0], "x");
    EXPECT_EQ(Count("EventMapFlight"), 0);

    ASSERT_TRUE(InsertEventMapFlight(f1, eid));
    // Removes the links without handing back the flight keys.
    ASSERT_TRUE(DeleteEventLinks(eid));
    EXPECT_EQ(Count("EventMapFlight"), 0);
    ASSERT_TRUE(DeleteFlightEventById(eid));
    EXPECT_EQ(Count("FlightEvents"), 0);
}

TEST_F(FlightEventsTest, IdsOfEventStopAtANullFlight) {
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    Sql("insert into EventMapFlight (fid, eid) values ('F1', '" + eid + "');");
    // A null flight key ends the reading, so F3 after it is not returned, and the call still
    // reports success.
    Sql("insert into EventMapFlight (fid, eid) values (null, '" + eid + "');");
    Sql("insert into EventMapFlight (fid, eid) values ('F3', '" + eid + "');");
    std::vector<std::string> ids;
    ASSERT_TRUE(SelectFlightIdsOfEvent(ids, eid));
    EXPECT_EQ(ids, std::vector<std::string>{"F1"});
}
