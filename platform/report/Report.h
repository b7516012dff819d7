#pragma once
// The report engine: a report object made from a template (ReportTemplate.h), its named
// parameters, the fields and record set of its detail table, and a viewer that generates it.
//
// The calls and events follow one pattern:
// - `IReport::LoadFromFile` reads the template; it answers true or false and keeps the reason
//   of a failure (`LastError`). The template's parameters (all empty) and detail fields exist
//   afterwards.
// - `ParameterByName` and `FieldByName` give the named object; an unknown name is a failure.
//   Parameter values live until the next template load: `Reset` and the viewer's Stop/Start
//   keep them.
// - The detail table's record set takes records by `Append` (a new empty current record whose
//   fields are then set) and `Post` (the current record is stored). `Reset` clears the stored
//   records and nothing else.
// - A sink (`ReportEvents`) connected to the report receives the events while the report is
//   generated: `OnInitialize`, then `OnFetchRecord`, both synchronously inside the viewer's
//   `Start`, on the caller's thread. A report holds its sink weakly (the sink may hold the
//   report), and takes one sink only. An exception thrown by a handler leaves `Start`.
// - `Start` generates the report anew: the records of the previous generation are cleared
//   before the events fire, so a Stop/Start shows the same report again.
// Every failing call throws ReportError.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/ReportTemplate.h"

namespace tarvex::report {

class IReportParameter {
 public:
  virtual ~IReportParameter() = default;
  virtual void SetAsString(const std::string& text) = 0;
  virtual std::string AsString() const = 0;
};

class IReportField {
 public:
  virtual ~IReportField() = default;
  // Sets the field of the current record; no current record is a failure.
  virtual void SetAsString(const std::string& text) = 0;
  virtual std::string AsString() const = 0;
};

class IReportRecordset {
 public:
  virtual ~IReportRecordset() = default;
  virtual void Append() = 0;
  virtual void Post() = 0;
};

class IReportDetailGrid {
 public:
  virtual ~IReportDetailGrid() = default;
  virtual IReportRecordset& Recordset() = 0;
};

// The event sink base: every event has an empty handler.
class ReportEvents {
 public:
  virtual ~ReportEvents() = default;
  virtual void OnInitialize() {}
  virtual void OnFetchRecord() {}
};

class IReport {
 public:
  virtual ~IReport() = default;
  virtual bool LoadFromFile(const std::string& path) = 0;
  // Why the last load failed (empty after a successful one).
  virtual const std::string& LastError() const = 0;
  virtual IReportParameter& ParameterByName(const std::string& name) = 0;
  virtual IReportField& FieldByName(const std::string& name) = 0;
  virtual IReportDetailGrid& DetailGrid() = 0;
  virtual void Reset() = 0;
  // Connects the sink (held weakly); a second connection is a failure.
  virtual void ConnectEvents(const std::shared_ptr<ReportEvents>& sink) = 0;
  virtual void DisconnectEvents() = 0;
  // Generates the report: clears the records, then fires OnInitialize and OnFetchRecord.
  virtual void Generate() = 0;
};

class IReportViewer {
 public:
  virtual ~IReportViewer() = default;
  virtual void SetReport(std::shared_ptr<IReport> report) = 0;
  virtual std::shared_ptr<IReport> GetReport() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

// The engine's report object.
class Report : public IReport, public IReportDetailGrid, public IReportRecordset {
 public:
  Report();
  ~Report() override;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  bool LoadFromFile(const std::string& path) override;
  // Loads a template from its text (source names it in messages); false on a fault.
  bool LoadFromText(std::string_view text, std::string_view source);
  const std::string& LastError() const override { return m_lastError; }
  bool IsLoaded() const { return m_template.has_value(); }
  const ReportTemplate& Template() const;

  IReportParameter& ParameterByName(const std::string& name) override;
  IReportField& FieldByName(const std::string& name) override;
  IReportDetailGrid& DetailGrid() override { return *this; }
  IReportRecordset& Recordset() override { return *this; }
  void Append() override;
  void Post() override;
  void Reset() override;
  void ConnectEvents(const std::shared_ptr<ReportEvents>& sink) override;
  void DisconnectEvents() override;
  void Generate() override;

  // The parameter values by name, and the stored records (one value per template column).
  std::map<std::string, std::string> ParameterValues() const;
  const std::vector<std::vector<std::string>>& Records() const { return m_records; }

 private:
  class Parameter;
  class Field;
  void Install(ReportTemplate t);

  std::optional<ReportTemplate> m_template;
  std::string m_lastError;
  std::map<std::string, std::unique_ptr<Parameter>> m_parameters;
  std::map<std::string, std::unique_ptr<Field>> m_fields;
  std::vector<std::vector<std::string>> m_records;
  std::optional<std::vector<std::string>> m_current;
  std::weak_ptr<ReportEvents> m_sink;
  bool m_connected = false;
};

// The engine's viewer: generates the report it was given on Start and lays out its pages;
// whoever shows the pages is told through the change callback.
class ReportViewer : public IReportViewer {
 public:
  void SetReport(std::shared_ptr<IReport> report) override;
  std::shared_ptr<IReport> GetReport() const override { return m_report; }
  // Generates the report and, for an engine report, makes its pages. No report is a failure.
  void Start() override;
  void Stop() override;
  bool IsRunning() const { return m_running; }
  // The engine report shown, or null.
  const Report* ShownReport() const;

  void SetChangedCallback(std::function<void()> changed) { m_changed = std::move(changed); }

 private:
  std::shared_ptr<IReport> m_report;
  bool m_running = false;
  std::function<void()> m_changed;
};

}  // namespace tarvex::report
