/*
 * Keeps the code lists and translates between codes and display names. Airports and directions are
 * searched in memory, with the last hit of each category kept in codeCache, while monitoring
 * points are looked up in the store on each translation. Reloading the airports also empties the
 * cache and the monitoring point list, which LoadMonitorPoints fills again.
 */
#include "airportstore/SiteModel.h"

#include "airportstore/AirportTable.h"
#include "airportstore/DataManager.h"
#include "airportstore/SerialNumbers.h"
#include "foundation/AppSettings.h"

SiteModel& GetSiteModel() {
    static SiteModel model;
    return model;
}

void SiteModel::Init() {
    GetDataManager().InitTables();
    GetSettings().Load();
    LoadDictionaries();
}

void SiteModel::LoadDictionaries() {
    ClearDictionaries();
    ReloadAirports();
    // ClearDictionaries leaves the directions alone, so they are emptied here; otherwise a second
    // call would list the four entries twice.
    directions.clear();
    directions.push_back({"0", "0", "进港"});
    directions.push_back({"1", "1", "出港"});
    directions.push_back({"254", "254", "全部"});
    directions.push_back({"255", "255", "未知"});
}

void SiteModel::ClearDictionaries() {
    AwaitDataStoreStart();
    airports.clear();
    codeCache.clear();
}

void SiteModel::ReloadAirports() {
    AwaitDataStoreStart();
    airports.clear();
    // A cached hit is a copy of its entry, so a renamed or deleted airport would still be answered
    // from it if it stayed.
    codeCache.clear();
    std::vector<AirportRow> rows;
    SelectAirports(rows);
    for (const auto& a : rows) airports.push_back({a.aid, a.aid, a.airportname});
    monitorPoints.clear();
    monitorPointAirportId.clear();
}

const std::vector<CodeItem>& SiteModel::AirportsFromStore() {
    ReloadAirports();
    return airports;
}

const std::vector<CodeItem>* SiteModel::GetCodeList(int category) const {
    AwaitDataStoreStart();
    if (category == kAirports) return &airports;
    if (category == kDirections) return &directions;
    return nullptr;
}

const std::vector<CodeItem>& SiteModel::LoadMonitorPoints(const std::string& airportId) {
    AwaitDataStoreStart();
    std::vector<MonitorPointRow> rows;
    if (airportId.empty()) {
        SelectMonitorPoints(rows);
    } else {
        SelectMonitorPointsOfAirport(rows, airportId);
    }
    // Emptied only after the query, so a select that throws leaves the previous list and its
    // airport id in place.
    monitorPoints.clear();
    for (const auto& m : rows) monitorPoints.push_back({m.mid, m.mid, m.name});
    monitorPointAirportId = airportId;
    return monitorPoints;
}

// Code "1" in category 2 is found by scanning directions and cached; asking NameToCode for "出港"
// next is answered from that same entry.
std::string SiteModel::CodeToName(int category, const std::string& code) {
    AwaitDataStoreStart();
    auto cached = codeCache.find(category);
    if (cached != codeCache.end() && cached->second.code == code) {
        return cached->second.displayName;
    }
    if (category == kMonitorPoints) return SelectMonitorPointName(code);
    if (const auto* list = GetCodeList(category)) {
        for (const auto& item : *list) {
            if (item.code == code) {
                codeCache[category] = item;
                return item.displayName;
            }
        }
    }
    return std::string();
}

// The first entry with the name wins when several share it, unless the cached entry already
// carries that name.
std::string SiteModel::NameToCode(int category, const std::string& name) {
    AwaitDataStoreStart();
    auto cached = codeCache.find(category);
    if (cached != codeCache.end() && cached->second.displayName == name) {
        return cached->second.code;
    }
    if (category == kMonitorPoints) return SelectMonitorPointId(name);
    if (const auto* list = GetCodeList(category)) {
        for (const auto& item : *list) {
            if (item.displayName == name) {
                codeCache[category] = item;
                return item.code;
            }
        }
    }
    return std::string();
}

std::string SiteModel::NextSerialNo(int kind, const std::string& id,
                                    const std::string& dateOrTime) const {
    return SelectNextSerialNo(kind, id, dateOrTime);
}

std::string SiteModel::NormaliseDirectionText(const std::string& text) {
    if (text == "降落" || text == "0") return "降落";
    if (text == "起飞" || text == "1") return "起飞";
    return std::string();
}
