// Text rules of the events list, the event detail, the DB31/470 table and the statistics
// page: columns, rows, copy texts and export files, on documents made in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <unistd.h>

#include "resultviews/Db31470Table.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "resultviews/EventDetailChart.h"
#include "resultviews/EventsTable.h"
#include "resultviews/LeqPage.h"
#include "resultviews/tests/ResultFixture.h"
#include "resultviews/ResultText.h"
#include "platform/excel/Workbook.h"
#include "platform/sync/ModalWait.h"

using namespace resulttest;

namespace {

std::vector<std::string> Captions(const std::vector<resultviews::ColumnSpec>& cols) {
  std::vector<std::string> out;
  for (const auto& c : cols) out.push_back(c.caption);
  return out;
}

// Splits at each CR LF and drops the separators. An empty text gives an empty list and passes. A
// tail without CR LF is not returned, but it leaves pos short of the text size, so the check below
// reports it. That check is non-fatal, and the caller still gets the lines found so far.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    out.push_back(text.substr(pos, end - pos));
  EXPECT_EQ(pos, text.size()) << "text must end with CR LF";
  return out;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own document
// and configuration home, and no events or settings carry over.
class EventsTableTest : public ::testing::Test, public DocFixture {
 protected:
  // Forty samples at 60, then event i on samples 6i to 6i + 4: starts 0, 6, 12, 18, 24, maxima 80
  // to 84, durations 4.99 to 5.03. The last event ends at sample 28, well inside the array, and
  // the tests below rely on these numbers.
  void FiveEvents() {
    Levels(std::vector<float>(40, 60.f));
    for (int i = 0; i < 5; ++i) AddEvent(i * 6, i * 6 + 4, 80.f + float(i), 4.99f + 0.01f * float(i));
  }
  // Rows for all events in document order, excluded ones too, because leaving those out is the job
  // of ExportText.
  std::vector<std::vector<std::string>> ListRows() {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < int(doc.Events().size()); ++i) rows.push_back(eventsview::RowTexts(doc, i));
    return rows;
  }
};

TEST_F(EventsTableTest, MethodSetsOfTheFileTypeCode) {
  // The member fourth is the caption at column index 3 and summary5 the label at summary index 5,
  // both counted from 0.
  struct Case {
    int code;
    std::size_t columns;
    const char* fourth;
    const char* summary5;
    bool saveEnabled;
    const char* exportHeaderTail;
    // Each field, the last one included, is followed by a tab, so the tabs of a line count its
    // fields. The number is one less than the list columns because the leading row number is not
    // exported: 9 columns give 8 fields.
    std::size_t exportFields;  // fields of a data line
  };
  const Case cases[] = {
      {10, 9, "maxLtpn", "LAeq,T(10)", false, "LAeq,T(10)\tLAeq,T(15)\t", 8},
      {14, 9, "maxLtpn", "La-T(10)", true, "LAeq,T(10)\tLAeq,T(15)\t", 8},
      {22, 8, "maxLA", "La-T(10)", true, "LAeq,T(10)\tLAeq,T(15)\t", 7},
      {21, 8, "maxLA", "La-T(10)", true, "La-T(10)\tLa-T(15)\t", 7},
  };
  FiveEvents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Only the type code changes between the cases. The five events stay, so a difference in
    // columns or labels comes from the code alone.
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = c.code; });
    auto cols = eventsview::ListColumns(c.code);
    EXPECT_EQ(cols.size(), c.columns);
    EXPECT_EQ(cols[3].caption, c.fourth);
    EXPECT_EQ(eventsview::Summary(doc)[5].label, c.summary5);
    EXPECT_EQ(eventsview::SaveEnabled(c.code), c.saveEnabled);
    auto lines = Lines(eventsview::ExportText(doc, ListRows()));
    // Three lines come before the events: summary labels, summary values and column headings. This
    // has to be a fatal check, since lines[3], the first event, is read below.
    ASSERT_EQ(lines.size(), 3u + 5u);
    EXPECT_TRUE(lines[0].ends_with(c.exportHeaderTail)) << lines[0];
    std::size_t tabs = std::count(lines[3].begin(), lines[3].end(), '\t');
    EXPECT_EQ(tabs, c.exportFields);
  }
}

