/*
 * Follows a day's report through its life: generating, saving, replacing, deleting, listing and
 * loading its content. Generating copies the day's unreported sources and events under a new
 * `rid`, so a report owns its copies and the originals stay available for the next one. `vaild` is
 * 0 for a provisional report, 1 for a saved one and 255 when none is selected. The tests act
 * through the manager's `current` report and then look at the tables with SQL, because the copies
 * and their links are not visible in `current`.
 */
#include "StoreFixture.h"

#include "airportstore/NoiseStatistics.h"
#include "airportstore/ReportManager.h"

class ReportTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        GetSiteModel().SetDayStartHour(7);
        GetSiteModel().SetEveningStartHour(19);
        GetSiteModel().SetNightStartHour(22);
        aid = AddAirport("A");
        MonitorPointRow m;
        m.aid = aid;
        m.name = "P1";
        m.loction = "跑道东端";
        ASSERT_TRUE(InsertMonitorPoint(m));
        // InsertMonitorPoint fills in the new id, so it is read after the insert.
        mid = m.mid;
    }

    // An unreported source of the day with events at the given times and flight lists.
    std::string AddMeasured(const std::string& start, const std::string& end,
                            const std::vector<std::pair<std::string, std::string>>& events) {
        const std::string sid = AddSource(mid, start, end);
        // Serial numbers go on from the rows already stored: after a call with three events the
        // next one starts at 0000004. Copies made by a report count too, so numbers can skip after
        // Generate.
        int no = 1 + Count("FlightEvents");
        for (const auto& [time, list] : events) {
            char text[16];
            std::snprintf(text, sizeof text, "%07d", no++);
            const std::string eid = AddEvent(mid, sid, time, text, 90);
            // The flight list is set afterwards by SQL and pasted in unescaped, so test lists must
            // not contain a quote.
            Sql("update FlightEvents set flightList = '" + list + "' where eid = '" + eid + "';");
        }
        return sid;
    }

    // Runs the steps in the order a replacement needs: clear the selection, set airport, point and
    // day, drop the provisional report, then generate. A failed ASSERT here leaves this helper but
    // not the calling test.
    void Generate(const std::string& day) {
        manager.ClearCurrent();
        manager.current.aid = aid;
        manager.current.mid = mid;
        manager.current.time = day + " 00:00:00";
        ASSERT_TRUE(manager.DeleteReports(0));
        ASSERT_TRUE(manager.Generate());
    }

    int CountWithRid(const std::string& table, const std::string& rid) {
        return std::stoi(
            Scalar("select count(*) from " + table + " where rid = '" + rid + "';"));
    }

    std::string aid, mid;
    ReportManager manager;
};

TEST_F(ReportTest, GenerateCopiesTheDaysUnreportedSourcesAndCountsThem) {
    // With the day starting at 7, the 06:30 event counts as night together with the one at 23:00;
    // 08:00 is day and 19:30 evening. That gives 1,1,2 and a total of 4. The third source starts
    // at midnight of the next day and stays out.
    AddMeasured("2023-05-01 06:00:00", "2023-05-01 20:00:00",
                {{"2023-05-01 06:30:00", "A1"}, {"2023-05-01 08:00:00", "A2"},
                 {"2023-05-01 19:30:00", ""}});
    AddMeasured("2023-05-01 22:00:00", "2023-05-01 23:59:59", {{"2023-05-01 23:00:00", "A3"}});
    AddMeasured("2023-05-02 00:00:00", "2023-05-02 01:00:00", {{"2023-05-02 00:30:00", "A4"}});
    Generate("2023-05-01");

    const std::string rid = manager.current.rid;
    EXPECT_EQ(manager.current.vaild, 0);
    // The time was set with " 00:00:00" and comes back cut to the date.
    EXPECT_EQ(manager.current.time, "2023-05-01");
    EXPECT_EQ(Scalar("select \"time\" || '|' || vaild || '|' || \"data\" from reportinfo;"),
              "2023-05-01|0|" + manager.current.data);
    // The 35 characters end just after "90.", the mean of four equal levels, so the decimals are
    // left out of the comparison.
    EXPECT_EQ(manager.current.data.substr(0, 35), "(07-19),(19-22),(22-07),1,1,2,4,90.");
    EXPECT_EQ(CountWithRid("eventsource", rid), 2);
    EXPECT_EQ(CountWithRid("FlightEvents", rid), 4);
    // The originals stay unreported; the copies keep numbers and flight lists, without links.
    EXPECT_EQ(Scalar("select count(*) from FlightEvents where rid is null or rid = '';"), "5");
    EXPECT_EQ(Scalar("select group_concat(\"no\" || ':' || flightList, ' ') from (select * from "
                     "FlightEvents where rid = '" + rid + "' order by startTime);"),
              "0000001:A1 0000002:A2 0000003: 0000004:A3");
    // A copied event must point at the copied source of the same report. If it kept the original's
    // `sid`, the report would lose its source when the original is deleted.
    EXPECT_EQ(Scalar("select count(*) from FlightEvents e where rid = '" + rid +
                     "' and sid not in (select sid from eventsource where rid = '" + rid + "');"),
              "0");
}

