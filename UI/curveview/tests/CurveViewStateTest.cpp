// What a curve view shows, asked of its state: which file a view shows, which time labels it
// draws, and what letting go of its data leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>

#include "CurveTestSupport.h"
#include "curveview/CurveViewState.h"
#include "curveview/MarkedRange.h"
#include "platform/canvas/Canvas.h"
#include "platform/sync/SideBySidePool.h"

namespace {

// The slots of a log of `rows` rows in its first slot.
std::array<CurveLogSlot, 8> LogSlots(int rows = 30) {
  std::array<NoiseData, 8> channels;
  curvetest::MakeLog(channels[0], std::vector<float>(std::size_t(rows), 50.0f));
  std::array<CurveLogSlot, 8> slots;
  EXPECT_TRUE(CurveViewState::MakeLogSlots(std::move(channels), slots));
  return slots;
}

// A state showing a log from path with one copied slot, its copy's time axis in copyAxis
// (1: relative, as after rows were taken out).
void ShowLog(CurveViewState& s, const std::string& path, int copyAxis = 0) {
  std::array<CurveLogSlot, 8> slots = LogSlots();
  slots[0].copy.SetTimeAxisMode(copyAxis);
  s.TakeLog(path, "a.log", std::move(slots), {}, -1, false);
}

// Recordings of the files, each with a second channel when `stereo`.
std::vector<CurveRecording> Recordings(const std::vector<std::string>& files, bool stereo = false) {
  std::vector<CurveRecording> made(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    made[i].file = files[i];
    if (stereo) made[i].right.emplace();
  }
  return made;
}

}  // namespace

TEST(CurveViewState, AViewShowsTheFileOfItsKindOnly) {
  CurveViewState log;
  ShowLog(log, "/data/a.log");
  EXPECT_TRUE(log.ShowsLogOf("/data/a.log"));
  EXPECT_FALSE(log.ShowsLogOf("/data/b.log"));
  EXPECT_FALSE(log.ShowsRecordingOf("/data/a.log"));
  EXPECT_EQ(log.ShownFile(), "/data/a.log");
  EXPECT_EQ(log.LevelChannelCount(), 1);

  // A log with its recordings is not the view of one recording, nor is an empty view.
  log.TakeRecordings(Recordings({"/data/r.wav"}));
  EXPECT_FALSE(log.ShowsRecordingOf("/data/r.wav"));
  EXPECT_EQ(log.ShownFile(), "/data/r.wav");
  log.TakeRecording("r.wav", Recordings({"/data/r.wav"}), -1);
  EXPECT_TRUE(log.ShowsRecordingOf("/data/r.wav"));
  EXPECT_FALSE(log.ShowsLogOf("/data/a.log"));
  EXPECT_EQ(log.CheckInvariants(), "");
  log.BeginFetch("/data/b.log", "b.log");
  EXPECT_FALSE(log.ShowsLogOf("/data/b.log"));
  EXPECT_FALSE(log.ShowsRecordingOf("/data/r.wav"));
  EXPECT_EQ(log.FileCaption(), "b.log");

  for (CurveContent doc : {CurveContent::kDocData, CurveContent::kDocDataAlt}) {
    CurveViewState s;
    s.SetShows(doc);
    EXPECT_TRUE(s.ShowsDocData());
  }
}

TEST(CurveViewState, EachKindIsOneThingAndOnlyTheFirstDocumentRequestTakesInput) {
  const CurveContent kinds[] = {CurveContent::kNothing, CurveContent::kLogs, CurveContent::kRecording,
                                CurveContent::kDocData, CurveContent::kDocDataAlt};
  for (CurveContent c : kinds) {
    const CurveKind k = KindOf(c);
    EXPECT_EQ(int(k.empty) + int(k.levels) + int(k.waveforms) + int(k.documentData), 1) << int(c);
    // The second document-data request shows the records without taking the mouse, the grid
    // or the analyses.
    EXPECT_EQ(k.documentInput, c == CurveContent::kDocData) << int(c);
    CurveViewState s;
    s.SetShows(c);
    EXPECT_EQ(s.ShowsDocData(), c == CurveContent::kDocData || c == CurveContent::kDocDataAlt) << int(c);
  }
}

