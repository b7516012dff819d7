/*
 * Runs the site model against a real database, which the fixture recreates for each test, so the
 * expected lists and numbers hold only the rows a test adds. Rows added through the fixture's
 * helpers go around the table objects, and this shows which lookups read loaded lists and which
 * query the store. The last test saves through the table objects instead, where the airport list
 * follows each change. The direction text check needs no database and runs without the fixture.
 */
#include "StoreFixture.h"
#include "airportstore/StoreChanges.h"

using SiteModelTest = StoreTest;

TEST_F(SiteModelTest, InitBuildsTheDictionaries) {
    const std::string a1 = AddAirport("A1");
    const std::string a2 = AddAirport("A2");
    SiteModel& site = GetSiteModel();
    site.Init();
    ASSERT_NE(site.GetCodeList(0), nullptr);
    ASSERT_EQ(site.GetCodeList(0)->size(), 2u);
    // A2 was added second yet is expected at index 0, so the order of the list is part of what is
    // checked. For airports, code and value both hold the id.
    EXPECT_EQ(site.GetCodeList(0)->at(0).displayName, "A2");
    EXPECT_EQ(site.GetCodeList(0)->at(0).code, a2);
    EXPECT_EQ(site.GetCodeList(0)->at(0).value, a2);
    ASSERT_EQ(site.GetCodeList(2)->size(), 4u);
    EXPECT_EQ(site.GetCodeList(2)->at(3).displayName, "未知");
    EXPECT_EQ(site.GetCodeList(1), nullptr);
    EXPECT_EQ(site.GetCodeList(3), nullptr);
    EXPECT_NE(GetDataManager().airportTable, nullptr);
    EXPECT_NE(GetDataManager().flightEventTable, nullptr);

    // Init twice keeps one set of directions.
    site.Init();
    EXPECT_EQ(site.GetCodeList(2)->size(), 4u);
}

TEST_F(SiteModelTest, CodesAndNamesTranslateThroughTheCache) {
    const std::string a1 = AddAirport("A1");
    SiteModel& site = GetSiteModel();
    site.Init();
    EXPECT_EQ(site.CodeToName(2, "254"), "全部");
    EXPECT_EQ(site.codeCache[2].code, "254");
    EXPECT_EQ(site.CodeToName(2, "7"), "");
    // A failed lookup must leave the cached pair alone: after "7" finds nothing, the cache still
    // holds "254" from the hit before it.
    EXPECT_EQ(site.codeCache[2].code, "254");
    EXPECT_EQ(site.NameToCode(2, "出港"), "1");
    EXPECT_EQ(site.CodeToName(2, "1"), "出港");

    EXPECT_EQ(site.NameToCode(0, "A1"), a1);
    EXPECT_EQ(site.CodeToName(0, a1), "A1");
    const std::string later = AddAirport("Later");
    // The insert bypassed the table objects, so the airport list loaded by Init does not know the
    // new row in either direction. An unknown kind such as 5 also yields an empty string.
    EXPECT_EQ(site.CodeToName(0, later), "");
    EXPECT_EQ(site.NameToCode(0, "Later"), "");
    EXPECT_EQ(site.CodeToName(5, "x"), "");
}

TEST_F(SiteModelTest, MonitorPointsComeFromTheDatabase) {
    const std::string a1 = AddAirport("A1");
    const std::string a2 = AddAirport("A2");
    const std::string p1 = AddPoint(a1, "P1");
    AddPoint(a2, "P2");
    SiteModel& site = GetSiteModel();
    site.Init();
    // An empty airport id means no filter, so the points of both airports come back.
    EXPECT_EQ(site.LoadMonitorPoints("").size(), 2u);
    EXPECT_EQ(site.monitorPointAirportId, "");
    const auto& points = site.LoadMonitorPoints(a1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].displayName, "P1");
    EXPECT_EQ(site.monitorPointAirportId, a1);

    EXPECT_EQ(site.NameToCode(1, "P1"), p1);
    Sql("update monitorpoint set name = 'Renamed' where mid = '" + p1 + "';");
    // Raw SQL renames the point and no reload follows, so the old name can only vanish if lookups
    // of kind 1 ask the database each time.
    EXPECT_EQ(site.NameToCode(1, "P1"), "");
    EXPECT_EQ(site.NameToCode(1, "Renamed"), p1);
    EXPECT_EQ(site.CodeToName(1, p1), "Renamed");
}

