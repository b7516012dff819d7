#include "airportstore/DataManager.h"
#include "platform/os/ErrorText.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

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

void CreateDatabaseIfMissing(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0 && !ec) return;

    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        const std::string text = "无法创建文件夹 " + path.parent_path().string() + "：" +
                                 tarvex::os::ErrorText(ec);
        throw CppSQLite3Exception(CPPSQLITE_ERROR, text.c_str());
    }
    // Built under a name of its own and then linked into place, so an interrupted creation never
    // leaves a database without its tables, and two programs starting together never replace a
    // database that the other has already opened.
    fs::path building = path;
    building += ".new." + std::to_string(::getpid()) + "." +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    fs::remove(building, ec);
    try {
        CppSQLite3DB db;
        db.open(building.string());
        db.execDML(kDatabaseSchema);
        db.close();
    } catch (...) {
        fs::remove(building, ec);
        throw;
    }
    bool placed = ::link(building.c_str(), path.c_str()) == 0;
    if (!placed && errno == EEXIST) {
        // Someone else finished first; an empty file left by an earlier failure is replaced.
        if (fs::file_size(path, ec) > 0 && !ec) {
            fs::remove(building, ec);
            return;
        }
        fs::rename(building, path, ec);
        placed = !ec;
    } else if (!placed) {
        fs::rename(building, path, ec);  // file systems without hard links
        placed = !ec;
    }
    fs::remove(building, ec);
    if (!placed) {
        const std::string text = "Unable to create " + path.string();
        throw CppSQLite3Exception(CPPSQLITE_ERROR, text.c_str());
    }
}

void DataManager::InitTables() {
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

bool DataManager::IsStoreOpen() const { return GetDatabase().IsOpened(); }

DataManager& GetDataManager() {
    static DataManager manager;
    return manager;
}

bool StartDataStore(std::string& errorText) {
    try {
        GetSiteModel().Init();
        return true;
    } catch (const CppSQLite3Exception& e) {
        errorText = e.UserText();
    } catch (const std::exception& e) {
        errorText = e.what();
    }
    return false;
}