TEST(CurveViewState, TimeLabelsAreRelativeByChoiceOrAfterACutButNeverForTheDocumentsData) {
  struct Case {
    const char* name;
    CurveContent shows;
    int choice;      // the user's time-axis choice
    int copyAxis;    // the log copy's own axis state (1 after rows were taken out)
    bool relative;
  };
  const Case cases[] = {
      {"log, absolute", CurveContent::kLogs, 0, 0, false},
      {"log, chosen relative", CurveContent::kLogs, 1, 0, true},
      {"log after a cut", CurveContent::kLogs, 0, 1, true},
      {"a recording opened over a cut log", CurveContent::kRecording, 0, 1, false},
      {"a recording, chosen relative", CurveContent::kRecording, 1, 0, true},
      {"document data, chosen relative", CurveContent::kDocData, 1, 1, false},
      {"second document data", CurveContent::kDocDataAlt, 1, 0, false},
  };
  for (const Case& c : cases) {
    CurveViewState s;
    ShowLog(s, "/data/a.log", c.copyAxis);
    s.SetShows(c.shows);
    if (c.choice != 0) s.ToggleTimeLabels();
    EXPECT_EQ(s.ShowsRelativeTime(), c.relative) << c.name;
    EXPECT_EQ(s.TimeAxisText(), c.relative ? "相对时间" : "绝对时间") << c.name;
  }
}

TEST(CurveViewState, LettingGoOfTheDataLeavesNoChannelCopyOrEvent) {
  CurveViewState s;
  ShowLog(s, "/data/a.log", 1);
  s.TakeEvents(ViewEventList{{1, 4, true}});
  s.TakeRecordings(Recordings({"/data/r.wav"}));
  EXPECT_EQ(s.CheckInvariants(), "");
  s.FreeLogData();
  EXPECT_EQ(s.CheckInvariants(), "");
  EXPECT_EQ(s.LevelChannelCount(), 0);
  EXPECT_EQ(s.LogChannels()[0].m_sampleCount, 0);
  EXPECT_EQ(s.LogCopies()[0].TimeAxisMode(), 0);
  EXPECT_EQ(s.Events().Size(), 0u);
  EXPECT_EQ(s.GetChannelCount(), 1);  // the recordings are let go of on their own
  s.FreeWaveData();
  EXPECT_EQ(s.GetChannelCount(), 0);
  EXPECT_FALSE(s.HasRecordings());
  EXPECT_EQ(s.ShownFile(), "/data/a.log");
  EXPECT_EQ(s.CheckInvariants(), "");

  // A log taken whole takes the place of the slots' channels and copies: a slot it leaves
  // empty keeps no copy.
  CurveViewState t;
  ShowLog(t, "/data/a.log");
  EXPECT_EQ(t.LevelChannelCount(), 1);
  ASSERT_TRUE(t.TakeLogChannels({}));
  EXPECT_EQ(t.LevelChannelCount(), 0);
  EXPECT_EQ(t.CheckInvariants(), "");
}

TEST(CurveViewState, ALogWhoseCopiesCannotBeMadeLeavesTheSlotsAsTheyWere) {
  CurveViewState s;
  ShowLog(s, "/data/a.log", 1);
  int changes = 0;
  s.OnChange([&changes](CurveChange) { ++changes; });
  // The second channel says it holds paged rows, but has no store to share them from.
  std::array<NoiseData, 8> broken;
  curvetest::MakeLog(broken[0], std::vector<float>(10, 70.0f));
  broken[1].m_paged = true;
  broken[1].m_sampleCount = 5;
  EXPECT_FALSE(s.TakeLogChannels(std::move(broken)));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(s.CheckInvariants(), "");
  EXPECT_EQ(s.LevelChannelCount(), 1);
  EXPECT_EQ(s.LogChannels()[0].m_sampleCount, 30);
  EXPECT_EQ(s.LogCopies()[0].StoreCount(), 30);
  EXPECT_EQ(s.LogCopies()[0].TimeAxisMode(), 1);
  EXPECT_EQ(s.LogChannels()[1].m_sampleCount, 0);
}

