#pragma once
// The daily report's event sink: at the report's initialisation it looks up the detail fields
// of the template, and at the record fetch it writes one detail record per event row that the
// view handed it. The sink holds the report; the report holds the sink only weakly.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "airportstore/ReportManager.h"
#include "platform/report/Report.h"

class CReportEvent : public tarvex::report::ReportEvents {
 public:
  // The detail fields of the template, in the order they are looked up.
  static constexpr std::array<const char*, 13> kFieldNames = {
      "Image", "WactchStartTime", "WactchEndTime", "StartTime", "EndTime", "MaxLa", "Lepn",
      "Td",    "FLTD",            "Type",          "ITY",       "RWYD",    "Direct"};

  ~CReportEvent() override;

  void SetReport(std::shared_ptr<tarvex::report::IReport> report) { m_report = std::move(report); }
  const std::shared_ptr<tarvex::report::IReport>& GetReport() const { return m_report; }

  void OnInitialize() override;
  void OnFetchRecord() override;

  // The report's reset, then the rows are emptied.
  void ResetRows();
  void AddRow(const ReportEventRow& row) { m_rows.push_back(row); }
  const std::vector<ReportEventRow>& Rows() const { return m_rows; }

  // Sets a time text; one longer than 16 bytes is then cut to its first 16 (the minutes).
  static void SetTimeField(tarvex::report::IReportField& field, const std::string& text);

 private:
  tarvex::report::IReport& Report() const;

  std::array<tarvex::report::IReportField*, 13> m_fields{};
  std::shared_ptr<tarvex::report::IReport> m_report;
  std::vector<ReportEventRow> m_rows;
};
