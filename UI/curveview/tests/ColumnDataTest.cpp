#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "CurveTestSupport.h"
#include "platform/sync/SideBySidePool.h"

using namespace curvetest;

namespace {

class ColumnDataTest : public ::testing::Test {
protected:
  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
};

// Column k of a w-wide plot owns samples f + trunc(V k / W) .. f + trunc(V (k+1) / W) - 1,
// read all, or every 11th from the column's first when it owns 10,000 or more.
template <typename T>
void ExpectColumnsMatch(const std::vector<T>& samples, const NoiseViewData& v, const ColumnSet<T>& set, int w) {
  const float fw = static_cast<float>(w);
  const float n = static_cast<float>(samples.size());
  float vis = (fw - v.CutLeft() - v.CutRight()) * n / fw;
  const std::int64_t f = static_cast<std::int64_t>(n * v.CutLeft() / fw);
  ASSERT_EQ(set.count, w);
  for (int k = 0; k < w; ++k) {
    const std::int64_t a = f + static_cast<std::int64_t>(vis * k / fw);
    const std::int64_t b = f + static_cast<std::int64_t>(vis * (k + 1) / fw);
    const std::int64_t stride = b - a >= 10000 ? 11 : 1;
    T hi = samples[a], lo = samples[a];
    for (std::int64_t i = a; i < b; i += stride) {
      hi = std::max(hi, samples[i]);
      lo = std::min(lo, samples[i]);
    }
    ASSERT_EQ(set.maxima[k], hi) << "column " << k;
    ASSERT_EQ(set.minima[k], lo) << "column " << k;
  }
}

TEST_F(ColumnDataTest, IntegerColumnsMatchABruteForceReductionAtRandomZoomsForEveryWidth) {
  std::mt19937 rng(7);
  struct Case { int bytes; std::int64_t lo, hi; };
  for (const Case c : {Case{1, 0, 255}, Case{2, -32768, 32767}, Case{3, -8388608, 8388607}, Case{4, -2000000000, 2000000000}}) {
    std::uniform_int_distribution<std::int64_t> value(c.lo, c.hi);
    const std::int64_t n = 400000;
    std::vector<std::int64_t> raw(n);
    for (auto& x : raw) x = value(rng);
    const std::string path = WriteRecording(dir.path, "r" + std::to_string(c.bytes) + ".wav", {raw}, c.bytes);
    NoiseData src;
    ASSERT_TRUE(MakeMappedWave(src, path, n, c.bytes, 8000));
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    const std::vector<std::int32_t> expect(raw.begin(), raw.end());
    for (int w : {37, 1920, 4096}) {  // plots wider than 3000 pixels as well
      const BandRect band = BandOfWidth(w);
      for (float cut : {0.0f, 0.3f, 0.9f}) {
        v.ShowWindow(w * cut * 0.25f, w * cut * 0.5f, w);
        ASSERT_TRUE(v.BuildColumnData(band, 0));
        ExpectColumnsMatch(expect, v, v.IntColumns(), w);
        EXPECT_EQ(v.FloatColumns().count, 0);
      }
    }
  }
}

TEST_F(ColumnDataTest, LongColumnsAreThinnedToEveryEleventhSample) {
  // 3 columns of 20,000 samples: a peak off the 11-sample grid is not seen, one on it is.
  std::vector<std::int64_t> raw(60000, 0);
  raw[5] = 1000;    // off the grid of column 0 (0, 11, 22, ...)
  raw[22] = 500;    // on it
  raw[20000 + 11] = -700;
  const std::string path = WriteRecording(dir.path, "thin.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, 60000, 2, 8000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  ASSERT_TRUE(v.BuildColumnData(BandOfWidth(3), 0));
  EXPECT_EQ(v.IntColumns().maxima[0], 500);
  EXPECT_EQ(v.IntColumns().minima[1], -700);
}

TEST_F(ColumnDataTest, SampleFormatsAreReadAsTheRecordingHoldsThem) {
  struct Case { int bytes; int format; std::int64_t stored; std::int32_t read; };
  float f = -0.25f;
  std::uint32_t fbits;
  std::memcpy(&fbits, &f, 4);
  for (const Case c : {Case{2, 1, 0xFFFF, -1}, Case{1, 1, 255, 255}, Case{3, 1, 0xFFFFFE, -2},
                       Case{4, 3, fbits, -250}}) {
    NoiseData src;
    MakeMemoryWave(src, std::vector<std::int64_t>(50, c.stored), c.bytes, 8000);
    src.m_formatTag = c.format;
    src.m_sampleScale = 1000;
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    ASSERT_TRUE(v.BuildColumnData(BandOfWidth(10), 0));
    EXPECT_EQ(v.IntColumns().maxima[0], c.read) << c.bytes;
    EXPECT_EQ(v.IntColumns().minima[9], c.read) << c.bytes;
  }
}

TEST_F(ColumnDataTest, FloatLevelsFillTheFloatSetAndWidenTheExtentsExceptTheInvalidMarker) {
  NoiseData log;
  std::vector<float> levels(1000, 50.0f);
  levels[10] = 80.5f;
  levels[20] = 30.2f;
  levels[30] = 7.0f;  // the invalid-value marker of this log
  MakeLog(log, levels);
  log.m_sampleFormat = 7;
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  v.SetValueRange(200, 0);
  ASSERT_TRUE(v.BuildColumnData(BandOfWidth(100), 1));
  EXPECT_EQ(v.FloatColumns().count, 100);
  EXPECT_EQ(v.IntColumns().count, 0);
  EXPECT_FLOAT_EQ(v.FloatColumns().maxima[1], 80.5f);
  EXPECT_FLOAT_EQ(v.FloatColumns().minima[3], 7.0f);
  EXPECT_EQ(v.ValueMax(), 81);
  EXPECT_EQ(v.ValueMin(), 29);
}

TEST_F(ColumnDataTest, FewSamplesArePointsWidenedToTenWithOneMoreForThePlotsRightEdge) {
  NoiseData log;
  std::vector<float> levels;
  for (int i = 0; i < 30; ++i) levels.push_back(40.0f + i);
  MakeLog(log, levels);
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  const int w = 200;
  v.ShowWindow(20, w - 20 - 2, w);  // 0.3 samples visible: widened to 10
  ASSERT_TRUE(v.BuildColumnData(BandOfWidth(w), 1));
  EXPECT_EQ(v.FloatColumns().count, 10);
  EXPECT_FLOAT_EQ(v.FloatColumns().maxima[0], 43.0f);  // f = 30 * 20 / 200
  EXPECT_FLOAT_EQ(v.FloatColumns().maxima[9], 52.0f);
  EXPECT_FLOAT_EQ(v.FloatColumns().maxima[10], 53.0f);  // the next sample, at the plot's right edge

  NoiseData wav;
  MakeMemoryWave(wav, {1, 2, 3, 4, 5}, 2, 8000);
  NoiseViewData iv;
  ASSERT_TRUE(iv.SetData(wav));
  ASSERT_TRUE(iv.BuildColumnData(BandOfWidth(w), 0));  // 5 samples: min(5, 10)
  EXPECT_EQ(iv.IntColumns().count, 5);
  EXPECT_EQ(iv.IntColumns().maxima[4], 5);
  EXPECT_EQ(iv.IntColumns().maxima[5], 5);  // past the last sample: the last one again
  EXPECT_EQ(iv.FloatColumns().count, 0);
}

TEST_F(ColumnDataTest, SelectionRangeStaysInsideTheChannel) {
  NoiseData log;
  MakeLog(log, std::vector<float>(1000, 60.0f));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  int first = -1, last = -1;
  v.GetSelectionRange(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 999);  // the last index is included
  v.Select(0.25f, 1.0f);
  v.GetSelectionRange(first, last);
  EXPECT_EQ(first, 250);
  EXPECT_EQ(last, 999);
  v.ShowWindow(50, 0, 100);
  v.Select(0, 0);
  v.GetSelectionRange(first, last);
  EXPECT_EQ(first, 500);
  EXPECT_EQ(last, 999);
}

}  // namespace

// Building the slots of a log side by side gives each slot what building it alone gives:
// long and short slots, an empty one, a slot listed twice, zoomed and scrolled windows, levels
// with the invalid marker, and a recording copy built as integers.
TEST_F(ColumnDataTest, SlotsBuiltSideBySideEqualSlotsBuiltOneByOne) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> level(20.0f, 110.0f);
  const std::vector<int> sizes = {200000, 70000, 1000, 0, 150000, 65536, 30, 400000};
  std::array<NoiseData, 8> logs;
  std::array<NoiseViewData, 8> alone, together;
  for (int s = 0; s < 8; ++s) {
    std::vector<float> levels(static_cast<std::size_t>(sizes[s]));
    for (float& x : levels) x = level(rng);
    if (!levels.empty()) levels[levels.size() / 2] = 7.0f;
    MakeLog(logs[s], levels, 0.05f);
    logs[s].m_sampleFormat = 7;
    for (auto* set : {&alone, &together}) {
      NoiseViewData& v = (*set)[s];
      ASSERT_TRUE(v.SetData(logs[s]));
      v.SetValueRange(200, 0);
      v.SetZoomCuts(s % 3 == 1 ? 300.0f : 0.0f, s % 3 == 2 ? 500.0f : 0.0f);
    }
  }
  NoiseData wave;
  std::vector<std::int64_t> samples(120000);
  for (auto& x : samples) x = std::int64_t(rng() % 60000) - 30000;
  MakeMemoryWave(wave, samples, 2, 48000);
  NoiseViewData waveAlone, waveTogether;
  ASSERT_TRUE(waveAlone.SetData(wave));
  ASSERT_TRUE(waveTogether.SetData(wave));

