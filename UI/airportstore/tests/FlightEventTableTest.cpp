/*
 * Checks FlightEventTable, which works on one loaded source: it holds that source, its events, the
 * flights that could belong to them and the flight numbers typed for the current event. LoadSource
 * comes first, since the candidates depend on the source's times and point; SetEvent then picks
 * the event and gathers the candidates, and SaveFlightLinks turns the numbers into links.
 * DeleteEvent also recounts the source's totals. Both changes are checked for rollback by triggers
 * that refuse a statement.
 */
#include "StoreFixture.h"

#include <cmath>

#include "airportstore/FlightEventTable.h"

class FlightEventTableTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        aid = AddAirport("A");
        mid = AddPoint(aid, "P");
        sid = AddSource(mid, "2023-05-01 08:00:00", "2023-05-01 09:00:00");
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without a loaded source.
        ASSERT_TRUE(table.LoadSource(sid));
    }
    std::string aid, mid, sid;
    FlightEventTable table;
};

TEST_F(FlightEventTableTest, FlightNumberCountsAndLimit) {
    table.SetFlightNumbers("A1,A2,A3,A4,A5,A6,A7,A8,A9");
    EXPECT_TRUE(table.IsModified());
    // The argument is how many numbers are about to be added, and the total may reach ten: 9 + 1
    // fits, while 10 + 1 below does not.
    EXPECT_FALSE(table.ExceedsFlightLimit(1));
    table.SetFlightNumbers("A1,A2,A3,A4,A5,A6,A7,A8,A9,A10");
    EXPECT_TRUE(table.ExceedsFlightLimit(1));
    // The gap between the commas is not counted. Two numbers and 8 more make ten, which fits;
    // counted as three, they would already exceed the limit.
    table.SetFlightNumbers("A1,,A2");
    EXPECT_FALSE(table.ExceedsFlightLimit(8));
    EXPECT_TRUE(table.ExceedsFlightLimit(9));
    table.SetFlightNumbers(",,,");
    // A text of commas alone holds no numbers, so an empty number is not found in it.
    EXPECT_FALSE(table.ContainsFlightNumber(""));
    table.SetFlightNumbers("CA1,MU2");
    EXPECT_TRUE(table.ContainsFlightNumber("MU2"));
    EXPECT_FALSE(table.ContainsFlightNumber("mu2"));
    EXPECT_EQ(table.GetFlightNumbers(), "CA1,MU2");
}

TEST_F(FlightEventTableTest, CandidatesLieWithinThreeMinutesOfTheSource) {
    AddFlight(aid, "IN", "2023-05-01 07:57:00");
    AddFlight(aid, "OUT", "2023-05-01 07:56:00");
    // The source runs from 08:00 to 09:00, so candidates begin at 07:57:00, which is included, and
    // this is the last second accepted at the other end.
    AddFlight(aid, "LATE", "2023-05-01 09:03:58");
    AddFlight(aid, "TOOLATE", "2023-05-01 09:03:59");  // the end minute's :59 is excluded
    // Well inside the time range but at another airport, so only the airport can rule it out.
    AddFlight(AddAirport("B"), "ELSE", "2023-05-01 08:30:00");
    // Set beforehand so that the check below shows that SetEvent resets the flag.
    table.SetModified(true);
    // No event "E" is stored: the candidates come from the loaded source, not from the event.
    table.SetEvent("E", "IN");
    EXPECT_FALSE(table.IsModified());
    EXPECT_EQ(table.currentEventId, "E");
    EXPECT_TRUE(table.HasCandidateFlight("IN"));
    EXPECT_TRUE(table.HasCandidateFlight("LATE"));
    EXPECT_FALSE(table.HasCandidateFlight("OUT"));
    EXPECT_FALSE(table.HasCandidateFlight("TOOLATE"));
    EXPECT_FALSE(table.HasCandidateFlight("ELSE"));
}

