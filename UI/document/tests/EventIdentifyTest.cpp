// The noise-analysis command: the method dialog, the column rewriting and what runs after
// the identification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ColumnTables.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "document/tests/EventTestSupport.h"
#include "platform/sync/ModalWait.h"

using namespace doctest;
using eventtest::Fill;
using eventtest::Flyover;

namespace {

class EventIdentifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShanghaiTime();
    setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    doc.SetEventMinValue(65);
    doc.SetEventTs(3);
    // A level flyover in every value column: whichever column the method reads.
    std::vector<float> levels =
        Flyover(50, {60, 70, 75, 80, 85, 90, 85, 80, 75, 70, 60}, 20, 20);
    eventtest::FillAll(doc, levels, 1);
  }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }

  void Measurement(int code, int bandCount, int recordKind = 0) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
      d.fileType = code;
      d.bandCount = bandCount;
      d.recordKind = recordKind;
      d.selectedBand = 0;
      d.columnOffset = 0;
    });
    // What the user sees from here on is the command's.
    ui.frame.gridUpdates.clear();
  }

  TempFolder state;
  ScopedConfigHome config;
  ScopedDocServices ui;
  eventtest::ScopedAnalysisTypeDialog chooser;
  CTarvexDoc doc;
};

TEST_F(EventIdentifyTest, MethodChoiceRewritesCodeAndColumns) {
  struct Case {
    const char* name;
    int code, bandCount, recordKind;
    int choice;
    int codeAfter, bandsAfter, recordKindAfter, selectedAfter, offsetAfter;
    const std::vector<std::string>* names;  // null: the table stays
  } cases[] = {
      {"12 simple", 12, 36, 0, 1, 21, 4, 1, 0, 32, &Weighting4Labels()},
      {"12 typed text stays precise", 12, 36, 0, -1, 12, 36, 0, 0, 0, nullptr},
      {"21 precise, 36 bands", 21, 36, 1, 0, 12, 36, 1, 32, 0, &ThirdOctave36Labels()},
      {"21 precise, 40 bands", 21, 40, 1, 0, 12, 40, 1, 32, 7, &ThirdOctave40Labels()},
      {"21 precise, 43 bands", 21, 43, 1, 0, 21, 43, 1, 0, 0, nullptr},
      {"21 simple, 40 bands", 21, 40, 1, 1, 21, 40, 1, 0, 0, nullptr},
      {"24 precise", 24, 40, 0, 0, 14, 40, 0, 2, 0, nullptr},
      {"14 typed text is simple", 14, 40, 0, -1, 24, 40, 0, 0, 0, nullptr},
      {"27 precise", 27, 33, 0, 0, 17, 33, 0, 0, 0, nullptr},
      {"17 simple", 17, 33, 0, 1, 27, 33, 0, 0, 0, nullptr},
      {"25 precise", 25, 40, 0, 0, 14, 40, 0, 0, 0, nullptr},
      {"25 simple", 25, 40, 0, 1, 25, 40, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    Measurement(c.code, c.bandCount, c.recordKind);
    doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) { d.columnNames = {"XXXXX"}; });
    doc.ClearEvents();
    chooser.dialog.choice = c.choice;
    ui.box.Clear();
    doc.OnCalculateEvent1();
    EXPECT_EQ(doc.FileType(), c.codeAfter) << c.name;
    EXPECT_EQ(doc.BandCount(), c.bandsAfter) << c.name;
    EXPECT_EQ(doc.RecordKind(), c.recordKindAfter) << c.name;
    EXPECT_EQ(doc.SelectedBand(), c.selectedAfter) << c.name;
    EXPECT_EQ(doc.ColumnOffset(), c.offsetAfter) << c.name;
    EXPECT_EQ(doc.GetColumnNames(), c.names ? *c.names : std::vector<std::string>{"XXXXX"})
        << c.name;
    // 25 with the simple method runs no identification.
    EXPECT_EQ(doc.Events().size(), c.codeAfter == 25 ? 0u : 1u) << c.name;
    EXPECT_TRUE(ui.box.Texts().empty()) << c.name << ": " << ui.box.Texts().front();
  }
}

TEST_F(EventIdentifyTest, TheDialogIsOfferedOnlyWhereBothMethodsFit) {
  for (auto [code, kind, offered] : {std::tuple{12, 0, true}, {21, 1, true}, {21, 0, false},
                                     {10, 0, false}, {20, 0, false}, {27, 0, true}}) {
    Measurement(code, 36, kind);
    chooser.dialog.runs = 0;
    doc.OnCalculateEvent1();
    EXPECT_EQ(chooser.dialog.runs, offered ? 1 : 0) << code << "/" << kind;
  }
}