TEST(CurveViewState, TheRecordingsGoWithTheirOverviewFilesAndTheChoiceOfOne) {
  // Three recordings with their overview files, the third chosen; then a log without
  // recordings takes their place.
  CurveViewState s;
  ShowLog(s, "/data/a.log");
  std::vector<std::string> overviews;
  std::vector<CurveRecording> opened = Recordings({"/data/r0.wav", "/data/r1.wav", "/data/r2.wav"});
  for (CurveRecording& r : opened) {
    ASSERT_TRUE(r.left.overview.Create(r.file, 0, 1000));
    overviews.push_back(r.left.overview.GetPath());
  }
  s.TakeRecordings(std::move(opened));
  EXPECT_FALSE(s.ChooseRecording(3));
  ASSERT_TRUE(s.ChooseRecording(2));
  EXPECT_EQ(s.CheckInvariants(), "");
  for (const std::string& path : overviews) EXPECT_TRUE(std::filesystem::exists(path)) << path;

  s.FreeWaveData();
  EXPECT_EQ(s.CheckInvariants(), "");
  EXPECT_EQ(s.CurrentRecording(), 0);
  EXPECT_FALSE(s.HasRecordings());
  for (const std::string& path : overviews) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_FALSE(s.ChooseRecording(0));
  EXPECT_FALSE(s.ShiftChosenRecording(100));
}

TEST(CurveViewState, RecordingsTakenTogetherHaveSecondChannelsAllOrNoneAndKeepAChoiceStillOpen) {
  // The recordings of a log, opened beside it.
  CurveViewState s;
  ShowLog(s, "/data/a.log");
  std::vector<CurveRecording> mixed = Recordings({"/data/a.wav", "/data/b.wav"});
  mixed[0].right.emplace();
  s.TakeRecordings(std::move(mixed));
  EXPECT_FALSE(s.HasSecondChannels());
  EXPECT_EQ(s.CheckInvariants(), "");

  s.TakeRecordings(Recordings({"/data/a.wav", "/data/b.wav", "/data/c.wav"}, true));
  EXPECT_TRUE(s.HasSecondChannels());
  ASSERT_TRUE(s.ChooseRecording(2));
  // Moving the chosen recording moves both its channels' copies.
  ASSERT_TRUE(s.ShiftChosenRecording(250));
  EXPECT_EQ(s.ChosenRecordingOffsetMs(), 250);
  EXPECT_FLOAT_EQ(s.Recordings()[2].right->copy.Data().m_offset, 0.25f);
  EXPECT_FLOAT_EQ(s.Recordings()[1].left.copy.Data().m_offset, 0.0f);
  EXPECT_EQ(s.CheckInvariants(), "");

  // Fewer recordings than the one chosen: the first is chosen.
  s.TakeRecordings(Recordings({"/data/d.wav"}));
  EXPECT_EQ(s.CurrentRecording(), 0);
  EXPECT_EQ(s.CheckInvariants(), "");
}

