// The noise-analysis command: the method dialog, the column rewriting and what runs after
// the identification.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "document/ColumnTables.h"
#include "document/EventText.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "document/tests/EventTestSupport.h"
#include "foundation/StringTable.h"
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

// A host whose progress window fails the first report it is given.
class FailingWindowHost : public tarvex::sync::ModalWaitHost {
 public:
  void Run(const std::string&, const tarvex::sync::ModalWaitJob& job) override {
    struct Sink : tarvex::sync::NullProgressSink {
      void SetPercent(int) override { throw std::runtime_error("the progress window is gone"); }
    } sink;
    job(sink);
  }
};

// What the document shows of itself: the columns' layout and names, whether its events are
// analysed, the events, their figures, the background levels and the samples' labels and
// perceived-noise fields.
struct Shown {
  int fileType, bandCount, recordKind, selectedBand, columnOffset;
  std::vector<std::string> names;
  bool analysed;
  std::vector<std::tuple<int, int, float, float, std::string, int>> events;
  std::tuple<int, float, float, float, bool, bool, bool> figures;
  std::array<float, 3> background;
  std::vector<std::string> labels;
  std::vector<float> pnlt;
  bool operator==(const Shown&) const = default;
};

Shown ShownOf(const CTarvexDoc& doc) {
  Shown s{doc.FileType(), doc.BandCount(), doc.RecordKind(), doc.SelectedBand(), doc.ColumnOffset(),
          doc.GetColumnNames(), doc.EventsAnalysed(), {}, {}, {}, {}, {}};
  for (const CEventObject& e : doc.Events())
    s.events.emplace_back(e.m_start, e.m_end, e.m_max, e.m_lepn, e.m_startTime, e.m_included);
  const CTarvexDoc::DayFigures& f = doc.Figures();
  s.figures = {f.includedEvents, f.avgLepn, f.lwecpn, f.laeqT, f.avgLepnValid, f.lwecpnValid, f.laeqTValid};
  std::copy(doc.Background().begin(), doc.Background().end(), s.background.begin());
  for (std::size_t k = 0; k < doc.Samples().size(); ++k) {
    s.labels.push_back(doc.Samples().TimeLabel(k));
    s.pnlt.push_back(doc.Samples().PNLT(k));
  }
  return s;
}

// Every way a noise analysis does not run leaves the document as it was: no field of the
// columns' layout rewritten, the events not marked analysed, no change announced; the user
// hears why where there is a reason.
TEST_F(EventIdentifyTest, AnAnalysisThatDoesNotRunLeavesTheDocumentAsItWas) {
  ClosedWindowHost closed;
  FailingWindowHost failing;
  const std::string notSpectrum = "不是频谱记录文件不能使用精密法";
  struct Case {
    const char* name;
    int code, bandCount, recordKind;
    bool dialogOk;
    int choice;
    tarvex::sync::ModalWaitHost* host;  // null: the default
    float rate;
    int columnOffset;
    std::string box;  // the message the user reads (empty: none), or its start for "*"
  } cases[] = {
      {"method dialog cancelled", 27, 33, 0, false, 0, nullptr, 1, 0, ""},
      {"method dialog cancelled, 21 of kind 1", 21, 40, 1, false, 0, nullptr, 1, 0, ""},
      {"precise on 24 bands", 14, 24, 0, true, 0, nullptr, 1, 0, notSpectrum},
      {"precise on 20 bands", 27, 20, 0, true, 0, nullptr, 1, 0, notSpectrum},
      {"precise 14 without its spectrum columns", 14, 30, 0, true, 0, nullptr, 1, 0, notSpectrum},
      {"precise 25 without its spectrum columns", 25, 30, 0, true, 0, nullptr, 1, 0, notSpectrum},
      {"12 precise without its spectrum", 12, 20, 0, true, 0, nullptr, 1, 0, notSpectrum},
      {"no sample rate", 21, 4, 1, true, 1, nullptr, CTarvexDoc::kRateUnknown, 0, LoadStr(IDS_TD_NO_RATE)},
      {"progress window closed", 21, 40, 1, true, 0, &closed, 1, 0, ""},
      {"progress window closed, simple", 27, 33, 0, true, 1, &closed, 1, 0, ""},
      {"the identification fails", 27, 33, 0, true, 1, &failing, 1, 0, "error: CheckEvents_3140_jiayi()"},
      {"an exception on the worker", 25, 40, 0, true, 1, nullptr, 1, 50, "OnCalculateEvent1:*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measurement(c.code, c.bandCount, c.recordKind);
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
      d.columnNames = {"XXXXX"};
      d.sampleRate = c.rate;
      d.columnOffset = c.columnOffset;
    });
    eventtest::Relabel(doc, "kept");
    CEventObject earlier;
    earlier.m_start = 3;
    earlier.m_end = 5;
    earlier.m_lepn = 77;
    earlier.m_included = 1;
    doc.SetEvents({earlier});
    CTarvexDocTestAccess::EventsAnalysed(doc) = false;
    // The levels of the events as they stand, in place before the command.
    CTarvexDocTestAccess::StopAverageWorker(doc);
    CTarvexDocTestAccess::CalcAvg(doc);
    const Shown before = ShownOf(doc);
    chooser.dialog.ok = c.dialogOk;
    chooser.dialog.choice = c.choice;
    ui.box.Clear();
    ui.owner.changes.clear();
    {
      tarvex::sync::ScopedModalWaitHost scoped(c.host);
      doc.OnCalculateEvent1();
    }
    EXPECT_TRUE(ShownOf(doc) == before);
    EXPECT_FALSE(doc.EventsAnalysed());
    EXPECT_EQ(doc.FileType(), c.code);
    EXPECT_EQ(doc.GetColumnNames(), std::vector<std::string>{"XXXXX"});
    EXPECT_TRUE(ui.owner.changes.empty());
    const std::vector<std::string> boxes = ui.box.Texts();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else if (c.box.back() == '*') {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind(c.box.substr(0, c.box.size() - 1), 0), 0u) << boxes[0];
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    }
  }
  EXPECT_EQ(closed.runs, 2);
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
  // The background levels came with it: they leave out the event's samples 21 to 30.
  EXPECT_NEAR(doc.Background()[0], (40 * 50 + 60) / 41.0, 1e-4);
}

