/*
 * Gives store tests a private database and short helpers to fill it. The connection and the data
 * manager are shared by the whole process, so setup and teardown close and redirect them around
 * each test. The add helpers return the id of the new row, which feeds the next one: an airport id
 * makes points and flights, a point id makes sources and events, and a flight and an event can
 * then be linked.
 */
#pragma once
// A fresh airport-noise database for each test: the program folder points at a new temporary
// folder, so the store creates db/data.db there from its schema on InitTables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "airportstore/AirportTable.h"
#include "airportstore/DataManager.h"
#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/SiteModel.h"
#include "foundation/DbConnection.h"
#include "platform/os/Paths.h"

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Closing comes first so that no connection from an earlier test stays open while the
        // folder changes; InitTables must come after SetProgramFolder, which decides where the
        // database is created.
        GetDatabase().Close();
        // The process id keeps test programs running at the same time apart. The test name lacks
        // its suite, so equal names in two suites share a folder, which is emptied before use.
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvex-store-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        tarvex::os::SetProgramFolder(folder_);
        GetDataManager().InitTables();
        // The airport list a view loaded from another test's database is not this one's.
        GetDataManager().airportTable->airports.clear();
    }

    void TearDown() override {
        GetDatabase().Close();
        tarvex::os::SetProgramFolder({});
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not fail the
        // test.
        std::filesystem::remove_all(folder_, ec);
    }

    // Runs raw SQL for fixtures the table functions cannot make (NULL columns, broken tables).
    static void Sql(const std::string& sql) { GetDatabase().execDML(sql); }

    // Returns the first column of the first row as text. The two markers let a test tell a missing
    // row from a NULL, and both from an empty string.
    static std::string Scalar(const std::string& sql) {
        CppSQLite3Query q = GetDatabase().execQuery(sql);
        if (q.eof()) return "<no row>";
        const char* v = q.fieldValue(0);
        return v ? v : "<null>";
    }

    static int Count(const std::string& table) {
        return std::stoi(Scalar("select count(*) from " + table + ";"));
    }

    static std::string AddAirport(const std::string& name) {
        AirportRow a;
        a.airportname = name;
        // EXPECT rather than ASSERT, here and in the other add helpers, because ASSERT returns
        // without a value and cannot be used in a function that returns a string.
        EXPECT_TRUE(InsertAirport(a));
        return a.aid;
    }

    static std::string AddPoint(const std::string& aid, const std::string& name,
                                const std::string& mainchannel = "") {
        MonitorPointRow m;
        m.aid = aid;
        m.name = name;
        m.mainchannel = mainchannel;
        EXPECT_TRUE(InsertMonitorPoint(m));
        return m.mid;
    }

    static std::string AddFlight(const std::string& aid, const std::string& fltd,
                                 const std::string& atot, const std::string& no = "0000001",
                                 const std::string& type = "0") {
        FlightInfoRow f;
        f.aid = aid;
        f.fltd = fltd;
        f.atot = atot;
        // The date is the first ten characters of the time: "2023-05-01 08:00:00" gives
        // "2023-05-01".
        f.date = atot.substr(0, 10);
        f.no = no;
        f.type = type;
        EXPECT_TRUE(InsertFlightInfo(f));
        return f.fid;
    }

    static std::string AddSource(const std::string& mid, const std::string& start,
                                 const std::string& end) {
        EventSourceRow s;
        s.mid = mid;
        s.startTime = start;
        s.endTime = end;
        EXPECT_TRUE(InsertEventSource(s));
        return s.sid;
    }

    static std::string AddEvent(const std::string& mid, const std::string& sid,
                                const std::string& start, const std::string& no,
                                double lepn = 80, double lae10 = 80) {
        FlightEventRow e;
        e.mid = mid;
        e.sid = sid;
        e.startTime = start;
        // The event ends when it starts, and the lae15 value below repeats lae10; tests that need
        // a duration or differing levels must build their own row.
        e.endTime = start;
        e.no = no;
        e.lepn = lepn;
        e.lae10 = lae10;
        e.lae15 = lae10;
        e.type = 1;
        EXPECT_TRUE(InsertFlightEvent(e));
        return e.eid;
    }

    // Links a flight and an event and refreshes both derived texts, as the writers of links do.
    static void Link(const std::string& fid, const std::string& eid) {
        // The link must exist before the two texts are derived from it. A failure here leaves only
        // this helper, skipping both refreshes, and the calling test carries on.
        ASSERT_TRUE(InsertEventMapFlight(fid, eid));
        RefreshRelatedEvent(fid);
        RebuildFlightList(eid);
    }

    std::filesystem::path folder_;
};
