// Every figure a result view shows follows the data as it stands: after each step of a short
// user sequence over one small measurement, the texts of the open views (events list and its
// summary, the DB31/470 table and list, the equivalent-level page, the grid's background
// levels and the events' red or green marking) equal the texts of a document made from
// scratch with the same samples, settings and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curveview/DocDisplay.h"
#include "document/tests/EventTestSupport.h"
#include "document/tests/FakeDocServices.h"
#include "foundation/StringTable.h"
#include "gridcontent/DocGrid.h"
#include "import/OpenDataFile.h"
#include "platform/testing/StateWait.h"
#include "resultviews/Db31470Table.h"
#include "resultviews/EventsTable.h"
#include "resultviews/LeqPage.h"

namespace {

using eventtest::Fill;
using eventtest::Flyover;

// The measurement: 1 sample per second from 06:58:00, three flyovers, one before 07:00.
std::vector<float> ThreeFlyovers(float background) {
  const std::vector<float> ramp = {60, 70, 75, 80, 85, 90, 85, 80, 75, 70, 60};
  std::vector<float> v;
  for (int before : {40, 60, 50}) {
    std::vector<float> one = Flyover(background, ramp, before, 0);
    v.insert(v.end(), one.begin(), one.end());
  }
  v.insert(v.end(), 40, background - 3);
  return v;
}

struct OpenViews {
  bool leq = false;    // the equivalent-level page
  bool db31 = false;   // the DB31/470 view
};

// What the open views show, as text.
struct Shown {
  std::vector<std::vector<std::string>> listRows;
  std::vector<std::string> summary;
  std::vector<std::string> db31Table;
  std::vector<std::vector<std::string>> db31Rows;
  std::vector<std::string> leqRows;
  std::vector<int> gridBackground;
  std::vector<bool> marks;  // each event above its period's background by 20 dB
};

Shown WhatIsShown(CTarvexDoc& doc, const OpenViews& open) {
  Shown s;
  for (int i = 0; i < int(doc.Events().size()); ++i) {
    s.listRows.push_back(eventsview::RowTexts(doc, i));
    s.marks.push_back(doc.CalcDiff(i));
  }
  for (const eventsview::SummaryCell& c : eventsview::Summary(doc)) s.summary.push_back(c.label + "=" + c.value);
  if (open.db31 && doc.GetSampleCount() > 0) {
    s.db31Table = db31470view::BuildTable(doc).values;
    s.db31Rows = db31470view::EventRows(doc);
  }
  if (open.leq)
    for (const leqview::Row& r : leqview::TableRows(doc)) s.leqRows.push_back(r.label + "=" + r.value);
  GridContent grid;
  BuildDocContent(doc, DocDisplay(), grid);
  for (unsigned id : {130u, 131u, 132u}) {
    std::string caption, description;
    SplitPrompt(LoadStr(id), caption, description);
    const GridItem* item = grid.Find(caption);
    s.gridBackground.push_back(item ? item->number : -1);
  }
  return s;
}

// The same figures computed anew from the samples, settings and events doc holds now.
Shown FromScratch(const CTarvexDoc& doc, const OpenViews& open) {
  CTarvexDoc fresh;
  fresh.SetTitle(doc.GetTitle());
  fresh.m_samples = doc.m_samples;
  for (int k = 0; k < CTarvexDoc::kInfoTextCount; ++k) fresh.SetInfoText(k, doc.GetInfoText(k));
  fresh.SetColumnNames(doc.GetColumnNames());
  fresh.m_fileType = doc.m_fileType;
  fresh.m_bandCount = doc.m_bandCount;
  fresh.m_selectedBand = doc.m_selectedBand;
  fresh.m_columnOffset = doc.m_columnOffset;
  fresh.m_sampleRate = doc.m_sampleRate;
  fresh.m_timeDay = doc.m_timeDay;
  fresh.m_timeEvening = doc.m_timeEvening;
  fresh.m_timeNight = doc.m_timeNight;
  fresh.m_event_mindB = doc.m_event_mindB;
  fresh.m_integrationTime = doc.m_integrationTime;
  fresh.TakeFileEvents(doc.Events());
  fresh.OnCalculateAvgLepn();
  fresh.OnCalculateAvgwecpn();
  fresh.OnCalculateAvgLaeqT();
  fresh.OnCalculateAvgLaeqT15();
  fresh.CalcAvg();
  fresh.BuildDb31470Events();
  fresh.EvaluateDb31470();
  if (open.leq) fresh.OnCalculateLeq();
  return WhatIsShown(fresh, open);
}

// The open-data dialog of a second file: its "read" fills the document as a reader does.
class SecondFile : public IDataOpenUi {
 public:
  bool ChooseTextInstrument(int&) override { return true; }
  bool ChooseNxInstrument(int&) override { return true; }
  void RunFileRead(CTarvexDoc& doc) override {
    CTarvexDoc::RunRead(&doc, [this](CTarvexDoc& read) {
      Fill(read, levels, 1, 0, start);
      read.SetColumnNames({"LAF", "LCF"});
      read.m_bandCount = 2;
      read.m_fileType = 21;
      return 1;
    });
  }
  std::vector<float> levels;
  std::int64_t start = 0;
};

struct RecordingView : IDocView {
  void OnDocumentUpdate() override { ++updates; }
  void DestroyFrame() override {}
  int updates = 0;
};

// A spectrum view of one event (its first key) or one sample (its second), as the curve
// view's menu opens it: closing it takes it out of the document's list, as the real view's end
// does.
struct SpectrumView : IOctView {
  SpectrumView(CTarvexDoc& d, int event, int sample) : doc(d), key1(event), key2(sample) {
    doc.m_octViews.push_back(this);
  }
  ~SpectrumView() override { DestroyFrame(); }
  void OnDocumentUpdate() override {}
  void DestroyFrame() override {
    auto& list = doc.m_octViews;
    list.erase(std::remove(list.begin(), list.end(), static_cast<IOctView*>(this)), list.end());
    closed = true;
  }
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return key2; }
  bool Open() const {
    return std::find(doc.m_octViews.begin(), doc.m_octViews.end(), this) != doc.m_octViews.end();
  }
  CTarvexDoc& doc;
  int key1, key2;
  bool closed = false;
};

