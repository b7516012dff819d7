/*
 * Keeps a report's template, parameters and detail records, and fills the records through a
 * connected sink. Loading builds one object per parameter and column; during Generate the sink
 * appends a record, sets its fields and posts it. Fields hold no text themselves: they read and
 * write the one current record, which exists between Append and Post.
 */
#include "platform/report/Report.h"

namespace tarvex::report {

class Report::Parameter : public IReportParameter {
 public:
  void SetAsString(const std::string& text) override { m_value = text; }
  std::string AsString() const override { return m_value; }

 private:
  std::string m_value;
};

// Addresses a column of whichever record is current, so one reference obtained from FieldByName
// serves for every record until the next load.
class Report::Field : public IReportField {
 public:
  Field(Report& report, std::size_t column, std::string name)
      : m_report(report), m_column(column), m_name(std::move(name)) {}

  void SetAsString(const std::string& text) override {
    if (!m_report.m_current) throw ReportError("字段 " + m_name + " 没有当前记录（先 Append）");
    (*m_report.m_current)[m_column] = text;
  }
  std::string AsString() const override {
    return m_report.m_current ? (*m_report.m_current)[m_column] : std::string();
  }

 private:
  Report& m_report;
  std::size_t m_column;
  std::string m_name;
};

Report::Report() = default;
Report::~Report() = default;

const ReportTemplate& Report::Template() const {
  if (!m_template) throw ReportError("报表没有载入模板");
  return *m_template;
}

bool Report::LoadFromFile(const std::string& path) {
  try {
    // Parsing finishes before Install changes anything, so a failed load leaves the previous
    // template, values and records in place.
    Install(LoadReportTemplate(path));
    return true;
  } catch (const TemplateError& e) {
    m_lastError = e.what();
    return false;
  }
}

bool Report::LoadFromText(std::string_view text, std::string_view source) {
  try {
    Install(ParseReportTemplate(text, source));
    return true;
  } catch (const TemplateError& e) {
    m_lastError = e.what();
    return false;
  }
}

// Destroys the old parameter and field objects, so references handed out earlier end here. A
// repeated name keeps its first object, because emplace does not overwrite.
void Report::Install(ReportTemplate t) {
  m_lastError.clear();
  m_parameters.clear();
  m_fields.clear();
  m_records.clear();
  m_current.reset();
  for (const auto& name : t.parameters) m_parameters.emplace(name, std::make_unique<Parameter>());
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    m_fields.emplace(t.columns[i].field, std::make_unique<Field>(*this, i, t.columns[i].field));
  // The template is moved last because the loops above still read it.
  m_template = std::move(t);
}

IReportParameter& Report::ParameterByName(const std::string& name) {
  const auto it = m_parameters.find(name);
  if (it == m_parameters.end()) throw ReportError("报表没有参数 " + name);
  return *it->second;
}

IReportField& Report::FieldByName(const std::string& name) {
  const auto it = m_fields.find(name);
  if (it == m_fields.end()) throw ReportError("报表没有字段 " + name);
  return *it->second;
}

void Report::Append() {
  if (!m_template) throw ReportError("报表没有载入模板");
  // A record appended and never posted is dropped.
  m_current.emplace(m_template->columns.size());
}

void Report::Post() {
  if (!m_current) throw ReportError("记录集没有当前记录（先 Append）");
  m_records.push_back(std::move(*m_current));
  // Moving the contents out leaves the optional engaged; the reset makes a second Post without
  // Append throw.
  m_current.reset();
}

void Report::Reset() {
  m_records.clear();
  m_current.reset();
}

void Report::ConnectEvents(const std::shared_ptr<ReportEvents>& sink) {
  if (!sink) throw ReportError("事件接收对象为空");
  // A sink that has been destroyed no longer counts, so another may connect without
  // DisconnectEvents.
  if (m_connected && !m_sink.expired()) throw ReportError("报表已连接事件接收对象");
  m_sink = sink;
  m_connected = true;
}

void Report::DisconnectEvents() {
  m_sink.reset();
  m_connected = false;
}

void Report::Generate() {
  if (!m_template) throw ReportError("报表没有载入模板");
  Reset();
  // The locked pointer keeps the sink alive through both events, even if a handler releases the
  // last other owner.
  if (auto sink = m_sink.lock()) {
    sink->OnInitialize();
    sink->OnFetchRecord();
  }
  m_current.reset();
}

std::map<std::string, std::string> Report::ParameterValues() const {
  std::map<std::string, std::string> values;
  for (const auto& [name, p] : m_parameters) values.emplace(name, p->AsString());
  return values;
}

// --- viewer ---------------------------------------------------------------------------------

void ReportViewer::SetReport(std::shared_ptr<IReport> report) {
  m_report = std::move(report);
  m_running = false;
  if (m_changed) m_changed();
}

void ReportViewer::Start() {
  if (!m_report) throw ReportError("查看器没有报表");
  // Cleared first so that, if a handler throws, ShownReport returns null instead of a
  // half-generated report.
  m_running = false;
  m_report->Generate();
  m_running = true;
  if (m_changed) m_changed();
}

void ReportViewer::Stop() { m_running = false; }

const Report* ReportViewer::ShownReport() const {
  // A report that is not the engine's own Report class also gives null, even while running.
  return m_running ? dynamic_cast<const Report*>(m_report.get()) : nullptr;
}

}  // namespace tarvex::report
