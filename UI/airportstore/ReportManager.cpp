/*
 * Builds, stores, loads and exports the daily noise report of a monitoring point. Generate
 * replaces the point's draft for the day (vaild 0), copies the day's event sources and flight
 * events under the new report's rid, and stores the computed figures as one text; Save turns the
 * draft into a valid report (vaild 1). LoadContent expands the current report into printable rows
 * in content. Export and GetExportName read content and not current, so LoadContent has to run
 * after the current report changes.
 */
#include "airportstore/ReportManager.h"

#include <cstdio>

#include "airportstore/AirportTable.h"
#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/NoiseStatistics.h"
#include "airportstore/ReportExporter.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreSql.h"
#include "foundation/DateTime.h"
#include "foundation/StringUtil.h"

using store::SqlRow;

namespace {

// The columns are read by position from a select *, so their order in the table reportinfo
// matters. The point's name and location are not stored there; LoadContent adds them.
ReportRow ReadReport(const SqlRow& r) {
    ReportRow row;
    row.rid = r.Text(0);
    row.aid = r.Text(1);
    row.mid = r.Text(2);
    row.time = r.UserText(3);
    row.data = r.UserText(4);
    row.name = r.UserText(5);
    row.vaild = r.Int(6);
    return row;
}

// Rows of the content's search window around an event: ten minutes on either side.
constexpr int kFlightSearchMarginSeconds = 600;

}  // namespace

bool SelectValidReports(std::vector<ReportRow>& list, const std::string& aid) {
    return store::ReadListFrontToNull<ReportRow>(
        list, "select * from reportinfo where aid = ?1 and vaild = 1;", {store::ToDbText(aid)},
        ReadReport);
}

// The left join keeps events whose source row is missing. The texts are ordered by the event's
// start, and false means that the report has no events.
bool SelectReportEvents(std::vector<ReportEventRow>& list, const std::string& rid) {
    list.clear();
    store::SqlQuery(
        "select s.StartTime, s.EndTime, e.StartTime, e.EndTime, e.MaxLA, e.Lepn, e.Td, "
        "e.FlightList, s.Image, e.sid from FlightEvents e left join eventsource s on e.sid = s.sid "
        "where e.rid = ?1 order by e.StartTime asc;",
        {store::ToDbText(rid)}, [&](const SqlRow& r) {
            ReportEventRow row;
            row.WactchStartTime = r.Text(0);
            row.WactchEndTime = r.Text(1);
            row.StartTime = r.Text(2);
            row.EndTime = r.Text(3);
            row.MaxLa = r.Text(4);
            row.Lepn = r.Text(5);
            row.Td = r.Text(6);
            row.FLTD = r.UserText(7);
            row.Image = r.UserText(8);
            // Taken from the event and not from the joined source, so the key is there even when
            // the source row is not. The exporter groups rows by it.
            row.SourceId = r.Text(9);
            list.push_back(std::move(row));
        });
    return !list.empty();
}

bool InsertReport(ReportRow& row) {
    // The new key is written back to the caller's row, and Generate uses it to tie the copies to
    // the report.
    row.rid = store::NewKey();
    return store::SqlExec(
               "insert into reportinfo (rid, aid, mid, \"time\", \"data\", name, vaild, "
               "createdate) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);",
               {row.rid, store::ToDbText(row.aid), store::ToDbText(row.mid),
                store::ToDbText(row.time), store::ToDbText(row.data), std::string(), row.vaild,
                store::NowText()}) > 0;
}

