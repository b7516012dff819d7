/*
 * Tests the pairing of noise events with flights, first in memory and then with storage. The
 * matcher takes a list of flights and a list of events and gives each event the flights whose
 * delayed reference time lies shortly before it. The correlation manager wraps this: it gets
 * names, a period and events, fetches the flights, runs the matcher and stores one source row, the
 * events, the links and the text lists. A repeated run over the same period replaces its earlier
 * unreported results, so many tests run it twice and check what is left.
 */
#include "StoreFixture.h"

#include "airportstore/CorrelationManager.h"
#include "airportstore/FlightMatcher.h"
#include "airportstore/SerialNumbers.h"
#include "foundation/AppSettings.h"
#include "foundation/StringUtil.h"

namespace {

DateTime At(const std::string& text) { return DateTime(text, "-", " ", ":"); }

// The id is derived from the flight number and no airport is set. An omitted runway is empty,
// which the matcher treats as watched.
FlightInfoRow Flight(const std::string& fltd, const std::string& atot, const std::string& type,
                     const std::string& rwyd = "") {
    FlightInfoRow f;
    f.fid = "F-" + fltd;
    f.fltd = fltd;
    f.atot = atot;
    f.type = type;
    f.rwyd = rwyd;
    return f;
}

// The end lies 20 after the start, the same figure as the duration field; the sound levels share
// one value because these tests look at times and runways alone.
MatchEventInput Event(const std::string& start, float lepn = 80) {
    MatchEventInput e;
    e.start = At(start);
    e.end = At(start);
    e.end += 20;
    e.maxLA = 75;
    e.lepn = lepn;
    e.td = 20;
    e.lae10 = lepn;
    e.lae15 = lepn;
    return e;
}

// The flight list of each event after a run of the matcher.
std::vector<std::string> Lists(FlightMatcher& matcher) {
    std::vector<MatchedEvent> matched;
    matcher.Run(matched);
    std::vector<std::string> lists;
    // One list is expected per event, in the order the events were given; callers pick results by
    // index.
    for (const auto& m : matched) lists.push_back(m.flightList);
    return lists;
}

}  // namespace

TEST(FlightMatcherTest, WindowAfterTheDelayedReferenceTime) {
    // The times in the cases are worked out from a delay of 60 seconds. If the setting differs,
    // the test stops here instead of failing on each case.
    ASSERT_EQ(GetSettings().GetFlightMatchDelay(), 60);
    struct Case {
        const char* type;
        const char* eventStart;
        bool matches;
    };
    // A take-off at 10:00:00 is referred to 10:01:00, a landing to 09:59:00; an event matches
    // from one second after the reference up to 180 seconds after it.
    const Case cases[] = {
        {"1", "2023-05-01 10:01:00", false}, {"1", "2023-05-01 10:01:01", true},
        {"1", "2023-05-01 10:04:00", true},  {"1", "2023-05-01 10:04:01", false},
        {"0", "2023-05-01 09:59:00", false}, {"0", "2023-05-01 09:59:01", true},
        {"0", "2023-05-01 10:02:00", true},  {"0", "2023-05-01 10:02:01", false},
        {"255", "2023-05-01 10:01:30", false}, {"", "2023-05-01 10:01:30", false},
    };
    // The last two cases, with type 255 and with an empty type, lie at 10:01:30. That is inside
    // both the take-off window and the landing window, so their empty result can only come from
    // the type.
    for (const auto& c : cases) {
        FlightMatcher matcher(180);
        matcher.SetFlights({Flight("CA981", "2023-05-01 10:00:00", c.type)});
        matcher.events = {Event(c.eventStart)};
        EXPECT_EQ(Lists(matcher)[0], c.matches ? "CA981" : "")
            << "type " << c.type << " event " << c.eventStart;
    }
}