class FiguresFollowTheData : public ::testing::Test {
 public:
  void SetUp() override {
    doctest::UseShanghaiTime();
    start = doctest::LocalTime(2021, 5, 4, 6, 58, 0);
    Fill(doc, ThreeFlyovers(50), 1, 0, start);
    doc.SetTitle("m.NX");
    doc.SetColumnNames({"LAF", "LCF"});
    doc.m_bandCount = 2;
    doc.m_selectedBand = 0;
    doc.m_fileType = 21;
    doc.m_event_ts = 3;
    doc.m_event_mindB = 65;
    doc.m_pEventsView = &list;
    doc.AddView(&list);
  }
  void TearDown() override {
    spectra.clear();
    doc.RemoveView(&list);
    doc.m_pEventsView = nullptr;
  }

  void Edit(const char* caption, GridKind kind, int value) {
    GridEdit e;
    e.caption = caption;
    e.kind = kind;
    e.number = value;
    e.index = value;
    ApplyDocEdit(doc, e);
  }
  // The sample in the middle of event i.
  int Inside(int i) const {
    const CEventObject& e = doc.Events().at(std::size_t(i));
    return (e.m_start + e.m_end) / 2;
  }

  doctest::ScopedConfigHome config;
  doctest::ScopedDocServices ui;
  eventtest::ScopedAnalysisTypeDialog method;
  std::int64_t start = 0;  // 2021-05-04 06:58:00 local time
  CTarvexDoc doc;
  RecordingView list;
  OpenViews open;
  std::vector<std::unique_ptr<SpectrumView>> spectra;
};

struct Step {
  const char* name;
  std::function<void(FiguresFollowTheData&)> run;
  // What the step itself must have done, beyond the figures agreeing with the data.
  std::function<void(FiguresFollowTheData&, const std::string& where)> check = nullptr;
};