  const BandRect band = BandOfWidth(1546);
  for (NoiseViewData& v : alone) v.BuildColumnData(band, 1);
  waveAlone.BuildColumnData(band, 0);
  std::vector<NoiseViewData*> list;
  for (NoiseViewData& v : together) list.push_back(&v);
  list.push_back(&together[0]);
  list.push_back(nullptr);
  NoiseViewData::BuildColumnDataOf(pool, list, band, 1);
  NoiseViewData::BuildColumnDataOf(pool, {&waveTogether}, band, 0);

  auto same = [](const NoiseViewData& a, const NoiseViewData& b, int s) {
    EXPECT_EQ(a.FloatColumns().count, b.FloatColumns().count) << s;
    EXPECT_EQ(a.FloatColumns().maxima, b.FloatColumns().maxima) << s;
    EXPECT_EQ(a.FloatColumns().minima, b.FloatColumns().minima) << s;
    EXPECT_EQ(a.IntColumns().count, b.IntColumns().count) << s;
    EXPECT_EQ(a.IntColumns().maxima, b.IntColumns().maxima) << s;
    EXPECT_EQ(a.IntColumns().minima, b.IntColumns().minima) << s;
    EXPECT_EQ(a.ValueMax(), b.ValueMax()) << s;
    EXPECT_EQ(a.ValueMin(), b.ValueMin()) << s;
  };
  for (int s = 0; s < 8; ++s) same(alone[s], together[s], s);
  same(waveAlone, waveTogether, 8);
  EXPECT_GT(together[7].FloatColumns().count, 0);
  EXPECT_GT(waveTogether.IntColumns().count, 0);
}

