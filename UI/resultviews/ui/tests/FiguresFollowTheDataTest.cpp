// Every figure a result view shows follows the data as it stands: after each step of a short
// user sequence over one small measurement, the texts of the open views (events list and its
// summary, the DB31/470 table and list, the equivalent-level page, the grid's background
// levels and the events' red or green marking) equal the texts of a document made from
// scratch with the same samples, settings and events. The events list is the real view, its
// rows deleted and checked through its own handlers; each step's own effect (which events it
// leaves, which views of events close) is checked beside.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curveview/CurveEdits.h"
#include "curveview/DocDisplay.h"
#include "document/FileRead.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/EventTestSupport.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"
#include "foundation/StringTable.h"
#include "gridcontent/DocGrid.h"
#include "import/OpenDataFile.h"
#include "shell/DocViewOwner.h"
#include "import/Readers.h"
#include "platform/testing/StateWait.h"
#include "resultviews/Db31470Table.h"
#include "resultviews/EventsTable.h"
#include "resultviews/LeqPage.h"
#include "resultviews/ui/EventsView.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/TarvexApp.h"
#include "platform/gui/tests/WxTestEnv.h"

wxIMPLEMENT_APP_NO_MAIN(CTarvexApp);

namespace {

// The program's application object, without its start-up: the events list is a real view in a
// child frame of a main frame (under xvfb-run).
class ViewsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new CTarvexApp());
    static int argc = 1;
    static char arg0[] = "resultviews_figures_tests";
    static char* argv[] = {arg0, nullptr};
    m_started = wxEntryStart(argc, argv);
    ASSERT_TRUE(m_started) << "no X display: run under xvfb-run";
    m_main = new CMainFrame;
    ASSERT_TRUE(m_main->Create(nullptr, wxID_ANY, "figures"));
    m_main->SetWindowMenu(nullptr);  // as the program's frame has it
    s_main = m_main;
    WatchTheUiThread();
  }
  void TearDown() override {
    if (!m_started) return;
    StopWatchingTheUiThread();
    if (m_main) m_main->Destroy();
    wxTheApp->ProcessIdle();  // windows are deleted once the loop is idle
    wxEntryCleanup();
  }
  static CMainFrame* s_main;

 private:
  bool m_started = false;
  CMainFrame* m_main = nullptr;
};
CMainFrame* ViewsEnvironment::s_main = nullptr;
::testing::Environment* const g_views = ::testing::AddGlobalTestEnvironment(new ViewsEnvironment);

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
  CTarvexDocTestAccess::StopAverageWorker(doc);
  CTarvexDocTestAccess::CalcAvg(doc);
}

// The same figures computed anew from the samples, settings and events doc holds now.
Shown FromScratch(const CTarvexDoc& doc, const OpenViews& open) {
  CTarvexDoc fresh;
  fresh.SetTitle(doc.GetTitle());
  fresh.SetTimeDay(doc.TimeDay());
  fresh.SetTimeEvening(doc.TimeEvening());
  fresh.SetTimeNight(doc.TimeNight());
  fresh.SetEventMinValue(doc.EventMinValue());
  // The samples, texts, bands, rate and events, taken as a read: the day figures and the
  // DB31/470 list and figures follow them.
  fresh.TakeRead(doc.DataSnapshot());
  if (open.leq) fresh.OnCalculateLeq();
  CTarvexDocTestAccess::StopAverageWorker(fresh);  // its background levels are computed here
  CTarvexDocTestAccess::CalcAvg(fresh);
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
  void OnDocumentChange(DocChange what) override { ++(what == DocChange::Leq ? statistics : updates); }
  void DestroyFrame() override {}
  int updates = 0;
  int statistics = 0;  // told that the equivalent-level statistics alone changed
};

// The curve view's menu over the document's records, as the view's handlers call the document
// (the view itself needs the whole program): 删除事件 at a sample deletes the event that holds
// it; 添加事件 by a drag from one sample to another adds it as the view does once its dialog is
// answered with OK (the range adjusted, refused as its reaction says).
struct CurveMenuHandlers {
  static void DeleteEventAt(CTarvexDoc& doc, int sample) {
    if (sample >= 0 && sample < doc.GetSampleCount()) doc.OnDelEvent(sample);
  }
  static bool AddEventByDrag(CTarvexDoc& doc, int from, int to) {
    int start = from, end = to;
    const AddEventReaction how = ReactToEventRange(doc.AdjustEventRange(start, end), false);
    return how.add && doc.AddEvent(start, end) == 1;
  }
};