void Expect(const Shown& shown, const Shown& expected, const std::string& where) {
  EXPECT_EQ(shown.listRows, expected.listRows) << where;
  EXPECT_EQ(shown.summary, expected.summary) << where;
  EXPECT_EQ(shown.db31Table, expected.db31Table) << where;
  EXPECT_EQ(shown.db31Rows, expected.db31Rows) << where;
  EXPECT_EQ(shown.leqRows, expected.leqRows) << where;
  EXPECT_EQ(shown.gridBackground, expected.gridBackground) << where;
  EXPECT_EQ(shown.marks, expected.marks) << where;
}

}  // namespace

TEST_F(FiguresFollowTheData, EveryOpenViewAgreesWithTheDataAfterEachStep) {
  const Step analyse{"noise analysis", [](FiguresFollowTheData& t) { t.doc.OnCalculateEvent1(); }};
  const Step leq{"equivalent-level analysis", [](FiguresFollowTheData& t) {
                   t.doc.OnCalculateLeq();
                   t.open.leq = true;
                 }};
  const Step db31{"DB31/470", [](FiguresFollowTheData& t) {
                    t.doc.OnDb31470();
                    t.open.db31 = true;
                  }};
  // After a change of the events no open view names an event: the spectra of events close
  // (that of a sample stays), and the event details have a slot per event, all empty.
  const auto noViewOfAGoneEvent = [](FiguresFollowTheData& t, const std::string& where) {
    for (const auto& v : t.spectra)
      EXPECT_EQ(v->Open(), v->key1 < 0) << where << ": spectrum " << v->key1 << "," << v->key2;
    EXPECT_EQ(t.doc.m_eventDetailViews, std::vector<IDocView*>(t.doc.Events().size() + 1, nullptr))
        << where;
  };
  // The spectra of the second event and of one sample, open before the step.
  const auto withSpectra = [](std::function<void(FiguresFollowTheData&)> run) {
    return [run](FiguresFollowTheData& t) {
      t.spectra.clear();
      t.spectra.push_back(std::make_unique<SpectrumView>(t.doc, 1, -1));
      t.spectra.push_back(std::make_unique<SpectrumView>(t.doc, -1, 30));
      run(t);
    };
  };
  const Step curveDeleteLast{"delete the last event on the curve", withSpectra([](FiguresFollowTheData& t) {
                               t.doc.OnDelEvent(t.Inside(int(t.doc.Events().size()) - 1));
                             }), noViewOfAGoneEvent};
  const Step curveDeleteFirst{"delete the first event on the curve",
                              withSpectra([](FiguresFollowTheData& t) { t.doc.OnDelEvent(t.Inside(0)); }),
                              noViewOfAGoneEvent};
  const Step curveAddFirst{"add the first flyover again on the curve", [](FiguresFollowTheData& t) {
                             int a = 41, b = 49;
                             ASSERT_EQ(t.doc.AdjustEventRange(a, b), 1);
                             ASSERT_EQ(t.doc.AddEvent(a, b), 1);
                           }};
  const Step listDelete{"delete the second row of the list",
                        withSpectra([](FiguresFollowTheData& t) { t.doc.DeleteEventsAt({1}); }),
                        noViewOfAGoneEvent};
  const Step listUncheck{"uncheck the first row of the list", [](FiguresFollowTheData& t) {
                           std::vector<bool> checked(t.doc.Events().size(), true);
                           if (!checked.empty()) checked[0] = false;
                           t.doc.SetEventsIncluded(checked);
                         }};
  const Step db31Delete{"delete the first DB31/470 entry",
                        [](FiguresFollowTheData& t) { db31470view::DeleteEntries(t.doc, {0}); }};
  // With the event list open, another band empties the events (they were measured on the
  // band before) and the views of them close.
  const Step band{"choose the second band in the grid", withSpectra([](FiguresFollowTheData& t) {
                    ASSERT_FALSE(t.doc.Events().empty());
                    t.Edit("频率点选择", GridKind::Choice, 1);
                  }),
                  [noViewOfAGoneEvent](FiguresFollowTheData& t, const std::string& where) {
                    EXPECT_EQ(t.doc.m_selectedBand, 1) << where;
                    EXPECT_TRUE(t.doc.Events().empty()) << where;
                    noViewOfAGoneEvent(t, where);
                  }};
  const Step dayStart{"day starts at 8 in the grid",
                      [](FiguresFollowTheData& t) { t.Edit("白天开始时间", GridKind::Number, 8); }};
  const Step dayEarly{"day starts at 6 in the grid",
                      [](FiguresFollowTheData& t) { t.Edit("白天开始时间", GridKind::Number, 6); }};
  // The statistics shown follow their Ts at once (not one edit later).
  const Step integration{"integration time 5 in the grid", [](FiguresFollowTheData& t) {
                           t.Edit("积分时间(s)", GridKind::Number, 5);
                         },
                         [](FiguresFollowTheData& t, const std::string& where) {
                           EXPECT_EQ(t.doc.m_integrationTime, 5) << where;
                           EXPECT_EQ(t.doc.m_leqStatistics.m_Ts, 5) << where;
                         }};
  const Step threshold{"threshold 60 in the grid",
                       [](FiguresFollowTheData& t) { t.Edit("最小阈值", GridKind::Number, 60); }};
  const Step secondFile{"a second file into the same document", [](FiguresFollowTheData& t) {
                          SecondFile file;
                          file.levels = ThreeFlyovers(45);
                          file.levels.resize(120);
                          file.start = t.start + 3600;
                          ASSERT_TRUE(t.doc.ReadOpenedFile(file));
                          // The read closes the views of results.
                          t.open = OpenViews{};
                        },
                        // Nothing of the first file stays: the second file's own events (none),
                        // its rate and its labels, and no result computed before.
                        [](FiguresFollowTheData& t, const std::string& where) {
                          EXPECT_TRUE(t.doc.Events().empty()) << where;
                          EXPECT_EQ(t.doc.GetSampleCount(), 120) << where;
                          EXPECT_EQ(t.doc.m_sampleRate, 1.0f) << where;
                          EXPECT_EQ(t.doc.GetInfoText(CTarvexDoc::kStartTime), "07:58:00") << where;
                          EXPECT_EQ(t.doc.GetInfoText(CTarvexDoc::kElapsedTime), "0h1m59s") << where;
                          EXPECT_TRUE(t.doc.m_db31470Events.empty()) << where;
                          EXPECT_FALSE(t.doc.m_eventsAnalysed) << where;
                          EXPECT_EQ(t.doc.m_leqStatistics.m_Leq, 0.0f) << where;
                        }};

  const std::vector<std::pair<const char*, std::vector<Step>>> sequences = {
      {"statistics, then the events they were computed on go",
       {analyse, leq, db31, curveDeleteLast, curveDeleteLast, curveDeleteLast}},
      {"every road that adds or deletes",
       {analyse, db31, leq, listDelete, curveDeleteFirst, curveAddFirst, listUncheck, db31Delete,
        curveDeleteLast}},
      {"another band with the list open", {analyse, leq, db31, band, analyse}},
      {"the grid's periods and threshold", {analyse, db31, dayStart, threshold, dayEarly, listDelete}},
      {"the statistics' integration time in the grid", {analyse, leq, integration, listDelete}},
      {"a second file after results", {analyse, leq, db31, secondFile, analyse, leq, curveDeleteFirst}},
  };
  for (const auto& [name, steps] : sequences) {
    TearDown();
    SetUp();
    open = OpenViews{};
    doc.m_timeDay = 7;
    std::string where = name;
    for (const Step& step : steps) {
      where += std::string(" / ") + step.name;
      const int updatesBefore = list.updates;
      step.run(*this);
      if (HasFatalFailure()) return;
      EXPECT_GT(list.updates, updatesBefore) << where << ": the open list was not told";
      if (step.check) step.check(*this, where);
      const Shown expected = FromScratch(doc, open);
      // The background levels are computed beside the user interface: wait for them to come.
      WaitFor([&] {
        auto lock = doc.LockData();
        for (int p = 0; p < 3; ++p)
          if (int(doc.m_background[p]) != expected.gridBackground[std::size_t(p)]) return false;
        return true;
      });
      Expect(WhatIsShown(doc, open), expected, where);
    }
  }
}