TEST(FlightMatcherTest, WatchedRunwaysComeFirstAndAnEventHoldsAtMostTen) {
    // Flights are tried from the last of each group to the first; flights of watched runways
    // (rwyd within the point's mainchannel) before the others.
    auto run = [](int watched, int others) {
        FlightMatcher matcher(180);
        // A runway is watched when its text occurs in this one: 09 is found in 09L, while 27L is
        // not found although 27R is there.
        matcher.GetMonitorPoint().mainchannel = "09L,27R";
        std::vector<FlightInfoRow> w, o;
        for (int i = 0; i < watched; ++i)
            w.push_back(Flight("W" + std::to_string(i), "2023-05-01 10:00:00", "1", "09"));
        for (int i = 0; i < others; ++i)
            o.push_back(Flight("O" + std::to_string(i), "2023-05-01 10:00:00", "1", "27L"));
        // The groups interleaved in the list; each keeps its own order.
        std::vector<FlightInfoRow> mixed;
        for (std::size_t i = 0; i < w.size() || i < o.size(); ++i) {
            if (i < o.size()) mixed.push_back(o[i]);
            if (i < w.size()) mixed.push_back(w[i]);
        }
        matcher.SetFlights(mixed);
        // The take-offs refer to 10:01:00, so the first event is 60 seconds later and matches them
        // all. The second is far beyond the 180 seconds and must stay empty.
        matcher.events = {Event("2023-05-01 10:02:00"), Event("2023-05-01 12:00:00")};
        return Lists(matcher);
    };
    // Twelve watched flights fill the ten places from W11 down to W2 and leave no room for the
    // others. With eight, the two remaining places go to the last of the others, O4 and O3.
    EXPECT_EQ(run(12, 2), (std::vector<std::string>{"W11,W10,W9,W8,W7,W6,W5,W4,W3,W2", ""}));
    EXPECT_EQ(run(8, 5),
              (std::vector<std::string>{"W7,W6,W5,W4,W3,W2,W1,W0,O4,O3", ""}));
    EXPECT_EQ(run(1, 1), (std::vector<std::string>{"W0,O0", ""}));
}

TEST(FlightMatcherTest, RunwayGroupsAndListOrderNotTimeOrder) {
    FlightMatcher matcher(180);
    matcher.GetMonitorPoint().mainchannel = "09L,27R";
    std::vector<const FlightInfoRow*> watched, others;
    // The list passed in is a temporary, gone after this statement. The pointers collected below
    // must therefore lead into storage held by the matcher, not into the argument.
    matcher.SetFlights({Flight("A", "2023-05-01 10:00:30", "1", "09"),
                        Flight("B", "2023-05-01 10:00:00", "1", "27L"),
                        Flight("C", "2023-05-01 09:59:00", "1", ""),
                        Flight("D", "2023-05-01 10:00:10", "1", "27R")});
    matcher.SplitFlightsByRunway(watched, others);
    ASSERT_EQ(watched.size(), 3u);
    EXPECT_EQ(watched[0]->fltd, "A");
    // C has no runway and lands in the watched group, because an empty text is found in any text.
    EXPECT_EQ(watched[1]->fltd, "C");
    EXPECT_EQ(watched[2]->fltd, "D");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0]->fltd, "B");
    // The same flight serves several events; times inside the window do not reorder a group.
    matcher.events = {Event("2023-05-01 10:01:40"), Event("2023-05-01 10:02:00")};
    // All four references lie between 10:00:00 and 10:01:30, within 180 seconds before both
    // events. Each group is read from its end, giving D, C, A and then B, whatever the take-off
    // times are.
    EXPECT_EQ(Lists(matcher), (std::vector<std::string>{"D,C,A,B", "D,C,A,B"}));
}

// ---- runs against the database -------------------------------------------------------------

class CorrelationTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        aid = AddAirport("浦东");
        mid = AddPoint(aid, "P1", "09L,27R");
        // The airport and point were added straight to the database; the manager is given names,
        // so the site model has to be reloaded before a run can find them.
        GetSiteModel().ReloadAirports();
        // These hours split the day into three parts. The events at 10 o'clock below count as day
        // events.
        GetSiteModel().SetDayStartHour(7);
        GetSiteModel().SetEveningStartHour(19);
        GetSiteModel().SetNightStartHour(22);
        manager.airportName = "浦东";
        manager.monitorPointName = "P1";
    }

    void RunPeriod(const std::string& start, const std::string& end,
                   const std::vector<std::string>& eventStarts) {
        manager.SetStartTime(start);
        manager.SetEndTime(end);
        // The manager lives through the whole test, so without clearing, a second run would store
        // the first run's events again.
        manager.ClearEvents();
        for (const auto& s : eventStarts) manager.AddEvent(Event(s));
        manager.Run();
    }

    // The stored unreported events as "start no flightList", oldest first.
    static std::vector<std::string> StoredEvents() {
        std::vector<std::string> rows;
        // The query does not filter on rid, so a reported event would be listed as well. The tests
        // that use this helper have none.
        CppSQLite3Query q = GetDatabase().execQuery(
            "select startTime, \"no\", flightList from FlightEvents order by startTime, \"no\";");
        for (; !q.eof(); q.nextRow()) {
            rows.push_back(std::string(q.fieldValue(0)) + " " + q.fieldValue(1) + " " +
                           (q.fieldValue(2) ? q.fieldValue(2) : "<null>"));
        }
        return rows;
    }

    static int Orphans() {
        // Counts events whose source row is gone. A rerun that deletes a source must take all its
        // unreported events along, even those outside the new period.
        return std::stoi(Scalar(
            "select count(*) from FlightEvents where sid not in (select sid from eventsource);"));
    }

    std::string aid, mid;
    CorrelationManager manager;
};

