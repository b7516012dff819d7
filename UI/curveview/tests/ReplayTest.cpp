#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "CurveTestSupport.h"
#include "curveview/CurveRecording.h"
#include "foundation/tests/MappedPages.h"

using namespace curvetest;

namespace {

class ReplayTest : public ::testing::Test {
protected:
  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};
};

// 1..3 ascending, disjoint ranges inside 0..n-1.
ViewEventList RandomRanges(std::mt19937& rng, int n) {
  ViewEventList ev;
  const int k = 1 + static_cast<int>(rng() % 3);
  int pos = 0;
  for (int e = 0; e < k && pos < n - 1; ++e) {
    const int a = pos + static_cast<int>(rng() % std::max(1, (n - pos) / 3));
    if (a >= n) break;
    const int b = a + static_cast<int>(rng() % std::max(1, (n - a) / 3));
    ev.Add(a, std::min(b, n - 1), true);
    pos = std::min(b, n - 1) + 1;
  }
  return ev;
}

TEST_F(ReplayTest, ReplayingALogsEditsEqualsEditingItsCopyInPlace) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    std::vector<float> levels(300 + rng() % 200);
    for (auto& x : levels) x = rng() % 5 == 0 ? 0.0f : 30.0f + static_cast<float>(rng() % 600) / 10.0f;
    NoiseData log;
    MakeLog(log, levels, 0.05f);
    NoiseViewData edited;
    ASSERT_TRUE(edited.SetData(log));
    int group = 0;
    for (int step = 0; step < 6 && edited.Data().m_sampleCount > 5; ++step) {
      ++group;
      const int n = edited.Data().m_sampleCount;
      const int kind = static_cast<int>(rng() % 4);
      const float value = 20.0f + static_cast<float>(rng() % 100);
      if (kind == 0 || kind == 1) {
        const int a = static_cast<int>(rng() % n);
        const int b = std::min(n - 1, a + static_cast<int>(rng() % 40));
        if (kind == 0) {
          ASSERT_TRUE(edited.SetRangeValue(a, b, value));
        } else {
          ASSERT_TRUE(edited.DeleteLogRange(a, b));
        }
        log.AddEdit({kind, a, b, kind == 0 ? value : 0.0f, group, 0.0f});
      } else {
        ViewEventList ev = RandomRanges(rng, n);
        for (std::size_t e = 0; e < ev.Size(); ++e) {
          log.AddEdit({kind, ev.Start(e), ev.End(e), kind == 2 ? value : 0.0f, group, 0.0f});
        }
        if (kind == 2) {
          ASSERT_TRUE(edited.SetValueOutsideEvents(ev, value));
        } else {
          ASSERT_TRUE(edited.KeepEventRanges(ev));
        }
      }
    }
    NoiseViewData replayed;
    ASSERT_TRUE(replayed.SetData(log));
    ASSERT_EQ(replayed.Data().m_sampleCount, edited.Data().m_sampleCount) << "seed " << seed;
    EXPECT_EQ(Levels(replayed), Levels(edited)) << "seed " << seed;
    EXPECT_EQ(replayed.Data().m_duration, edited.Data().m_duration) << "seed " << seed;
    EXPECT_EQ(replayed.Data().m_endTime, edited.Data().m_endTime) << "seed " << seed;
  }
}

TEST_F(ReplayTest, ReplayingARecordingsEditsEqualsEditingItsCopyOnMappedAndMemoryStores) {
  for (bool mapped : {true, false}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      std::mt19937 rng(seed);
      std::vector<std::int64_t> samples(2000 + rng() % 1000);
      for (auto& x : samples) x = static_cast<std::int64_t>(rng() % 60000) - 30000;
      NoiseData wav;
      if (mapped) {
        const std::string path = WriteRecording(dir.path, "w" + std::to_string(seed) + ".wav", {samples}, 2);
        ASSERT_TRUE(MakeMappedWave(wav, path, static_cast<std::int64_t>(samples.size()), 2, 1000));
      } else {
        MakeMemoryWave(wav, samples, 2, 1000);
      }
      NoiseViewData edited;
      ASSERT_TRUE(edited.SetData(wav));
      int group = 0;
      for (int step = 0; step < 5 && edited.Data().m_sampleCount > 10; ++step) {
        ++group;
        const int n = edited.Data().m_sampleCount;
        const float shift = static_cast<float>(rng() % 100) / 100.0f - 0.5f;
        if (rng() % 2 == 0) {
          int a = static_cast<int>(rng() % n);
          int b = std::min(n - 1, a + static_cast<int>(rng() % 300));
          if (rng() % 5 == 0) a = b = 0;  // a range that misses the recording: only the shift
          if (!(a == 0 && b == 0)) {
            ASSERT_TRUE(edited.DeleteRange(a, b));
          }
          edited.ShiftOffset(shift);
          wav.AddEdit({1, a, b, 0.0f, group, shift});
        } else {
          ViewEventList ev = RandomRanges(rng, n);
          for (std::size_t e = 0; e < ev.Size(); ++e) {
            wav.AddEdit({3, ev.Start(e), ev.End(e), 0.0f, group, shift});
          }
          ASSERT_TRUE(edited.KeepRangesOfGroup(wav, group));
        }
      }
      NoiseViewData replayed;
      ASSERT_TRUE(replayed.SetData(wav));
      ASSERT_EQ(replayed.Data().m_sampleCount, edited.Data().m_sampleCount) << mapped << " seed " << seed;
      EXPECT_EQ(Ints(replayed), Ints(edited)) << mapped << " seed " << seed;
      EXPECT_FLOAT_EQ(replayed.Data().m_offset, edited.Data().m_offset) << mapped << " seed " << seed;
    }
  }
}