TEST_F(EventsTableTest, RowsCopyAndExportOfIncludedEvents) {
  FiveEvents();
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 14; });
  EditEvent(1, [](CEventObject& e) { e.m_included = 0; });
  auto row = eventsview::RowTexts(doc, 0);
  // Type 14 shows nine cells. For a maximum of 80 the fixture derives Lepn 80 + 10 = 90, LAE(10)
  // 80 - 3 = 77, LAE(15) 80 - 2 = 78 and the detected maximum 80 + 1 = 81.
  EXPECT_EQ(row, (std::vector<std::string>{"1", "2026-12-14 08:00:00", "2026-12-14 08:00:04",
                                           "80.00", "90.00", "4.99", "77.00", "78.00", "81.00"}));
  // The copied text differs from the list row: it has no row number, its times carry tenths, and
  // its level is the detected maximum 81.00 instead of 80.00.
  EXPECT_EQ(eventsview::CopyText(doc, 0),
            "2026-12-14 08:00:00. 0\t2026-12-14 08:00:04. 0\t81.00\t90.00\t4.99\t77.00\t78.00\t");
  auto lines = Lines(eventsview::ExportText(doc, ListRows()));
  ASSERT_EQ(lines.size(), 3u + 4u);  // the excluded event is not written
  EXPECT_EQ(lines[2], "startTime\tendTime\tmaxLtpn\tLepn\tTe\tLAE(10)\tLAE(15)\tmaxLa\t");
  EXPECT_EQ(lines[3],
            "2026-12-14 08:00:00\t2026-12-14 08:00:04\t80.00\t90.00\t4.99\t77.00\t78.00\t81.00\t");
  // Event 1, which starts at 08:00:06, is excluded, so the second event line is already event 2,
  // starting at sample 12.
  EXPECT_TRUE(lines[4].starts_with("2026-12-14 08:00:12")) << lines[4];
  // The summary line opens with the first and last sample of the record, not of the events: 40
  // samples at one per second end at 08:00:39.
  EXPECT_TRUE(lines[1].starts_with("2026-12-14 08:00:00. 0\t2026-12-14 08:00:39. 0\t")) << lines[1];
  // An event whose sample lies outside the sample array is refused.
  EditEvent(4, [](CEventObject& e) { e.m_end = 400; });
  // The valid sample indexes are 0 to 39, so an end of 400 must throw before any time label is
  // looked up with it.
  EXPECT_THROW(eventsview::RowTexts(doc, 4), std::invalid_argument);
}

TEST_F(EventsTableTest, ShortEventsAreRedBelowFiveSeconds) {
  // The rule works on the shown text, already rounded to two decimals, and the limit is strict:
  // 5.00 is not short.
  EXPECT_TRUE(eventsview::IsShortDuration("4.99"));
  EXPECT_FALSE(eventsview::IsShortDuration("5.00"));
  EXPECT_FALSE(eventsview::IsShortDuration("12.30"));
}