// A spectrum view of one event (its first key) or one sample (its second), as the curve
// view's menu opens it: closing it takes it out of the document's list, as the real view's end
// does.
struct SpectrumView : IOctView {
  SpectrumView(CDocViewOwner& o, CTarvexDoc& d, int event, int sample) : owner(o), doc(d), key1(event), key2(sample) {
    owner.AddOctView(doc, this);
  }
  ~SpectrumView() override { DestroyFrame(); }
  void OnDocumentChange(DocChange) override {}
  void DestroyFrame() override {
    owner.ViewLeft(doc, this);
    closed = true;
  }
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return key2; }
  bool Open() const {
    const std::vector<IOctView*>& views = owner.OctViews(doc);
    return std::find(views.begin(), views.end(), this) != views.end();
  }
  CDocViewOwner& owner;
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
    OpenList();
    doc.AddView(&curve);
  }
  // The events list, as its opener shows it: a view in a child frame of the main frame.
  void OpenList() {
    frame = new CChildFrame(nullptr, &doc);
    ASSERT_TRUE(frame->Create(ViewsEnvironment::s_main));
    auto* view = new CEventsView;
    ASSERT_TRUE(view->CreateView(frame, &doc));
    viewOwner.owner.SlotViewOpened(doc, ViewSlot::Events, view);
    frame->SetView(view);
    view->OnInitialUpdate();
    list = view;
  }
  // True once the program's owner of the views has closed the list (its frame goes by itself),
  // in the pass of follow-ups after the change.
  bool ListClosed() {
    followups::RunPass();
    if (list && viewOwner.owner.SlotView(doc, ViewSlot::Events) != list) {
      frame = nullptr;
      list = nullptr;
      wxTheApp->ProcessIdle();
    }
    return list == nullptr;
  }
  void TearDown() override {
    spectra.clear();
    doc.RemoveView(&curve);
    // The view leaves the document at once. The frame's menu bar, which the main frame (not
    // made by its own start-up here) may still show, stays.
    if (frame) {
      frame->SetMenuBar(nullptr);
      frame->Destroy();
    }
    frame = nullptr;
    list = nullptr;
    wxTheApp->ProcessIdle();
  }

  // 删除事件 in the list's menu with exactly these rows selected.
  void DeleteRows(const std::vector<int>& rows) {
    wxListCtrl* l = list->GetList();
    for (int i = 0; i < l->GetItemCount(); ++i)
      l->SetItemState(i, std::find(rows.begin(), rows.end(), i) != rows.end() ? wxLIST_STATE_SELECTED : 0,
                      wxLIST_STATE_SELECTED);
    wxCommandEvent command(wxEVT_MENU, WxId(32836));
    command.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(command);
    wxTheApp->ProcessPendingEvents();
  }
  // A click on row i's check box.
  void ClickCheckBox(int i) {
    wxListCtrl* l = list->GetList();
    l->CheckItem(i, !l->IsItemChecked(i));
    wxTheApp->ProcessPendingEvents();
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
  // The program's owner of the views in place of the recording one: it closes what went.
  struct ProgramViewOwner {
    ProgramViewOwner() { SetDocViewOwner(&owner); }
    ~ProgramViewOwner() { SetDocViewOwner(nullptr); }
    CDocViewOwner owner;
  } viewOwner;
  eventtest::ScopedAnalysisTypeDialog method;
  std::int64_t start = 0;  // 2021-05-04 06:58:00 local time
  CTarvexDoc doc;
  CChildFrame* frame = nullptr;
  CEventsView* list = nullptr;  // the events list, in frame
  RecordingView curve;          // the curve view of the records
  OpenViews open;
  std::vector<std::unique_ptr<SpectrumView>> spectra;
  // What the user had before a step that must change nothing.
  Shown shownBefore;
  std::vector<std::string> textsBefore;
  std::vector<std::pair<int, int>> eventsBefore;  // each event's first and last sample
  int curveUpdatesBefore = 0;
  int curveStatisticsBefore = 0;
};

// The owner of the views finds a spectrum view of a document by its two keys (an event, a
// sample); a spectrum view leaves the registry when it closes.
TEST_F(FiguresFollowTheData, TheOwnerFindsASpectrumViewByItsTwoKeys) {
  CDocViewOwner& owner = viewOwner.owner;
  EXPECT_EQ(owner.FindOctView(doc, 1, -1), nullptr);
  {
    SpectrumView a(owner, doc, 1, -1), b(owner, doc, -1, 40), c(owner, doc, 1, 40);
    EXPECT_EQ(owner.FindOctView(doc, -1, 40), &b);
    EXPECT_EQ(owner.FindOctView(doc, 1, 40), &c);
    EXPECT_EQ(owner.FindOctView(doc, 1, -1), &a);
    EXPECT_EQ(owner.FindOctView(doc, 40, 1), nullptr);
  }
  EXPECT_TRUE(owner.OctViews(doc).empty());
}

