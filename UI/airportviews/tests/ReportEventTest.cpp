/*
 * Checks the event sink that turns queued rows into detail records, and the rules for buttons,
 * statistics parameters and card text. The sink tests compare the log of a RecordingReport, so the
 * order of calls and repeated assignments count, not just the final values. A sink needs its
 * report set before any event, and the report needs the sink connected before Generate can reach
 * it. The rule tests are tables of inputs and expected results, with SCOPED_TRACE or the streamed
 * value naming the row that failed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "RecordingReport.h"
#include "airportviews/ReportEvent.h"
#include "airportviews/ReportViewRules.h"

namespace {

std::vector<std::string> Fields() {
  // Taken from the sink's own list, so the recording report knows exactly the names that the sink
  // looks up.
  return {CReportEvent::kFieldNames.begin(), CReportEvent::kFieldNames.end()};
}

std::vector<std::string> Parameters() {
  return {kReportParameters.begin(), kReportParameters.end()};
}

ReportEventRow Row(std::string start, std::string flight) {
  ReportEventRow r;
  // The watch times carry seconds, 19 characters, and so need cutting, while EndTime below already
  // has the 16 that are kept.
  r.WactchStartTime = "2023-05-01 08:00:00";
  r.WactchEndTime = "2023-05-01 09:00:00";
  r.StartTime = std::move(start);
  r.EndTime = "2023-05-01 08:31";
  r.MaxLa = "85.2";
  r.Lepn = "95.1";
  r.Td = "12";
  r.FLTD = std::move(flight);
  r.Type = "起飞";
  r.ITY = "A320";
  r.RWYD = "09L";
  r.Direct = "北";
  // Filled although the expected records hold no Image assignment: a sink that wrote it would fail
  // the comparison of the logs.
  r.Image = "pic.png";
  return r;
}

}  // namespace

TEST(ReportEventSink, InitializeLooksUpTheThirteenFieldsAndFetchWritesOneRecordPerRow) {
  auto report = std::make_shared<RecordingReport>(Parameters(), Fields());
  auto sink = std::make_shared<CReportEvent>();
  sink->SetReport(report);
  report->ConnectEvents(sink);
  sink->AddRow(Row("2023-05-01 08:30:15", "CA1"));
  // The second flight of an event comes with empty times and levels.
  ReportEventRow second = Row("", "MU2");
  second.EndTime = second.MaxLa = second.Lepn = second.Td = "";
  sink->AddRow(second);
  // Drops the "connect" entry, so that the comparison starts at "generate".
  report->log.clear();
  report->Generate();

  std::vector<std::string> expected = {"generate"};
  for (const char* name : CReportEvent::kFieldNames) expected.push_back(std::string("field ") + name);
  // A time longer than 16 is set twice, whole and then cut, and both writes are in the log. The
  // field ends up with the second one.
  const std::vector<std::string> first = {
      "append",
      "WactchStartTime=2023-05-01 08:00:00", "WactchStartTime=2023-05-01 08:00",
      "WactchEndTime=2023-05-01 09:00:00", "WactchEndTime=2023-05-01 09:00",
      "StartTime=2023-05-01 08:30:15", "StartTime=2023-05-01 08:30",
      "EndTime=2023-05-01 08:31",  // exactly 16: set once, whole
      "MaxLa=85.2", "Lepn=95.1", "Td=12", "FLTD=CA1", "Type=起飞", "ITY=A320", "RWYD=09L",
      "Direct=北", "post"};
  // Empty values are written as well. The recording fields keep their text from one record to the
  // next, so a skipped write would leave the first flight's times and levels in the second record.
  const std::vector<std::string> next = {
      "append",
      "WactchStartTime=2023-05-01 08:00:00", "WactchStartTime=2023-05-01 08:00",
      "WactchEndTime=2023-05-01 09:00:00", "WactchEndTime=2023-05-01 09:00",
      "StartTime=", "EndTime=", "MaxLa=", "Lepn=", "Td=", "FLTD=MU2", "Type=起飞", "ITY=A320",
      "RWYD=09L", "Direct=北", "post"};
  expected.insert(expected.end(), first.begin(), first.end());
  expected.insert(expected.end(), next.begin(), next.end());
  EXPECT_EQ(report->log, expected);
}

TEST(ReportEventSink, ResetAndTheEdges) {
  auto report = std::make_shared<RecordingReport>(Parameters(), Fields());
  auto sink = std::make_shared<CReportEvent>();
  sink->SetReport(report);
  report->ConnectEvents(sink);

  // No rows: the fields are looked up, no record is written.
  report->Generate();
  EXPECT_EQ(std::count(report->log.begin(), report->log.end(), "append"), 0);

  sink->AddRow(Row("x", "A"));
  report->log.clear();
  sink->ResetRows();
  // ResetRows has to clear both sides: one reset of the recordset, and the sink's own queue, which
  // is checked next.
  EXPECT_EQ(report->log, std::vector<std::string>{"reset"});
  EXPECT_TRUE(sink->Rows().empty());

  // A template without one of the fields, or a sink without its report, fails inside the
  // event, so the viewer's start that fired it fails.
  auto partial = std::make_shared<RecordingReport>(Parameters(), std::vector<std::string>{"Image"});
  auto other = std::make_shared<CReportEvent>();
  other->SetReport(partial);
  EXPECT_THROW(other->OnInitialize(), tarvex::report::ReportError);
  CReportEvent lone;
  EXPECT_THROW(lone.OnInitialize(), tarvex::report::ReportError);
  EXPECT_THROW(lone.OnFetchRecord(), tarvex::report::ReportError);
  EXPECT_THROW(lone.ResetRows(), tarvex::report::ReportError);
}

TEST(ReportEventSink, TimeCutCountsGbkBytes) {
  // The limit is 16 bytes as GBK counts them. In the last case the two Chinese characters take 4,
  // which leaves 12 for "2023-05-01 0". Counting UTF-8 bytes would take 6 for them and leave only
  // 10, and counting characters would leave 14.
  const struct {
    std::string text, shown;
  } cases[] = {
      {"2023-05-01 08:30:15", "2023-05-01 08:30"},
      {"2023-05-01 08:30", "2023-05-01 08:30"},
      {"08:30", "08:30"},
      {"", ""},
      {"时间2023-05-01 08:30", "时间2023-05-01 0"},  // two double-byte characters
  };
  RecordingReport report({}, {"T"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same field serves all the cases, so the empty text must really overwrite the "08:30"
    // left by the case before it.
    auto& field = report.FieldByName("T");
    CReportEvent::SetTimeField(field, c.text);
    EXPECT_EQ(field.AsString(), c.shown);
  }
}

TEST(ReportViewRules, ButtonsByReportState) {
  const struct {
    int vaild;
    ReportButtonStates states;
  } cases[] = {
      {0, {false, true, true}},   {1, {true, false, true}},   {255, {false, false, false}},
      {2, {false, false, false}}, {-1, {false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportButtons(c.vaild), c.states) << c.vaild;
}

TEST(ReportViewRules, StatisticsTextSetsTheNineParametersOrEmptiesThem) {
  const struct {
    std::string data;
    std::vector<std::string> values;  // DayRange .. Lwecpn
  } cases[] = {
      {"(07-19),(19-22),(22-07),1,1,2,4,90.00, 70.00",
       {"(07-19)", "(19-22)", "(22-07)", "1", "1", "2", "4", "90.00", " 70.00"}},
      {"a,b,,c,d,e,f,g,h,i,j", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"a,b,c,d,e,f,g,h", {"", "", "", "", "", "", "", "", ""}},
      {"", {"", "", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    RecordingReport report(Parameters(), {});
    // Without this first fill, the cases that expect empty values would pass even if the
    // parameters were never touched.
    SetStatisticsParameters(report, "1,2,3,4,5,6,7,8,9");  // an earlier report's values
    SetStatisticsParameters(report, c.data);
    std::vector<std::string> values;
    for (std::size_t i = kFirstStatisticsParameter; i < kReportParameters.size(); ++i)
      values.push_back(report.Parameter(kReportParameters[i]));
    EXPECT_EQ(values, c.values);
  }
}

TEST(ReportViewRules, CardTextLines) {
  // Whether a line is too long is judged with two bytes for a Chinese character: 15 of them make
  // 30 and stay whole, 40 make 80 and are cut. The cut itself counts characters, so 28 remain
  // before the dots whether they are Chinese or Latin.
  std::string cjk40, cjk28, cjk15;
  for (int i = 0; i < 40; ++i) cjk40 += "测";
  for (int i = 0; i < 28; ++i) cjk28 += "测";
  for (int i = 0; i < 15; ++i) cjk15 += "测";
  const struct {
    std::string text, first, second;
  } cases[] = {
      {ReportListText("2023-05-01", "X机场", "P1"), "2023-05-01    X机场", "P1"},
      {"A,B,C", "A", "C"},
      {"no comma", "", "no comma"},
      {"a," + cjk40, "a", cjk28 + "..."},
      {cjk15 + ",z", cjk15, "z"},  // 30 bytes stay whole
      {std::string(31, 'x') + ",", std::string(28, 'x') + "...", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The first line is the text before the first comma and the second the text after the last
    // one, so "A,B,C" loses its B. Without a comma everything goes to the second line.
    const CardLines lines = SplitCardText(c.text);
    EXPECT_EQ(lines.first, c.first);
    EXPECT_EQ(lines.second, c.second);
  }
}

// A card narrower than the rule's 28 characters: the line ends in "..." at the card's edge,
// after whole characters.
TEST(ReportViewRules, ACardLineFitsTheCardsWidth) {
  std::string cjk40;
  for (int i = 0; i < 40; ++i) cjk40 += "测";
  auto characters = [](const std::string& t) {
    int n = 0;
    // Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx.
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n;
  };
  const auto measure = [&](const std::string& t) { return 12 * characters(t); };  // 12 px each
  const std::string cut = SplitCardText("a," + cjk40).second;
  EXPECT_EQ(FitCardLine(cut, 1000, measure), cut);  // wide enough: the rule's own cut
  EXPECT_EQ(FitCardLine("P1", 30, measure), "P1");
  const std::string fitted = FitCardLine(cut, 200, measure);
  // 200 px hold 16 characters of 12 px. Three go to the dots, which leaves 13 characters of three
  // UTF-8 bytes each, 192 px in all. The dots already on the cut text must not appear a second
  // time.
  EXPECT_EQ(fitted, cjk40.substr(0, 13 * 3) + "...");
  EXPECT_LE(measure(fitted), 200);
  // 100 px hold 8 characters: five x and three dots, 96 px.
  EXPECT_EQ(FitCardLine(std::string(20, 'x'), 100, measure), std::string(5, 'x') + "...");
}