// Whatever a view showed (a log with its recordings, their overview files and the view's
// events, a recording alone, the document's data), what it takes next is all it holds: no
// slot, recording, overview file, event or file name of the file before stays.
TEST(CurveViewState, WhatIsTakenWholeLeavesNothingOfTheFileShownBefore) {
  struct Shown {
    CurveViewState state;
    std::vector<std::string> overviews;
  };
  // A log of 30 rows with two recordings, each with an overview file, and two events.
  auto logWithRecordings = [](Shown& s) {
    std::vector<CurveRecording> opened = Recordings({"/data/r0.wav", "/data/r1.wav"});
    for (CurveRecording& r : opened) {
      ASSERT_TRUE(r.left.overview.Create(r.file, 0, 1000));
      s.overviews.push_back(r.left.overview.GetPath());
    }
    s.state.TakeLog("/data/a.log", "a.log", LogSlots(), std::move(opened), 2, true);
    s.state.TakeEvents(ViewEventList{{1, 4, true}, {9, 12, false}});
    ASSERT_TRUE(s.state.ChooseRecording(1));
  };
  auto recording = [](Shown& s) {
    std::vector<CurveRecording> opened = Recordings({"/data/w.wav"}, true);
    ASSERT_TRUE(opened[0].left.overview.Create(opened[0].file, 0, 1000));
    s.overviews.push_back(opened[0].left.overview.GetPath());
    s.state.TakeRecording("w.wav", std::move(opened), 1);
  };
  struct Take {
    const char* name;
    std::function<void(CurveViewState&)> take;
    CurveContent shows;
    int levels;
    std::size_t recordings;
    std::string caption;
  };
  const Take takes[] = {
      {"the document's data", [](CurveViewState& v) { v.ShowDocument(CurveContent::kDocData); },
       CurveContent::kDocData, 0, 0, ""},
      {"the second document request", [](CurveViewState& v) { v.ShowDocument(CurveContent::kDocDataAlt); },
       CurveContent::kDocDataAlt, 0, 0, ""},
      {"a recording", [](CurveViewState& v) { v.TakeRecording("n.wav", Recordings({"/data/n.wav"}), -1); },
       CurveContent::kRecording, 0, 1, "n.wav"},
      {"a log alone", [](CurveViewState& v) { v.TakeLog("/data/b.log", "b.log", LogSlots(12), {}, -1, false); },
       CurveContent::kLogs, 1, 0, "b.log"},
      {"a log fetched from an instrument", [](CurveViewState& v) { v.BeginFetch("/disk/c.log", "c.log"); },
       CurveContent::kNothing, 0, 0, "c.log"},
  };
  const std::function<void(Shown&)> befores[] = {logWithRecordings, recording};
  for (const auto& before : befores)
    for (const Take& t : takes) {
      Shown s;
      before(s);
      ASSERT_EQ(s.state.CheckInvariants(), "") << t.name;
      for (const std::string& path : s.overviews) ASSERT_TRUE(std::filesystem::exists(path)) << path;
      int changes = 0;
      s.state.OnChange([&changes](CurveChange) { ++changes; });
      t.take(s.state);
      EXPECT_EQ(changes, 1) << t.name;
      EXPECT_EQ(s.state.Shows(), t.shows) << t.name;
      EXPECT_EQ(s.state.LevelChannelCount(), t.levels) << t.name;
      EXPECT_EQ(s.state.Recordings().size(), t.recordings) << t.name;
      for (const CurveRecording& r : s.state.Recordings()) EXPECT_NE(r.file, "/data/r0.wav") << t.name;
      EXPECT_EQ(s.state.Events().Size(), 0u) << t.name;
      EXPECT_EQ(s.state.CurrentRecording(), 0) << t.name;
      EXPECT_EQ(s.state.FileCaption(), t.caption) << t.name;
      EXPECT_FALSE(s.state.ShowsLogOf("/data/a.log")) << t.name;
      EXPECT_FALSE(s.state.LogOpenedAsSavedLog()) << t.name;
      EXPECT_EQ(s.state.SourceDevice(), -1) << t.name;
      EXPECT_FALSE(s.state.HasSecondChannels()) << t.name;
      for (const std::string& path : s.overviews) EXPECT_FALSE(std::filesystem::exists(path)) << t.name << " " << path;
      EXPECT_EQ(s.state.CheckInvariants(), "") << t.name;
    }
}

// A log taken with its recordings: the slots, the recordings (their second channels all or
// none), where it came from, the road it was asked for on and its settings, all at once.
TEST(CurveViewState, ALogIsTakenWithItsRecordingsWhole) {
  CurveViewState s;
  std::vector<CurveChange> changes;
  s.OnChange([&changes](CurveChange change) { changes.push_back(change); });
  std::vector<CurveRecording> opened = Recordings({"/data/r0.wav", "/data/r1.wav"});
  opened[1].right.emplace();
  // A saved log's settings come with it; the opener draws what it took.
  CurveSettings saved;
  saved.m_curveKind = 2;
  saved.m_curveColour[1] = 0x11223344u;
  s.TakeLog("/data/a.log", "a.log", LogSlots(), std::move(opened), 3, true, saved);
  EXPECT_EQ(changes, std::vector<CurveChange>{CurveChange::kFacts});
  EXPECT_EQ(s.Settings().m_curveKind, 2);
  EXPECT_EQ(s.Settings().m_curveColour[1], 0x11223344u);
  EXPECT_EQ(s.Shows(), CurveContent::kLogs);
  EXPECT_TRUE(s.ShowsLogOf("/data/a.log"));
  EXPECT_EQ(s.FileCaption(), "a.log");
  EXPECT_EQ(s.LevelChannelCount(), 1);
  EXPECT_EQ(s.GetChannelCount(), 2);
  EXPECT_FALSE(s.HasSecondChannels());
  EXPECT_EQ(s.SourceDevice(), 3);
  EXPECT_TRUE(s.LogOpenedAsSavedLog());
  EXPECT_EQ(s.CheckInvariants(), "");
}