TEST_F(EventsTableTest, IncludeFlagsAndDeletionRecomputeTheDayFigures) {
  FiveEvents();
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 21; });
  doc.SetEventsIncluded({true, true, true, true, true});
  EXPECT_EQ(doc.Figures().includedEvents, 5);
  // Kept as the reference: excluding all events and including them again must lead back to this
  // value, so the flags may not alter the events' own levels.
  float laeqAll = doc.Figures().laeqT;
  doc.SetEventsIncluded({false, false, false, false, false});
  EXPECT_EQ(doc.Figures().includedEvents, 0);
  doc.SetEventsIncluded({true, true, true, true, true});
  EXPECT_FLOAT_EQ(doc.Figures().laeqT, laeqAll);
  // The flags are matched to events by position, so a list of six for five events is refused.
  EXPECT_THROW(doc.SetEventsIncluded(std::vector<bool>(6, true)), std::invalid_argument);

  // The second and third of five rows: exactly those two events go, and LAeq,T follows.
  doc.DeleteEventsAt({1, 2});
  // Both positions refer to the list before the deletion. Removing 1 and then 2 from the already
  // shortened list would take the events starting at 6 and 18 and leave 0, 12, 24 instead of 0,
  // 18, 24.
  ASSERT_EQ(doc.Events().size(), 3u);
  EXPECT_EQ(doc.Events()[0].m_start, 0);
  EXPECT_EQ(doc.Events()[1].m_start, 18);
  EXPECT_EQ(doc.Events()[2].m_start, 24);
  EXPECT_EQ(doc.Figures().includedEvents, 3);
  EXPECT_NE(doc.Figures().laeqT, laeqAll);
}

TEST_F(EventsTableTest, SummaryWithoutSamplesHasLabelsOnly) {
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 10; });
  auto cells = eventsview::Summary(doc);
  // The twelve cells exist even without samples, so the layout of the summary does not depend on
  // data. Only the values are empty.
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(cells[10].label, "LWECPN");
  for (const auto& c : cells) EXPECT_TRUE(c.value.empty());
}

TEST_F(EventsTableTest, RecordingWithinThreeSecondsOfTheEventStart) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  fs::path dir = fs::path(::testing::TempDir()) / ("events-rec-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Levels(std::vector<float>(20, 60.f));
  AddEvent(10, 15, 80, 6);
  // The recording is searched for beside the document's own file, so the path has to point into
  // the test directory. The file data.txt itself is never created.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = (dir / "data.txt").string(); });
  // Creates a file whose write time lies offset seconds from the start of the event at sample 10.
  auto at = [&](const char* name, int offset) {
    fs::path p = dir / name;
    // The temporary stream is closed at the end of this statement. The write time must be set
    // after that, or the write would replace it with the current time.
    std::ofstream(p) << "x";
    auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(Start() + 10 + offset));
    fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
  };
  // The limit is exclusive: a recording exactly 3 seconds away does not match.
  at("far.wav", 3);
  EXPECT_TRUE(eventsview::FindRecording(doc, 0).empty());
  at("near.WAV", -2);
  at("other.txt", 0);
  // The text file matches the start to the second but has the wrong extension, so the recording 2
  // seconds off wins. Its upper-case extension shows that case does not matter.
  EXPECT_EQ(eventsview::FindRecording(doc, 0).filename(), "near.WAV");
}

class EventDetailTest : public ::testing::Test, public DocFixture {};

TEST_F(EventDetailTest, ColumnsRowsAndExportOfTheMethodSets) {
  Levels({60, 70, 87.3f, 70, 62.5f});
  AddEvent(0, 4, 87.3f, 3);
  for (int code : {10, 14}) {
    SCOPED_TRACE(code);
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    auto rows = eventdetail::Rows(doc, 0);
    ASSERT_EQ(rows.size(), 5u);
    // Row i belongs to sample m_start + i. The event covers samples 0 to 4 with both ends
    // included, which makes five rows.
    EXPECT_EQ(rows[2][0], "2026-12-14 08:00:02. 0");
    auto lines = Lines(eventdetail::ExportText(code, rows));
    EXPECT_EQ(lines[0], "Time\tTotalN\tLpn\tC\tLtpn\t");  // five columns, Ltpn heading
    if (code == 14) {
      EXPECT_EQ(Captions(eventdetail::ListColumns(code)), (std::vector<std::string>{"Time", "LA"}));
      EXPECT_EQ(lines[3], "2026-12-14 08:00:02. 0\t87.30\t\t\t\t");  // last three empty
    } else {
      EXPECT_EQ(rows[2].size(), 5u);
    }
  }
  // The heading follows the code passed in, not the document's type, which is still 14 here.
  EXPECT_EQ(Lines(eventdetail::ExportText(21, eventdetail::Rows(doc, 0)))[0], "Time\tLA\t");
  EditEvent(0, [](CEventObject& e) { e.m_end = 9; });
  // Five samples allow indexes up to 4, so an event ending at 9 is refused as a whole rather than
  // shown in part.
  EXPECT_THROW(eventdetail::Rows(doc, 0), std::invalid_argument);
  EXPECT_THROW(eventdetail::Rows(doc, 3), std::invalid_argument);
}

