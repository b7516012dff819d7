/*
 * Covers how the database comes into being and how the program starts on it: the tables and their
 * columns, a start that fails and is tried again, a start on a worker thread, and creation by
 * several threads at once. Tests on StoreTest get an opened store, while the plain tests close the
 * shared database, point the program folder at a temporary place and restore both at the end.
 * Database, data manager and program folder are shared by the whole process, so the closing steps
 * of each test matter to the next. Folder names carry the process id to keep parallel runs apart.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "StoreFixture.h"

namespace {

std::vector<std::string> Columns(const std::string& table) {
    std::vector<std::string> names;
    // SQLite returns one row per column in the order of definition, with the name in field 1.
    CppSQLite3Query q = GetDatabase().execQuery("pragma table_info(" + table + ");");
    while (!q.eof()) {
        names.push_back(q.fieldValue(1));
        q.nextRow();
    }
    return names;
}

}  // namespace

using SchemaTest = StoreTest;

TEST_F(SchemaTest, FreshStartCreatesEveryTableWithItsColumnsInOrder) {
    EXPECT_TRUE(std::filesystem::exists(folder_ / "db" / "data.db"));
    // Names are compared exactly and in order, including spellings such as `loction` and `vaild`,
    // because statements elsewhere use the same names.
    const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
        {"airport", {"aid", "airportname", "describe", "createdate", "updatedate"}},
        {"monitorpoint",
         {"mid", "aid", "name", "loction", "mainchannel", "subchannel", "longitude", "latitude",
          "createdate", "updatedate"}},
        {"flightinfo",
         {"fid", "aid", "no", "date", "fltd", "type", "rwyd", "atot", "ity", "direct",
          "relatedEvent", "createdate", "updatedate"}},
        {"FlightEvents",
         {"eid", "rid", "mid", "sid", "no", "startTime", "endTime", "maxLA", "lepn", "td",
          "lae(10)", "lae(15)", "flightList", "type", "createdate", "updatedate"}},
        {"EventMapFlight", {"fid", "eid"}},
        {"eventsource",
         {"sid", "rid", "mid", "filename", "startTime", "endTime", "dayTimes", "eveningTimes",
          "nightTimes", "lwecpn", "lae(10)", "lae(15)", "image", "createdate", "updatedate"}},
        {"reportinfo", {"rid", "aid", "mid", "time", "data", "name", "vaild", "createdate"}},
    };
    for (const auto& [table, columns] : tables) {
        EXPECT_EQ(Columns(table), columns) << table;
    }
    // Seven tables and no more. An AUTOINCREMENT column would add SQLite's own sqlite_sequence
    // table to this count.
    EXPECT_EQ(Scalar("select count(*) from sqlite_master where type = 'table';"), "7");
}

TEST_F(SchemaTest, ExistingDatabaseIsKept) {
    AddAirport("Keep");
    GetDatabase().Close();
    // Opening again runs through the same initialisation as a first start, which must not replace
    // a file that has its tables.
    GetDataManager().InitTables();
    EXPECT_EQ(Count("airport"), 1);
}

TEST_F(SchemaTest, TableNamesMatchWithoutCase) {
    AddAirport("A");
    EXPECT_EQ(Scalar("select count(*) from AIRPORT;"), "1");
    EXPECT_EQ(Scalar("select count(*) from FlightInfo;"), Scalar("select count(*) from flightinfo;"));
    EXPECT_EQ(Scalar("select count(*) from flightevents;"), "0");
}

TEST_F(SchemaTest, SerialNumbersKeepTheirLeadingZeros) {
    const std::string aid = AddAirport("A");
    const std::string fid = AddFlight(aid, "CA1", "2023-05-01 08:15:00", "0000001");
    FlightInfoRow f;
    ASSERT_TRUE(SelectFlightInfoById(fid, f));
    EXPECT_EQ(f.no, "0000001");
    // In a column with integer affinity SQLite would turn "0000001" into 1, so the column has to
    // be text.
    EXPECT_EQ(Scalar("select typeof(\"no\") from flightinfo;"), "text");
}

TEST_F(SchemaTest, NullColumnsReadAsEmptyTextAndZero) {
    Sql("insert into FlightEvents (eid) values ('E1');");
    FlightEventRow e;
    // Old values are set beforehand to show that a NULL column resets its field and does not leave
    // it as it was.
    e.mid = "stale";
    e.lepn = 5;
    ASSERT_TRUE(SelectFlightEventById(e, "E1"));
    EXPECT_EQ(e.mid, "");
    EXPECT_EQ(e.flightList, "");
    EXPECT_EQ(e.lepn, 0);
    EXPECT_EQ(e.type, 0);
}

TEST_F(SchemaTest, EmptyDatabaseFileIsCreatedFromTheSchema) {
    GetDatabase().Close();
    // Replaces the database with a file of zero bytes. The path exists, so a start that looked at
    // existence alone would find no tables.
    const auto path = folder_ / "db" / "data.db";
    std::filesystem::remove(path);
    { std::FILE* f = std::fopen(path.c_str(), "wb"); std::fclose(f); }
    GetDataManager().InitTables();
    EXPECT_EQ(Count("airport"), 0);
}

TEST(DataStoreStart, FailureToOpenIsAMessage) {
    // This test has no fixture, so it closes whatever store an earlier test left open.
    GetDatabase().Close();
    // A program folder below a plain file: the db folder cannot be made.
    const auto file = std::filesystem::temp_directory_path() /
                      ("tarvex-store-blocker-" + std::to_string(::getpid()));
    { std::FILE* f = std::fopen(file.c_str(), "wb"); std::fclose(f); }
    tarvex::os::SetProgramFolder(file);
    std::string error;
    EXPECT_FALSE(StartDataStore(error));
    // In the user's words alone: the folder that could not be made and why.
    EXPECT_EQ(error.rfind("无法创建文件夹 " + (file / "db").string() + "：", 0), 0u) << error;
    EXPECT_FALSE(GetDatabase().IsOpened());

    // The table objects exist and stay empty; the manager names the file and the reason, and
    // every statement answers with both.
    DataManager& manager = GetDataManager();
    EXPECT_FALSE(manager.IsStoreOpen());
    const std::string dbFile = (file / "db" / "data.db").string();
    EXPECT_EQ(manager.StoreFileName(), dbFile);
    EXPECT_EQ(manager.StoreErrorText(), error);
    // Callers can use these pointers without a check even when the start failed, because errors
    // appear at the first statement instead.
    ASSERT_NE(manager.airportTable, nullptr);
    ASSERT_NE(manager.flightDetailManager, nullptr);
    ASSERT_NE(manager.flightInfoManager, nullptr);
    ASSERT_NE(manager.monitorPointManager, nullptr);
    ASSERT_NE(manager.eventSourceManager, nullptr);
    ASSERT_NE(manager.flightEventTable, nullptr);
    EXPECT_TRUE(manager.airportTable->airports.empty());
    EXPECT_TRUE(manager.monitorPointManager->monitorPoints.empty());
    try {
        manager.airportTable->Load();
        ADD_FAILURE() << "a closed store read its airports";
    } catch (const CppSQLite3Exception& e) {
        const std::string text = e.MessageText();
        EXPECT_NE(text.find(dbFile), std::string::npos) << text;
        // The message for the user is built from the file name and the stored start error, so both
        // must survive the failed start.
        EXPECT_EQ(e.UserText(), "数据库 " + dbFile + " 未能打开：" + error);
    }
    EXPECT_TRUE(manager.airportTable->airports.empty());
    AirportRow row;
    row.airportname = "A";
    EXPECT_THROW(InsertAirport(row), CppSQLite3Exception);

    // The program folder is reset before the blocking file goes, so nothing refers to a path that
    // is gone.
    tarvex::os::SetProgramFolder({});
    std::filesystem::remove(file);

    // Once the database can be opened, the same objects work on it.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarvex-store-retry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    tarvex::os::SetProgramFolder(folder);
    // The address is kept to show that a second start reuses the objects. Code that holds a
    // pointer from the failed start keeps working.
    AirportTable* const airports = manager.airportTable;
    EXPECT_TRUE(StartDataStore(error));
    EXPECT_TRUE(manager.IsStoreOpen());
    EXPECT_TRUE(manager.StoreErrorText().empty());
    EXPECT_EQ(manager.airportTable, airports);
    // The same row that was refused above now goes in.
    EXPECT_TRUE(InsertAirport(row));
    GetDatabase().Close();
    tarvex::os::SetProgramFolder({});
    std::filesystem::remove_all(folder);
}

namespace {

// A hold on the start's worker that the test lets go.
struct WorkerHold {
    std::promise<void> released;
    // Must be declared after `released`, since members are initialised in that order and this one
    // takes its future.
    std::shared_future<void> go = released.get_future().share();
    // The hold keeps its own copy of the shared future, so the worker can wait on it without
    // touching this object.
    WorkerHold() { SetDataStoreStartHold([go = go] { go.wait(); }); }
    ~WorkerHold() { SetDataStoreStartHold(nullptr); }
    // Lets the worker go after `ms` from a thread of its own, while the test waits for the store.
    std::thread ReleaseAfter(int ms) {
        return std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            released.set_value();
        });
    }
};

}  // namespace

TEST(DataStoreStart, OnAWorkerWhatNeedsTheStoreMeanwhileWaitsForItWhole) {
    // A store that already holds an airport.
    GetDatabase().Close();
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarvex-store-worker-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    tarvex::os::SetProgramFolder(folder);
    GetDataManager().InitTables();
    AirportRow row;
    row.airportname = "先有的机场";
    ASSERT_TRUE(InsertAirport(row));
    GetDatabase().Close();
    // Drops cached lists, so the request below has to read from the store and therefore wait for
    // it.
    GetSiteModel().ClearDictionaries();

    // Written by a callback while this thread reads it, hence atomic. The other two are plain
    // variables because the second callback is expected on the waiting thread, which is checked by
    // its id.
    std::atomic<bool> done{false};
    int finished = 0;
    std::thread::id finishedOn;
    {
        WorkerHold hold;
        BeginDataStoreStart([&] { done = true; }, [&] {
            ++finished;
            finishedOn = std::this_thread::get_id();
        });
        // Held: the caller has gone on, nothing is open yet.
        EXPECT_TRUE(DataStoreStarting());
        // Gives the worker time to go wrong: if the hold did not stop it, `done` could be set by
        // now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
        // The dictionaries asked for meanwhile come once the store has opened, whole.
        std::thread release = hold.ReleaseAfter(100);
        // Blocks for about 100 ms until the hold is released, then completes the start on this
        // thread before it reads the airports.
        const std::vector<CodeItem>* airports = GetSiteModel().GetCodeList(SiteModel::kAirports);
        release.join();
        EXPECT_TRUE(done);
        EXPECT_FALSE(DataStoreStarting());
        // Finished once, by the thread that waited.
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(finishedOn, std::this_thread::get_id());
        ASSERT_NE(airports, nullptr);
        ASSERT_EQ(airports->size(), 1u);
        EXPECT_EQ((*airports)[0].displayName, "先有的机场");
        ASSERT_NE(GetSiteModel().GetCodeList(SiteModel::kDirections), nullptr);
        EXPECT_EQ(GetSiteModel().GetCodeList(SiteModel::kDirections)->size(), 4u);
    }
    std::string error = "untouched";
    // Asking again after the start is complete returns the same result. It leaves the error text
    // alone on success and does not run the callback a second time.
    EXPECT_TRUE(FinishDataStoreStart(error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(GetDataManager().IsStoreOpen());
    EXPECT_EQ(finished, 1);
    GetDatabase().Close();
    tarvex::os::SetProgramFolder({});
    std::filesystem::remove_all(folder);
}

TEST(DataStoreStart, OnAWorkerAStoreThatCannotBeMadeGivesTheSameErrorToWhatWaitedForIt) {
    GetDatabase().Close();
    // A program folder below a plain file: the db folder cannot be made.
    const auto file = std::filesystem::temp_directory_path() /
                      ("tarvex-store-worker-blocker-" + std::to_string(::getpid()));
    { std::FILE* f = std::fopen(file.c_str(), "wb"); std::fclose(f); }
    tarvex::os::SetProgramFolder(file);
    const std::string dbFile = (file / "db" / "data.db").string();
    {
        WorkerHold hold;
        // The outcome is known to `finished` before the statement that waited for it fails.
        std::string told;
        // The first callback may be null. Calling FinishDataStoreStart from inside the second one
        // is allowed and returns the outcome.
        BeginDataStoreStart(nullptr, [&] {
            std::string error;
            if (!FinishDataStoreStart(error)) told = error;
        });
        std::thread release = hold.ReleaseAfter(50);
        AirportRow row;
        row.airportname = "A";
        try {
            // The insert waits for the worker, the callback fills `told`, and then the statement
            // throws. The expected text uses `told`, so an exception that came first would not
            // match.
            InsertAirport(row);
            ADD_FAILURE() << "a store that could not be made took a row";
        } catch (const CppSQLite3Exception& e) {
            EXPECT_EQ(told.rfind("无法创建文件夹 ", 0), 0u) << told;
            EXPECT_EQ(e.UserText(), "数据库 " + dbFile + " 未能打开：" + told);
        }
        release.join();
    }
    std::string error;
    // The failure is remembered: a later call returns the same error without another start.
    EXPECT_FALSE(FinishDataStoreStart(error));
    EXPECT_EQ(error.rfind("无法创建文件夹 " + (file / "db").string() + "：", 0), 0u) << error;
    EXPECT_EQ(GetDataManager().StoreErrorText(), error);
    EXPECT_FALSE(GetDataManager().IsStoreOpen());
    tarvex::os::SetProgramFolder({});
    std::filesystem::remove(file);
}

TEST(DataStoreStart, SchemaTextIsBuiltIn) {
    // The schema text is available with no database open. IF NOT EXISTS lets it run over existing
    // tables without an error.
    EXPECT_NE(std::string(DatabaseSchema()).find("CREATE TABLE IF NOT EXISTS FlightEvents"),
              std::string::npos);
}

TEST(DatabaseCreation, ConcurrentStartsShareOneDatabaseAndLeaveNoTemporaryFiles) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarvex-create-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto path = folder / "db" / "data.db";
    std::vector<std::thread> starts;
    // The folder does not exist yet, so eight threads compete to create both it and the file. They
    // refer to the local `path`, which is why all are joined before the test goes on.
    for (int i = 0; i < 8; ++i) starts.emplace_back([&] { CreateDatabaseIfMissing(path); });
    for (auto& t : starts) t.join();

    // A database that is in use must survive a later start.
    {
        CppSQLite3DB db;
        db.open(path.string());
        db.execDML("insert into airport (aid, airportname) values ('A1', 'kept');");
        // Called while the connection is open and holds a row. Replacing the file now would
        // separate the connection from the path and lose the row.
        CreateDatabaseIfMissing(path);
        EXPECT_EQ(db.execScalar("select count(*) from airport;"), 1);
        db.close();
    }
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder / "db")) {
        (void)e;
        ++entries;
    }
    // Counted after the connection is closed, so the database itself is the one entry left, with
    // no temporary or journal file beside it.
    EXPECT_EQ(entries, 1);
    std::filesystem::remove_all(folder);
}

// A link at the database's place that leads nowhere is refused, and the refusal says so in the
// user's language (not the cause of a later look at the file).
TEST(DatabaseCreation, ADanglingLinkIsRefusedWithItsOwnCause) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarvex-dangling-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "db");
    const auto path = folder / "db" / "data.db";
    // Following this link finds nothing, so a plain existence test would report a missing file and
    // creation would go on through the link.
    std::filesystem::create_symlink(folder / "nowhere" / "data.db", path);
    std::string text;
    try {
        CreateDatabaseIfMissing(path);
    } catch (const CppSQLite3Exception& e) {
        // If nothing is thrown, `text` stays empty and the first check below fails.
        text = e.UserText();
    }
    EXPECT_NE(text.find("无法创建数据库文件 " + path.string() + "：此处是一个指向不存在位置的链接"),
              std::string::npos) << text;
    // Neither the library's English wording nor the general reason for a missing file may show up
    // in the user's text.
    EXPECT_EQ(text.find("Unable"), std::string::npos) << text;
    EXPECT_EQ(text.find("CPPSQLITE_ERROR"), std::string::npos) << text;
    EXPECT_EQ(text.find("文件或文件夹不存在"), std::string::npos) << text;
    // The refusal changes nothing on disk: the link stays, and the folder it points to is not
    // created.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
    std::filesystem::remove_all(folder);
}