std::vector<std::pair<int, int>> Ranges(const CTarvexDoc& doc) {
  std::vector<std::pair<int, int>> r;
  for (const CEventObject& e : doc.Events()) r.emplace_back(e.m_start, e.m_end);
  return r;
}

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
  // The list opens with the analysed events when a read had closed it (the program's owner of
  // the views opens it through the main frame, which this test has not).
  const Step analyse{"noise analysis", [](FiguresFollowTheData& t) {
                       t.doc.OnCalculateEvent1();
                       if (t.ListClosed()) t.OpenList();
                     }};
  // The statistics alone change: the views are told of them, and nothing the curve view shows
  // is drawn again.
  const Step leq{"equivalent-level analysis",
                 [](FiguresFollowTheData& t) {
                   t.doc.OnCalculateLeq();
                   t.open.leq = true;
                 },
                 [](FiguresFollowTheData& t, const std::string& where) {
                   EXPECT_EQ(t.curve.statistics, t.curveStatisticsBefore + 1) << where;
                   EXPECT_EQ(t.curve.updates, t.curveUpdatesBefore) << where;
                 },
                 false};
  const Step db31{"DB31/470", [](FiguresFollowTheData& t) {
                    t.doc.OnDb31470();
                    t.open.db31 = true;
                  }};
  // After a change of the events no open view names an event: the spectra of events close
  // (that of a sample stays), and the event details have a slot per event, all empty.
  const auto noViewOfAGoneEvent = [](FiguresFollowTheData& t, const std::string& where) {
    for (const auto& v : t.spectra)
      EXPECT_EQ(v->Open(), v->key1 < 0) << where << ": spectrum " << v->key1 << "," << v->key2;
    EXPECT_EQ(t.viewOwner.owner.EventDetailViews(t.doc), std::vector<IDocView*>(t.doc.Events().size() + 1, nullptr))
        << where;
  };
  // The spectra of the second event and of one sample, open before the step.
  const auto withSpectra = [](std::function<void(FiguresFollowTheData&)> run) {
    return [run](FiguresFollowTheData& t) {
      t.spectra.clear();
      t.spectra.push_back(std::make_unique<SpectrumView>(t.viewOwner.owner, t.doc, 1, -1));
      t.spectra.push_back(std::make_unique<SpectrumView>(t.viewOwner.owner, t.doc, -1, 30));
      run(t);
    };
  };
  // A delete takes out exactly the events named (by row, or the one holding the sample under
  // the menu; -1: the last) and keeps the others as they were.
  const auto deleted = [noViewOfAGoneEvent](std::vector<int> rows) {
    return [noViewOfAGoneEvent, rows](FiguresFollowTheData& t, const std::string& where) {
      std::vector<std::pair<int, int>> left;
      const int n = int(t.eventsBefore.size());
      for (int i = 0; i < n; ++i)
        if (std::find_if(rows.begin(), rows.end(), [&](int r) { return r == i || (r == -1 && i == n - 1); }) ==
            rows.end())
          left.push_back(t.eventsBefore[std::size_t(i)]);
      EXPECT_EQ(Ranges(t.doc), left) << where;
      noViewOfAGoneEvent(t, where);
    };
  };
  const Step curveDeleteLast{"删除事件 on the curve over the last event", withSpectra([](FiguresFollowTheData& t) {
                               CurveMenuHandlers::DeleteEventAt(t.doc, t.Inside(int(t.doc.Events().size()) - 1));
                             }), deleted({-1})};
  const Step curveDeleteFirst{"删除事件 on the curve over the first event",
                              withSpectra([](FiguresFollowTheData& t) {
                                CurveMenuHandlers::DeleteEventAt(t.doc, t.Inside(0));
                              }),
                              deleted({0})};
  // The first flyover dragged over again on the curve: one event more, over the flyover, the
  // others kept.
  const Step curveAddFirst{"添加事件 on the curve over the first flyover again",
                           [](FiguresFollowTheData& t) { ASSERT_TRUE(CurveMenuHandlers::AddEventByDrag(t.doc, 41, 49)); },
                           [](FiguresFollowTheData& t, const std::string& where) {
                             const std::vector<std::pair<int, int>> now = Ranges(t.doc);
                             ASSERT_EQ(now.size(), t.eventsBefore.size() + 1) << where;
                             for (const auto& r : t.eventsBefore)
                               EXPECT_NE(std::find(now.begin(), now.end(), r), now.end()) << where;
                             EXPECT_EQ(now.front().first, 41) << where;
                             EXPECT_EQ(now.front().second, 49) << where;
                           }};
  const Step listDelete{"删除事件 of the list's second row",
                        withSpectra([](FiguresFollowTheData& t) { t.DeleteRows({1}); }),
                        deleted({1})};
  const Step listDeleteTwo{"删除事件 of the list's first and third rows together",
                           withSpectra([](FiguresFollowTheData& t) { t.DeleteRows({0, 2}); }),
                           deleted({0, 2})};
  const Step listUncheck{"the list's first check box cleared",
                         [](FiguresFollowTheData& t) {
                           ASSERT_TRUE(t.list->GetList()->IsItemChecked(0));
                           t.ClickCheckBox(0);
                         },
                         [](FiguresFollowTheData& t, const std::string& where) {
                           ASSERT_EQ(Ranges(t.doc), t.eventsBefore) << where;
                           for (std::size_t i = 0; i < t.doc.Events().size(); ++i)
                             EXPECT_EQ(t.doc.Events()[i].m_included, i == 0 ? 0 : 1) << where << ": row " << i;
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
                           EXPECT_EQ(t.doc.LeqStatistics().Ts(), 5) << where;
                         }};
  const Step threshold{"threshold 60 in the grid",
                       [](FiguresFollowTheData& t) { t.Edit("最小阈值", GridKind::Number, 60); }};
  const Step secondFile{"a second file into the same document", [](FiguresFollowTheData& t) {
                          SecondFile file;
                          file.levels = ThreeFlyovers(45);
                          file.levels.resize(120);
                          file.start = t.start + 3600;
                          ASSERT_TRUE(ReadOpenedFile(t.doc, file));
                          // The read closes the views of results, the events list among them
                          // (the new file's events are not analysed).
                          t.open = OpenViews{};
                          EXPECT_TRUE(t.ListClosed());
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
                          EXPECT_EQ(t.doc.LeqStatistics().Leq(), 0.0f) << where;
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
                         ASSERT_TRUE(ReadOpenedFile(t.doc, *otherRateFile(t)));
                         t.open = OpenViews{};
                         EXPECT_TRUE(t.ListClosed());
                       },
                       [otherRateFile](FiguresFollowTheData& t, const std::string& where) {
                         CTarvexDoc fresh;
                         ASSERT_TRUE(ReadOpenedFile(fresh, *otherRateFile(t))) << where;
                         EXPECT_EQ(t.doc.SampleRate(), 10.0f) << where;
                         EXPECT_EQ(t.doc.FileType(), 20) << where;
                         EXPECT_EQ(t.doc.BandCount(), 3) << where;
                         EXPECT_EQ(DataTexts(t.doc), DataTexts(fresh)) << where;
                         LevelsComputed(t.doc);
                         LevelsComputed(fresh);
                         Expect(WhatIsShown(t.doc, t.open), WhatIsShown(fresh, t.open), where);
                         fresh.OnCalculateEvent1();
                         t.doc.OnCalculateEvent1();
                         if (t.ListClosed()) t.OpenList();
                         LevelsComputed(t.doc);
                         LevelsComputed(fresh);
                         Expect(WhatIsShown(t.doc, t.open), WhatIsShown(fresh, t.open), where + " / analysed");
                       }};
  // A read that is refused, or whose dialog is closed, halfway: the data, every figure and
  // every open view are as they were, and no view was told of a change.
  const auto unchanged = [](FiguresFollowTheData& t, const std::string& where) {
    EXPECT_EQ(DataTexts(t.doc), t.textsBefore) << where;
    Expect(WhatIsShown(t.doc, t.open), t.shownBefore, where);
    EXPECT_EQ(t.curve.updates, t.curveUpdatesBefore) << where;
    for (const auto& v : t.spectra) EXPECT_TRUE(v->Open()) << where << ": spectrum " << v->key1;
  };
  const auto failedRead = [otherRateFile](SecondFile::End end) {
    return [otherRateFile, end](FiguresFollowTheData& t) {
      t.spectra.clear();
      t.spectra.push_back(std::make_unique<SpectrumView>(t.viewOwner.owner, t.doc, 1, -1));
      t.spectra.push_back(std::make_unique<SpectrumView>(t.viewOwner.owner, t.doc, -1, 30));
      auto file = otherRateFile(t);
      file->end = end;
      EXPECT_FALSE(ReadOpenedFile(t.doc, *file));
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
      {"several rows of the list at once", {analyse, db31, leq, listDeleteTwo, curveAddFirst}},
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
      curveUpdatesBefore = curve.updates;
      curveStatisticsBefore = curve.statistics;
      eventsBefore = Ranges(doc);
      shownBefore = WhatIsShown(doc, open);
      textsBefore = DataTexts(doc);
      step.run(*this);
      if (HasFatalFailure()) return;
      // The views follow a change in the steps after the one that applied it: what they show is
      // looked at once they have.
      ASSERT_TRUE(WaitFor([] {
        wxTheApp->Yield(true);
        return !followups::PassWaiting() && StepsWaiting(StepOrder::Priority::BeforeDrawing) == 0;
      })) << where << ": the views never followed";
      if (step.tellsTheViews) {
        EXPECT_GT(curve.updates, curveUpdatesBefore) << where << ": the curve view was not told";
      }
      if (step.check) step.check(*this, where);
      EXPECT_EQ(doc.CheckInvariants(), "") << where;
      EXPECT_EQ(viewOwner.owner.CheckInvariants(doc), "") << where;
      const Shown expected = FromScratch(doc, open);
      // The background levels are computed beside the user interface: wait for them to come.
      WaitFor([&] {
        auto lock = CTarvexDocTestAccess::LockData(doc);
        for (int p = 0; p < 3; ++p)
          if (int(doc.Background()[p]) != expected.gridBackground[std::size_t(p)]) return false;
        return true;
      });
      Expect(WhatIsShown(doc, open), expected, where);
      // The events list shows the rows of those events, each checked as it counts; only a read
      // closes it.
      if (ListClosed()) {
        EXPECT_FALSE(doc.EventsAnalysed()) << where << ": the list closed over analysed events";
        continue;
      }
      wxListCtrl* rows = list->GetList();
      std::vector<std::vector<std::string>> listed = expected.listRows;  // as many texts as columns
      for (std::vector<std::string>& row : listed) row.resize(std::size_t(rows->GetColumnCount()));
      EXPECT_EQ(resultui::ListTexts(rows), listed) << where << ": the list shown";
      for (int i = 0; i < rows->GetItemCount() && i < int(doc.Events().size()); ++i)
        EXPECT_EQ(rows->IsItemChecked(i), doc.Events()[std::size_t(i)].m_included != 0) << where << ": row " << i;
    }
  }
}

