/*
 * Checks how a report, its event sink and its viewer work together on a small template. The
 * fixture loads the template, connects a sink that logs its calls and writes rows, and gives the
 * report to a viewer. Starting the viewer fires the sink's two events, and the rows it posts
 * become the report's records. The tests follow this through restarts, resets, failing calls and
 * the loss of the sink, which the report does not own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/report/Report.h"

using namespace tarvex::report;

namespace {

// Hidden has width 0 and the sink does not write it, so it shows up as an empty first value in the
// records.
const char kTemplate[] =
    "[parameters]\nName\nDay\n"
    "[header]\n{Name} {Day}\n"
    "[detail]\nHidden | h | 0\nStart | s | 20\nLevel | l | 10\n";

// A sink that writes the given rows and keeps the order of what happened.
class Sink : public ReportEvents {
 public:
  explicit Sink(IReport& report) : m_report(report) {}
  // Looks the fields up once; OnFetchRecord uses the two pointers, which are null until this has
  // run.
  void OnInitialize() override {
    log += "init;";
    m_start = &m_report.FieldByName("Start");
    m_level = &m_report.FieldByName("Level");
  }
  void OnFetchRecord() override {
    log += "fetch;";
    if (throwInFetch) throw ReportError("fetch failed");
    for (const auto& [start, level] : rows) {
      // The order is fixed: a field can be set only while an appended record is open, and Post
      // closes that record.
      m_report.DetailGrid().Recordset().Append();
      m_start->SetAsString(start);
      m_level->SetAsString(level);
      m_report.DetailGrid().Recordset().Post();
    }
  }
  std::vector<std::pair<std::string, std::string>> rows;
  std::string log;
  bool throwInFetch = false;

 private:
  IReport& m_report;
  IReportField* m_start = nullptr;
  IReportField* m_level = nullptr;
};

class ReportEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(report->LoadFromText(kTemplate, "t.grf"));
    // The fixture has to hold the sink itself, because the report's link is weak and the sink
    // would be gone at the end of SetUp.
    sink = std::make_shared<Sink>(*report);
    report->ConnectEvents(sink);
    viewer.SetReport(report);
  }
  std::vector<std::vector<std::string>> Records() const { return report->Records(); }

  std::shared_ptr<Report> report = std::make_shared<Report>();
  std::shared_ptr<Sink> sink;
  ReportViewer viewer;
};

}  // namespace

TEST_F(ReportEngine, StartFiresInitializeThenFetchRecordAndKeepsThePostedRecords) {
  sink->rows = {{"08:00", "80.1"}, {"09:00", "75.0"}};
  int changes = 0;
  viewer.SetChangedCallback([&] { ++changes; });
  viewer.Start();
  EXPECT_EQ(sink->log, "init;fetch;");
  EXPECT_TRUE(viewer.IsRunning());
  EXPECT_EQ(viewer.ShownReport(), report.get());
  // One change for the whole start, not one for each of the two records.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Records(), (std::vector<std::vector<std::string>>{{"", "08:00", "80.1"},
                                                              {"", "09:00", "75.0"}}));
  // A restart generates the same report again, not twice the records.
  viewer.Stop();
  EXPECT_EQ(viewer.ShownReport(), nullptr);
  viewer.Start();
  EXPECT_EQ(sink->log, "init;fetch;init;fetch;");
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(ReportEngine, ParametersSurviveResetAndRestartResetClearsOnlyTheRecords) {
  report->ParameterByName("Name").SetAsString("东跑道");
  sink->rows = {{"08:00", "80.1"}};
  viewer.Start();
  viewer.Stop();
  // Parameters belong to the loaded template and stay through Reset, so Name keeps its value,
  // while Day, which was not set, reads as an empty string.
  report->Reset();
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(report->ParameterByName("Name").AsString(), "东跑道");
  EXPECT_EQ(report->ParameterByName("Day").AsString(), "");
  // With no rows to write, the second start shows that old records are not carried over.
  sink->rows.clear();
  viewer.Start();
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(report->ParameterValues().at("Name"), "东跑道");
  // Loading the template again starts from empty parameters.
  ASSERT_TRUE(report->LoadFromText(kTemplate, "t.grf"));
  EXPECT_EQ(report->ParameterByName("Name").AsString(), "");
}

TEST_F(ReportEngine, FailingCallsThrow) {
  EXPECT_THROW(report->ParameterByName("Nope"), ReportError);
  // Name is a parameter; fields and parameters are looked up apart from each other.
  EXPECT_THROW(report->FieldByName("Name"), ReportError);
  // Fields are written to an appended record only; a post needs one.
  EXPECT_THROW(report->FieldByName("Start").SetAsString("x"), ReportError);
  EXPECT_THROW(report->DetailGrid().Recordset().Post(), ReportError);
  // One sink per report.
  EXPECT_THROW(report->ConnectEvents(std::make_shared<Sink>(*report)), ReportError);
  // A handler's failure leaves Start, and the viewer is not running.
  sink->throwInFetch = true;
  EXPECT_THROW(viewer.Start(), ReportError);
  EXPECT_FALSE(viewer.IsRunning());
  // Without a report or without a template.
  ReportViewer empty;
  EXPECT_THROW(empty.Start(), ReportError);
  auto unloaded = std::make_shared<Report>();
  empty.SetReport(unloaded);
  EXPECT_THROW(empty.Start(), ReportError);
  EXPECT_THROW(unloaded->DetailGrid().Recordset().Append(), ReportError);
}

TEST_F(ReportEngine, AFailedLoadKeepsTheReasonAndTheReportHoldsItsSinkWeakly) {
  auto other = std::make_shared<Report>();
  EXPECT_FALSE(other->LoadFromText("[detail]\n", "bad.grf"));
  // The reason names no line, since a missing printable column is a fault of the whole text.
  EXPECT_EQ(other->LastError(), "bad.grf：[detail] 节没有可打印的列");
  EXPECT_FALSE(other->IsLoaded());
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("report_engine_" + std::to_string(::getpid()) + ".grf");
  // The unnamed stream is destroyed at the end of this statement, which writes and closes the file
  // before it is loaded.
  std::ofstream(file) << kTemplate;
  EXPECT_TRUE(other->LoadFromFile(file.string()));
  std::filesystem::remove(file);
  // The same path now fails, as the file has just been removed.
  EXPECT_FALSE(other->LoadFromFile(file.string()));
  EXPECT_NE(other->LastError().find("无法读取报表模板"), std::string::npos);

  // The report does not keep its sink alive.
  std::weak_ptr<Sink> weakSink = sink;
  // Drops the only strong reference; had the report or the viewer held another, weakSink would not
  // expire.
  sink.reset();
  EXPECT_TRUE(weakSink.expired());

  // After its sink is gone a report generates without events, and takes a new sink.
  auto lone = std::make_shared<Report>();
  ASSERT_TRUE(lone->LoadFromText(kTemplate, "t.grf"));
  {
    auto first = std::make_shared<Sink>(*lone);
    lone->ConnectEvents(first);
  }
  // The first sink died with the block above, so this run calls no handler. Its link no longer
  // counts as taken either, and the next ConnectEvents does not throw.
  lone->Generate();
  auto second = std::make_shared<Sink>(*lone);
  lone->ConnectEvents(second);
  lone->Generate();
  // A single pair of events: the run before this sink was connected is not in its log.
  EXPECT_EQ(second->log, "init;fetch;");
}