TEST_F(EventDetailTest, AxisDurationAndCopyTexts) {
  auto axis = eventdetail::LevelAxis(87.3f, 62.5f);
  // The axis leaves room beyond the nearest tens: 87.3 lies below 90 and the top is 100, 62.5 lies
  // above 60 and the bottom is 50.
  EXPECT_EQ(axis.top, 100);
  EXPECT_EQ(axis.bottom, 50);
  // The exact difference is 65.49 s and the result is whole seconds. The start text has a blank
  // before its tenths, as the time labels do, and must still be read.
  EXPECT_EQ(eventdetail::DurationSeconds("2026-12-14 08:00:00. 5", "2026-12-14 08:01:05.99"), 65);
  EXPECT_EQ(eventdetail::PointX(0, 1, 400), 400 - 30);  // one sample: at the right end

  Levels({60, 70, 87.3f, 70, 62.5f});
  // Must come after Levels, because MakeEvent takes its time labels from the samples.
  CEventObject e = MakeEvent(0, 4, 87.3f, 3);
  // These are sample indexes, and they appear in the copied text as the times t1 and t2.
  e.m_left10 = 1;
  e.m_right10 = 3;
  doctest::TakeFileEvents(doc, {e});
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 21; });  // an A-weighted record copies with the LA labels
  EXPECT_EQ(eventdetail::CopyText(doc, 0, 2),
            "Time=:2026-12-14 08:00:02. 0 , LA=87.30 dB\n"
            "t1:2026-12-14 08:00:01. 0 t2:2026-12-14 08:00:03. 0 \n"
            "maxLA=87.30 dB , LEPN=97.30 dB , Td=3.00 s");
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 10; });
  // The first 45 characters are exactly the first line with its line feed. For type 10 the same
  // level is labelled Ltpn instead of LA.
  EXPECT_EQ(eventdetail::CopyText(doc, 0, 0).substr(0, 45), "Time=:2026-12-14 08:00:00. 0 , Ltpn=60.00 dB\n");
  // Events are numbered from 1 in captions, so index 0 reads as event 1.
  EXPECT_EQ(eventdetail::Caption(doc, 0), doc.GetTitle() + "--事件1详细信息");
}

class Db31470TableTest : public ::testing::Test, public DocFixture {};

