#pragma once
// Daily reports (table `reportinfo`): one day of aircraft noise at one monitoring point. A
// report is generated from the day's unreported event sources, whose rows are copied under the
// report's key; it is provisional (vaild 0) until it is saved (vaild 1).
#include <string>
#include <vector>

#include "airportstore/TableObject.h"

struct ReportRow {
    std::string rid;
    std::string aid;
    std::string mid;
    std::string pointName;      // for display, not stored
    std::string pointLocation;  // for display, not stored
    std::string time;           // the day, YYYY-MM-DD
    std::string data;           // the statistics text
    std::string name;           // stored empty
    int vaild = 0;              // 0 provisional, 1 saved, 255 an empty current report
};

// One line of a report's content.
struct ReportEventRow {
    std::string WactchStartTime;  // the event source's period
    std::string WactchEndTime;
    std::string StartTime;  // the flight event
    std::string EndTime;
    std::string MaxLa;
    std::string Lepn;
    std::string Td;
    std::string FLTD;  // one flight number (the whole flight list as read)
    std::string Type;  // "降落", "起飞" or empty
    std::string ITY;
    std::string RWYD;
    std::string Direct;
    std::string Image;
    std::string SourceId;  // key of the event source the line belongs to
};

struct ReportContent {
    ReportRow header;
    std::vector<ReportEventRow> rows;
};

// Statement functions. Every text value is bound as a parameter.
// The airport's saved reports, each put at the front of the list; reading stops at a row
// whose rid is null.
bool SelectValidReports(std::vector<ReportRow>& list, const std::string& aid);
// The report's flight events with their sources' periods and pictures, by start time.
bool SelectReportEvents(std::vector<ReportEventRow>& list, const std::string& rid);
bool InsertReport(ReportRow& row);
// Deletes the point's reports of the day with that vaild value, together with the event
// sources and flight events that were copied for them.
bool DeleteReportsOfDay(const std::string& mid, const std::string& time, int vaild);
bool UpdateReportStatus(const ReportRow& row);

// The statistics text of a report: "(dd-ee),(ee-nn),(nn-dd),N1,N2,N3,N,mean, wecpnl".
std::string FormatReportData(int dayStartHour, int eveningStartHour, int nightStartHour,
                             int dayCount, int eveningCount, int nightCount, double meanEpnl,
                             double wecpnl);

class ReportManager : public TableObject {
public:
    ReportManager() { ClearCurrent(); }

    void ClearCurrent();
    void LoadReports(const std::string& aid);
    void Select(int index);
    // Generates a provisional report for current's point and day in one transaction.
    bool Generate();
    void LoadContent();
    bool DeleteReports(int vaild);
    bool Save();
    // Fills the report template with content and saves it under path; false with the reason
    // in message.
    bool Export(const std::string& path, std::string& message);
    void GetExportName(std::string& name) const;

    ReportRow current;
    std::vector<ReportRow> reports;
    ReportContent content;
};