TEST_F(CorrelationTest, RunStoresEventsLinksAndOneSource) {
    const std::string ca = AddFlight(aid, "CA981", "2023-05-01 10:00:00", "0000001", "1");
    const std::string mu = AddFlight(aid, "MU5678", "2023-05-01 10:01:00", "0000002", "1");
    AddFlight(AddAirport("其他"), "ZZ1", "2023-05-01 10:00:00", "0000001", "1");
    // The check looks at the whole day and not at the period: the flights are at 10:00 and 10:01,
    // yet a period ending at 09:30 gives true.
    manager.SetStartTime("2023-05-01 09:00:00");
    manager.SetEndTime("2023-05-01 09:30:00");
    EXPECT_TRUE(manager.HasFlightsOnDay());
    manager.SetStartTime("2023-05-02 09:00:00");
    manager.SetEndTime("2023-05-02 09:30:00");
    EXPECT_FALSE(manager.HasFlightsOnDay());
    RunPeriod("2023-05-01 09:00:00.000", "2023-05-01 11:00:00.000",
              {"2023-05-01 10:02:10", "2023-05-01 10:30:00"});

    // The references are 10:01:00 for CA981 and 10:02:00 for MU5678, so the event at 10:02:10
    // takes both and the one at 10:30:00 none. ZZ1 has a matching time but belongs to another
    // airport.
    EXPECT_EQ(StoredEvents(), (std::vector<std::string>{"2023-05-01 10:02:10 0000001 CA981,MU5678",
                                                        "2023-05-01 10:30:00 0000002 "}));
    EXPECT_EQ(Count("EventMapFlight"), 2);
    EXPECT_EQ(Count("eventsource"), 1);
    EXPECT_EQ(Scalar("select sid from eventsource;"), manager.source.sid);
    // The times were given with milliseconds and are stored without them. Two in dayTimes is the
    // number of events falling in the day part.
    EXPECT_EQ(Scalar("select startTime || '|' || endTime || '|' || dayTimes || '|' || mid "
                     "from eventsource;"),
              "2023-05-01 09:00:00|2023-05-01 11:00:00|2|" + mid);
    // New events carry no report id. That is what marks them as replaceable by a later run.
    EXPECT_EQ(Scalar("select count(*) from FlightEvents where sid = '" + manager.source.sid +
                     "' and mid = '" + mid + "' and type = 1 and (rid is null or rid = '');"),
              "2");
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(ca, f));
    EXPECT_EQ(f.relatedEvent, "202305010000001");
    ASSERT_TRUE(SelectFlightInfoById(mu, f));
    EXPECT_EQ(f.relatedEvent, "202305010000001");
    EXPECT_EQ(manager.matcher.GetMonitorPoint().mid, mid);
}