TEST_F(FlightEventTableTest, SourceOfAMissingPointHasNoCandidates) {
    AddFlight(aid, "IN", "2023-05-01 08:30:00");
    // The table still holds the source loaded in SetUp, but the airport is found through the
    // point. Without it there are no candidates, although the flight's time would fit.
    ASSERT_TRUE(DeleteMonitorPoint(mid));
    table.SetEvent("E", "");
    EXPECT_TRUE(table.candidateFlights.empty());
}

TEST_F(FlightEventTableTest, SaveFlightLinksReplacesTheLinks) {
    const std::string old = AddFlight(aid, "OLD", "2023-05-01 08:10:00");
    const std::string first = AddFlight(aid, "CA1", "2023-05-01 08:20:00", "0000002");
    AddFlight(aid, "CA1", "2023-05-01 08:21:00", "0000003");  // same number, later in the list
    const std::string mu = AddFlight(aid, "MU2", "2023-05-01 08:22:00", "0000004");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:25:00", "0000001");
    Link(old, eid);

    table.SetEvent(eid, "OLD");
    ASSERT_GE(table.candidateFlights.size(), 4u);
    // candidateFlights holds the last row first, so the first "CA1" in its order is linked.
    std::string firstCa1;
    for (const auto& f : table.candidateFlights) {
        if (f.fltd == "CA1") {
            firstCa1 = f.fid;
            break;
        }
    }
    // NOPE matches no candidate and is passed over without failing the save. CA1 matches two
    // flights, but only one of them is linked.
    table.SetFlightNumbers("CA1,NOPE,MU2");
    ASSERT_TRUE(table.SaveFlightLinks());

    std::vector<std::string> linked;
    ASSERT_TRUE(table.GetLinkedFlightIds(linked, eid));
    ASSERT_EQ(linked.size(), 2u);
    // Links are read back last first: CA1 was linked before MU2, so MU2 is entry 0.
    EXPECT_EQ(linked[1], firstCa1);
    EXPECT_EQ(linked[0], mu);
    FlightEventRow e;
    ASSERT_TRUE(SelectFlightEventById(e, eid));
    EXPECT_TRUE(e.flightList == "CA1,MU2" || e.flightList == "MU2,CA1") << e.flightList;
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(old, f));
    // The flight that lost its link must be refreshed too, not only those newly linked, or it
    // would go on naming this event.
    EXPECT_EQ(f.relatedEvent, "");
    ASSERT_TRUE(SelectFlightInfoById(mu, f));
    EXPECT_EQ(f.relatedEvent, "202305010000001");
    (void)first;

    // Saving an empty text is the way to remove every link of the event.
    table.SetFlightNumbers("");
    ASSERT_TRUE(table.SaveFlightLinks());
    ASSERT_TRUE(SelectFlightEventById(e, eid));
    EXPECT_EQ(e.flightList, "");
    EXPECT_EQ(Count("EventMapFlight"), 0);
}

