/*
 * Checks how event sources are inserted, updated, queried and deleted, both by the plain functions
 * and through EventSourceManager. A source belongs to a monitor point, events belong to a source,
 * and links tie events to flights, so deleting a source has to work through that chain and then
 * refresh the texts of the flights that lost events. The failure tests check that a deletion that
 * breaks off halfway leaves the stored rows as they were and passes the exception to the caller.
 */
#include "StoreFixture.h"

class EventSourcesTest : public StoreTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so that whatever it prepares is in place before the helpers
        // write rows.
        StoreTest::SetUp();
        aid = AddAirport("A");
        mid = AddPoint(aid, "P");
    }
    std::string aid, mid;
};

TEST_F(EventSourcesTest, InsertRoundsLevelsAndUpdateKeepsReportAndCreation) {
    EventSourceRow s;
    s.mid = mid;
    s.filename = "测量.NX";
    s.startTime = "2023-05-01 07:00:00";
    s.endTime = "2023-05-01 09:00:00";
    s.dayTimes = 3;
    s.eveningTimes = 2;
    s.nightTimes = 1;
    s.lwecpn = 71.255;
    s.lae10 = 85.456;
    s.lae15 = 60;
    s.image = "pic.png";
    ASSERT_TRUE(InsertEventSource(s));
    EventSourceRow r;
    ASSERT_TRUE(SelectEventSourceById(r, s.sid));
    EXPECT_EQ(r.filename, "测量.NX");
    EXPECT_EQ(r.dayTimes, 3);
    EXPECT_EQ(r.eveningTimes, 2);
    EXPECT_EQ(r.nightTimes, 1);
    // 71.255 has no exact binary form and its nearest double lies just below it, so two decimals
    // give 71.25, while 85.456 gives 85.46.
    EXPECT_DOUBLE_EQ(r.lwecpn, 71.25);
    EXPECT_DOUBLE_EQ(r.lae10, 85.46);
    EXPECT_EQ(r.image, "pic.png");
    // SQLite keeps a type with each value, so this shows that the count is stored as a number and
    // not as text.
    EXPECT_EQ(Scalar("select typeof(dayTimes) from eventsource;"), "integer");

    // Set behind the back of r, which still holds the older values. The update must leave both
    // columns alone, so neither "ignored" nor an old value may replace R1.
    Sql("update eventsource set rid = 'R1', createdate = 'C' where sid = '" + s.sid + "';");
    r.nightTimes = 4;
    r.lwecpn = 50.111;
    r.rid = "ignored";
    ASSERT_TRUE(UpdateEventSource(r));
    ASSERT_TRUE(SelectEventSourceById(r, s.sid));
    EXPECT_EQ(r.nightTimes, 4);
    EXPECT_DOUBLE_EQ(r.lwecpn, 50.11);
    EXPECT_EQ(r.rid, "R1");
    EXPECT_EQ(Scalar("select createdate from eventsource;"), "C");
    // 19 is the length of a time such as "2023-05-01 07:00:00".
    EXPECT_EQ(Scalar("select length(updatedate) from eventsource;"), "19");

    r.sid = "NONE";
    EXPECT_FALSE(UpdateEventSource(r));
}

TEST_F(EventSourcesTest, UnreportedSourcesIncludeBothEndsNewestFirst) {
    const std::string s1 = AddSource(mid, "2023-05-01 08:00:00", "2023-05-01 09:00:00");
    const std::string s2 = AddSource(mid, "2023-05-01 12:00:00", "2023-05-01 13:00:00");
    // The start time decides: s1 starts exactly at the lower bound and s2 exactly at the upper, so
    // both are in, while s3 starts one second late. That s2 ends after the range does not matter.
    const std::string s3 = AddSource(mid, "2023-05-01 12:00:01", "2023-05-01 13:00:00");
    const std::string reported = AddSource(mid, "2023-05-01 10:00:00", "2023-05-01 11:00:00");
    Sql("update eventsource set rid = 'R' where sid = '" + reported + "';");
    // A null report key counts as unreported, just like the value the insert leaves in s2.
    Sql("update eventsource set rid = null where sid = '" + s1 + "';");
    AddSource(AddPoint(aid, "Q"), "2023-05-01 10:00:00", "2023-05-01 11:00:00");

    EventSourceManager manager;
    manager.Query(mid, "2023-05-01 08:00:00", "2023-05-01 12:00:00");
    ASSERT_EQ(manager.sources.size(), 2u);
    EXPECT_EQ(manager.sources[0].sid, s2);
    EXPECT_EQ(manager.sources[1].sid, s1);
    EXPECT_EQ(manager.current.sid, s2);
    (void)s3;

    manager.Query(mid, "2024-01-01 00:00:00", "2024-01-02 00:00:00");
    EXPECT_TRUE(manager.sources.empty());
    // A query without results also empties current, so no row of the previous query stays
    // selected.
    EXPECT_TRUE(manager.current.sid.empty());
}