TEST_F(CorrelationTest, AStoredEventKeepsTenFlightsWatchedRunwaysFirst) {
    for (int i = 0; i < 8; ++i) {
        FlightInfoRow f;
        f.aid = aid;
        f.fltd = "W" + std::to_string(i);
        f.atot = "2023-05-01 10:00:00";
        f.date = "2023-05-01";
        f.type = "1";
        f.rwyd = i % 2 ? "09L" : "27R";
        // The same row object is inserted again below under another number. The later counts show
        // that each insert made a flight of its own.
        ASSERT_TRUE(InsertFlightInfo(f));
        f.fltd = "O" + std::to_string(i);
        f.rwyd = "27L";
        if (i < 5) {
            ASSERT_TRUE(InsertFlightInfo(f));
        }
    }
    RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00", {"2023-05-01 10:02:00"});
    // Thirteen flights fit the time window. The cap of ten applies to the stored links as well as
    // to the text list.
    EXPECT_EQ(Count("EventMapFlight"), 10);
    EXPECT_EQ(Scalar("select count(*) from EventMapFlight m join flightinfo f on m.fid = f.fid "
                     "where f.fltd like 'W%';"),
              "8");
    // The eight flights of watched runways come first, then two of the others.
    const std::string list = Scalar("select flightList from FlightEvents;");
    const std::vector<std::string> pieces = StringUtil::Split(list, ",");
    ASSERT_EQ(pieces.size(), 10u) << list;
    // Just the group is compared, since the flights all share one time and their order within a
    // group is not what this test fixes.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i][0], i < 8 ? 'W' : 'O') << list;
    }
}

TEST_F(CorrelationTest, FlightsJustOutsideThePeriodStillMatchItsEdgeEvents) {
    // A take-off one minute before the period refers to 07:59:30; a landing after the period's
    // end refers to 10:00:10.
    AddFlight(aid, "EARLY", "2023-05-01 07:58:30", "0000001", "1");
    AddFlight(aid, "LATE", "2023-05-01 10:01:10", "0000002", "0");
    // Both flights lie outside the period, so the manager must fetch flights from a wider span
    // than the one it is given. EARLY refers to 35 seconds before the first event, LATE to 10
    // seconds before the second.
    RunPeriod("2023-05-01 08:00:00", "2023-05-01 10:00:30",
              {"2023-05-01 08:00:05", "2023-05-01 10:00:20"});
    EXPECT_EQ(StoredEvents(), (std::vector<std::string>{"2023-05-01 08:00:05 0000001 EARLY",
                                                        "2023-05-01 10:00:20 0000002 LATE"}));
}

TEST_F(CorrelationTest, RerunReplacesUnreportedResultsAndKeepsReportedOnes) {
    const std::string fid = AddFlight(aid, "CA981", "2023-05-01 10:00:00", "0000001", "1");
    // A reported copy inside the period stays as it is.
    const std::string reported = AddEvent(mid, "S-R", "2023-05-01 10:30:00", "0000009");
    // The report id protects this event. Its source S-R has no row in eventsource, so the single
    // source counted below comes from the runs.
    Sql("update FlightEvents set rid = 'R1' where eid = '" + reported + "';");
    for (int run = 0; run < 2; ++run) {
        RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00", {"2023-05-01 10:02:00"});
    }
    EXPECT_EQ(Count("eventsource"), 1);
    EXPECT_EQ(Count("EventMapFlight"), 1);
    EXPECT_EQ(Scalar("select count(*) from FlightEvents where rid is null or rid = '';"), "1");
    EXPECT_EQ(Scalar("select rid from FlightEvents where eid = '" + reported + "';"), "R1");
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(fid, f));
    // The number freed by the rerun's deletion is given again.
    EXPECT_EQ(f.relatedEvent, "202305010000010");
}

TEST_F(CorrelationTest, ShorterRerunTakesTheWholeOldSourceWithIt) {
    const std::string early = AddFlight(aid, "EARLY", "2023-05-01 08:29:00", "0000001", "1");
    AddFlight(aid, "LATE", "2023-05-01 09:29:00", "0000002", "1");
    RunPeriod("2023-05-01 08:00:00", "2023-05-01 10:00:00",
              {"2023-05-01 08:30:30", "2023-05-01 09:30:30"});
    ASSERT_EQ(Count("FlightEvents"), 2);
    // The new period starts after the first event of the old source. That event still has to go,
    // because its source row is replaced and it would otherwise point to nothing.
    RunPeriod("2023-05-01 09:00:00", "2023-05-01 10:00:00", {"2023-05-01 09:30:30"});

    EXPECT_EQ(Orphans(), 0);
    EXPECT_EQ(Count("eventsource"), 1);
    // Both old events were deleted before numbering, so LATE gets 0000001 again instead of
    // 0000003.
    EXPECT_EQ(StoredEvents(), (std::vector<std::string>{"2023-05-01 09:30:30 0000001 LATE"}));
    EXPECT_EQ(Count("EventMapFlight"), 1);
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(early, f));
    // The flight's event text has to be rebuilt although the second run does not match this flight
    // at all.
    EXPECT_EQ(f.relatedEvent, "");
}