TEST_F(Db31470TableTest, WeightingRule) {
  struct Case {
    const char* label;
    const char* label4;
    const char* value4;
    const char* value5;
  } cases[] = {
      {"LAF", "频率计权", "A", "F"},
      {"SPL(A)", "频率计权", "SPL(A)", "note"},
      {"2kHz", "中心频率", "2kHz", "note"},
      {"W_A", "频率计权", "A", "note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Rows 4 and 5 of the table come from the column label. LAF supplies both weightings, A and F.
    // The other labels name no time weighting, so row 5 falls back to the text passed in.
    auto w = db31470view::WeightingRows(c.label, "note");
    EXPECT_EQ(w.label4, c.label4);
    EXPECT_EQ(w.value4, c.value4);
    EXPECT_EQ(w.value5, c.value5);
  }
}

TEST_F(Db31470TableTest, TableRowsEventRowsAndExport) {
  Levels(std::vector<float>(30, 60.f));
  doctest::SetColumnNames(doc, {"LAF"});
  // The elapsed time is shown as this stored text and is not derived from the samples, whose first
  // and last times are only 29 s apart.
  doctest::SetInfoText(doc, CTarvexDoc::kElapsedTime, "00:00:30");
  CTarvexDocTestAccess::Db31470Figures(doc).background = 50.04f;
  CTarvexDocTestAccess::Db31470Figures(doc).total = 61.25f;
  // While this flag is set, the corrected level is shown as an upper bound, "<55dB". Cleared
  // below, it gives "55dB".
  CTarvexDocTestAccess::Db31470Figures(doc).invalid = 1;
  CTarvexDocTestAccess::Db31470Figures(doc).corrected = 55;
  // Four events are one too few for a mean maximum, so row 9 shows a text instead. From five on it
  // shows the figure.
  CTarvexDocTestAccess::Db31470Figures(doc).count = 4;
  // The event's time texts stay unset on purpose: the times expected in the rows below come from
  // its sample indexes 2 and 5.
  CEventObject e;
  e.m_start = 2;
  e.m_end = 5;
  e.m_detectMax = 77.5f;
  // This analysis keeps its own event list, separate from the one that doc.Events() returns.
  CTarvexDocTestAccess::Db31470Events(doc) = {e};
  auto t = db31470view::BuildTable(doc);
  ASSERT_EQ(t.values.size(), 11u);
  EXPECT_EQ(t.values[1], "2026-12-14 08:00:00");
  EXPECT_EQ(t.values[2], "2026-12-14 08:00:29");
  EXPECT_EQ(t.values[6], "50.0dB");
  EXPECT_EQ(t.values[8], "<55dB");
  EXPECT_EQ(t.values[9], "事件个数小于5");
  CTarvexDocTestAccess::Db31470Figures(doc).count = 5;
  CTarvexDocTestAccess::Db31470Figures(doc).invalid = 0;
  CTarvexDocTestAccess::Db31470Figures(doc).meanMax = 80.26f;
  // The table holds finished texts, so it must be built again after the figures change.
  t = db31470view::BuildTable(doc);
  EXPECT_EQ(t.values[8], "55dB");
  EXPECT_EQ(t.values[9], "80.3dB");
  EXPECT_EQ(t.values[10], "5");
  auto rows = db31470view::EventRows(doc);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "2026-12-14 08:00:02", "2026-12-14 08:00:05", "77.50"}));
  auto lines = Lines(db31470view::ExportText(t, rows));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "基本信息\t开始时间\t结束时间\t测量经历时间\t频率计权\t时间计权\t背景噪声\t等效声级\t"
            "排放等效声级\t平均最大值\t事件个数\t");
  // The first field is empty because its heading is only a section title. The level 61.25 is an
  // exact tie in binary and shows as 61.2, while 80.26 rounds up to 80.3.
  EXPECT_EQ(lines[1], "\t2026-12-14 08:00:00\t2026-12-14 08:00:29\t00:00:30\tA\tF\t50.0dB\t61.2dB\t"
                      "55dB\t80.3dB\t5\t");
  EXPECT_EQ(lines[2], "startTime\tendTime\tLAmax\t");
  EXPECT_EQ(lines[3], "2026-12-14 08:00:02\t2026-12-14 08:00:05\t77.50\t");
}