TEST_F(ReportTest, ADayWithoutEventsGivesZeroCounts) {
    Generate("2023-05-01");
    // The expected levels come from the same computation on an empty list, so this test checks the
    // text format and not the figures.
    NoiseStatistics empty;
    ComputeNoiseStatistics({}, empty);
    char levels[64];
    std::snprintf(levels, sizeof levels, "%0.2f, %0.2f", empty.meanEpnl, empty.wecpnl);
    EXPECT_EQ(manager.current.data, std::string("(07-19),(19-22),(22-07),0,0,0,0,") + levels);
    // The total is the sum of the three counts, 12 + 3 + 2 = 17. Levels are rounded to two
    // decimals, and a blank stands before the last one.
    EXPECT_EQ(FormatReportData(7, 19, 22, 12, 3, 2, 88.456, 70.004),
              "(07-19),(19-22),(22-07),12,3,2,17,88.46, 70.00");
}

TEST_F(ReportTest, ReplacingOrDeletingAReportRemovesItsCopies) {
    AddMeasured("2023-05-01 08:00:00", "2023-05-01 09:00:00", {{"2023-05-01 08:30:00", "A1"}});
    Generate("2023-05-01");
    const std::string first = manager.current.rid;
    // The helper deletes the provisional report before it generates, so the first `rid` and its
    // copies are gone and one report remains.
    Generate("2023-05-01");
    const std::string second = manager.current.rid;
    EXPECT_EQ(Count("reportinfo"), 1);
    EXPECT_EQ(CountWithRid("FlightEvents", first) + CountWithRid("eventsource", first), 0);
    EXPECT_EQ(CountWithRid("FlightEvents", second), 1);

    // Saving replaces the saved report of the day; deleting it takes its copies along.
    ASSERT_TRUE(manager.DeleteReports(1));
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(Scalar("select vaild from reportinfo;"), "1");
    Generate("2023-05-01");
    // Here the saved report and a new provisional one exist side by side. The saved one has to go
    // before Save, so that the day ends up with a single report.
    manager.DeleteReports(1);
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(Count("reportinfo"), 1);
    EXPECT_EQ(CountWithRid("FlightEvents", second), 0);

    ASSERT_TRUE(manager.DeleteReports(1));
    // The row behind `current` has just been deleted, so Save has nothing to mark and returns
    // false.
    EXPECT_FALSE(manager.Save());
    EXPECT_EQ(Count("reportinfo"), 0);
    EXPECT_EQ(Scalar("select count(*) from FlightEvents where rid <> '';"), "0");
    EXPECT_EQ(Scalar("select count(*) from eventsource where rid <> '';"), "0");
    // With the originals gone the point holds nothing any more.
    EventSourceManager sources;
    // All copies are gone by now, so the query without a condition finds the one original source.
    sources.DeleteSources(Scalar("select sid from eventsource;"));
    EXPECT_FALSE(MonitorPointHasFlightEvents(mid));
}

