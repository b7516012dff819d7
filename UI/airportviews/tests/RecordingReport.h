/*
 * Plays report, detail grid and recordset in one object, so the logged calls of all three
 * interfaces share one log in the order they came. Parameters and fields are Values that write
 * their assignments to the same log through their owner. Generate calls the connected sink
 * synchronously, first to initialize and then to fetch, and an exception from the sink reaches the
 * caller.
 */
#pragma once
// A report engine that only records what is asked of it, for the daily report view's tests.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/Report.h"

class RecordingReport : public tarvex::report::IReport,
                        public tarvex::report::IReportDetailGrid,
                        public tarvex::report::IReportRecordset {
 public:
  // Knows the given parameters and fields; other names fail like the engine's.
  RecordingReport(std::vector<std::string> parameters, std::vector<std::string> fields) {
    // The prefix keeps parameter writes apart from field writes in the log: parameter A set to 1
    // gives "param A=1", field A gives "A=1".
    for (auto& p : parameters) m_parameters.emplace(p, std::make_unique<Value>(this, "param " + p));
    for (auto& f : fields) m_fields.emplace(f, std::make_unique<Value>(this, f));
  }

  bool LoadFromFile(const std::string& path) override {
    log.push_back("load " + path);
    return loadError.empty();
  }
  const std::string& LastError() const override { return loadError; }
  tarvex::report::IReportParameter& ParameterByName(const std::string& name) override {
    const auto it = m_parameters.find(name);
    if (it == m_parameters.end()) throw tarvex::report::ReportError("no parameter " + name);
    return *it->second;
  }
  tarvex::report::IReportField& FieldByName(const std::string& name) override {
    // Logged before the search, so a failed lookup leaves its entry too. Parameter lookups are not
    // logged.
    log.push_back("field " + name);
    const auto it = m_fields.find(name);
    if (it == m_fields.end()) throw tarvex::report::ReportError("no field " + name);
    return *it->second;
  }
  tarvex::report::IReportDetailGrid& DetailGrid() override { return *this; }
  tarvex::report::IReportRecordset& Recordset() override { return *this; }
  void Append() override { log.push_back("append"); }
  void Post() override { log.push_back("post"); }
  void Reset() override { log.push_back("reset"); }
  void ConnectEvents(const std::shared_ptr<tarvex::report::ReportEvents>& sink) override {
    log.push_back("connect");
    m_sink = sink;
  }
  void DisconnectEvents() override {
    log.push_back("disconnect");
    m_sink.reset();
  }
  void Generate() override {
    log.push_back("generate");
    // The sink is held weakly: the test must keep it alive, otherwise only "generate" is logged
    // and no event fires.
    if (auto sink = m_sink.lock()) {
      sink->OnInitialize();
      sink->OnFetchRecord();
    }
  }

  std::string Parameter(const std::string& name) const { return m_parameters.at(name)->text; }

  std::vector<std::string> log;
  std::string loadError;  // a load fails with this reason when it is not empty

 private:
  struct Value : tarvex::report::IReportParameter, tarvex::report::IReportField {
    Value(RecordingReport* owner, std::string name) : owner(owner), name(std::move(name)) {}
    void SetAsString(const std::string& value) override {
      text = value;
      owner->log.push_back(name + "=" + value);
    }
    std::string AsString() const override { return text; }
    // Points back to the report that made the value, so the report must stay at the address where
    // it was constructed.
    RecordingReport* owner;
    std::string name;
    std::string text;
  };
  std::map<std::string, std::unique_ptr<Value>> m_parameters;
  std::map<std::string, std::unique_ptr<Value>> m_fields;
  std::weak_ptr<tarvex::report::ReportEvents> m_sink;
};