// The invariants say what is broken: each event against the level rows and the one before it,
// and what is held against the kind shown.
TEST(CurveViewState, TheInvariantsFindABrokenEventAndDataThatDoesNotFitTheKind) {
  struct Case {
    const char* name;
    std::function<void(CurveViewState&)> make;
    std::string broken;  // empty: whole
  };
  auto log = [](ViewEventList events) {
    return [events](CurveViewState& v) {
      v.TakeLog("/data/a.log", "a.log", LogSlots(30), {}, -1, false);
      v.TakeEvents(events);
    };
  };
  const Case cases[] = {
      {"events within the rows", log({{0, 0, false}, {1, 4, true}, {-1, -1, false}, {10, 29, false}}), ""},
      {"the last row past the rows", log({{1, 4, false}, {10, 30, false}}), "event 2 ends behind the level rows"},
      {"an end before the start", log({{5, 4, false}}), "event 1 ends before it starts"},
      {"one end only", log({{-1, 4, false}}), "event 1 lies partly before the first row"},
      {"a negative start", log({{-3, 4, false}}), "event 1 lies partly before the first row"},
      {"overlapping events", log({{1, 8, false}, {8, 12, false}}), "event 2 begins before the one before it ends"},
      {"events out of order", log({{10, 12, false}, {1, 4, false}}), "event 2 begins before the one before it ends"},
      {"a used-up event marked", log({{-1, -1, true}}), "a used-up event is marked"},
      {"levels behind a recording's view",
       [](CurveViewState& v) {
         v.TakeLog("/data/a.log", "a.log", LogSlots(), {}, -1, false);
         v.SetShows(CurveContent::kRecording);
       },
       "log slots behind a view that shows no levels"},
      {"a recording behind the document's data",
       [](CurveViewState& v) {
         v.TakeRecording("r.wav", Recordings({"/data/r.wav"}), -1);
         v.SetShows(CurveContent::kDocData);
       },
       "recordings behind a view that shows none"},
      {"two recordings behind a recording's view",
       [](CurveViewState& v) {
         v.TakeRecording("r.wav", Recordings({"/data/r.wav"}), -1);
         v.TakeRecordings(Recordings({"/data/r.wav", "/data/s.wav"}));
       },
       "more than one recording behind a recording's view"},
      {"events behind a recording's view",
       [](CurveViewState& v) {
         v.TakeRecording("r.wav", Recordings({"/data/r.wav"}), -1);
         v.TakeEvents(ViewEventList{{1, 2, false}});
       },
       "events behind a view that shows no levels"},
  };
  for (const Case& c : cases) {
    CurveViewState s;
    c.make(s);
    EXPECT_EQ(s.CheckInvariants(), c.broken) << c.name;
  }
}

TEST(DocDisplay, TheTypedMagnificationStaysInRangeAndFitsTheStepToAHundredColumns) {
  DocDisplay d;
  for (int bad : {20000, 0, -5}) {
    d.SetLineStep(bad, 100000);
    EXPECT_EQ(d.Magnification(), 1) << bad;
    EXPECT_EQ(d.Step(), 1000) << bad;  // 1000 records a column, one each
  }
  d.SetLineStep(10, 100000);
  EXPECT_EQ(d.Step(), 100);
  EXPECT_EQ(d.Magnification(), 10);
}