bool DeleteReportsOfDay(const std::string& mid, const std::string& time, int vaild) {
    // The copies made for a report belong to it: left behind they would keep the monitoring
    // point in use for ever.
    store::Transaction tx;
    const std::string where = " where mid = ?1 and \"time\" = ?2 and vaild = ?3";
    // A named initializer_list keeps its values alive until the function ends, so the three
    // statements can share it.
    const std::initializer_list<store::SqlValue> params = {store::ToDbText(mid),
                                                           store::ToDbText(time), vaild};
    // The copies go before the reports, because both subqueries find their rids in reportinfo and
    // would match nothing once those rows were deleted.
    store::SqlExec("delete from FlightEvents where rid in (select rid from reportinfo" + where +
                       ");",
                   params);
    store::SqlExec("delete from eventsource where rid in (select rid from reportinfo" + where +
                       ");",
                   params);
    store::SqlExec("delete from reportinfo" + where + ";", params);
    tx.Commit();
    return true;
}

// Writes only the status and the data text; other changes to the row are not stored. False means
// no row was updated, for instance for an unknown rid.
bool UpdateReportStatus(const ReportRow& row) {
    return store::SqlExec("update reportinfo set Vaild = ?1, DATA = ?2 where rid = ?3;",
                          {row.vaild, store::ToDbText(row.data), store::ToDbText(row.rid)}) > 0;
}

// Hours 7, 19 and 22, counts 10, 2 and 1 and levels 87.4 and 62.15 give
// "(07-19),(19-22),(22-07),10,2,1,13,87.40, 62.15". The exporter splits this text at the commas
// and relies on the number and order of the nine items, so both places must change together.
std::string FormatReportData(int dayStartHour, int eveningStartHour, int nightStartHour,
                             int dayCount, int eveningCount, int nightCount, double meanEpnl,
                             double wecpnl) {
    return StringUtil::Format("(%02d-%02d),(%02d-%02d),(%02d-%02d),%d,%d,%d,%d,%0.2f, %0.2f",
                              dayStartHour, eveningStartHour, eveningStartHour, nightStartHour,
                              nightStartHour, dayStartHour, dayCount, eveningCount, nightCount,
                              dayCount + eveningCount + nightCount, meanEpnl, wecpnl);
}

// ---- ReportManager -------------------------------------------------------------------------

void ReportManager::ClearCurrent() {
    current = ReportRow();
    // Differs from the 0 of a draft and the 1 of a saved report, so an empty current matches
    // neither.
    current.vaild = 255;
}

void ReportManager::LoadReports(const std::string& aid) {
    reports.clear();
    SelectValidReports(reports, aid);
    if (reports.empty()) {
        ClearCurrent();
    } else {
        // Only current follows the new list; content keeps the earlier report until LoadContent
        // runs.
        current = reports.front();
    }
}

void ReportManager::Select(int index) {
    // An index outside the list leaves the current report as it is.
    if (index >= 0 && index < static_cast<int>(reports.size())) current = reports[index];
}

bool ReportManager::Generate() {
    store::Transaction tx;
    current.vaild = 0;
    // Cut to YYYY-MM-DD because DeleteReportsOfDay compares the text exactly and the bounds of the
    // day are built by appending a time to it.
    current.time = current.time.substr(0, 10);
    // Has to run before InsertReport: the new draft has the same point, day and status, so a later
    // deletion would remove it as well.
    DeleteReports(0);
    InsertReport(current);

    const std::string dayStart = current.time + " 00:00:00";
    const std::string dayEnd = current.time + " 23:59:59";
    std::vector<EventSourceRow> sources;
    SelectUnreportedEventSources(sources, current.mid, dayStart, dayEnd);
    std::vector<FlightEventRow> copied;
    for (const auto& source : sources) {
        std::vector<FlightEventRow> events;
        SelectFlightEventsOfSource(events, source.sid);
        EventSourceRow sourceCopy = source;
        sourceCopy.rid = current.rid;
        InsertEventSource(sourceCopy);
        for (auto event : events) {
            // Read after InsertEventSource, so the copied events point to the key that the copied
            // source holds by then and not to a value noted earlier.
            event.sid = sourceCopy.sid;
            event.rid = current.rid;
            InsertFlightEvent(event);
            // The statistics are computed from exactly the events that were copied into the
            // report.
            copied.push_back(std::move(event));
        }
    }

    const SiteModel& site = GetSiteModel();
    NoiseStatistics stats;
    stats.periodStart = dayStart;
    stats.periodEnd = dayEnd;
    stats.dayStartHour = site.dayStartHour;
    stats.eveningStartHour = site.eveningStartHour;
    stats.nightStartHour = site.nightStartHour;
    ComputeNoiseStatistics(copied, stats);
    current.data = FormatReportData(site.dayStartHour, site.eveningStartHour, site.nightStartHour,
                                    stats.dayCount, stats.eveningCount, stats.nightCount,
                                    stats.meanEpnl, stats.wecpnl);
    // The report row was inserted before the figures were known, because the copies needed its
    // rid. This second write adds the data text.
    UpdateReportStatus(current);
    tx.Commit();
    return true;
}