TEST_F(ReplayTest, DeletingARecordingsRangeRemovesExactlyThoseSamples) {
  std::vector<std::int64_t> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(i);
  for (bool mapped : {true, false}) {
    NoiseData wav;
    if (mapped) {
      ASSERT_TRUE(MakeMappedWave(wav, WriteRecording(dir.path, "d.wav", {samples}, 2), 100, 2, 1000));
    } else {
      MakeMemoryWave(wav, samples, 2, 1000);
    }
    wav.AddEdit({1, 10, 19, 0.0f, 1, 0.0f});
    wav.AddEdit({1, 0, 0, 0.0f, 2, 0.25f});  // deletes nothing, shifts
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(wav));
    const auto got = Ints(v);
    ASSERT_EQ(got.size(), 90u);
    EXPECT_EQ(got[9], 9);
    EXPECT_EQ(got[10], 20);
    EXPECT_EQ(got[89], 99);
    EXPECT_FLOAT_EQ(v.Data().m_offset, 0.25f);
  }
}

TEST_F(ReplayTest, DeletingFromALogKeepsWholeSecondsByPaddingOrDroppingZeros) {
  // 20 samples per second; after deleting the last 10 of 57 samples, 47 remain: two seconds
  // and 7 samples. Non-zero tail: 13 zeros are added. Zero tail: the 7 are dropped.
  for (bool zeroTail : {false, true}) {
    std::vector<float> levels(57, 55.0f);
    if (zeroTail) std::fill(levels.begin() + 40, levels.begin() + 47, 0.0f);
    NoiseData log;
    MakeLog(log, levels, 0.05f);
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(log));
    ASSERT_TRUE(v.DeleteLogRange(47, 56));
    const auto got = Levels(v);
    if (zeroTail) {
      EXPECT_EQ(got.size(), 40u);
      EXPECT_EQ(v.Data().m_duration, 2);
    } else {
      ASSERT_EQ(got.size(), 60u);
      EXPECT_FLOAT_EQ(got[46], 55.0f);
      EXPECT_FLOAT_EQ(got[47], 0.0f);
      EXPECT_FLOAT_EQ(got[59], 0.0f);
      EXPECT_EQ(v.Data().m_duration, 3);
    }
    EXPECT_EQ(v.Data().m_endTime, v.Data().m_startTime + v.Data().m_duration);
  }
}

TEST_F(ReplayTest, EditsOutsideTheChannelAreRefusedAndAnEmptyLogGivesAPlainCopy) {
  NoiseData log;
  MakeLog(log, {50, 51, 52, 53});
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  EXPECT_EQ(Levels(v), (std::vector<float>{50, 51, 52, 53}));
  EXPECT_FALSE(v.SetRangeValue(2, 4, 1.0f));
  EXPECT_FALSE(v.DeleteLogRange(-1, 2));
  EXPECT_FALSE(v.DeleteRange(0, 4));
  EXPECT_TRUE(v.SetRangeValue(3, 1, 1.0f));  // reversed: nothing, but accepted
  EXPECT_EQ(Levels(v), (std::vector<float>{50, 51, 52, 53}));
}

TEST_F(ReplayTest, SettingOutsideEventsLeavesZerosAndUsesTheEventsUp) {
  NoiseData log;
  MakeLog(log, {0, 40, 41, 0, 42, 43, 44});
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  ViewEventList ev{{2, 2, true}, {5, 5, false}};  // the second event is not selected
  ASSERT_TRUE(v.SetValueOutsideEvents(ev, 99.0f));
  EXPECT_EQ(Levels(v), (std::vector<float>{0, 99, 41, 0, 99, 99, 99}));
  EXPECT_EQ(ev.Starts(), (std::vector<int>{-1, -1}));
  EXPECT_EQ(ev.Marks(), (std::vector<int>{0, 0}));
}

}  // namespace