TEST(DocDisplay, AnUnchangedStepMovesByOneWhereTheMagnificationNoLongerHolds) {
  // 1000 records over 100 columns: 10 a column.
  const int n = 1000;
  DocDisplay d;
  d.SetLineStep(3, n);  // int(10/3) = 3, new: taken as is
  EXPECT_EQ(d.Step(), 3);
  EXPECT_EQ(d.Magnification(), 3);
  d.Zoom(1, n, 100);  // 10/4 = 2 differs from 3: taken, 10/2 = 5
  EXPECT_EQ(d.Step(), 2);
  EXPECT_EQ(d.Magnification(), 5);
  d.FitStep(n, 100);  // 10/5 = 2 equals the step; 10 < 5*2 false, 10 >= 2*6 false: stays
  EXPECT_EQ(d.Step(), 2);
  d.SetLineStep(4, n);  // int(10/4) = 2 equals the step; 10 >= 2*5: one more
  EXPECT_EQ(d.Step(), 3);
  EXPECT_EQ(d.Magnification(), 3);
  d.FitStep(n, 100);  // 3 equals the step; 10 < 3*3 false, 10 >= 3*4 false: stays
  EXPECT_EQ(d.Step(), 3);
  d.FitStep(n, 0);  // nothing for a width of 0
  EXPECT_EQ(d.Step(), 3);
  d.ShowRange(100, 300, n, 50);  // 200 records over 50 columns
  EXPECT_EQ(d.Begin(), 100);
  EXPECT_EQ(d.End(), 300);
  EXPECT_EQ(d.Step(), 4);
  EXPECT_EQ(d.Magnification(), 5);  // 1000 / 50 / 4
}

TEST(DocDisplay, APictureStartsOverOnlyAfterAReadItHasNotSeen) {
  CurveViewState s;
  s.FollowDocRead(1, 11);
  s.SetDocMagnification(7, 11000);
  s.ScrollDocPicture(40);
  s.FollowDocRead(1, 11);  // the same read: the user's zoom stays
  EXPECT_EQ(s.DocRange().Begin(), 40);
  s.FollowDocRead(2, 11);
  EXPECT_EQ(s.DocRange().Begin(), 0);
  EXPECT_EQ(s.DocRange().End(), 10);
  EXPECT_EQ(s.DocRange().Magnification(), 1);
  EXPECT_EQ(s.DocRange().Step(), -1);
}

TEST(CurveViewState, EveryOperationSignalsItsChangeAndAReadDoesNot) {
  CurveViewState s;
  int changes = 0;
  s.OnChange([&changes](CurveChange) { ++changes; });
  const std::function<void(CurveViewState&)> operations[] = {
      [](CurveViewState& v) { v.BeginFetch("/data/a.log", "a.log"); },
      [](CurveViewState& v) { v.TakeRecording("q.wav", Recordings({"/data/q.wav"}), 1); },
      [](CurveViewState& v) { v.ShowDocument(CurveContent::kDocData); },
      [](CurveViewState& v) { v.SetShows(CurveContent::kNothing); },
      [](CurveViewState& v) { v.TakeLog("/data/a.log", "a.log", LogSlots(), {}, -1, false); },
      [](CurveViewState& v) { v.TakeSource(2); },
      [](CurveViewState& v) { v.TakeLogRequest(true); },
      [](CurveViewState& v) { v.TakeRecordings(Recordings({"/data/r.wav", "/data/s.wav"})); },
      [](CurveViewState& v) { v.ChooseRecording(1); },
      [](CurveViewState& v) { v.ShiftChosenRecording(100); },
      [](CurveViewState& v) { v.SetSensitivity(0, 5); },
      [](CurveViewState& v) { v.ToggleTimeLabels(); },
      [](CurveViewState& v) { v.SetVolume(70); },
      [](CurveViewState& v) { v.FollowEventThreshold(66); },
      [](CurveViewState& v) { v.ChangeSettings(v.Settings()); },
      [](CurveViewState& v) { v.FollowDocRead(1, 10); },
      [](CurveViewState& v) { v.TakeEvents(ViewEventList{{1, 4, false}, {9, 12, false}}); },
      [](CurveViewState& v) { v.FreeWaveData(); },
      [](CurveViewState& v) { v.FreeEventData(); },
  };
  for (size_t i = 0; i < std::size(operations); ++i) {
    const int before = changes;
    operations[i](s);
    EXPECT_EQ(changes, before + 1) << "operation " << i;
    EXPECT_EQ(s.CheckInvariants(), "") << "operation " << i;
  }
  // Asking changes nothing; a refused choice or a read already seen is no change either, and
  // a highlight is the window's to draw.
  s.TakeEvents(ViewEventList{{1, 4, false}, {9, 12, false}});
  const int before = changes;
  EXPECT_TRUE(s.MarkEvent(1, true));
  EXPECT_EQ(s.EventMark(1), 1);
  EXPECT_FALSE(s.MarkEvent(3, true));  // there is no third event
  EXPECT_FALSE(s.MarkEvent(0, true));
  EXPECT_EQ(s.EventMark(2), 0);
  EXPECT_EQ(s.EventMark(3), -1);
  (void)s.ShownFile();
  (void)s.TimeAxisText();
  EXPECT_FALSE(s.ChooseRecording(5));
  s.FollowDocRead(1, 10);
  EXPECT_EQ(changes, before);
}