TEST_F(EventSourcesTest, DeleteSourceTakesItsEventsAndLinksAndRefreshesFlights) {
    const std::string sid = AddSource(mid, "2023-05-01 07:00:00", "2023-05-01 10:00:00");
    const std::string keep = AddSource(mid, "2023-05-02 07:00:00", "2023-05-02 10:00:00");
    const std::string f1 = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    const std::string e2 = AddEvent(mid, sid, "2023-05-01 09:00:00", "0000002");
    const std::string other = AddEvent(mid, keep, "2023-05-02 08:00:00", "0000001");
    Link(f1, e1);
    Link(f1, e2);
    // The flight keeps this one event from the other source, so its text must be rebuilt and not
    // just emptied.
    Link(f1, other);

    std::vector<std::string> flights;
    ASSERT_TRUE(SelectFlightIdsOfSource(flights, sid));
    EXPECT_EQ(flights, (std::vector<std::string>{f1, f1}));  // once per linked event
    std::vector<std::string> events;
    ASSERT_TRUE(SelectEventIdsOfSource(events, sid));
    EXPECT_EQ(events.size(), 2u);

    EventSourceManager manager;
    // Fills the manager's list, so that its fall from two entries to one shows that the deletion
    // refreshes it.
    manager.Query(mid, "2023-05-01 00:00:00", "2023-05-03 00:00:00");
    ASSERT_EQ(manager.sources.size(), 2u);
    ASSERT_TRUE(manager.DeleteSources(sid));
    EXPECT_EQ(manager.sources.size(), 1u);
    EXPECT_EQ(Count("eventsource"), 1);
    EXPECT_EQ(Count("FlightEvents"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(f1, f));
    // The text is the event's day without dashes followed by its number: 20230502 and 0000001.
    EXPECT_EQ(f.relatedEvent, "202305020000001");
}

TEST_F(EventSourcesTest, DeleteSourceWithoutEventsAndFailedDeleteRollsBack) {
    const std::string lone = AddSource(mid, "2023-05-01 07:00:00", "2023-05-01 10:00:00");
    EventSourceManager manager;
    // A source without events has nothing to delete below it, and that must not be taken for a
    // failure.
    ASSERT_TRUE(manager.DeleteSources(lone));
    EXPECT_EQ(Count("eventsource"), 0);

    const std::string sid = AddSource(mid, "2023-05-01 07:00:00", "2023-05-01 10:00:00");
    const std::string f1 = AddFlight(aid, "CA1", "2023-05-01 07:59:00");
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 08:00:00", "0000001");
    Link(f1, e1);
    // In SQLite, raise(abort) undoes only the failing statement and leaves the transaction open.
    // The manager therefore has to roll back itself, which the surviving link and the autocommit
    // check below confirm.
    Sql("create trigger fail_delete before delete on FlightEvents "
        "begin select raise(abort, 'refused'); end;");
    EXPECT_THROW(manager.DeleteSources(sid), CppSQLite3Exception);
    EXPECT_EQ(Count("eventsource"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(f1, f));
    EXPECT_EQ(f.relatedEvent, "202305010000001");
    EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST_F(EventSourcesTest, FailureToBeginTheTransactionIsWrittenToTheDebugOutput) {
    EventSourceManager manager;
    // With the database closed, the transaction cannot even begin, so there is nothing to roll
    // back and the error text is the only trace besides the exception.
    GetDatabase().Close();
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(manager.DeleteSources("x"), CppSQLite3Exception);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(debug.find("Database not open\r\n"), std::string::npos) << debug;
}