TEST_F(FlightEventTableTest, FailedSaveLeavesTheOldLinks) {
    const std::string old = AddFlight(aid, "OLD", "2023-05-01 08:10:00");
    AddFlight(aid, "CA1", "2023-05-01 08:20:00", "0000002");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:25:00", "0000001");
    Link(old, eid);
    table.SetEvent(eid, "OLD");
    table.SetFlightNumbers("CA1");
    // Refuses the new link while the save is under way. The link to OLD and that flight's text
    // must come out unchanged, and no transaction may stay open.
    Sql("create trigger fail_insert before insert on EventMapFlight "
        "begin select raise(abort, 'refused'); end;");
    EXPECT_THROW(table.SaveFlightLinks(), CppSQLite3Exception);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(old, f));
    EXPECT_EQ(f.relatedEvent, "202305010000001");
    EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST_F(FlightEventTableTest, DeleteEventRecountsTheSource) {
    // Set explicitly because the recount sorts events by these hours; with the day from 7 to 19,
    // both events count as daytime.
    GetSiteModel().SetDayStartHour(7);
    GetSiteModel().SetEveningStartHour(19);
    GetSiteModel().SetNightStartHour(22);
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 08:10:00");
    const std::string e1 = AddEvent(mid, sid, "2023-05-01 08:15:00", "0000001", 90, 90);
    const std::string e2 = AddEvent(mid, sid, "2023-05-01 08:30:00", "0000002", 80, 80);
    Link(fid, e1);
    Link(fid, e2);
    ASSERT_TRUE(table.LoadEvents());
    ASSERT_EQ(table.sourceEvents.size(), 2u);

    ASSERT_TRUE(table.DeleteEvent(e1));
    ASSERT_EQ(table.sourceEvents.size(), 1u);
    EXPECT_EQ(table.sourceEvents[0].eid, e2);
    EXPECT_EQ(table.currentSource.dayTimes, 1);
    // Only the event with level 80 remains, hence 80 - 39.4 = 40.6.
    EXPECT_NEAR(table.currentSource.lwecpn, 80 - 39.4, 1e-5);
    // Level 80 stands for an energy of 10^8, spread over the 3600 seconds from 08:00 to 09:00: 80
    // - 35.56 = 44.44. The table keeps full precision in memory, while the stored row below has
    // two decimals.
    EXPECT_NEAR(table.currentSource.lae10, 10 * std::log10(1e8 / 3600), 1e-9);
    EventSourceRow stored;
    ASSERT_TRUE(SelectEventSourceById(stored, sid));
    EXPECT_EQ(stored.dayTimes, 1);
    EXPECT_DOUBLE_EQ(stored.lwecpn, 40.6);
    EXPECT_DOUBLE_EQ(stored.lae10, 44.44);
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(fid, f));
    // The flight was linked to both events; after the deletion its text names only the second.
    EXPECT_EQ(f.relatedEvent, "202305010000002");
    EXPECT_EQ(Count("EventMapFlight"), 1);
    // The list's row is read again by the table's own key, as the detail view's delete does.
    ASSERT_TRUE(table.LoadSource(table.currentSource.sid));
    EXPECT_EQ(table.currentSource.sid, sid);
    EXPECT_EQ(table.currentSource.dayTimes, 1);
    EXPECT_DOUBLE_EQ(table.currentSource.lwecpn, 40.6);

    // An event already deleted (from another view of the source) is no longer stored: the
    // delete says so and changes nothing.
    EXPECT_FALSE(table.DeleteEvent(e1));
    ASSERT_EQ(table.sourceEvents.size(), 1u);
    EXPECT_EQ(table.currentSource.dayTimes, 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);

    ASSERT_TRUE(table.DeleteEvent(e2));
    EXPECT_TRUE(table.sourceEvents.empty());
    ASSERT_TRUE(SelectEventSourceById(stored, sid));
    // With no events left, the logarithm of a zero sum would have no finite value, so the levels
    // are stored as 0 along with the counts.
    EXPECT_EQ(stored.dayTimes + stored.eveningTimes + stored.nightTimes, 0);
    EXPECT_EQ(stored.lwecpn, 0);
    EXPECT_EQ(stored.lae10, 0);
    EXPECT_EQ(stored.lae15, 0);
}

TEST_F(FlightEventTableTest, FailedDeleteEventKeepsTheEventAndItsLinks) {
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 08:10:00");
    const std::string eid = AddEvent(mid, sid, "2023-05-01 08:15:00", "0000001");
    Link(fid, eid);
    table.LoadEvents();
    // Lets the event's deletion start and refuses the later update of the source's totals. Both
    // belong to one transaction, so the event and its link must be back afterwards, and the list
    // in memory must not have dropped the event either.
    Sql("create trigger fail_update before update on eventsource "
        "begin select raise(abort, 'refused'); end;");
    EXPECT_THROW(table.DeleteEvent(eid), CppSQLite3Exception);
    EXPECT_EQ(Count("FlightEvents"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    EXPECT_EQ(table.sourceEvents.size(), 1u);
}