TEST_F(EventIdentifyTest, CancelAndRefusalLeaveTheDocumentAsItWas) {
  Measurement(17, 33);
  chooser.dialog.ok = false;
  ui.owner.changes.clear();
  doc.OnCalculateEvent1();
  EXPECT_TRUE(doc.EventsAnalysed());
  EXPECT_EQ(doc.FileType(), 17);
  EXPECT_TRUE(doc.Events().empty());
  EXPECT_TRUE(ui.owner.changes.empty());

  // The precise method on a measurement with too few bands.
  chooser.dialog.ok = true;
  chooser.dialog.choice = 0;
  for (auto [code, bands] : {std::pair{14, 24}, {27, 20}, {14, 30}, {25, 30}}) {
    Measurement(code, bands);
    ui.box.Clear();
    doc.OnCalculateEvent1();
    EXPECT_EQ(doc.FileType(), code);
    EXPECT_EQ(doc.SelectedBand(), 0);
    ASSERT_EQ(ui.box.Texts().size(), 1u) << code << "/" << bands;
    EXPECT_EQ(ui.box.Texts()[0], "不是频谱记录文件不能使用精密法");
  }
  EXPECT_TRUE(doc.Events().empty());
}

TEST_F(EventIdentifyTest, AfterTheVariantTheFiguresAndViewsFollow) {
  Measurement(21, 4, 0);
  ui.owner.changes.clear();
  doc.OnCalculateEvent1();
  ASSERT_EQ(doc.Events().size(), 1u);
  EXPECT_TRUE(doc.Figures().avgLepnValid);
  EXPECT_FLOAT_EQ(doc.Figures().avgLepn, doc.Events()[0].m_lepn);
  EXPECT_TRUE(doc.Figures().lwecpnValid);
  EXPECT_TRUE(doc.Figures().laeqTValid);
  // One analysis is one change, announced with the events analysed (the events list shows).
  ASSERT_EQ(ui.owner.changes.size(), 1u);
  EXPECT_EQ(ui.owner.Count(DocChange::Events, true), 1);
  // The background levels leave out the event's samples 21 to 30.
  CTarvexDocTestAccess::StopAverageWorker(doc);
  CTarvexDocTestAccess::CalcAvg(doc);
  EXPECT_NEAR(doc.Background()[0], (40 * 50 + 60) / 41.0, 1e-4);
}

TEST_F(EventIdentifyTest, NoEventAboveTheThresholdStillUpdatesEverything) {
  Measurement(21, 4, 0);
  doc.SetEventMinValue(95);
  doc.OnCalculateEvent1();
  EXPECT_TRUE(doc.Events().empty());
  EXPECT_FALSE(doc.Figures().avgLepnValid);
  EXPECT_EQ(ui.owner.Count(DocChange::Events, true), 1);
}