TEST(CurveViewState, OnlyWhatThePictureIsDrawnWithAsksForItToBeDrawnAgain) {
  struct Case {
    const char* name;
    std::function<void(CurveViewState&)> operation;
    bool picture;
  };
  auto settings = [](auto change) {
    return [change](CurveViewState& v) {
      CurveSettings s = v.Settings();
      change(s);
      v.ChangeSettings(s);
    };
  };
  const Case cases[] = {
      {"time labels", [](CurveViewState& v) { v.ToggleTimeLabels(); }, true},
      {"a colour", settings([](CurveSettings& s) { s.m_curveColour[3] = 0x10203040u; }), true},
      {"the display mode", settings([](CurveSettings& s) { s.m_displayMode = 1; }), true},
      {"the curve kind", settings([](CurveSettings& s) { s.m_curveKind = 2; }), true},
      {"the statistics' channel", settings([](CurveSettings& s) { s.m_statChannel = 2; }), false},
      {"the event threshold", [](CurveViewState& v) { v.FollowEventThreshold(70); }, false},
      {"the volume", [](CurveViewState& v) { v.SetVolume(10); }, false},
      {"the chosen recording", [](CurveViewState& v) { v.ChooseRecording(0); }, false},
  };
  for (const Case& c : cases) {
    CurveViewState s;
    ShowLog(s, "/data/a.log");
    s.TakeRecordings(Recordings({"/data/r.wav"}));
    std::vector<CurveChange> changes;
    s.OnChange([&changes](CurveChange change) { changes.push_back(change); });
    c.operation(s);
    ASSERT_EQ(changes.size(), 1u) << c.name;
    EXPECT_EQ(changes[0] == CurveChange::kPicture, c.picture) << c.name;
  }
}

TEST(MarkedRange, OnlyARangeOfMoreThanOneSampleIsMarkedUntilCleared) {
  MarkedRange range;
  EXPECT_FALSE(range.IsMarked());
  range.Mark(10, 10, 1000, 1000);  // a click, not a range
  EXPECT_FALSE(range.IsMarked());
  range.Mark(10, 40, 1000, 4000);
  EXPECT_TRUE(range.IsMarked());
  EXPECT_EQ(range.StartTime(), 1000);
  EXPECT_EQ(range.EndTime(), 4000);
  range.Clear();
  EXPECT_FALSE(range.IsMarked());
  EXPECT_EQ(&MarkedRange::Shared(), &MarkedRange::Shared());
}

