#pragma once
// The process-wide entry points of the airport-noise store: the database connection, the
// data manager with its table objects, and the opening of db/data.db in the user's data folder.
#include <filesystem>
#include <functional>
#include <string>

class DbConnection;
class AirportTable;
class CorrelationManager;
class FlightDetailManager;
class FlightInfoManager;
class MonitorPointManager;
class FlightImporter;
class EventSourceManager;
class FlightEventTable;
class ReportManager;

// The one connection to the program's database. Built on first use, closed at exit.
DbConnection& GetDatabase();

// The database file: <the user's data folder>/db/data.db.
std::filesystem::path DatabasePath();

// Creates the database file with the program's schema when it is missing (or empty), making
// its folder as needed. Throws CppSQLite3Exception when it cannot be created.
void CreateDatabaseIfMissing(const std::filesystem::path& path);

// The schema the database is created with (the text of UI/res/schema.sql).
const char* DatabaseSchema();

// Owns the table objects behind the views, one per view family, in slot order. The objects
// live until the process ends.
class DataManager {
public:
    AirportTable* airportTable = nullptr;                // slot 0
    CorrelationManager* correlationManager = nullptr;    // slot 1
    FlightDetailManager* flightDetailManager = nullptr;  // slot 2
    FlightInfoManager* flightInfoManager = nullptr;      // slot 3
    MonitorPointManager* monitorPointManager = nullptr;  // slot 4
    FlightImporter* flightImporter = nullptr;            // slot 5
    EventSourceManager* eventSourceManager = nullptr;    // slot 6
    FlightEventTable* flightEventTable = nullptr;        // slot 7
    ReportManager* reportManager = nullptr;              // slot 8

    // Creates the table objects, each empty, then opens the connection on the database beside
    // the executable (created from the schema when missing) unless it is open already. Throws
    // CppSQLite3Exception when the database cannot be opened; the table objects exist all the
    // same: their lists stay empty and every statement function throws with the reason.
    void InitTables();
    // InitTables in two: the table objects (no disk), then the connection on the database
    // (created when missing). OpenStore throws as InitTables does.
    void CreateTableObjects();
    void OpenStore();

    // Whether the store's database is open (false before InitTables and after it failed).
    bool IsStoreOpen() const;
    // The database file that InitTables opened or tried to open (empty before the first try).
    const std::string& StoreFileName() const;
    // Why the database could not be opened; empty once it is open or before the first try.
    const std::string& StoreErrorText() const;

private:
    std::string storeFileName;
    std::string storeErrorText;
};

DataManager& GetDataManager();

// Start-up of the store for the application: SiteModel::Init with its failure turned into a
// message. Returns false with the text to show when the database cannot be opened or read.
bool StartDataStore(std::string& errorText);

// The same start on a worker, for the application: the database made on the first start (its
// file written and synced), opened and its dictionaries read never hold the calling thread.
// BeginDataStoreStart creates the table objects at once and then hands the connection, the
// manager's file name and error and the site model's dictionaries to the worker. Until the start
// is finished those belong to the worker: every statement of the store and every read of the
// dictionaries waits for it first (AwaitDataStoreStart), so that what needs the store meanwhile
// gets the open store or its error, never a half-made one. The worker calls `wake` when its work
// is done (on the worker: the application has its UI thread call AwaitDataStoreStart then); the
// thread that finishes the start (the first AwaitDataStoreStart after the work, whichever thread
// and call it is) then calls `finished` once, before the store is used, so that the outcome
// is told before anything that waited for the store goes on. The settings are not read again
// (the application has read them).
void BeginDataStoreStart(std::function<void()> wake, std::function<void()> finished);
// Waits for the worker of BeginDataStoreStart when one runs (at once otherwise). Safe on any
// thread; on the worker itself it returns at once.
void AwaitDataStoreStart();
// Waits for the start and gives its outcome as StartDataStore does: false with the text to show
// when the database could not be opened or read. Without a start begun: true.
bool FinishDataStoreStart(std::string& errorText);
// Whether a start begun has not finished yet (it does not wait).
bool DataStoreStarting();
// A test's hold on the worker: run on it before it touches the disk (none by default).
void SetDataStoreStartHold(std::function<void()> hold);