TEST_F(ReportTest, ContentHasOneRowPerFlightWithTheFlightsDetails) {
    FlightInfoRow f;
    f.aid = aid;
    f.fltd = "CA1";
    f.atot = "2023-05-01 08:21:00";  // 9 minutes before the event
    f.type = "1";
    f.ity = "A320";
    f.rwyd = "09L";
    f.direct = "北";
    ASSERT_TRUE(InsertFlightInfo(f));
    // Stored with type "0", which would show as 降落. The blank type in its row below therefore
    // proves that a flight 11 minutes away gives no details, while 9 minutes still does.
    AddFlight(aid, "MU2", "2023-05-01 08:19:00", "0000002", "0");  // 11 minutes before
    AddFlight(aid, "CZ3", "2023-05-01 08:35:00", "0000003", "0");
    AddMeasured("2023-05-01 08:00:00", "2023-05-01 09:00:00",
                {{"2023-05-01 08:30:00", "CA1,MU2,,CZ3"}, {"2023-05-01 08:45:00", ""}});
    Generate("2023-05-01");
    manager.LoadContent();

    EXPECT_EQ(manager.content.header.pointName, "P1");
    EXPECT_EQ(manager.content.header.pointLocation, "跑道东端");
    const auto& rows = manager.content.rows;
    ASSERT_EQ(rows.size(), 4u);
    auto line = [](const ReportEventRow& r) {
        return r.WactchStartTime + "|" + r.WactchEndTime + "|" + r.StartTime + "|" + r.EndTime +
               "|" + r.MaxLa + "|" + r.Lepn + "|" + r.Td + "|" + r.FLTD + "|" + r.Type + "|" +
               r.ITY + "|" + r.RWYD + "|" + r.Direct;
    };
    const std::string w = "2023-05-01 08:00:00|2023-05-01 09:00:00|";
    EXPECT_EQ(line(rows[0]),
              w + "2023-05-01 08:30:00|2023-05-01 08:30:00|0.0|90.0|0.0|CA1|起飞|A320|09L|北");
    // Further flights of an event repeat the source's times but leave the event's own columns
    // blank, so a measurement appears once.
    EXPECT_EQ(line(rows[1]), w + "|||||MU2||||");
    EXPECT_EQ(line(rows[2]), w + "|||||CZ3|降落|||");
    EXPECT_EQ(line(rows[3]), w + "2023-05-01 08:45:00|2023-05-01 08:45:00|0.0|90.0|0.0|||||");

    std::string name;
    manager.GetExportName(name);
    // The point's name and the date without its dashes.
    EXPECT_EQ(name, "P1_20230501");
}

TEST_F(ReportTest, SavedReportsOfTheAirport) {
    manager.LoadReports(aid);
    EXPECT_EQ(manager.current.vaild, 255);
    EXPECT_TRUE(manager.current.rid.empty());

    const std::string other = AddPoint(aid, "P2");
    Generate("2023-05-01");
    manager.Save();
    manager.current.mid = other;
    Generate("2023-05-02");
    manager.Save();
    // LoadReports lists newest first and selects the first entry.
    Generate("2023-05-03");  // provisional: not listed
    manager.LoadReports(aid);
    ASSERT_EQ(manager.reports.size(), 2u);
    EXPECT_EQ(manager.reports[0].time, "2023-05-02");
    EXPECT_EQ(manager.reports[1].time, "2023-05-01");
    EXPECT_EQ(manager.current.rid, manager.reports[0].rid);
    manager.Select(1);
    EXPECT_EQ(manager.current.mid, mid);
    // An airport without reports must also clear the selection left from the previous airport.
    manager.LoadReports(AddAirport("B"));
    EXPECT_EQ(manager.current.vaild, 255);
}

TEST_F(ReportTest, AFailedGenerationLeavesNothing) {
    AddMeasured("2023-05-01 08:00:00", "2023-05-01 09:00:00", {{"2023-05-01 08:30:00", "A1"}});
    Generate("2023-05-01");
    const std::string before = manager.current.rid;
    // The trigger is created after the first report exists, so that one is complete and the next
    // copy of an event aborts midway.
    Sql("create trigger no_copies before insert on FlightEvents begin "
        "select raise(abort, 'refused'); end;");
    manager.current.time = "2023-05-01";
    EXPECT_THROW(manager.Generate(), CppSQLite3Exception);
    EXPECT_EQ(Scalar("select rid from reportinfo;"), before);
    EXPECT_EQ(CountWithRid("FlightEvents", before), 1);
    // The original and the first report's copy: a source copied by the failed run has been rolled
    // back.
    EXPECT_EQ(Count("eventsource"), 2);
    // Autocommit is on again, so the exception left no transaction open that would hold back later
    // statements.
    EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST_F(ReportTest, TheDataManagerHoldsTheReports) {
    ASSERT_NE(GetDataManager().reportManager, nullptr);
    EXPECT_EQ(GetDataManager().reportManager->current.vaild, 255);
}