TEST(CurveViewState, TheWindowsStepsMoveTheShownCopiesOnlyAndSignalNothing) {
  // A band whose plot is 500 pixels wide; the log's first slot holds 30 rows, the others none.
  const BandRect band{0, 0, 554, 370};
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
  CurveViewState s;
  ShowLog(s, "/data/a.log");
  int changes = 0;
  s.OnChange([&changes](CurveChange) { ++changes; });
  s.ShowLogAfresh(band, pool);
  const NoiseViewData& shown = s.LogCopies()[0];
  const NoiseViewData& empty = s.LogCopies()[1];
  EXPECT_LT(shown.ValueMin(), 50);
  EXPECT_GT(shown.ValueMax(), 50);

  // A narrowing step cuts a tenth of the window off each side; the value axis steps a level.
  s.ZoomShown(CurveViewState::CopyZoom::kNarrowTime, band, pool);
  s.ZoomShown(CurveViewState::CopyZoom::kWidenValues, band, pool);
  EXPECT_FLOAT_EQ(shown.CutLeft(), 50);
  EXPECT_FLOAT_EQ(shown.CutRight(), 50);
  EXPECT_EQ(shown.ValueZoom(), 1);
  EXPECT_FLOAT_EQ(empty.CutLeft(), 0);
  EXPECT_EQ(empty.ValueZoom(), 0);
  // The zoom's return: the whole span at the first value zoom.
  s.ShowWholeSpans(band, pool);
  EXPECT_FLOAT_EQ(shown.CutLeft(), 0);
  EXPECT_FLOAT_EQ(shown.CutRight(), 0);
  EXPECT_EQ(shown.ValueZoom(), 0);

  s.ShowEventsOn(0);
  EXPECT_EQ(shown.ShowEvents(), 1);
  EXPECT_EQ(empty.ShowEvents(), 0);
  s.ShowEventsOn(-1);
  EXPECT_EQ(shown.ShowEvents(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(s.CheckInvariants(), "");
}

// What the start check reads of a view: the window its time axis labels and where each
// recording's trace lies. A log of two minutes from 10:00:00 with a recording of 20 s from
// 10:00:30 shows the two minutes and the recording there; a narrowing step cuts a tenth of the
// window off each side; a recording moved by half a second lies that much later.
TEST(CurveViewState, TheTimeShownIsTheAxisWindowAndEachRecordingLiesWhereItIsDrawn) {
  constexpr std::int64_t kTen = 1709604000;  // some 10:00:00
  std::array<NoiseData, 8> channels;
  curvetest::MakeLog(channels[0], std::vector<float>(120, 50.0f), 1.0f, kTen);
  std::array<CurveLogSlot, 8> slots;
  ASSERT_TRUE(CurveViewState::MakeLogSlots(std::move(channels), slots));
  std::vector<CurveRecording> recordings(1);
  recordings[0].file = "/run/0001.wav";
  curvetest::MakeMemoryWave(recordings[0].left.samples, std::vector<std::int64_t>(2000, 7), 2, 100, kTen + 30);
  ASSERT_TRUE(NoiseViewData::ClipWaveToLogRange(recordings[0].left.copy, recordings[0].left.samples, slots));
  CurveViewState s;
  EXPECT_FALSE(s.TimeWindowShown());
  s.TakeLog("/run/0001.log", "0001.log", std::move(slots), std::move(recordings), -1, false);
  const BandRect band = curvetest::BandOfWidth(500);
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
  s.ShowLogAfresh(band, pool);
  s.FitShown(band, pool);
  // As the window has it: read once the picture is drawn.
  auto draw = [&s, &band] {
    tarvex::canvas::Canvas c(band.right, band.bottom, 0xFF202020);
    ASSERT_TRUE(s.DrawLevels(c, band, CurveViewSettings{}));
  };
  draw();

  std::optional<NoiseViewData::TimeSpan> window = s.TimeWindowShown();
  ASSERT_TRUE(window);
  EXPECT_NEAR(window->start, double(kTen), 1e-6);
  EXPECT_NEAR(window->seconds, 120.0, 1e-6);
  auto spans = s.RecordingSpansShown();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].first, "0001.wav");
  EXPECT_NEAR(spans[0].second.start, double(kTen + 30), 1e-6);
  EXPECT_NEAR(spans[0].second.seconds, 20.0, 1e-6);

  s.ZoomShown(CurveViewState::CopyZoom::kNarrowTime, band, pool);
  draw();
  window = s.TimeWindowShown();
  ASSERT_TRUE(window);
  EXPECT_NEAR(window->start, double(kTen + 12), 1e-3);
  EXPECT_NEAR(window->seconds, 96.0, 1e-3);

  ASSERT_TRUE(s.ShiftChosenRecording(500));
  EXPECT_NEAR(s.RecordingSpansShown()[0].second.start, double(kTen) + 30.5, 1e-6);
}
