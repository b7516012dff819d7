#include "airportstore/DataManager.h"
#include "platform/os/ErrorText.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "airportstore/AirportTable.h"
#include "airportstore/CorrelationManager.h"
#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEventTable.h"
#include "airportstore/FlightImporter.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/ReportManager.h"
#include "airportstore/SiteModel.h"
#include "foundation/CppSQLite3.h"
#include "foundation/DbConnection.h"
#include "platform/os/FileReplace.h"
#include "platform/os/Paths.h"

namespace {

// The schema text, made from UI/res/schema.sql by the build.
#include "airportstore_schema.inc"

}  // namespace

const char* DatabaseSchema() { return kDatabaseSchema; }

DbConnection& GetDatabase() {
    static DbConnection connection;
    return connection;
}

std::filesystem::path DatabasePath() { return tarvex::os::DataFile("db/data.db"); }

namespace {

// Why the database file could not be made: a link at its place that leads nowhere is named as
// such (the system only says that something exists there).
std::string CannotCreateText(const std::filesystem::path& path, int error) {
    std::error_code ec;
    const bool danglingLink = std::filesystem::is_symlink(path, ec) && !std::filesystem::exists(path, ec);
    return "无法创建数据库文件 " + path.string() + "：" +
           (danglingLink ? std::string("此处是一个指向不存在位置的链接") : tarvex::os::ErrorText(error));
}

}  // namespace

void CreateDatabaseIfMissing(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0 && !ec) return;

    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        const std::string text = "无法创建文件夹 " + path.parent_path().string() + "：" +
                                 tarvex::os::ErrorText(ec);
        throw CppSQLite3Exception::Cause(text);
    }
    // Built under a name of its own and then published whole, so an interrupted creation never
    // leaves a database without its tables, and two programs starting together never replace a
    // database that the other has already opened. Only an empty file (left by an earlier
    // failure) is replaced.
    const bool emptyThere = fs::exists(path, ec) && !ec;
    tarvex::os::FileReplacement building;
    if (!building.Open(path.string(), 0644,
                       emptyThere ? tarvex::os::FileReplacement::Publish::Replace
                                  : tarvex::os::FileReplacement::Publish::CreateOnly)) {
        const int error = errno;  // before any other call sets it
        if (error == EEXIST && fs::file_size(path, ec) > 0 && !ec) return;  // someone else made it
        throw CppSQLite3Exception::Cause(CannotCreateText(path, error));
    }
    {
        CppSQLite3DB db;
        db.open(building.NewFilePath());
        // The file is no one else's until it is published, and the publication syncs it: the
        // tables are made without a journal and without a sync of their own (each statement of
        // the schema would otherwise wait for the disk twice).
        db.execDML("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        db.execDML(kDatabaseSchema);
        db.close();
    }  // a failure here leaves no file: the new one goes with `building`
    if (!building.Commit()) {
        // Someone else finished first.
        const int error = errno;
        if (error == EEXIST && fs::file_size(path, ec) > 0 && !ec) return;
        throw CppSQLite3Exception::Cause(CannotCreateText(path, error));
    }
}

void DataManager::InitTables() {
    CreateTableObjects();
    OpenStore();
}

void DataManager::CreateTableObjects() {
    // The objects come first, so the views can hold them whether or not the database opens.
    if (!airportTable) airportTable = new AirportTable();
    if (!flightDetailManager) flightDetailManager = new FlightDetailManager();
    if (!flightInfoManager) flightInfoManager = new FlightInfoManager();
    if (!monitorPointManager) monitorPointManager = new MonitorPointManager();
    if (!eventSourceManager) eventSourceManager = new EventSourceManager();
    if (!flightEventTable) flightEventTable = new FlightEventTable();
    if (!correlationManager) correlationManager = new CorrelationManager();
    if (!flightImporter) flightImporter = new FlightImporter();
    if (!reportManager) reportManager = new ReportManager();
}