TEST_F(SiteModelTest, SerialNumbersPerAirportDateAndDay) {
    const std::string a1 = AddAirport("A1");
    const std::string a2 = AddAirport("A2");
    SiteModel& site = GetSiteModel();
    EXPECT_EQ(site.NextSerialNo(0, a1, "2023-05-01"), "0000001");
    AddFlight(a1, "F1", "2023-05-01 08:00:00", "0000007");
    AddFlight(a1, "F2", "2023-05-01 09:00:00", "0000003");
    AddFlight(a1, "F3", "2023-05-02 09:00:00", "0000010");
    // The next number is the highest one of that airport and date plus one: with 7 and 3 stored it
    // is 8, neither the row count plus one (3) nor the last inserted plus one (4).
    EXPECT_EQ(site.NextSerialNo(0, a1, "2023-05-01"), "0000008");
    EXPECT_EQ(site.NextSerialNo(0, a2, "2023-05-01"), "0000001");
    EXPECT_EQ(site.NextSerialNo(0, a1, "2023-05-02"), "0000011");

    const std::string m1 = AddPoint(a1, "P1");
    const std::string m2 = AddPoint(a2, "P2");
    EXPECT_EQ(site.NextSerialNo(1, "", "2023-05-01 08:00:00"), "0000001");
    AddEvent(m1, "S", "2023-05-01 08:00:00", "0000001");
    // For events the airport argument has no effect and only the day of the timestamp counts, so
    // 12:00 continues from the event at 08:00. The numbering also runs across the points of
    // different airports, as the next step shows with m2.
    EXPECT_EQ(site.NextSerialNo(1, "ignored", "2023-05-01 12:00:00"), "0000002");
    AddEvent(m2, "S", "2023-05-01 09:00:00", "0000002");
    EXPECT_EQ(site.NextSerialNo(1, "", "2023-05-01"), "0000003");
    EXPECT_EQ(site.NextSerialNo(1, "", "2023-05-02 00:00:00"), "0000001");
    EXPECT_EQ(site.NextSerialNo(2, a1, "2023-05-01"), "0000000");
}

TEST(SiteModelText, NormaliseDirectionText) {
    const std::pair<const char*, const char*> cases[] = {
        {"降落", "降落"}, {"0", "降落"}, {"起飞", "起飞"}, {"1", "起飞"},
        {"进港", ""},     {"出港", ""},   {"2", ""},       {"", ""},
    };
    // Only the two words and the digits 0 and 1 are accepted; "出港" gives an empty string here
    // although the direction list knows it. The streamed input names the failing case.
    for (const auto& [in, out] : cases) EXPECT_EQ(SiteModel::NormaliseDirectionText(in), out) << in;
}

// A save or deletion through the table objects reaches the site model's airports (renamed ones
// too, past the cache) before any listener hears of it; a listener that is gone hears nothing.
TEST_F(SiteModelTest, ChangesThroughTheTablesReachTheDictionaryAndTheListeners) {
    SiteModel& site = GetSiteModel();
    site.Init();
    AirportTable& airports = *GetDataManager().airportTable;
    airports.Load();
    // Declared before the listener, so it is destroyed after it; the callback holds a reference to
    // it.
    std::vector<std::string> heard;
    auto listener = store::ListenToStoreChanges([&](unsigned changes) {
        // Looking the name up inside the callback proves the order: the entry shows the new name
        // only if the airport list was updated before the call.
        heard.push_back(std::to_string(changes) + ":" + site.CodeToName(0, airports.current.aid));
    });
    airports.ClearCurrent();
    airports.current.airportname = "New";
    ASSERT_TRUE(airports.Save());
    const std::string aid = airports.current.aid;
    EXPECT_EQ(site.NameToCode(0, "New"), aid);
    airports.current.airportname = "Renamed";
    ASSERT_TRUE(airports.Save());
    EXPECT_EQ(site.CodeToName(0, aid), "Renamed");

    MonitorPointManager& points = *GetDataManager().monitorPointManager;
    points.ClearCurrent();
    points.current.aid = aid;
    points.current.name = "P";
    ASSERT_TRUE(points.Save());
    ASSERT_TRUE(points.Delete(points.current.mid));
    ASSERT_TRUE(airports.Delete(aid));
    EXPECT_EQ(site.CodeToName(0, aid), "");
    // Airport changes arrive as 1 and monitoring point changes as 2. The final "1:" has no name
    // because the deleted airport has already left the list.
    EXPECT_EQ(heard, (std::vector<std::string>{"1:New", "1:Renamed", "2:Renamed", "2:Renamed", "1:"}));

    // Assigning an empty subscription ends the old one. The count stays at 5 while the new airport
    // is still found, so updating the list does not depend on a listener.
    listener = store::StoreChangeSubscription();
    airports.ClearCurrent();
    airports.current.airportname = "Unheard";
    ASSERT_TRUE(airports.Save());
    EXPECT_EQ(heard.size(), 5u);
    EXPECT_EQ(site.NameToCode(0, "Unheard"), airports.current.aid);
}