// The analysed column's label is the name at the selected band; the column offset only places
// the band among a record's values (a sheet of bands and a weighted level).
TEST_F(Db31470TableTest, LabelOfTheSelectedBandWhateverTheColumnOffset) {
  Samples({{60, 61, 62, 63}, {60, 61, 62, 63}});
  doctest::SetColumnNames(doc, {"63Hz", "125Hz", "W_A"});
  struct Case {
    int band, offset;
    const char* label4;
    // Adding the offset to the band would show here: band 1 with offset 1 would name W_A instead
    // of 125Hz, and 2 + 1 = 3 would lie beyond the three names.
    const char* value4;
  } cases[] = {{2, 1, "频率计权", "A"}, {2, 0, "频率计权", "A"}, {1, 1, "中心频率", "125Hz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.band) + "+" + std::to_string(c.offset));
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.selectedBand = c.band; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.columnOffset = c.offset; });
    auto t = db31470view::BuildTable(doc);
    EXPECT_EQ(t.labels[4], c.label4);
    EXPECT_EQ(t.values[4], c.value4);
    auto rows = leqview::TableRows(doc);
    EXPECT_EQ(rows[7].label, c.label4);
    // The statistics page shows the column name unchanged, W_A, where the DB31/470 table shortens
    // it to A.
    EXPECT_EQ(rows[7].value, doc.GetColumnNames()[std::size_t(c.band)]);
  }
}

class LeqPageTest : public ::testing::Test, public DocFixture {};

TEST_F(LeqPageTest, RowsTellTheStretchTheStatisticsWereComputedOn) {
  auto axis = leqview::LevelAxis(87.3f, 42.1f);
  EXPECT_EQ(axis.bottom, 30);
  EXPECT_EQ(axis.top, 100);

  Levels(std::vector<float>(20, 60.f));
  doctest::SetColumnNames(doc, {"LAF"});
  doctest::SetInfoText(doc, CTarvexDoc::kElapsedTime, "01:02:03");
  doctest::SetInfoText(doc, CTarvexDoc::kWeighting, "Fast");
  // A reference into the document, so the values set through it are what TableRows reads.
  CLeqStatisticInfo& s = CTarvexDocTestAccess::LeqStatistics(doc);
  s.Set(CLeqStatisticInfo::kLeq, 61.04f);
  s.Set(CLeqStatisticInfo::kSD, 1.45f);
  s.Set(CLeqStatisticInfo::kLAE, 72.5f);
  // Start index and stretch are separate: row 5 shows the time of sample 3, rows 1 and 2 the times
  // of samples 2 and 19.
  s.SetStartIndex(3);
  s.SetStretch(2, 19);
  s.Set(CLeqStatisticInfo::kTm, 17);
  auto rows = leqview::TableRows(doc);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[1].value, "2026-12-14 08:00:02");
  EXPECT_EQ(rows[2].value, "2026-12-14 08:00:19");
  EXPECT_EQ(rows[3].value, "17s");
  EXPECT_EQ(rows[5].value, "2026-12-14 08:00:03");
  EXPECT_EQ(rows[7].label, "频率计权");
  EXPECT_EQ(rows[7].value, "LAF");
  EXPECT_EQ(rows[8].value, "Fast");
  EXPECT_EQ(rows[10].label, "Leq");
  EXPECT_EQ(rows[10].value, "61.0 dB");

  // An event stored later moves nothing: start, end and Tm are the statistics' own.
  AddEvent(4, 10, 80, 6);
  rows = leqview::TableRows(doc);
  EXPECT_EQ(rows[1].value, "2026-12-14 08:00:02");
  EXPECT_EQ(rows[3].value, "17s");
  // Only 20 samples exist, so index 99 has no time to show and the whole table is refused.
  CTarvexDocTestAccess::LeqStatistics(doc).SetStartIndex(99);
  EXPECT_THROW(leqview::TableRows(doc), std::invalid_argument);

  // The start index is still 99 here, so the copy must work without looking up that sample.
  std::string copy = leqview::CopyText(doc);
  EXPECT_TRUE(copy.starts_with("统计值\r\nLeq\t61.0 dB\r\nLAE\t72.5 dB\r\nLmax\t")) << copy;
  // The float nearest to 1.45 lies slightly above it, so one decimal gives 1.5.
  EXPECT_TRUE(copy.ends_with("\r\nSD\t1.5\r\n")) << copy;
  // One heading line and ten figures.
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 11);
}

}  // namespace

