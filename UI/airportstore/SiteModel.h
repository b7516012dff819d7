#pragma once
// The airport data store's site model: the code dictionaries that the views fill their lists
// from and translate names and codes with (airports, monitoring points, flight directions), and
// the start hours of the day, evening and night periods.
#include <map>
#include <string>
#include <vector>

// One dictionary entry.
struct CodeItem {
    std::string code;
    std::string value;
    std::string displayName;
};

// The dictionaries belong to the store's start while it runs on its worker: every function that
// reads or changes them waits for it first (AwaitDataStoreStart). The period hours are the
// documents' and never wait.
class SiteModel {
public:
    // Dictionary categories.
    static constexpr int kAirports = 0;
    static constexpr int kMonitorPoints = 1;
    static constexpr int kDirections = 2;

    SiteModel() = default;

    // Start-up of the store: opens the database, creates the table objects, reads the settings
    // again and builds the dictionaries. Throws CppSQLite3Exception when the database cannot be
    // opened or read.
    void Init();
    // The dictionaries read from the open store (Init without opening it or reading the
    // settings). Throws CppSQLite3Exception when the store cannot be read.
    void LoadDictionaries();

    // The list of category 0 (airports) or 2 (directions); null for any other category.
    const std::vector<CodeItem>* GetCodeList(int category) const;
    // Rebuilds the monitoring-point list from the points of the airport (all points when the id
    // is empty) and returns it.
    const std::vector<CodeItem>& LoadMonitorPoints(const std::string& airportId);
    // Translate between a code and its display name; the empty text when there is no entry.
    std::string CodeToName(int category, const std::string& code);
    std::string NameToCode(int category, const std::string& name);

    void ReloadAirports();
    // The airports as the store holds them now (read again), for a view that opens.
    const std::vector<CodeItem>& AirportsFromStore();
    void ClearDictionaries();

    // The hour (0..24) at which the day, evening or night period starts; stored unchanged (the
    // document checks the range).
    void SetDayStartHour(int hour) { dayStartHour = hour; }
    void SetEveningStartHour(int hour) { eveningStartHour = hour; }
    void SetNightStartHour(int hour) { nightStartHour = hour; }

    // The next seven-digit serial number: kind 0 for the flights of airport `id` on a date
    // (YYYY-MM-DD), kind 1 for the flight events of the day of a time text; "0000000" for any
    // other kind.
    std::string NextSerialNo(int kind, const std::string& id, const std::string& dateOrTime) const;
    // The report's text of a flight movement: "降落" for "降落" or "0", "起飞" for "起飞" or "1",
    // the empty text for anything else.
    static std::string NormaliseDirectionText(const std::string& text);

    std::vector<CodeItem> airports;       // category 0
    std::vector<CodeItem> monitorPoints;  // category 1
    std::string monitorPointAirportId;
    std::vector<CodeItem> directions;     // category 2
    std::map<int, CodeItem> codeCache;    // last hit of categories 0 and 2

    int dayStartHour = 0;
    int eveningStartHour = 0;
    int nightStartHour = 0;
};

// The process-wide site model, built on first use (safe under concurrent first calls).
SiteModel& GetSiteModel();
