/*
 * Feeds the event rows that the view adds into the report's detail grid. OnInitialize stores
 * pointers to the report's fields, and OnFetchRecord uses them to append, fill and post one record
 * per row. SetReport therefore has to come before either event, and the initialisation before a
 * fetch that has rows.
 */
#include "airportviews/ReportEvent.h"

#include "platform/text/TextCodec.h"

using tarvex::report::IReport;
using tarvex::report::IReportField;
using tarvex::report::ReportError;

CReportEvent::~CReportEvent() {
  // The pointers refer to fields of the report, so they are cleared before the reference to it is
  // given up.
  m_fields.fill(nullptr);
  m_report.reset();
  m_rows.clear();
}

IReport& CReportEvent::Report() const {
  if (!m_report) throw ReportError("报表事件没有报表对象");
  return *m_report;
}

void CReportEvent::OnInitialize() {
  IReport& report = Report();
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    m_fields[i] = &report.FieldByName(kFieldNames[i]);
}

void CReportEvent::OnFetchRecord() {
  IReport& report = Report();
  // Without rows no field is touched, so a fetch before the lookup is accepted then.
  if (!m_rows.empty() && !m_fields[1]) throw ReportError("报表事件还没有查找明细字段");
  for (const ReportEventRow& row : m_rows) {
    report.DetailGrid().Recordset().Append();
    // m_fields[0] ("Image") is looked up but receives no value.
    SetTimeField(*m_fields[1], row.WactchStartTime);
    SetTimeField(*m_fields[2], row.WactchEndTime);
    SetTimeField(*m_fields[3], row.StartTime);
    SetTimeField(*m_fields[4], row.EndTime);
    // The indexes follow kFieldNames, so reordering the names would send values to other columns.
    m_fields[5]->SetAsString(row.MaxLa);
    m_fields[6]->SetAsString(row.Lepn);
    m_fields[7]->SetAsString(row.Td);
    m_fields[8]->SetAsString(row.FLTD);
    m_fields[9]->SetAsString(row.Type);
    m_fields[10]->SetAsString(row.ITY);
    m_fields[11]->SetAsString(row.RWYD);
    m_fields[12]->SetAsString(row.Direct);
    report.DetailGrid().Recordset().Post();
  }
}

void CReportEvent::ResetRows() {
  Report().Reset();
  m_rows.clear();
}

void CReportEvent::SetTimeField(IReportField& field, const std::string& text) {
  field.SetAsString(text);
  // A 19-byte date and time loses its last 3 bytes, the colon and the seconds; a text of 16 bytes
  // stays whole.
  if (tarvex::text::GbkByteLength(text) > 16)
    field.SetAsString(tarvex::text::Utf8TruncateToGbkBytes(text, 16));
}
