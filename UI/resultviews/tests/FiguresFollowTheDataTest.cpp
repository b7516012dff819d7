// Every figure a result view shows follows the data as it stands: after each step of a short
// user sequence over one small measurement, the texts of the open views (events list and its
// summary, the DB31/470 table and list, the equivalent-level page, the grid's background
// levels and the events' red or green marking) equal the texts of a document made from
// scratch with the same samples, settings and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curveview/DocDisplay.h"
#include "document/FileRead.h"
#include "document/tests/EventTestSupport.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"
#include "foundation/StringTable.h"
#include "gridcontent/DocGrid.h"
#include "import/OpenDataFile.h"
#include "import/Readers.h"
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

// The background levels of doc as its worker computes them, computed here and now (the worker
// is stopped first), so that two documents are compared with their levels computed.
void LevelsComputed(CTarvexDoc& doc) {
  doc.StopAverageWorker();
  doc.CalcAvg();
}

// The same figures computed anew from the samples, settings and events doc holds now.
Shown FromScratch(const CTarvexDoc& doc, const OpenViews& open) {
  CTarvexDoc fresh;
  fresh.SetTitle(doc.GetTitle());
  fresh.SetTimeDay(doc.TimeDay());
  fresh.SetTimeEvening(doc.TimeEvening());
  fresh.SetTimeNight(doc.TimeNight());
  fresh.SetEventMinValue(doc.EventMinValue());
  fresh.TakeRead(doc.DataSnapshot());  // the samples, texts, bands, rate and events
  fresh.StopAverageWorker();            // its background levels are computed below
  fresh.OnCalculateAvgLepn();
  fresh.OnCalculateAvgwecpn();
  fresh.OnCalculateAvgLaeqT();
  fresh.OnCalculateAvgLaeqT15();
  fresh.BuildDb31470Events();
  fresh.EvaluateDb31470();
  if (open.leq) fresh.OnCalculateLeq();
  fresh.StopAverageWorker();  // the Leq analysis starts one again
  fresh.CalcAvg();
  return WhatIsShown(fresh, open);
}

// The open-data dialog of a second file: its read fills its FileRead as a reader
// does (rows of 1/rate seconds, the file's bands and code), or ends refused or cancelled
// halfway.
class SecondFile : public IDataOpenUi {
 public:
  enum class End { Read, Refused, Cancelled };
  bool ChooseTextInstrument(int&) override { return true; }
  bool ChooseNxInstrument(int&) override { return true; }
  void RunFileRead(FileRead& file) override {
    tarvex::readers::RunRead(file, [this](FileRead& read) {
      read.SetColumnTable(names, int(names.size()), 0);
      read.RetypeFile(code);
      read.SetFileRate(rate);
      const int tenths = int(std::lround(100 / rate));
      for (std::size_t k = 0; k < levels.size(); ++k) {
        if (end != End::Read && k == levels.size() / 2) {
          if (end == End::Refused) return 0;
          read.Cancel(true);
        }
        CDateObject row;
        for (int c = 0; c < int(names.size()); ++c) row.SetColumn(c, levels[k] - float(c));
        const long long hundredths = (long long)k * tenths;
        read.AddSample(row, start + hundredths / 100, int(hundredths % 100));
      }
      return 1;
    });
  }
  std::vector<float> levels;
  std::int64_t start = 0;
  float rate = 1;
  int code = 21;
  std::vector<std::string> names{"LAF", "LCF"};
  End end = End::Read;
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
    doc.AddOctView(this);
  }
  ~SpectrumView() override { DestroyFrame(); }
  void OnDocumentUpdate() override {}
  void DestroyFrame() override {
    doc.RemoveOctView(this);
    closed = true;
  }
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return key2; }
  bool Open() const {
    return std::find(doc.OctViews().begin(), doc.OctViews().end(), this) != doc.OctViews().end();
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
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
      d.columnNames = {"LAF", "LCF"};
      d.bandCount = 2;
      d.selectedBand = 0;
      d.fileType = 21;
    });
    doc.SetEventTs(3);
    doc.SetEventMinValue(65);
    doc.SlotViewOpened(CTarvexDoc::ViewSlot::Events, &list);
    doc.AddView(&list);
  }
  void TearDown() override {
    spectra.clear();
    doc.RemoveView(&list);
    doc.SlotViewClosed(CTarvexDoc::ViewSlot::Events, &list);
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
  // What the user had before a step that must change nothing.
  Shown shownBefore;
  std::vector<std::string> textsBefore;
  int updatesBefore = 0;
};

struct Step {
  const char* name;
  std::function<void(FiguresFollowTheData&)> run;
  // What the step itself must have done, beyond the figures agreeing with the data.
  std::function<void(FiguresFollowTheData&, const std::string& where)> check = nullptr;
  bool tellsTheViews = true;  // false: a step that must leave everything as it was
};