void DataManager::OpenStore() {
    DbConnection& db = GetDatabase();
    if (db.IsOpened()) return;
    const std::filesystem::path path = DatabasePath();
    storeFileName = path.string();
    try {
        CreateDatabaseIfMissing(path);
        db.Open(path.string());
    } catch (const CppSQLite3Exception& e) {
        storeErrorText = e.UserText();
        throw;
    }
    storeErrorText.clear();
}

bool DataManager::IsStoreOpen() const {
    AwaitDataStoreStart();
    return GetDatabase().IsOpened();
}

const std::string& DataManager::StoreFileName() const {
    AwaitDataStoreStart();
    return storeFileName;
}

const std::string& DataManager::StoreErrorText() const {
    AwaitDataStoreStart();
    return storeErrorText;
}

DataManager& GetDataManager() {
    static DataManager manager;
    return manager;
}

namespace {

// The outcome of a start: false with the text to show when it failed.
bool RunStart(const std::function<void()>& work, std::string& errorText) {
    try {
        work();
        return true;
    } catch (const CppSQLite3Exception& e) {
        errorText = e.UserText();
    } catch (const std::exception& e) {
        errorText = e.what();
    }
    return false;
}

// The start on a worker. `starting` is the fast test of every statement: set before the worker
// starts and cleared only by the thread that has joined it, so that a thread that reads it false
// sees everything the worker wrote.
struct WorkerStart {
    std::atomic<bool> starting{false};
    std::mutex lock;  // held while the worker is joined
    std::thread worker;
    bool opened = true;
    std::string errorText;
    std::function<void()> finished;
    std::function<void()> hold;
    // A process that ends without waiting for the start (the program waits in its exit) does
    // not stop on the thread.
    ~WorkerStart() {
        if (worker.joinable()) worker.detach();
    }
};

WorkerStart& TheWorkerStart() {
    static WorkerStart start;
    return start;
}

thread_local bool t_onStartWorker = false;

}  // namespace

bool StartDataStore(std::string& errorText) {
    return RunStart([] { GetSiteModel().Init(); }, errorText);
}

void BeginDataStoreStart(std::function<void()> wake, std::function<void()> finished) {
    WorkerStart& start = TheWorkerStart();
    AwaitDataStoreStart();  // one at a time
    GetDataManager().CreateTableObjects();
    std::lock_guard<std::mutex> guard(start.lock);
    start.opened = false;
    start.errorText.clear();
    start.finished = std::move(finished);
    start.starting.store(true, std::memory_order_release);
    start.worker = std::thread([&start, hold = start.hold, wake = std::move(wake)] {
        t_onStartWorker = true;
        if (hold) hold();
        std::string errorText;
        const bool opened = RunStart(
            [] {
                GetDataManager().OpenStore();
                GetSiteModel().LoadDictionaries();
            },
            errorText);
        // Read by the thread that joins the worker, after the join.
        start.opened = opened;
        start.errorText = std::move(errorText);
        if (wake) wake();
    });
}

void AwaitDataStoreStart() {
    WorkerStart& start = TheWorkerStart();
    if (!start.starting.load(std::memory_order_acquire) || t_onStartWorker) return;
    std::function<void()> finished;
    {
        std::lock_guard<std::mutex> guard(start.lock);
        if (!start.starting.load(std::memory_order_relaxed)) return;
        if (start.worker.joinable()) start.worker.join();
        finished = std::move(start.finished);
        start.finished = nullptr;
        start.starting.store(false, std::memory_order_release);
    }
    if (finished) finished();
}

bool FinishDataStoreStart(std::string& errorText) {
    AwaitDataStoreStart();
    WorkerStart& start = TheWorkerStart();
    std::lock_guard<std::mutex> guard(start.lock);
    if (!start.opened) errorText = start.errorText;
    return start.opened;
}

bool DataStoreStarting() { return TheWorkerStart().starting.load(std::memory_order_acquire); }

void SetDataStoreStartHold(std::function<void()> hold) { TheWorkerStart().hold = std::move(hold); }