TEST_F(CorrelationTest, SerialNumbersRunOverTheDayAcrossPoints) {
    AddPoint(aid, "P2");
    RunPeriod("2023-05-01 08:00:00", "2023-05-01 09:00:00", {"2023-05-01 08:10:00"});
    // Numbers belong to the day and not to the point: P2 carries on with 0000002 after P1's
    // 0000001, and the next day starts again at 0000001.
    manager.monitorPointName = "P2";
    RunPeriod("2023-05-01 12:00:00", "2023-05-01 23:59:59",
              {"2023-05-01 12:10:00", "2023-05-01 23:59:59"});
    manager.monitorPointName = "P1";
    RunPeriod("2023-05-02 08:00:00", "2023-05-02 09:00:00", {"2023-05-02 08:10:00"});
    EXPECT_EQ(StoredEvents(), (std::vector<std::string>{"2023-05-01 08:10:00 0000001 ",
                                                        "2023-05-01 12:10:00 0000002 ",
                                                        "2023-05-01 23:59:59 0000003 ",
                                                        "2023-05-02 08:10:00 0000001 "}));
    // An event at the day's last second counts for the day's next number.
    EXPECT_EQ(SelectNextSerialNo(1, "", "2023-05-01 10:00:00"), "0000004");
    // Leaves the event numbered 0000003 as the only one of that day. The next number is still
    // 0000004, so it follows the highest number in use and not the number of rows.
    Sql("delete from FlightEvents where startTime < '2023-05-01 23';");
    EXPECT_EQ(SelectNextSerialNo(1, "", "2023-05-01"), "0000004");
}

TEST_F(CorrelationTest, UnknownNamesStillStoreTheEvents) {
    AddFlight(aid, "CA981", "2023-05-01 10:00:00", "0000001", "1");
    // Neither name can be found. The run still stores the event and a source, with an empty point
    // id and no flights.
    manager.airportName = "没有";
    manager.monitorPointName = "没有";
    RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00", {"2023-05-01 10:02:00"});
    EXPECT_FALSE(manager.HasFlightsOnDay());
    EXPECT_EQ(StoredEvents(), (std::vector<std::string>{"2023-05-01 10:02:00 0000001 "}));
    EXPECT_EQ(Scalar("select mid from eventsource;"), "");
}

TEST_F(CorrelationTest, NoEventsWritesOnlyTheSource) {
    RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00", {"2023-05-01 10:00:00"});
    // An empty event list is a valid result: it removes the event of the first run and leaves a
    // single source whose three counters are zero.
    RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00", {});
    EXPECT_EQ(Count("FlightEvents"), 0);
    EXPECT_EQ(Scalar("select dayTimes + eveningTimes + nightTimes from eventsource;"), "0");
    EXPECT_EQ(Count("eventsource"), 1);
}

TEST_F(CorrelationTest, AFailedRunLeavesTheEarlierResultInPlace) {
    AddFlight(aid, "CA981", "2023-05-01 10:00:00", "0000001", "1");
    RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00", {"2023-05-01 10:02:00"});
    // The id is kept because it tells the surviving row from a new one with the same times and
    // number.
    const std::string before = Scalar("select eid from FlightEvents;");
    // Links can no longer be written: the run fails after deleting and inserting rows.
    Sql("drop table EventMapFlight;");
    // The check refuses any link that names a flight. Both events of the next run match CA981, so
    // writing their links is bound to fail.
    Sql("create table EventMapFlight (fid TEXT, eid TEXT, check (fid is null));");
    EXPECT_THROW(
        RunPeriod("2023-05-01 09:00:00", "2023-05-01 11:00:00",
                  {"2023-05-01 10:01:30", "2023-05-01 10:02:00"}),
        CppSQLite3Exception);
    // The old event is back under its own id, so the deletion was undone together with the new
    // rows.
    EXPECT_EQ(Scalar("select eid from FlightEvents;"), before);
    EXPECT_EQ(Count("FlightEvents"), 1);
    EXPECT_EQ(Count("eventsource"), 1);
    EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST_F(CorrelationTest, TheDataManagerHoldsTheMatching) {
    ASSERT_NE(GetDataManager().correlationManager, nullptr);
    // A freshly created manager must not claim unsaved changes.
    EXPECT_FALSE(GetDataManager().correlationManager->IsModified());
}