// The float columns of wide windows of a long log (read through the kept extremes of runs of
// levels) hold what reading every level gives, with the same extents: the whole log, zoomed
// and scrolled windows whose columns start and end inside runs, and again after a cut, a
// changed range and a cut that pads the last second.
TEST(LevelRunColumnTest, WideWindowsOfALogEqualAReductionOfEveryLevel) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> level(20.0f, 110.0f);
  std::vector<float> levels(500000);  // whole seconds
  for (float& x : levels) x = level(rng);
  for (std::size_t i = 0; i < levels.size(); i += 997) levels[i] = 7.0f;  // the invalid marker
  levels[123456] = 130.25f;  // a peak inside a run
  levels[400000] = 3.5f;     // a trough at a run's start
  NoiseData log;
  MakeLog(log, levels, 0.05f);
  log.m_sampleFormat = 7;
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));

  const int w = 400;
  const BandRect band = BandOfWidth(w);
  auto expectAll = [&](const std::string& when) {
    struct Window { float left, right; };
    for (const Window win : {Window{0, 0}, Window{37.3f, 0}, Window{0, 101.7f}, Window{150.1f, 91.9f}, Window{3.3f, 250.2f}}) {
      v.SetZoomCuts(win.left, win.right);
      v.ShowWindow(v.CutLeft(), v.CutRight(), win.left == 0 && win.right == 0 ? 0 : w);
      v.SetValueRange(200, 0);
      ASSERT_TRUE(v.BuildColumnData(band, 1));
      const std::vector<float>& now = levels;
      ASSERT_EQ(static_cast<std::size_t>(v.StoreCount()), now.size()) << when;
      // Every level of each column, and the extents over the visible levels but the marker.
      const float fw = static_cast<float>(w);
      const float n = static_cast<float>(now.size());
      const float vis = (fw - v.CutLeft() - v.CutRight()) * n / fw;
      const std::int64_t f = static_cast<std::int64_t>(n * v.CutLeft() / fw);
      int hiExtent = 0;
      int loExtent = 200;
      ASSERT_EQ(v.FloatColumns().count, w) << when;
      for (int k = 0; k < w; ++k) {
        const std::int64_t a = f + static_cast<std::int64_t>(vis * k / fw);
        const std::int64_t b = std::min<std::int64_t>(f + static_cast<std::int64_t>(vis * (k + 1) / fw), now.size());
        ASSERT_GE(b - a, NoiseViewData::kLevelRunColumnSamples) << "the case must take the runs' way";
        float hi = now[a], lo = now[a];
        for (std::int64_t i = a; i < b; ++i) {
          hi = std::max(hi, now[i]);
          lo = std::min(lo, now[i]);
          if (static_cast<int>(now[i] + 0.000001f) != 7) {
            hiExtent = std::max(hiExtent, static_cast<int>(now[i]) + 1);
            loExtent = std::min(loExtent, static_cast<int>(now[i]) - 1);
          }
        }
        ASSERT_EQ(v.FloatColumns().maxima[k], hi) << when << ", window " << win.left << "/" << win.right << ", column " << k;
        ASSERT_EQ(v.FloatColumns().minima[k], lo) << when << ", window " << win.left << "/" << win.right << ", column " << k;
      }
      EXPECT_EQ(v.ValueMax(), hiExtent) << when;
      EXPECT_EQ(v.ValueMin(), loExtent) << when;
    }
  };
  expectAll("as opened");
  expectAll("built again");

  // A cut of whole seconds (20 levels a second) inside a run, taking the peak out.
  ASSERT_TRUE(v.DeleteLogRange(123450, 123450 + 199));
  levels.erase(levels.begin() + 123450, levels.begin() + 123450 + 200);
  expectAll("after a cut");

  // A changed range with a new extreme.
  ASSERT_TRUE(v.SetRangeValue(300001, 300070, 140.5f));
  std::fill(levels.begin() + 300001, levels.begin() + 300071, 140.5f);
  expectAll("after a changed range");

  // A cut of part of a second: the last second is padded with zeros.
  const std::size_t before = levels.size();
  ASSERT_TRUE(v.DeleteLogRange(10, 16));
  levels.erase(levels.begin() + 10, levels.begin() + 17);
  ASSERT_GT(static_cast<std::size_t>(v.StoreCount()), levels.size()) << "the cut pads the last second";
  levels.resize(static_cast<std::size_t>(v.StoreCount()), 0.0f);
  ASSERT_LT(levels.size(), before);
  expectAll("after a cut of part of a second");

  // A copy made again from the log after the view's edits gives the log's levels again.
  ASSERT_TRUE(v.SetData(log));
  std::vector<float> original(static_cast<std::size_t>(log.m_store.GetCount()));
  for (std::size_t i = 0; i < original.size(); ++i) log.m_store.ReadRecord(static_cast<std::int64_t>(i), &original[i]);
  levels = original;
  expectAll("made again");
}