namespace {

// Which shown texts an export writes as numbers.
TEST(ResultExport, NumbersAmongTheShownTexts) {
  // A number may have leading blanks, a sign, decimals and a dB unit after it. Exponents, nan,
  // times, dates and the "<" bound stay text, so a cell never loses part of what was shown.
  struct Case {
    const char* text;
    bool number;
    double value;
  } cases[] = {
      {"80.00", true, 80},     {"-3.5", true, -3.5},      {"55dB", true, 55},
      {"61.2dB", true, 61.2},  {"  2", true, 2},           {"7", true, 7},
      {"<55dB", false, 0},     {"事件个数小于5", false, 0}, {"2026-12-14 08:00:09", false, 0},
      {"08:00:00", false, 0},  {"1e5", false, 0},          {"", false, 0},
      {"dB", false, 0},        {"nan", false, 0},          {"00:00:30", false, 0},
  };
  for (const Case& c : cases) {
    // Only checked when a number is expected. What a refused text leaves in it is not laid down
    // here.
    double value = -1;
    EXPECT_EQ(resultviews::ExportNumber(c.text, value), c.number) << c.text;
    if (c.number) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}


// An export as the user waits for it: the workbook is written in one modal-wait job, and it
// holds what a write on the calling thread writes; a refused write leaves no file and says why.
TEST(ResultExport, SaveWritesTheTableInOneWaitJobAsAWriteHereWould) {
  tarvex::sync::RecordingModalWaitHost host;
  // Declared after host, so it is destroyed first and the installed pointer never outlives the
  // object.
  tarvex::sync::ScopedModalWaitHost installed(&host);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("export" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string table = "时间\t声级\t\r\n2026-12-14 08:00:09\t61.2dB\t\r\n\t55\t\r\n";
  std::string error;
  ASSERT_TRUE(resultviews::SaveTableWorkbook(dir / "saved.xlsx", "事件1详细信息", table, &error)) << error;
  ASSERT_TRUE(resultviews::WriteTableWorkbook(dir / "here.xlsx", "事件1详细信息", table, &error)) << error;
  // Both writes are done by now, so a single run means that only SaveTableWorkbook goes through
  // the wait host.
  ASSERT_EQ(host.Runs().size(), 1u);
  EXPECT_EQ(host.Runs()[0].caption, "Excel文件保存中");
  auto saved = tarvex::excel::Workbook::Open(dir / "saved.xlsx", &error);
  auto here = tarvex::excel::Workbook::Open(dir / "here.xlsx", &error);
  ASSERT_TRUE(saved && here) << error;
  tarvex::excel::Sheet* a = saved->FindSheet("事件1详细信息");
  tarvex::excel::Sheet* b = here->FindSheet("事件1详细信息");
  ASSERT_TRUE(a && b);
  // The table has three rows of two cells. The loop goes one row and one column further, so a
  // stray cell made from the closing tab or line end in just one of the files would show.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      const tarvex::excel::CellValue x = a->Cell(row, col), y = b->Cell(row, col);
      EXPECT_EQ(int(x.type), int(y.type)) << row << "," << col;
      EXPECT_EQ(x.text, y.text) << row << "," << col;
      EXPECT_EQ(x.number, y.number) << row << "," << col;
    }
  // The unit is dropped and the cell holds a number that a sheet can calculate with.
  EXPECT_EQ(a->Cell(1, 1).number, 61.2);
  EXPECT_EQ(a->Cell(2, 1).number, 55);

  // Emptied first, so that a text found afterwards can only come from the refused save.
  error.clear();
  EXPECT_FALSE(resultviews::SaveTableWorkbook(dir / "no" / "such.xlsx", "x", table, &error));
  EXPECT_FALSE(error.empty());
  // The missing parent directory must not be created by the failed save.
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
  std::filesystem::remove_all(dir);
}

}  // namespace