// The samples, rate, bands, code, texts and events of a document's data.
std::vector<std::string> DataTexts(const CTarvexDoc& doc) {
  std::vector<std::string> t;
  const CTarvexDoc::ReadData d = doc.DataSnapshot();
  t.push_back("samples " + std::to_string(d.samples.size()) + " rate " + std::to_string(d.sampleRate) +
              " bands " + std::to_string(d.bandCount) + " band " + std::to_string(d.selectedBand) +
              " offset " + std::to_string(d.columnOffset) + " code " + std::to_string(d.fileType));
  for (const std::string& text : d.infoText) t.push_back(text);
  for (const std::string& name : d.columnNames) t.push_back(name);
  for (std::size_t k = 0; k < d.samples.size(); k += 7)
    t.push_back(std::to_string(d.samples.Time(k)) + "." + std::to_string(d.samples.Hundredths(k)) + " " +
                std::to_string(d.samples.Value(k, doc.AnalysedColumn())));
  for (const CEventObject& e : d.events) t.push_back(std::to_string(e.m_start) + "-" + std::to_string(e.m_end));
  return t;
}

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
    EXPECT_EQ(t.doc.EventDetailViews(), std::vector<IDocView*>(t.doc.Events().size() + 1, nullptr))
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
                    EXPECT_EQ(t.doc.SelectedBand(), 1) << where;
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
                           EXPECT_EQ(t.doc.IntegrationTime(), 5) << where;
                           EXPECT_EQ(t.doc.LeqStatistics().m_Ts, 5) << where;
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
                          EXPECT_EQ(t.doc.SampleRate(), 1.0f) << where;
                          EXPECT_EQ(t.doc.GetInfoText(CTarvexDoc::kStartTime), "07:58:00") << where;
                          EXPECT_EQ(t.doc.GetInfoText(CTarvexDoc::kElapsedTime), "0h1m59s") << where;
                          EXPECT_TRUE(t.doc.Db31470Events().empty()) << where;
                          EXPECT_FALSE(t.doc.EventsAnalysed()) << where;
                          EXPECT_EQ(t.doc.LeqStatistics().m_Leq, 0.0f) << where;
                        }};

  // A file of 100-ms rows, of another kind and three bands: the document shows what a fresh
  // document shows for it (its rate, bands, code and labels; no figure of the first file).
  const auto otherRateFile = [](FiguresFollowTheData& t) {
    auto file = std::make_unique<SecondFile>();
    file->levels = ThreeFlyovers(45);
    file->rate = 10;
    file->code = 20;
    file->names = {"LAF", "LCF", "LZF"};
    file->start = t.start + 7200;
    return file;
  };
  const Step otherRate{"a second file of 100-ms rows and another kind",
                       [otherRateFile](FiguresFollowTheData& t) {
                         ASSERT_TRUE(t.doc.ReadOpenedFile(*otherRateFile(t)));
                         t.open = OpenViews{};
                       },
                       [otherRateFile](FiguresFollowTheData& t, const std::string& where) {
                         CTarvexDoc fresh;
                         ASSERT_TRUE(fresh.ReadOpenedFile(*otherRateFile(t))) << where;
                         EXPECT_EQ(t.doc.SampleRate(), 10.0f) << where;
                         EXPECT_EQ(t.doc.FileType(), 20) << where;
                         EXPECT_EQ(t.doc.BandCount(), 3) << where;
                         EXPECT_EQ(DataTexts(t.doc), DataTexts(fresh)) << where;
                         LevelsComputed(t.doc);
                         LevelsComputed(fresh);
                         Expect(WhatIsShown(t.doc, t.open), WhatIsShown(fresh, t.open), where);
                         fresh.OnCalculateEvent1();
                         t.doc.OnCalculateEvent1();
                         LevelsComputed(t.doc);
                         LevelsComputed(fresh);
                         Expect(WhatIsShown(t.doc, t.open), WhatIsShown(fresh, t.open), where + " / analysed");
                       }};
  // A read that is refused, or whose dialog is closed, halfway: the data, every figure and
  // every open view are as they were, and no view was told of a change.
  const auto unchanged = [](FiguresFollowTheData& t, const std::string& where) {
    EXPECT_EQ(DataTexts(t.doc), t.textsBefore) << where;
    Expect(WhatIsShown(t.doc, t.open), t.shownBefore, where);
    EXPECT_EQ(t.list.updates, t.updatesBefore) << where;
    for (const auto& v : t.spectra) EXPECT_TRUE(v->Open()) << where << ": spectrum " << v->key1;
  };
  const auto failedRead = [otherRateFile](SecondFile::End end) {
    return [otherRateFile, end](FiguresFollowTheData& t) {
      t.spectra.clear();
      t.spectra.push_back(std::make_unique<SpectrumView>(t.doc, 1, -1));
      t.spectra.push_back(std::make_unique<SpectrumView>(t.doc, -1, 30));
      auto file = otherRateFile(t);
      file->end = end;
      EXPECT_FALSE(t.doc.ReadOpenedFile(*file));
      t.doc.CancelRead(false);
    };
  };
  const Step refused{"a read refused halfway", failedRead(SecondFile::End::Refused), unchanged, false};
  const Step cancelled{"a read cancelled halfway", failedRead(SecondFile::End::Cancelled), unchanged, false};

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
      {"a second file of another rate and kind", {analyse, leq, db31, otherRate, analyse}},
      {"a refused and a cancelled read", {analyse, leq, db31, refused, cancelled, listDelete}},
  };
  for (const auto& [name, steps] : sequences) {
    TearDown();
    SetUp();
    open = OpenViews{};
    doc.SetTimeDay(7);
    std::string where = name;
    for (const Step& step : steps) {
      where += std::string(" / ") + step.name;
      updatesBefore = list.updates;
      shownBefore = WhatIsShown(doc, open);
      textsBefore = DataTexts(doc);
      step.run(*this);
      if (HasFatalFailure()) return;
      if (step.tellsTheViews)
        EXPECT_GT(list.updates, updatesBefore) << where << ": the open list was not told";
      if (step.check) step.check(*this, where);
      EXPECT_EQ(doc.CheckInvariants(), "") << where;
      const Shown expected = FromScratch(doc, open);
      // The background levels are computed beside the user interface: wait for them to come.
      WaitFor([&] {
        auto lock = doc.LockData();
        for (int p = 0; p < 3; ++p)
          if (int(doc.Background()[p]) != expected.gridBackground[std::size_t(p)]) return false;
        return true;
      });
      Expect(WhatIsShown(doc, open), expected, where);
    }
  }
}