void ReportManager::LoadContent() {
    content.header = current;
    content.rows.clear();
    MonitorPointRow point;
    if (SelectMonitorPointById(content.header.mid, point)) {
        content.header.pointName = point.name;
        content.header.pointLocation = point.loction;
    }
    std::vector<ReportEventRow> lines;
    SelectReportEvents(lines, content.header.rid);
    for (const auto& line : lines) {
        const std::vector<std::string> numbers = StringUtil::Split(line.FLTD, ",");
        // An event without flight numbers still gets one row, so its measurements appear in the
        // report.
        if (numbers.empty()) {
            content.rows.push_back(line);
            continue;
        }
        DateTime from;
        from.Parse(line.StartTime, "-", " ", ":");
        // The event stores flight numbers alone, so each flight is looked up again near the
        // event's time. An event from 10:00:00 to 10:00:30 is searched from 09:50:00 to 10:10:30.
        from -= kFlightSearchMarginSeconds;
        DateTime to;
        to.Parse(line.EndTime, "-", " ", ":");
        to += kFlightSearchMarginSeconds;
        const std::string start = from.Format("-", " ", ":");
        const std::string end = to.Format("-", " ", ":");
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            ReportEventRow row = line;
            row.FLTD = numbers[k];
            row.Type.clear();
            row.ITY.clear();
            row.RWYD.clear();
            row.Direct.clear();
            FlightInfoRow flight;
            // If no flight is found, the row keeps its number and the four flight columns stay
            // empty.
            if (SelectFlightByNumberInPeriod(flight, content.header.aid, numbers[k], start, end)) {
                row.Type = SiteModel::NormaliseDirectionText(flight.type);
                row.ITY = flight.ity;
                row.RWYD = flight.rwyd;
                row.Direct = flight.direct;
            }
            // An event with the flights "A12,B34" gives two rows, and only the first shows the
            // times and levels. SourceId and the source's period stay in both, so the exporter
            // puts them into the same block.
            if (k > 0) {
                row.StartTime.clear();
                row.EndTime.clear();
                row.MaxLa.clear();
                row.Lepn.clear();
                row.Td.clear();
            }
            content.rows.push_back(std::move(row));
        }
    }
}

bool ReportManager::DeleteReports(int vaild) {
    return DeleteReportsOfDay(current.mid, current.time, vaild);
}

bool ReportManager::Save() {
    // SelectValidReports lists only reports with this status, so a draft shows up in LoadReports
    // only after this step.
    current.vaild = 1;
    return UpdateReportStatus(current);
}

bool ReportManager::Export(const std::string& path, std::string& message) {
    ReportExporter exporter;
    return exporter.Export(content, path, message);
}

void ReportManager::GetExportName(std::string& name) const {
    DateTime day;
    // Only the day goes into the name, so two exports for the same point and day get the same
    // name.
    day.Parse(content.header.time, "-", " ", ":");
    name = StringUtil::Format("%s_%s", content.header.pointName.c_str(),
                              day.FormatDate("").c_str());
}