// A column is fitted to its widest text as measuring each cell gives it: texts that differ only
// in their digits, or in other characters of the same count, and a wide caption, in the list's
// real font. The columns start narrower than any text, so each fitted width shows the measure.
TEST(FitColumns, EachColumnIsAsWideAsItsWidestTextMeasuredCellByCell) {
  ASSERT_NE(ViewsEnvironment::s_main, nullptr);
  auto* list = new wxListCtrl(ViewsEnvironment::s_main, wxID_ANY, wxDefaultPosition, wxSize(600, 300),
                              wxLC_REPORT);
  const std::vector<std::vector<wxString>> columns = {
      {"1", "11", "111", "1111", "8888", "0.1", "-7.5", "99.9"},          // digits of every shape
      {"2024-03-05 10:11:11", "2024-03-05 18:48:08", "2024-03-05 20:00:00"},
      {"iiii", "WWWW", "i1i1", "M8M8", "测点一号"},                         // same length, other characters
      {"7", "42"},                                                       // the caption is wider
  };
  const std::vector<wxString> captions = {"A", "时间", "B", "最大声级（dB）测量值"};
  resultui::SetColumns(list, {{captions[0].utf8_string(), 1}, {captions[1].utf8_string(), 1},
                              {captions[2].utf8_string(), 1}, {captions[3].utf8_string(), 1}});
  std::size_t rows = 0;
  for (const auto& c : columns) rows = std::max(rows, c.size());
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<std::string> texts;
    for (const auto& c : columns) texts.push_back(r < c.size() ? c[r].utf8_string() : std::string());
    resultui::AddRow(list, texts);
  }
  resultui::FitColumns(list);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    int expected = list->GetTextExtent(captions[c]).x + 24;
    for (const wxString& t : columns[c]) expected = std::max(expected, list->GetTextExtent(t).x + 16);
    EXPECT_EQ(list->GetColumnWidth(int(c)), expected) << "column " << c;
  }
  list->Destroy();
}