TEST_F(EventIdentifyTest, BothMethodsFindTheSameRangesInTheFlyoverCases) {
  auto series = [](std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> v;
    for (auto [count, level] : runs) v.insert(v.end(), static_cast<std::size_t>(count), level);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<float> levels;
    float threshold, ts;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {
      {"L samples", series({{10, 40}, {5, 70}, {10, 40}}), 65, 5, {}},
      {"L + 1 samples", series({{10, 40}, {6, 70}, {10, 40}}), 65, 5, {{9, 16}}},
      {"exactly 10 dB", series({{10, 70}, {8, 80}, {10, 60}}), 75, 3, {}},
      {"more than 10 dB", series({{10, 69.9f}, {8, 80}, {10, 60}}), 75, 3, {{9, 18}}},
      {"dip under 10 dB", series({{10, 50}, {4, 78}, {2, 69}, {4, 80}, {10, 50}}), 70, 2,
       {{10, 20}}},
      {"dip over 10 dB", series({{10, 50}, {4, 78}, {2, 60}, {4, 80}, {10, 50}}), 70, 2,
       {{9, 14}, {15, 20}}},
  };
  for (const Case& c : cases) {
    for (int code : {27, 17}) {
      eventtest::FillAll(doc, c.levels, 1);
      Measurement(code, 33);
      doc.SetEventMinValue(c.threshold);
      doc.SetEventTs(c.ts);
      if (code == 27) {
        eventtest::Identify(doc, 21);
      } else {
        eventtest::Identify(doc, 17);
      }
      std::vector<std::pair<int, int>> found;
      for (const CEventObject& e : doc.Events()) found.emplace_back(e.m_start, e.m_end);
      EXPECT_EQ(found, c.ranges) << c.name << ", code " << code;
    }
  }
  EXPECT_TRUE(ui.box.Texts().empty());
}

// Many flyovers over samples that each carry the label their file gave: both methods show
// each event's samples with the label of their time and keep the file's label everywhere
// else, as one label per sample would.
TEST_F(EventIdentifyTest, AnalysedSamplesTakeTheirTimesLabelAndTheOthersKeepTheFiles) {
  std::vector<float> levels;
  const std::vector<float> ramp = {60, 70, 75, 80, 85, 90, 85, 80, 75, 70, 60};
  for (int i = 0; i < 300; ++i) {
    const std::vector<float> one = Flyover(50, ramp, 9, 10);
    levels.insert(levels.end(), one.begin(), one.end());
  }
  for (auto [code, bands] : {std::pair{27, 33}, {17, 33}}) {
    SCOPED_TRACE(code);
    eventtest::FillAll(doc, levels, 1);
    CSampleColumns labelled;
    for (std::size_t k = 0; k < doc.Samples().size(); ++k) {
      const CDateObject row = doc.Samples().Row(k);
      labelled.AppendLabelled(row, row.m_time, row.m_hundredths, "file " + std::to_string(k));
    }
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.samples = std::move(labelled); });
    Measurement(code, bands);
    chooser.dialog.choice = code == 17 ? 0 : 1;
    doc.OnCalculateEvent1();
    ASSERT_EQ(doc.Events().size(), 300u);
    std::vector<bool> inEvent(doc.Samples().size(), false);
    for (const CEventObject& e : doc.Events()) {
      for (int k = e.m_start; k <= e.m_end; ++k) inEvent[std::size_t(k)] = true;
      EXPECT_EQ(e.m_startTime, doc.Samples().OwnTimeLabel(std::size_t(e.m_start)));
      EXPECT_EQ(e.m_endTime, doc.Samples().OwnTimeLabel(std::size_t(e.m_end)));
    }
    for (std::size_t k = 0; k < doc.Samples().size(); ++k) {
      const std::string want = inEvent[k] ? doc.Samples().OwnTimeLabel(k) : "file " + std::to_string(k);
      ASSERT_EQ(doc.Samples().TimeLabel(k), want) << k;
    }
  }
  EXPECT_TRUE(ui.box.Texts().empty());
}

// A host whose progress window the user has closed by the time the run looks.
class ClosedWindowHost : public tarvex::sync::ModalWaitHost {
 public:
  void Run(const std::string&, const tarvex::sync::ModalWaitJob& job) override {
    ++runs;
    tarvex::sync::RecordingProgressSink sink;
    sink.Close();
    job(sink);
    sink.Done();
  }
  int runs = 0;
};

// Closing the progress window stops the analysis: the events, the samples' labels and fields,
// the column layout the method chose and the analysed flag are as they were.
TEST_F(EventIdentifyTest, StoppingTheAnalysisLeavesTheDocumentAsItWas) {
  for (auto [code, choice] : {std::pair{21, 0}, {27, 1}, {17, 0}}) {
    SCOPED_TRACE(code);
    Measurement(code, 33, 1);
    doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) { d.columnNames = {"XXXXX"}; });
    eventtest::Relabel(doc, "kept");
    CEventObject earlier;
    earlier.m_start = 3;
    earlier.m_end = 5;
    doc.SetEvents({earlier});
    CTarvexDocTestAccess::EventsAnalysed(doc) = false;
    const std::size_t changes = ui.owner.changes.size();
    chooser.dialog.choice = choice;
    ClosedWindowHost host;
    {
      tarvex::sync::ScopedModalWaitHost scoped(&host);
      doc.OnCalculateEvent1();
    }
    EXPECT_EQ(host.runs, 1);
    ASSERT_EQ(doc.Events().size(), 1u);
    EXPECT_EQ(doc.Events()[0].m_start, 3);
    EXPECT_FALSE(doc.EventsAnalysed());
    EXPECT_EQ(doc.FileType(), code);
    EXPECT_EQ(doc.BandCount(), 33);
    EXPECT_EQ(doc.RecordKind(), 1);
    EXPECT_EQ(doc.GetColumnNames(), std::vector<std::string>{"XXXXX"});
    for (std::size_t k = 0; k < doc.Samples().size(); ++k) {
      ASSERT_EQ(doc.Samples().TimeLabel(k), "kept") << k;
      ASSERT_EQ(doc.Samples().PNLT(k), 0.0f) << k;
    }
    EXPECT_EQ(ui.owner.changes.size(), changes);
    EXPECT_TRUE(ui.box.Texts().empty());
  }
}

TEST_F(EventIdentifyTest, WavFileNameReplacesTheLastThreeCharacters) {
  EXPECT_EQ(tarvex::doc::WavFileName("/data/run1.LOG"), "/data/run1.wav");
}

}  // namespace
