#pragma once
// Airports and monitoring points: their rows, the statement functions of the tables `airport`
// and `monitorpoint`, and the two table objects behind the airport and monitoring-point views.
#include <string>
#include <vector>

#include "airportstore/TableObject.h"

// One airport. An empty aid marks a row that is not stored yet.
struct AirportRow {
    std::string aid;
    std::string airportname;
    std::string describe;
};

// One monitoring point. An empty mid marks a row that is not stored yet.
struct MonitorPointRow {
    std::string mid;
    std::string aid;
    std::string name;
    std::string loction;
    std::string mainchannel;
    std::string subchannel;
    std::string longitude;
    std::string latitude;
};

// ---- airport -------------------------------------------------------------------------------
// Every reader puts each row at the front of its list (the last row returned is entry 0) and
// returns true when the list is not empty. Errors pass on as CppSQLite3Exception.

bool SelectAirports(std::vector<AirportRow>& list);
// True when no other airport (another aid, or any airport when aid is blank) has the name.
bool IsAirportNameUnique(const std::string& name, std::string aid);
bool InsertAirport(AirportRow& row);
bool UpdateAirport(const AirportRow& row);
bool AirportHasMonitorPoints(std::string aid);
// True when daily reports refer to the airport.
bool AirportHasReports(std::string aid);
bool DeleteAirport(const std::string& aid);

// ---- monitorpoint --------------------------------------------------------------------------

bool SelectMonitorPoints(std::vector<MonitorPointRow>& list);
bool SelectMonitorPointsOfAirport(std::vector<MonitorPointRow>& list, const std::string& aid);
bool SelectMonitorPointById(const std::string& mid, MonitorPointRow& row);
std::string SelectMonitorPointName(const std::string& mid);
std::string SelectMonitorPointId(const std::string& name);
bool IsMonitorPointNameUnique(const std::string& name, std::string mid);
bool MonitorPointHasFlightEvents(std::string mid);
bool InsertMonitorPoint(MonitorPointRow& row);
bool UpdateMonitorPoint(const MonitorPointRow& row);
bool DeleteMonitorPoint(const std::string& mid);
// Deletes the event sources and daily reports of a monitoring point (rows that would refer to
// a point that no longer exists). Used when the point itself is deleted.
bool DeleteSourcesAndReportsOfMonitorPoint(const std::string& mid);

// ---- table objects -------------------------------------------------------------------------

class AirportTable : public TableObject {
public:
    AirportRow current;
    std::vector<AirportRow> airports;

    void Load();
    void ClearCurrent();
    bool IsNameUnique();
    bool HasMonitorPoints(const std::string& aid);
    bool HasReports(const std::string& aid);
    bool Save();
    // Deletes the airport together with its flights and their links, in one transaction.
    bool Delete(const std::string& aid);
    void Select(int index);
    int IndexOf(const std::string& aid) const;
    std::string AidOfName(const std::string& name) const;
    std::string NameOfAid(const std::string& aid) const;
};

class MonitorPointManager : public TableObject {
public:
    MonitorPointRow current;
    std::vector<MonitorPointRow> monitorPoints;

    void Load();
    void ClearCurrent();
    bool IsNameUnique();
    bool HasFlightEvents(const std::string& mid);
    bool Save();
    // Deletes the point together with its event sources and reports, in one transaction.
    bool Delete(const std::string& mid);
    void Select(int index);
    int IndexOf(const std::string& mid) const;
};
