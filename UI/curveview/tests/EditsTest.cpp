/*
 * Checks how levels over a threshold become events, how the editor changes samples through marked
 * events, and how an added event's range and times are judged. Each editor test loads samples into
 * a channel, builds the displayed copy from it, shows an event list on a slot and then runs
 * commands. A command is judged by its traces: the copy's samples, the records in the channels'
 * edit logs, the group number tying those records together, and the event list. The last editor
 * test runs random command sequences and compares each copy with one rebuilt from its channel and
 * log.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

#include "CurveTestSupport.h"
#include "curveview/CurveEdits.h"

using namespace curvetest;

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Both ends are inclusive sample indices, so {5, 12} covers eight samples. Marks are not part of
// the result and need their own check.
Ranges RangesOf(const ViewEventList& ev) {
  Ranges r;
  for (std::size_t e = 0; e < ev.Size(); ++e) r.emplace_back(ev.Start(e), ev.End(e));
  return r;
}

// Levels made of runs: (count, level) pairs one after the other.
std::vector<float> Runs(const std::vector<std::pair<int, float>>& runs) {
  // The count is cast to an unsigned size, so it must not be negative.
  std::vector<float> v;
  for (auto [n, level] : runs) v.insert(v.end(), static_cast<std::size_t>(n), level);
  return v;
}

TEST(RecognitionTest, RunsAtOrAboveTheThresholdOfTheMinimumLengthBecomeEvents) {
  // 60 dB, 1 s at 0.125 s: eight samples make an event.
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> runs;
    Ranges expected;
  };
  // An event ends at start + count - 1: five quiet samples and then eight loud ones give 5 to 5 +
  // 8 - 1 = 12. A run still loud at the last sample ends there, and a single quiet sample is
  // enough to split two runs.
  const Case cases[] = {
      {"eight samples", {{5, 50}, {8, 65}, {5, 50}}, {{5, 12}}},
      {"seven samples", {{5, 50}, {7, 65}, {5, 50}}, {}},
      {"twenty samples", {{5, 50}, {20, 65}, {5, 50}}, {{5, 24}}},
      {"equal to the threshold", {{3, 59.9f}, {8, 60.0f}, {3, 59.9f}}, {{3, 10}}},
      {"open at the end", {{4, 50}, {12, 70}}, {{4, 15}}},
      {"two runs", {{10, 61}, {1, 40}, {9, 62}, {2, 40}}, {{0, 9}, {11, 19}}},
  };
  for (const Case& c : cases) {
    NoiseData log;
    MakeLog(log, Runs(c.runs), 0.125f);
    NoiseViewData copy;
    ASSERT_TRUE(copy.SetData(log));
    ViewEventList ev{{99, 99, true}};  // replaced
    RecognizeEvents(copy, 60.0f, MinEventSamples(1, 0.125f), ev);
    EXPECT_EQ(RangesOf(ev), c.expected) << c.name;
    // Recognized events start unmarked, so an editing command has nothing to work on until some
    // are marked.
    EXPECT_EQ(ev.Marks(), std::vector<int>(c.expected.size(), 0)) << c.name;
  }
}

TEST(RecognitionTest, TheMinimumLengthIsRoundedUpAndNeverUnderOneSample) {
  struct Case {
    int seconds;
    float interval;
    // Two seconds at 0.3 s is 6.67 samples, which becomes 7. Zero seconds, and also an interval of
    // zero, give 1, so the scan always gets a usable minimum.
    int samples;
  } const cases[] = {{1, 0.125f, 8}, {1, 0.1f, 10}, {3, 1.0f, 3}, {2, 0.3f, 7}, {0, 1.0f, 1}, {1, 0.0f, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(MinEventSamples(c.seconds, c.interval), c.samples) << c.seconds << " s at " << c.interval;
  // One sample over the threshold is then an event of its own.
  NoiseData log;
  MakeLog(log, {50, 70, 50, 70, 70}, 1.0f);
  NoiseViewData copy;
  ASSERT_TRUE(copy.SetData(log));
  ViewEventList ev;
  RecognizeEvents(copy, 60.0f, MinEventSamples(0, 1.0f), ev);
  EXPECT_EQ(RangesOf(ev), (Ranges{{1, 1}, {3, 4}}));
}

TEST(RecognitionTest, DeletedSamplesAreNotScanned) {
  // 6 loud, 4 quiet, 6 loud: deleting the quiet ones joins the runs as the curve shows them.
  NoiseData log;
  MakeLog(log, Runs({{6, 70}, {4, 40}, {6, 70}}), 1.0f);
  // Kind 1 deletes the inclusive range 6 to 9 and the fifth value is the group. Of 16 samples 12
  // remain, so the joined run is 0 to 11. Either run alone has 6 samples and would miss the
  // minimum of 8.
  log.AddEdit({1, 6, 9, 0.0f, 1, 0.0f});
  NoiseViewData copy;
  ASSERT_TRUE(copy.SetData(log));
  ViewEventList ev;
  RecognizeEvents(copy, 60.0f, 8, ev);
  EXPECT_EQ(RangesOf(ev), (Ranges{{0, 11}}));
}

// A view's data: eight level slots, recordings, the event list and the editor over them.
class EditorTest : public ::testing::Test {
 protected:
  // In each slot, channel holds the loaded samples and the edit log, while copy holds the samples
  // with those edits applied. Commands must keep the two in step.
  std::array<CurveLogSlot, 8> slots;
  std::vector<CurveRecording> recordings;
  ViewEventList events;
  int groups = 0;
  BandRect band = BandOfWidth(400);

  CurveEditor Editor() {
    // The editor gets the addresses of the fixture's slots and event list, so it works on the same
    // objects the test inspects. The tests add their recordings before calling this.
    return CurveEditor({&slots, recordings, &events}, groups, band);
  }
  // Samples are one second apart, so an index is also a time in seconds. A failing ASSERT here
  // returns from this helper only and does not stop the calling test.
  void Fill(int slot, const std::vector<float>& levels) {
    // Opened as the program opens a log, so the channel is what the program edits.
    ASSERT_TRUE(LoadLog(slots[std::size_t(slot)].channel, levels, 1.0f));
    ASSERT_TRUE(slots[std::size_t(slot)].copy.SetData(slots[std::size_t(slot)].channel));
  }
  // A recording of `seconds` at 10 samples per second starting with the logs, sample i = i.
  void AddRecording(int seconds) {
    std::vector<std::int64_t> samples(static_cast<std::size_t>(seconds) * 10);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int64_t>(i);
    // The reference is valid only until the vector grows again, so the channel is filled before
    // another recording can be added.
    RecordingChannel& added = recordings.emplace_back().left;
    MakeMemoryWave(added.samples, samples, 2, 10);
    ASSERT_TRUE(added.copy.SetData(added.samples));
  }
  // Marks may be shorter than ranges, and the events left over are unmarked. A slot of -1 matches
  // no index, so no slot shows events.
  void Show(int slot, Ranges ranges, std::vector<int> marks) {
    // The list is assigned in place, so an editor built earlier sees the new events through the
    // address it holds. Several tests call Show again after creating their editor.
    events = {};
    for (std::size_t e = 0; e < ranges.size(); ++e)
      events.Add(ranges[e].first, ranges[e].second, e < marks.size() && marks[e] == 1);
    for (int k = 0; k < 8; ++k) slots[std::size_t(k)].copy.ShowEventRanges(k == slot ? 1 : 0);
  }
};

// Each level is from plus its index, so a level tells which row it came from: in Ramp(40, 30) a
// level of 40 can only be row 10.
std::vector<float> Ramp(int n, float from = 0.0f) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(from + static_cast<float>(i));
  return v;
}

TEST_F(EditorTest, TwoEventsDeletedInOneCommandComeBackWithOneUndo) {
  Fill(0, Ramp(40, 30));
  Fill(2, Ramp(40, 100));
  // Events are shown on slot 0 only, yet slot 2 must be cut as well: deletions run through all
  // slots to keep them on one time axis, while value edits touch the shown slot alone.
  Show(0, {{5, 9}, {20, 24}, {30, 31}}, {1, 1, 0});
  CurveEditor editor = Editor();
  ASSERT_TRUE(editor.DeleteSelectedData());
  // The second range moved left by the first's length before it was deleted.
  for (int k : {0, 2}) {
    const auto& log = slots[std::size_t(k)].channel.EditLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(std::make_pair(log[0].m_start, log[0].m_end), std::make_pair(5, 9));
    // Each record is written in the positions left by the records before it. Removing 5 to 9 takes
    // out five samples, so the event at 20 to 24 is logged as 15 to 19. Replaying the log depends
    // on this order.
    EXPECT_EQ(std::make_pair(log[1].m_start, log[1].m_end), std::make_pair(15, 19));
    // The shared group is what lets one undo remove both records.
    EXPECT_EQ(log[0].m_group, log[1].m_group);
    EXPECT_EQ(log[0].m_kind, 1);
  }
  EXPECT_EQ(slots[0].copy.StoreCount(), 30);
  // Index 5 now holds old row 10, which is 30 + 10 = 40. Below, index 15 of slot 2 holds old row
  // 25, which is 100 + 25 = 125.
  EXPECT_FLOAT_EQ(Levels(slots[0].copy)[5], 40.0f);
  EXPECT_FLOAT_EQ(Levels(slots[2].copy)[15], 125.0f);
  // Used events are unset; the unmarked one moved with the data.
  EXPECT_EQ(RangesOf(events), (Ranges{{-1, -1}, {-1, -1}, {20, 21}}));
  EXPECT_EQ(slots[0].copy.TimeAxisMode(), 1);

  editor.UndoEdit();
  EXPECT_EQ(Levels(slots[0].copy), Ramp(40, 30));
  EXPECT_EQ(Levels(slots[2].copy), Ramp(40, 100));
  EXPECT_TRUE(slots[0].channel.EditLog().empty());
  // Undo empties the event list and hides it instead of bringing back the old ranges, because the
  // positions after a deletion no longer fit the restored samples.
  EXPECT_EQ(events.Size(), 0u);
  EXPECT_EQ(slots[0].copy.ShowEvents(), 0);
  EXPECT_EQ(slots[0].copy.TimeAxisMode(), 0);
}

TEST_F(EditorTest, ValueEditsWriteTheShownSlotOnlyAndSetOutsideLeavesZeros) {
  std::vector<float> levels = Ramp(20, 50);
  // A zero outside the marked ranges must survive the command, while the other outside samples
  // become 20.
  levels[2] = 0.0f;
  Fill(0, levels);
  Fill(1, levels);
  Show(1, {{5, 7}, {12, 13}}, {1, 1});
  CurveEditor editor = Editor();
  ASSERT_TRUE(editor.SetUnselectedData(20.0f));
  std::vector<float> expected(20, 20.0f);
  expected[2] = 0.0f;
  for (int i : {5, 6, 7, 12, 13}) expected[std::size_t(i)] = levels[std::size_t(i)];
  EXPECT_EQ(Levels(slots[1].copy), expected);
  EXPECT_EQ(Levels(slots[0].copy), levels);
  EXPECT_TRUE(slots[0].channel.EditLog().empty());
  EXPECT_EQ(RangesOf(events), (Ranges{{-1, -1}, {-1, -1}}));

  Show(1, {{0, 1}}, {1});
  ASSERT_TRUE(editor.SetSelectedData(99.0f));
  EXPECT_FLOAT_EQ(Levels(slots[1].copy)[1], 99.0f);
  EXPECT_EQ(slots[1].copy.TimeAxisMode(), 0) << "value edits delete nothing";
  // The first command left two records, one for each range it kept, although three stretches lie
  // outside those ranges. The second command added one record under a new group.
  ASSERT_EQ(slots[1].channel.EditLog().size(), 3u);
  EXPECT_NE(slots[1].channel.EditLog()[2].m_group, slots[1].channel.EditLog()[0].m_group);
}

TEST_F(EditorTest, AnUndoTakesBackOnlyTheNewestCommand) {
  // Two commands on two slots: each slot's log holds one group. Undo takes the newer one only.
  Fill(0, Ramp(30, 40));
  Fill(1, Ramp(30, 40));
  Show(0, {{3, 4}}, {1});
  CurveEditor editor = Editor();
  ASSERT_TRUE(editor.SetSelectedData(11.0f));
  Show(1, {{6, 8}}, {1});
  ASSERT_TRUE(editor.SetSelectedData(22.0f));
  // Group numbers run on across slots, so they give the order of commands even when each slot's
  // log holds only its own records.
  ASSERT_EQ(slots[0].channel.EditLog().back().m_group + 1, slots[1].channel.EditLog().back().m_group);
  editor.UndoEdit();
  EXPECT_EQ(slots[0].channel.EditLog().size(), 1u);
  EXPECT_TRUE(slots[1].channel.EditLog().empty());
  EXPECT_FLOAT_EQ(Levels(slots[0].copy)[3], 11.0f);
  EXPECT_EQ(Levels(slots[1].copy), Ramp(30, 40));
  editor.UndoEdit();
  EXPECT_EQ(Levels(slots[0].copy), Ramp(30, 40));
}

TEST_F(EditorTest, RecordingsFollowTheLogsWhateverSlotsHoldSamples) {
  // Levels in slot 2 only; a 30-second recording at 10 samples per second beside them.
  Fill(2, Ramp(30, 50));
  AddRecording(30);
  for (bool keep : {false, true}) {
    Show(2, {{10, 14}}, {1});
    CurveEditor editor = Editor();
    ASSERT_TRUE(keep ? editor.DeleteUnselectedData() : editor.DeleteSelectedData());
    // The recording starts with 30 * 10 = 300 samples, and a cut of the levels must shorten it
    // too, though the level slot is not the first one.
    EXPECT_LT(recordings[0].left.copy.StoreCount(), 300) << keep;
    ASSERT_FALSE(recordings[0].left.samples.EditLog().empty());
    // Levels and recording share the group, so a single undo restores both. The second pass of the
    // loop relies on that, since it starts from the data the first pass put back.
    EXPECT_EQ(recordings[0].left.samples.EditLog()[0].m_group, slots[2].channel.EditLog()[0].m_group);
    editor.UndoEdit();
    EXPECT_TRUE(recordings[0].left.samples.EditLog().empty()) << keep;
    EXPECT_EQ(recordings[0].left.copy.StoreCount(), 300) << keep;
    EXPECT_EQ(slots[2].copy.StoreCount(), 30) << keep;
  }
}

TEST_F(EditorTest, WithoutMarkedEventsOrAShownSlotNothingChanges) {
  Fill(0, Ramp(20, 50));
  CurveEditor editor = Editor();
  using Command = bool (*)(CurveEditor&);
  // Lambdas without captures convert to plain function pointers, so the four commands fit in one
  // table.
  const Command commands[] = {
      [](CurveEditor& e) { return e.SetSelectedData(20.0f); },
      [](CurveEditor& e) { return e.SetUnselectedData(20.0f); },
      [](CurveEditor& e) { return e.DeleteSelectedData(); },
      [](CurveEditor& e) { return e.DeleteUnselectedData(); },
  };
  for (bool shown : {false, true}) {
    for (Command c : commands) {
      // Each pass withholds one condition: first the events are marked but no slot shows them,
      // then slot 0 shows them but none is marked.
      Show(shown ? 0 : -1, {{2, 5}, {8, 9}}, shown ? std::vector<int>{0, 0} : std::vector<int>{1, 1});
      EXPECT_FALSE(c(editor));
      EXPECT_EQ(Levels(slots[0].copy), Ramp(20, 50));
      EXPECT_TRUE(slots[0].channel.EditLog().empty());
      // A refused command must not use up events, whereas a successful one sets its marked events
      // to -1, -1.
      EXPECT_EQ(RangesOf(events), (Ranges{{2, 5}, {8, 9}}));
    }
  }
  // Undo with every log empty only rebuilds and hides the events.
  slots[0].copy.ShowEventRanges(1);
  editor.UndoEdit();
  EXPECT_EQ(Levels(slots[0].copy), Ramp(20, 50));
  EXPECT_EQ(slots[0].copy.ShowEvents(), 0);
}

TEST_F(EditorTest, AFailedCommandLeavesTheDataAsBefore) {
  Fill(0, Ramp(30, 40));
  AddRecording(30);
  Show(0, {{4, 6}, {10, 12}}, {0, 1});
  CurveEditor editor = Editor();
  // This earlier edit, on rows 10 to 12, puts a record in the log, so the rollback must remove
  // only the failed command's records and not empty the log.
  ASSERT_TRUE(editor.SetSelectedData(15.0f));
  const auto before = Levels(slots[0].copy);
  const auto logBefore = slots[0].channel.EditLog().size();
  Show(0, {{4, 6}, {20, 22}}, {1, 1});
  const ViewEventList eventsBefore = events;
  // The failing command does not restore anything for its caller here: the snapshot has to be
  // taken before the command and passed to Rollback after the exception.
  const CurveEditSnapshot snapshot = editor.Snapshot();
  // The recordings' redraw fails half way through the deletion.
  editor.hooks.refreshRecordings = [] { throw std::runtime_error("no memory"); };
  EXPECT_THROW(editor.DeleteSelectedData(), std::runtime_error);
  // The hook is cleared before the rollback so that a redraw during it could not throw again.
  editor.hooks.refreshRecordings = nullptr;
  editor.Rollback(snapshot);
  EXPECT_EQ(Levels(slots[0].copy), before);
  EXPECT_EQ(slots[0].channel.EditLog().size(), logBefore);
  EXPECT_TRUE(recordings[0].left.samples.EditLog().empty());
  EXPECT_EQ(recordings[0].left.copy.StoreCount(), 300);
  // Unlike undo, which empties the list, a rollback brings back the events with their marks and
  // keeps them shown.
  EXPECT_EQ(RangesOf(events), RangesOf(eventsBefore));
  EXPECT_EQ(events.Marks(), eventsBefore.Marks());
  EXPECT_EQ(slots[0].copy.ShowEvents(), 1);
}

TEST_F(EditorTest, RestoreEmptiesEveryLogAndBringsBackTheLoadedSamples) {
  Fill(0, Ramp(30, 40));
  Fill(5, Ramp(30, 80));
  AddRecording(30);
  Show(0, {{2, 3}, {9, 15}}, {1, 1});
  CurveEditor editor = Editor();
  ASSERT_TRUE(editor.DeleteUnselectedData());
  // Keeping 2 to 3 and 9 to 15 leaves 2 + 7 = 9 samples. Slot 5 is cut by the ranges shown on slot
  // 0.
  EXPECT_EQ(slots[5].copy.StoreCount(), 9);
  EXPECT_EQ(slots[3].channel.EditLog().size(), 2u) << "slots without samples get the records too";
  editor.RestoreOriginal();
  for (const CurveLogSlot& slot : slots) EXPECT_TRUE(slot.channel.EditLog().empty());
  EXPECT_TRUE(recordings[0].left.samples.EditLog().empty());
  EXPECT_EQ(Levels(slots[0].copy), Ramp(30, 40));
  EXPECT_EQ(Levels(slots[5].copy), Ramp(30, 80));
  EXPECT_EQ(recordings[0].left.copy.StoreCount(), 300);
  EXPECT_EQ(slots[0].copy.TimeAxisMode(), 0);
}

// A log opened with a cut of its own (a saved log that kept where it was cut): neither undo nor
// restoring the original brings back the rows the file never held.
TEST_F(EditorTest, TheCutAFileBroughtStaysThroughUndoAndRestore) {
  ASSERT_TRUE(LoadLog(slots[0].channel, Ramp(40, 30), 1.0f));
  slots[0].channel.AddEdit({kEditKeepRanges, 0, 9, 0.0f, kFileCutGroup, 0.0f});
  // Keep records of one group count in the same uncut rows, unlike successive deletions: 25 to 39
  // would not exist if 0 to 9 had been applied first. Together they leave 10 + 15 = 25 rows, and
  // row 10 of the copy is recorded row 25.
  slots[0].channel.AddEdit({kEditKeepRanges, 25, 39, 0.0f, kFileCutGroup, 0.0f});
  ASSERT_TRUE(slots[0].copy.SetData(slots[0].channel));
  ASSERT_EQ(slots[0].copy.StoreCount(), 25);
  EXPECT_EQ(slots[0].copy.RecordedRow(10), 25);
  Show(0, {{2, 3}}, {1});
  CurveEditor editor = Editor();
  ASSERT_TRUE(editor.DeleteSelectedData());
  EXPECT_EQ(slots[0].copy.StoreCount(), 23);
  editor.UndoEdit();
  EXPECT_EQ(slots[0].copy.StoreCount(), 25);
  editor.UndoEdit();  // nothing of the user's is left to undo
  EXPECT_EQ(slots[0].copy.StoreCount(), 25);
  Show(0, {{0, 1}}, {1});
  ASSERT_TRUE(editor.DeleteSelectedData());
  EXPECT_EQ(slots[0].copy.StoreCount(), 23);
  editor.RestoreOriginal();
  EXPECT_EQ(slots[0].copy.StoreCount(), 25);
  EXPECT_EQ(slots[0].copy.RecordedRow(10), 25);
  // The level confirms the row mapping: 30 + 25 = 55.
  EXPECT_FLOAT_EQ(Levels(slots[0].copy)[10], 55.0f);
}

// Any sequence of recognitions, edits, undos and restores leaves every copy equal to its
// channel replayed from its log; and an undo brings back the samples from before the command.
TEST_F(EditorTest, AnySequenceOfEditsAndUndosEqualsTheReplay) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    // Returns 0 to n - 1, so n must be positive. The engine's numbers for a seed are fixed by the
    // standard, which makes the seed and step in a failure message enough to repeat the run with
    // the same build.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    slots = {};
    recordings.clear();
    groups = 0;
    const int seconds = 60 + pick(80);
    for (int k : {0, 1, 4}) {
      // Slot 0 always gets samples, while slots 1 and 4 each stay empty about one time in three.
      if (k != 0 && pick(3) == 0) continue;
      // Lengths differ by up to four samples, so ranges near the end can lie beyond a shorter
      // slot's data.
      std::vector<float> levels(static_cast<std::size_t>(seconds - pick(5)));
      // About one sample in ten is zero, because setting values outside the events treats zeros
      // differently. The others lie between 40.0 and 79.9.
      for (auto& x : levels) x = pick(10) == 0 ? 0.0f : 40.0f + static_cast<float>(pick(400)) / 10.0f;
      Fill(k, levels);
    }
    if (pick(2) == 0) AddRecording(seconds);
    CurveEditor editor = Editor();
    std::vector<std::array<std::vector<float>, 8>> history;  // the samples before each command
    auto samples = [&] {
      std::array<std::vector<float>, 8> s;
      for (std::size_t k = 0; k < 8; ++k) s[k] = Levels(slots[k].copy);
      return s;
    };
    for (int step = 0; step < 40; ++step) {
      const int op = pick(10);
      if (op <= 2) {
        // Recognition on a slot holding samples, some events marked.
        const int slot = std::array{0, 1, 4}[std::size_t(pick(3))];
        // Deletions may have removed every sample of a slot, so its current count is checked and
        // not whether it was filled.
        if (slots[std::size_t(slot)].copy.StoreCount() == 0) continue;
        RecognizeEvents(slots[std::size_t(slot)].copy, 50.0f + static_cast<float>(pick(20)), 1 + pick(4), events);
        for (std::size_t e = 0; e < events.Size(); ++e) events.SetMark(e, pick(2) == 1);
        for (int k = 0; k < 8; ++k) slots[std::size_t(k)].copy.ShowEventRanges(k == slot ? 1 : 0);
        continue;
      }
      // Taken before the switch, since the command changes the copies in place.
      const auto before = samples();
      bool done = true;
      switch (op) {
        case 3: done = editor.SetSelectedData(20.0f + static_cast<float>(pick(100))); break;
        case 4: done = editor.SetUnselectedData(20.0f + static_cast<float>(pick(100))); break;
        case 5: done = editor.DeleteSelectedData(); break;
        case 6: done = editor.DeleteUnselectedData(); break;
        case 7:
        case 8:
          editor.UndoEdit();
          // With no command left, undo is still called, but only the replay comparison below
          // judges it. History covers the level slots, and recordings are judged by replay alone.
          if (!history.empty()) {
            EXPECT_EQ(samples(), history.back()) << "seed " << seed << " step " << step;
            history.pop_back();
          }
          done = false;
          break;
        default:
          editor.RestoreOriginal();
          // Restoring empties the logs, so no earlier command can be undone and the saved states
          // must go too.
          history.clear();
          done = false;
          break;
      }
      // A refused command adds no group to undo. Saving a state for it would shift every later
      // comparison by one.
      if (done) history.push_back(before);
      for (std::size_t k = 0; k < 8; ++k) {
        if (slots[k].channel.m_sampleCount == 0) continue;
        // A fresh copy applies the whole log at once, while the slot's copy was changed command by
        // command. A difference means that a record does not describe what the command did.
        NoiseViewData replay;
        ASSERT_TRUE(replay.SetData(slots[k].channel));
        ASSERT_EQ(Levels(slots[k].copy), Levels(replay)) << "seed " << seed << " step " << step << " slot " << k;
      }
      for (std::size_t i = 0; i < recordings.size(); ++i) {
        NoiseViewData replay;
        ASSERT_TRUE(replay.SetData(recordings[i].left.samples));
        ASSERT_EQ(Ints(recordings[i].left.copy), Ints(replay)) << "seed " << seed << " step " << step << " recording";
      }
    }
  }
}

// Results -3, 0 and -1 end with a message alone, and 1 is accepted. For -2 and -4 the origin of
// the range decides: a range not typed opens the dialog and can be added, a typed one is refused.
TEST(AddEventTest, TheRangeCheckDecidesMessageDialogAndAdding) {
  struct Case {
    int result;
    bool typed;
    const char* message;
    const char* caption;
    bool dialog;
    bool add;
  } const cases[] = {
      {-3, false, "选择区间过小", "", false, false},
      {-3, true, "选择区间过小", "", false, false},
      {0, true, "选择区间为空", "", false, false},
      {-1, false, "区间包含事件", "", false, false},
      // Failing only the 10 dB rule: the mouse range is still added when confirmed, typed
      // times are refused.
      {-2, false, "选择区间不符合下降10分贝的要求", "", true, true},
      {-2, true, "选择区间不符合下降10分贝的要求", "", false, false},
      {-4, false, "区间包含某些值小于最小阈值", "添加事件", true, true},
      {-4, true, "区间包含某些值小于最小阈值", "添加事件", false, false},
      {1, false, "", "", true, true},
      {1, true, "", "", false, true},
  };
  for (const Case& c : cases) {
    const AddEventReaction r = ReactToEventRange(c.result, c.typed);
    EXPECT_EQ(r.message, c.message) << c.result << " typed " << c.typed;
    EXPECT_EQ(r.caption, c.caption) << c.result << " typed " << c.typed;
    EXPECT_EQ(r.showDialog, c.dialog) << c.result << " typed " << c.typed;
    EXPECT_EQ(r.add, c.add) << c.result << " typed " << c.typed;
  }
}

TEST(AddEventTest, TypedTimesTakeTheDayOfOnePickerAndTheClockOfTheOther) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  // 2015-06-01 08:00:00 and 1999-12-31 23:59:58 in Shanghai.
  EXPECT_EQ(CombineDateAndTime(1433116800, 946655998), 1433116800 - 8 * 3600 + 86400 - 2);
  // Both pickers read 08:00 plus their offsets, so the result is the day three days later at
  // 08:00:05.
  EXPECT_EQ(CombineDateAndTime(1433116800 + 3 * 86400, 1433116800 + 5), 1433116800 + 3 * 86400 + 5);
}

}  // namespace