// A view that keeps the background levels its document had at each change it heard.
struct LevelsAtEachChange : IDocView {
  explicit LevelsAtEachChange(const CTarvexDoc& d) : doc(d) {}
  void OnDocumentChange(DocChange what) override {
    heard.push_back(what);
    levels.push_back({doc.Background()[0], doc.Background()[1], doc.Background()[2]});
  }
  void DestroyFrame() override {}
  const CTarvexDoc& doc;
  std::vector<DocChange> heard;
  std::vector<std::array<float, 3>> levels;
};

// One analysis is one change that brings the events, their figures and the background levels of
// the layout the method chose together; nothing it starts announces anything after.
TEST_F(EventIdentifyTest, AnAnalysisAnnouncesItsEventsFiguresAndBackgroundLevelsOnce) {
  struct Case {
    const char* name;
    int code, bandCount, recordKind, choice;
    int analysedColumn;  // the method's
  } cases[] = {
      {"simple, no dialog", 21, 4, 0, 1, 0},
      {"27 precise", 27, 33, 0, 0, 0},
      {"12 simple reads column 32", 12, 36, 0, 1, 32},
      {"21 of kind 1 precise reads band 32 of 40", 21, 40, 1, 0, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flyover in every column, the method's 5 dB higher outside it: its background is not
    // that of the other columns.
    eventtest::FillAll(doc, Flyover(50, {60, 70, 75, 80, 85, 90, 85, 80, 75, 70, 60}, 20, 20), 1);
    CSampleColumns shifted;
    for (std::size_t k = 0; k < doc.Samples().size(); ++k) {
      CDateObject row = doc.Samples().Row(k);
      if (row.Column(0) < 60) row.SetColumn(c.analysedColumn, row.Column(0) + 5);
      shifted.Append(row, row.m_time, row.m_hundredths);
    }
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.samples = std::move(shifted); });
    Measurement(c.code, c.bandCount, c.recordKind);
    doc.ClearEvents();
    CTarvexDocTestAccess::EventsAnalysed(doc) = false;
    // What the set-up started is over and heard.
    CTarvexDocTestAccess::StopAverageWorker(doc);
    ui.frame.RunPosted();
    chooser.dialog.choice = c.choice;
    ui.owner.changes.clear();
    LevelsAtEachChange view(doc);
    doc.AddView(&view);
    doc.OnCalculateEvent1();
    EXPECT_EQ(doc.AnalysedColumn(), c.analysedColumn);
    ASSERT_EQ(doc.Events().size(), 1u);
    EXPECT_TRUE(doc.Figures().avgLepnValid);
    EXPECT_FLOAT_EQ(doc.Figures().avgLepn, doc.Events()[0].m_lepn);
    ASSERT_EQ(ui.owner.changes.size(), 1u);
    for (DocChange bit : {DocChange::Events, DocChange::Figures, DocChange::Background})
      EXPECT_TRUE(Touches(ui.owner.changes[0].what, bit)) << unsigned(bit);
    EXPECT_TRUE(ui.owner.changes[0].analysed);
    // The levels the view drew with are those of the samples outside the new events, in the
    // method's column, with the document's period hours and threshold.
    const std::atomic<bool> running{false};
    const auto expected = tarvex::doc::BackgroundLevels(
        doc.Samples(), doc.Events(),
        {c.analysedColumn, doc.TimeDay(), doc.TimeEvening(), doc.TimeNight(), doc.EventMinValue()}, running);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(view.levels.size(), 1u);
    EXPECT_EQ(view.levels[0], *expected);
    // Whatever the document started has ended and told the user interface what it had to.
    CTarvexDocTestAccess::FinishAverageWorker(doc);
    ui.frame.RunPosted();
    EXPECT_EQ(ui.owner.changes.size(), 1u);
    EXPECT_EQ(view.heard.size(), 1u);
    doc.RemoveView(&view);
  }
  EXPECT_TRUE(ui.box.Texts().empty()) << ui.box.Texts().front();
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