namespace {

// Every row of a log copy whose levels are their recorded row + 1 tells that row as the one
// it was recorded as, and its time as the start plus that row's interval; rows the edits
// padded with zeros go on from the row before.
void ExpectRowsKnowWhereTheyWereRecorded(NoiseViewData& copy, float interval, std::int64_t start,
                                         const std::string& trace) {
  const std::vector<float> levels = Levels(copy);
  std::int64_t previous = -1;
  for (std::size_t r = 0; r < levels.size(); ++r) {
    const std::int64_t recorded = copy.RecordedRow(std::int64_t(r));
    if (levels[r] != 0.0f) {
      ASSERT_EQ(recorded, std::int64_t(levels[r]) - 1) << trace << " row " << r;
    } else {
      ASSERT_EQ(recorded, previous + 1) << trace << " padded row " << r;
    }
    previous = recorded;
    const NoiseViewData::RowTime t = copy.RecordedTime(std::int64_t(r));
    const double expected = double(interval) * double(recorded);
    ASSERT_NEAR(double(t.seconds - start) + t.fraction, expected, 1e-6) << trace << " row " << r;
    ASSERT_GE(t.fraction, 0.0);
    ASSERT_LT(t.fraction, 1.0);
  }
}

}  // namespace

// Deletions and kept ranges, edited in place or replayed from the log (an undo), leave every
// row knowing when it was recorded.
TEST_F(ReplayTest, EveryRowKnowsWhenItWasRecordedAfterAnyCuts) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const float interval = seed % 2 ? 1.0f : 0.1f;
    std::vector<float> levels(300 + rng() % 200);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = float(i + 1);
    NoiseData log;
    MakeLog(log, levels, interval, 1709604000);
    NoiseViewData edited;
    ASSERT_TRUE(edited.SetData(log));
    for (int step = 0, group = 1; step < 5 && edited.Data().m_sampleCount > 5; ++step, ++group) {
      const int n = edited.Data().m_sampleCount;
      if (rng() % 2) {
        const int a = static_cast<int>(rng() % n);
        const int b = std::min(n - 1, a + static_cast<int>(rng() % 40));
        ASSERT_TRUE(edited.DeleteLogRange(a, b));
        log.AddEdit({1, a, b, 0.0f, group, 0.0f});
      } else {
        ViewEventList ev = RandomRanges(rng, n);
        for (std::size_t e = 0; e < ev.Size(); ++e) log.AddEdit({3, ev.Start(e), ev.End(e), 0.0f, group, 0.0f});
        ASSERT_TRUE(edited.KeepEventRanges(ev));
      }
      ExpectRowsKnowWhereTheyWereRecorded(edited, interval, 1709604000, "seed " + std::to_string(seed));
    }
    NoiseViewData replayed;
    ASSERT_TRUE(replayed.SetData(log));
    ExpectRowsKnowWhereTheyWereRecorded(replayed, interval, 1709604000, "replayed, seed " + std::to_string(seed));
  }
}

// A recording's copy that begins inside the recording (clipped to a later log) and lost
// samples to a cut tells each sample's time from the recording's start and offset.
TEST_F(ReplayTest, ARecordingsCopyTellsWhenEachSampleWasRecorded) {
  std::vector<std::int64_t> samples(3000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int64_t(i);
  std::vector<NoiseData> wavs(1);
  MakeMemoryWave(wavs[0], samples, 2, 100, 1709604000);  // 30 s from 10:00:00
  wavs[0].m_offset = 0.25f;
  std::array<CurveLogSlot, 4> logs;
  NoiseData level;
  MakeLog(level, std::vector<float>(20, 60.0f), 1.0f, 1709604000 + 7);  // 10:00:07 .. 10:00:27
  ASSERT_TRUE(logs[0].copy.SetData(level));
  std::vector<NoiseViewData> copies(1);
  ASSERT_TRUE(NoiseViewData::ClipWaveToLogRange(copies[0], wavs[0], logs));
  ASSERT_TRUE(copies[0].DeleteRange(100, 299));  // two seconds of the copy
  const std::vector<std::int32_t> values = Ints(copies[0]);
  ASSERT_GT(values.size(), 500u);
  for (std::size_t r = 0; r < values.size(); r += 37) {
    const NoiseViewData::RowTime t = copies[0].RecordedTime(std::int64_t(r));
    EXPECT_NEAR(double(t.seconds - 1709604000) + t.fraction, values[r] / 100.0 + 0.25, 1e-9) << "sample " << r;
  }
}

// A recording saved beside a cut log lies on the shown rows' clock. Opened again under that
// log, whose file kept its cut (rows 0..4 and 50..59 of 120 at 1 s), each sample tells when it
// was recorded: the first at 10:00:05, those behind the seam ten seconds later than shown; a
// cut made after opening takes its samples out as any cut does.
TEST_F(ReplayTest, ARecordingSavedBesideACutLogTellsWhenItsSamplesWereRecorded) {
  NoiseData level;
  MakeLog(level, std::vector<float>(120, 60.0f), 1.0f, 1709604000);
  level.AddEdit({kEditKeepRanges, 5, 49, 0.0f, kFileCutGroup, 0.0f});
  level.AddEdit({kEditKeepRanges, 60, 119, 0.0f, kFileCutGroup, 0.0f});
  std::array<CurveLogSlot, 4> logs;
  ASSERT_TRUE(logs[0].copy.SetData(level));
  ASSERT_EQ(logs[0].copy.StoreCount(), 105);
  // 105 s at 100 samples a second from 10:00:00, each sample its recorded time in 1/100 s.
  std::vector<std::int64_t> samples(10500);
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = std::int64_t(k) + (k < 4500 ? 500 : 1500);
  std::vector<NoiseData> wavs(1);
  MakeMemoryWave(wavs[0], samples, 2, 100, 1709604000);
  NoiseViewData::TakeFileCut(wavs[0], level);
  std::vector<NoiseViewData> copies(1);
  ASSERT_TRUE(NoiseViewData::ClipWaveToLogRange(copies[0], wavs[0], logs));
  auto expectTimes = [](NoiseViewData& copy, const std::string& label) {
    const std::vector<std::int32_t> values = Ints(copy);
    ASSERT_FALSE(values.empty());
    for (std::size_t r = 0; r < values.size(); r += 7) {
      const NoiseViewData::RowTime t = copy.RecordedTime(std::int64_t(r));
      EXPECT_NEAR(double(t.seconds - 1709604000) + t.fraction, values[r] / 100.0, 1e-9) << label << " sample " << r;
    }
  };
  expectTimes(copies[0], "opened");
  EXPECT_EQ(copies[0].RecordedTime(0).seconds, 1709604000 + 5);
  EXPECT_EQ(copies[0].RecordedTime(4500).seconds, 1709604000 + 60);
  ASSERT_TRUE(copies[0].DeleteRange(4000, 4999));
  expectTimes(copies[0], "cut again");
  // Under a log without a cut of its file's own the recording is one stretch of the clock.
  NoiseData plain;
  MakeLog(plain, std::vector<float>(120, 60.0f), 1.0f, 1709604000);
  NoiseViewData::TakeFileCut(wavs[0], plain);
  EXPECT_TRUE(wavs[0].m_recordedPieces.empty());
}

// The display copy of a long log maps the log's pages: its levels are held once. A cut or a
// value edit in the copy never reaches the log, nor a change of the log the copy.
TEST_F(ReplayTest, ALongLogsCopySharesItsLevelsAndEditsStayOnTheirSide) {
  std::vector<float> levels(200000);
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = 40.0f + static_cast<float>(i % 500) / 10.0f;
  NoiseData log;
  MakeLog(log, levels, 0.05f);
  NoiseViewData copy;
  ASSERT_TRUE(copy.SetData(log));
  auto levelOf = [](NoiseViewData& v, std::int64_t i) {
    float x = -1.0f;
    EXPECT_TRUE(v.ReadFloat(i, x)) << i;
    return x;
  };
  for (std::size_t i = 0; i < levels.size(); ++i) ASSERT_EQ(levelOf(copy, static_cast<std::int64_t>(i)), levels[i]) << i;
  std::vector<float> logged(levels.size());
  ASSERT_TRUE(log.m_store.ReadBlock(0, static_cast<std::int64_t>(levels.size()), logged.data()));
  // Every page of the copy is one of the log's, mapped by both.
  const mappedpages::Pages pages = mappedpages::PagesOf(std::as_const(copy.Data().m_store).GetBlock());
  EXPECT_GE(pages.rss, static_cast<std::int64_t>(levels.size() * 4 / 1024));
  EXPECT_EQ(pages.shared, pages.rss);
  EXPECT_EQ(pages.anonymous, 0);

  auto logLevel = [&log](std::int64_t i) {
    float x = -1.0f;
    EXPECT_TRUE(log.m_store.ReadRecord(i, &x)) << i;
    return x;
  };
  ASSERT_TRUE(copy.DeleteRange(1000, 1999));
  ASSERT_TRUE(copy.SetRangeValue(0, 9, 1.0f));
  EXPECT_EQ(levelOf(copy, 1000), levels[2000]);
  EXPECT_EQ(log.m_store.GetCount(), 200000);
  EXPECT_EQ(logLevel(5), levels[5]);
  EXPECT_EQ(logLevel(1000), levels[1000]);
  const float loud = 99.0f;
  ASSERT_TRUE(log.m_store.WriteRecord(150000, &loud));
  EXPECT_EQ(levelOf(copy, 149000), levels[150000]);
}
