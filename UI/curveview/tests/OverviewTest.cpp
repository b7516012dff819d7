#include <sys/mman.h>
#include <unistd.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>

#include "CurveTestSupport.h"
#include "curveview/NoiseZipData.h"
#include "platform/canvas/Canvas.h"
#include "platform/sync/SideBySidePool.h"

using namespace curvetest;

namespace {

class OverviewTest : public ::testing::Test {
protected:
  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
};

constexpr std::int64_t E = NoiseZipData::kEntries;

// The entries a brute force gives: sample i goes to entry min((i + 1) E / N, E - 1).
struct Expected {
  std::vector<std::int64_t> index;  // reached entries, ascending
  std::vector<std::int32_t> hi, lo;
};
Expected BruteForce(const std::vector<std::int32_t>& s) {
  Expected x;
  const std::int64_t n = static_cast<std::int64_t>(s.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t e = std::min((i + 1) * E / n, E - 1);
    if (x.index.empty() || x.index.back() != e) {
      x.index.push_back(e);
      x.hi.push_back(s[i]);
      x.lo.push_back(s[i]);
    } else {
      x.hi.back() = std::max(x.hi.back(), s[i]);
      x.lo.back() = std::min(x.lo.back(), s[i]);
    }
  }
  return x;
}

void ExpectOverview(NoiseZipData& zip, const Expected& x) {
  std::int64_t k = 0;
  std::int64_t firstBad = -1;
  for (std::int64_t e = 0; e < E && firstBad < 0; ++e) {
    std::int32_t hi = 7, lo = 7;
    const bool read = zip.ReadEntry(e, hi, 0) && zip.ReadEntry(e, lo, 1);
    const bool reached = k < static_cast<std::int64_t>(x.index.size()) && x.index[k] == e;
    // Reached entries hold the run's extremes; the others what a new file holds (zeros).
    const std::int32_t wantHi = reached ? x.hi[k] : 0;
    const std::int32_t wantLo = reached ? x.lo[k] : 0;
    if (!read || hi != wantHi || lo != wantLo) firstBad = e;
    if (reached) ++k;
  }
  EXPECT_EQ(firstBad, -1) << "first wrong entry";
  EXPECT_EQ(k, static_cast<std::int64_t>(x.index.size()));
}

TEST_F(OverviewTest, OverviewEqualsABruteForceMinMaxForEverySampleFormat) {
  std::mt19937 rng(3);
  struct Case { int bytes; int format; int channels; std::int64_t n; };
  for (const Case c : {Case{1, 1, 1, 30011}, Case{2, 1, 2, 6000007}, Case{3, 1, 1, 70001},
                       Case{4, 3, 2, 50003}}) {
    std::vector<std::int64_t> stored(c.n), other(c.n);
    std::vector<std::int32_t> value(c.n);
    for (std::int64_t i = 0; i < c.n; ++i) {
      if (c.format == 3) {
        const float f = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 10000.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        stored[i] = bits;
        value[i] = static_cast<std::int32_t>(f * 1000.0f);
      } else {
        const std::int64_t range = std::int64_t(1) << (8 * c.bytes);
        const std::int64_t r = static_cast<std::int64_t>(rng() % range);
        stored[i] = r;
        value[i] = DecodeIntSample(static_cast<std::uint32_t>(r), c.bytes);
      }
      other[i] = stored[i] ^ 0x55;
    }
    std::vector<std::vector<std::int64_t>> channels{stored};
    if (c.channels == 2) channels.push_back(other);
    const std::string path = WriteRecording(dir.path, "rec" + std::to_string(c.bytes) + ".wav", channels, c.bytes);
    NoiseData src;
    ASSERT_TRUE(MakeMappedWave(src, path, c.n, c.bytes, 48000, c.channels, 1, c.format));
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    NoiseZipData zip;
    const BandRect band = BandOfWidth(1920);
    ASSERT_TRUE(v.BuildOverview(band, zip, path, 0));
    EXPECT_EQ(zip.GetEntryCount(), E);
    EXPECT_EQ(zip.GetFileSize(), E * 8);
    ExpectOverview(zip, BruteForce(value));

    // The full-width columns come with it and equal those of the samples.
    NoiseViewData direct;
    ASSERT_TRUE(direct.SetData(src));
    ASSERT_TRUE(direct.BuildColumnData(band, 0));
    ASSERT_EQ(v.IntColumns().count, 1920);
    for (int k = 0; k < 1920; ++k) {
      ASSERT_EQ(v.IntColumns().maxima[k], direct.IntColumns().maxima[k]) << c.bytes << " column " << k;
      ASSERT_EQ(v.IntColumns().minima[k], direct.IntColumns().minima[k]) << c.bytes << " column " << k;
    }
  }
}

TEST_F(OverviewTest, ZoomedWindowsFromTheOverviewEqualTheirEntries) {
  std::vector<std::int64_t> raw(6200000);
  std::mt19937 rng(11);
  for (auto& x : raw) x = static_cast<std::int64_t>(rng() % 65536);
  const std::string path = WriteRecording(dir.path, "long.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, static_cast<std::int64_t>(raw.size()), 2, 48000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  NoiseZipData zip;
  const int w = 700;
  const BandRect band = BandOfWidth(w);
  ASSERT_TRUE(v.BuildOverview(band, zip, path, 1));
  ASSERT_FALSE(zip.Summary().empty());
  std::vector<std::int32_t> hi(E), lo(E);
  for (std::int64_t e = 0; e < E; ++e) {
    zip.ReadEntry(e, hi[e], 0);
    zip.ReadEntry(e, lo[e], 1);
  }
  for (float cut : {0.0f, 13.7f, 250.0f, 690.0f}) {
    v.ShowWindow(cut * 0.3f, cut * 0.7f, w);
    ASSERT_TRUE(zip.CopyOverviewWindow(band, v));
    const std::int64_t visible = static_cast<std::int64_t>((w - v.CutLeft() - v.CutRight()) * float(E) / w);
    const std::int64_t first = static_cast<std::int64_t>(float(E) * v.CutLeft() / w);
    ASSERT_EQ(v.IntColumns().count, w);
    for (int k = 0; k < w; ++k) {
      const std::int64_t a = first + visible * k / w, b = first + visible * (k + 1) / w;
      const std::int32_t h = *std::max_element(hi.begin() + a, hi.begin() + b);
      const std::int32_t l = *std::min_element(lo.begin() + a, lo.begin() + b);
      ASSERT_EQ(v.IntColumns().maxima[k], h) << cut << " column " << k;
      ASSERT_EQ(v.IntColumns().minima[k], l) << cut << " column " << k;
    }
  }
  // A window of fewer entries than columns leaves the set cleared.
  v.SetZoomCuts(0, w - 0.00001f);
  ASSERT_TRUE(zip.CopyOverviewWindow(band, v));
  EXPECT_EQ(v.IntColumns().count, 0);
}

TEST_F(OverviewTest, RangeExtremesFromTheSummaryLevelsEqualAPlainScanOfTheEntries) {
  // Whole blocks at every level of the summary (64, 1024, 16384 and 262144 entries), two of
  // the top level, and a partial block of each size at the end.
  const std::int64_t count = 2 * 262144 + 3 * 16384 + 5 * 1024 + 7 * 64 + 29;
  NoiseZipData zip;
  ASSERT_TRUE(zip.Create((dir.path / "levels.wav").string(), 0, count));
  zip.SetEntryCount(count);
  std::mt19937 rng(5);
  std::vector<std::int32_t> pairs(static_cast<std::size_t>(2 * count));
  for (auto& x : pairs) x = static_cast<std::int32_t>(rng());
  ASSERT_TRUE(zip.WriteEntries(0, count, pairs.data()));
  const std::int64_t B = NoiseZipData::kSummaryBlock;
  auto plain = [&](std::int64_t first, std::int64_t n) {
    std::pair<std::int32_t, std::int32_t> r{pairs[2 * first], pairs[2 * first + 1]};
    for (std::int64_t i = first; i < first + n; ++i) {
      r.first = std::max(r.first, pairs[2 * i]);
      r.second = std::min(r.second, pairs[2 * i + 1]);
    }
    return r;
  };
  std::vector<std::int32_t> blocks;
  for (std::int64_t b = 0; b < count / B; ++b) {
    const auto [h, l] = plain(b * B, B);
    blocks.push_back(h);
    blocks.push_back(l);
  }

  std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {
      {0, 1}, {count - 1, 1}, {12345, 1}, {65, 30}, {0, count}, {1, count - 2},
      {count / B * B - 10, count - count / B * B + 10}, {count / B * B, count - count / B * B}};
  for (std::int64_t s : {B, B * 16, B * 256, B * 4096}) {
    ranges.push_back({s - 3, 7});          // across one edge of the level
    ranges.push_back({s, s});              // exactly one block of it
    ranges.push_back({s - 5, s + 16});      // ragged ends around a whole block
    ranges.push_back({0, s});
  }
  for (int k = 0; k < 300; ++k) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(std::exp2(std::uniform_real_distribution<double>(0, 19.1)(rng)));
    const std::int64_t first = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count - std::min(n, count) + 1));
    ranges.push_back({first, std::min(n, count - first)});
  }

  // Without a summary every entry is read; with one, its levels: the same extremes either way.
  for (bool summary : {false, true}) {
    if (summary) zip.SetSummary(blocks);
    ASSERT_EQ(zip.Summary(), summary ? blocks : std::vector<std::int32_t>{});
    for (const auto& [first, n] : ranges) {
      std::int32_t hi = 0, lo = 0;
      ASSERT_TRUE(zip.RangeMinMax(first, n, hi, lo)) << first << "+" << n;
      const auto [h, l] = plain(first, n);
      ASSERT_EQ(hi, h) << first << "+" << n << " summary " << summary;
      ASSERT_EQ(lo, l) << first << "+" << n << " summary " << summary;
    }
  }
  std::int32_t hi = 0, lo = 0;
  EXPECT_FALSE(zip.RangeMinMax(count - 5, 6, hi, lo));
  EXPECT_FALSE(zip.RangeMinMax(-1, 2, hi, lo));
  EXPECT_FALSE(zip.RangeMinMax(0, 0, hi, lo));
}

TEST_F(OverviewTest, EntriesAtTheEndAndPastItAndUniqueFilesPerChannel) {
  NoiseZipData a, b;
  ASSERT_TRUE(a.Create("/data/rec.wav", 0));
  ASSERT_TRUE(b.Create("/other/rec.wav", 0));
  EXPECT_NE(a.GetPath(), b.GetPath());
  EXPECT_EQ(std::filesystem::file_size(a.GetPath()), static_cast<std::uintmax_t>(E * 8));
  a.SetEntryCount(E);
  std::int32_t v = 0;
  EXPECT_TRUE(a.WriteEntry(E - 1, -42, 1));
  EXPECT_TRUE(a.ReadEntry(E - 1, v, 1));
  EXPECT_EQ(v, -42);
  EXPECT_FALSE(a.ReadEntry(E, v, 0));
  EXPECT_FALSE(a.WriteEntry(E, 1, 0));
  const std::string path = a.GetPath();
  a.Close();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OverviewTest, RecordingsSwitchToTheOverviewAboveTheVisibleThreshold) {
  const std::int64_t t = NoiseViewData::kOverviewVisibleSamples;
  for (std::int64_t n : {t, t + 1}) {
    std::vector<std::int64_t> raw(static_cast<std::size_t>(n), 5);
    const std::string path = WriteRecording(dir.path, "edge.wav", {raw}, 2);
    NoiseData src;
    ASSERT_TRUE(MakeMappedWave(src, path, n, 2, 48000));
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    NoiseZipData zip;
    const BandRect band = BandOfWidth(100);
    ASSERT_TRUE(v.BuildOverview(band, zip, path, 0));
    zip.ClearSummary();
    zip.WriteEntry(0, 12345, 0);  // only the overview can show this
    ASSERT_TRUE(v.BuildWaveColumns(band, &zip, pool));
    EXPECT_EQ(v.IntColumns().maxima[0], n > t ? 12345 : 5) << n;
  }
}

TEST_F(OverviewTest, TheTraceUnderALogReadsTheRecordingsOwnFormat) {
  // 24-bit samples of -2: read as 16-bit they would be positive.
  std::vector<std::int64_t> raw(1000, 0xFFFFFE);
  const std::string path = WriteRecording(dir.path, "t24.wav", {raw}, 3);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, 1000, 3, 8000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  NoiseZipData zip;
  ASSERT_TRUE(v.CopyZipWindowToColumns(zip, 0.5f, 0.25f, 0, 999, BandRect{0, 0, 400, 100}));
  EXPECT_EQ(v.IntColumns().count, 301);
  EXPECT_EQ(v.IntColumns().maxima[200], -2);
  EXPECT_EQ(v.IntColumns().minima[300], -2);
  EXPECT_EQ(v.IntColumns().maxima[199], 0);
}

}  // namespace

namespace {

TEST_F(OverviewTest, TheOverviewIsBuiltBehindAProgressDisplay) {
  std::vector<std::int64_t> raw(100000, 3);
  const std::string path = WriteRecording(dir.path, "progress.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, 100000, 2, 48000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  host.Clear();
  NoiseZipData zip;
  ASSERT_TRUE(v.BuildOverview(BandOfWidth(100), zip, path, 0));
  const auto runs = host.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].caption, "图形显示处理中");
  ASSERT_FALSE(runs[0].percents.empty());
  EXPECT_EQ(runs[0].percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(runs[0].percents.begin(), runs[0].percents.end()));
}

}  // namespace

namespace {

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The two channels of a long stereo recording as the view shows them at first: display copies
// at their full window, value range of 16-bit samples.
struct StereoCopies {
  NoiseData left, right;
  NoiseViewData views[2];
  void Open(const std::string& path, std::int64_t n, const BandRect& band) {
    ASSERT_TRUE(MakeMappedWave(left, path, n, 2, 48000, 2, 1));
    ASSERT_TRUE(MakeMappedWave(right, path, n, 2, 48000, 2, 2));
    ASSERT_TRUE(views[0].SetData(left));
    views[1].SetFileChannel(1);
    ASSERT_TRUE(views[1].SetData(right));
    for (NoiseViewData& v : views) {
      v.SetValueRange(-32768, 32768);
      v.ResizePlot(band);
    }
  }
  // Each channel's overview given to the background and its first picture drawn meanwhile.
  void FirstPictures(BackgroundOverviews& background, const BandRect& band, const std::string& path,
                     tarvex::sync::SideBySidePool& pool) {
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(background.Add(c, views[c], band, path, c));
      views[c].SetOverviewPending(true);
      ASSERT_TRUE(views[c].BuildWaveColumns(band, nullptr, pool));
    }
  }
  tarvex::canvas::Canvas Picture(const BandRect& band) {
    tarvex::canvas::Canvas dc(band.right, band.bottom);
    CurveViewSettings s;
    const int h = band.Height();
    views[0].DrawBandBackground(band, dc);
    views[0].DrawCaptionedPlot(BandRect{0, 30, band.right, 30 + (h - 65) / 2}, s, dc);
    views[1].DrawCaptionedPlot(BandRect{0, 30 + (h - 65) / 2, band.right, 30 + (2 * h - 130) / 2}, s, dc);
    return dc;
  }
};

bool SamePixels(const tarvex::canvas::Canvas& a, const tarvex::canvas::Canvas& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

// The first column of v's first picture (its integer columns for a plot w wide) that does not
// hold exactly the extremes of the runs it is to be read from: the whole column when it is
// short, else kCoarsePieces runs at its start, its end and evenly between; -1 when none.
int FirstWrongCoarseColumn(const NoiseViewData& v, const std::vector<std::int64_t>& samples, int w) {
  const std::int64_t n = static_cast<std::int64_t>(samples.size());
  if (v.IntColumns().count != w) return 0;
  float vis = 0.0f;
  std::int64_t first = 0;
  v.ColumnWindow(w, vis, first);
  const float fw = static_cast<float>(w);
  for (int k = 0; k < w; ++k) {
    const std::int64_t a = first + static_cast<std::int64_t>(vis * static_cast<float>(k) / fw);
    const std::int64_t b = std::min<std::int64_t>(first + static_cast<std::int64_t>(vis * static_cast<float>(k + 1) / fw), n);
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    if (b - a <= NoiseViewData::kCoarseColumnSamples) {
      runs.push_back({a, b - a});
    } else {
      const std::int64_t piece = NoiseViewData::kCoarseColumnSamples / NoiseViewData::kCoarsePieces;
      for (int p = 0; p < NoiseViewData::kCoarsePieces; ++p)
        runs.push_back({a + (b - a - piece) * p / (NoiseViewData::kCoarsePieces - 1), piece});
    }
    std::int64_t hi = -100000, lo = 100000;
    for (auto [from, count] : runs)
      for (std::int64_t i = from; i < from + count; ++i) {
        hi = std::max(hi, samples[static_cast<std::size_t>(i)]);
        lo = std::min(lo, samples[static_cast<std::size_t>(i)]);
      }
    if (v.IntColumns().maxima[k] != hi || v.IntColumns().minima[k] != lo) return k;
  }
  return -1;
}

// A first picture across a wide plot is read in parts side by side, each with a reader of its
// own: every column holds exactly the extremes of the runs it is to be read from (the whole
// column when it is short, else kCoarsePieces runs at its start, its end and evenly between),
// whichever part read it; zoomed in so that columns are short, the same holds.
TEST_F(OverviewTest, AWidePlotsFirstPictureReadInPartsHoldsTheExtremesOfEachColumnsRuns) {
  const std::int64_t n = 5 * NoiseViewData::kOverviewVisibleSamples / 2;
  std::vector<std::vector<std::int64_t>> samples(2, std::vector<std::int64_t>(static_cast<std::size_t>(n)));
  std::mt19937 rng(11);
  for (auto& channel : samples)
    for (auto& x : channel) x = static_cast<std::int64_t>(rng() % 60000) - 30000;
  const std::string path = WriteRecording(dir.path, "wide.wav", samples, 2);
  const BandRect band{0, 0, 1500, 300};
  const int w = PlotWidthOf(band);
  ASSERT_GE(w / NoiseViewData::kCoarsePartColumns, 2) << "the plot is read in one part";
  StereoCopies shown;
  shown.Open(path, n, band);
  for (const float cut : {0.0f, float(w) * 0.26f}) {
    for (int c = 0; c < 2; ++c) {
      NoiseViewData& v = shown.views[c];
      v.SetZoomCuts(cut, cut);
      int visible = 0;
      v.GetVisibleSampleCount(band, visible);
      if (visible <= NoiseViewData::kOverviewVisibleSamples) continue;  // read whole instead
      ASSERT_TRUE(v.BuildCoarseColumns(band, pool));
      ASSERT_EQ(v.IntColumns().count, w);
      const int wrong = FirstWrongCoarseColumn(v, samples[c], w);
      EXPECT_EQ(wrong, -1) << "channel " << c << ", cut " << cut << ": first wrong column";
    }
  }
}

// A first picture is read only from samples the system holds in memory: with the recording's
// pages dropped from the cache, or only its first half read back, it is given up (its reads
// would wait on the disk) and the copy shows no columns; once the file has been read whole it
// is built, and its columns are the extremes of each column's runs. A window short enough to
// be read whole always is.
TEST_F(OverviewTest, AFirstPictureIsReadOnlyFromSamplesInMemory) {
  const std::int64_t n = 5 * NoiseViewData::kOverviewVisibleSamples / 2;
  std::vector<std::vector<std::int64_t>> samples(2, std::vector<std::int64_t>(static_cast<std::size_t>(n)));
  std::mt19937 rng(5);
  for (auto& channel : samples)
    for (auto& x : channel) x = static_cast<std::int64_t>(rng() % 60000) - 30000;
  const std::string path = WriteRecording(dir.path, "cold.wav", samples, 2);
  const BandRect band{0, 0, 1500, 300};
  const int w = PlotWidthOf(band);
  const std::size_t length = std::filesystem::file_size(path);
  auto dropCache = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  };
  // The first `bytes` of the file read back into the cache, and no page behind them (the
  // system reads ahead of a file read in order, megabytes at a time).
  auto readBack = [&](std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    std::vector<char> head(1 << 16);
    std::size_t done = 0;
    while (done < bytes) {
      const ssize_t got = ::pread(fd, head.data(), std::min(head.size(), bytes - done), static_cast<off_t>(done));
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    ASSERT_EQ(done, bytes);
  };
  dropCache();
  {
    // A folder in memory (tmpfs) keeps every page: nothing to test there.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(at, MAP_FAILED);
    std::vector<unsigned char> resident((length + 4095) / 4096);
    const bool cold = ::mincore(at, length, resident.data()) == 0 &&
                      std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    ::munmap(at, length);
    if (!cold) GTEST_SKIP() << "the file system of " << path << " keeps its files in memory";
  }
  struct Case {
    const char* cached;
    std::size_t bytes;  // read back after the cache was dropped
    bool built;
  };
  for (const Case& test : {Case{"nothing", 0, false}, Case{"the first half", length / 2, false},
                           Case{"the whole file", length, true}}) {
    SCOPED_TRACE(test.cached);
    StereoCopies shown;
    shown.Open(path, n, band);
    dropCache();
    if (test.bytes > 0) readBack(test.bytes);
    for (int c = 0; c < 2; ++c) {
      NoiseViewData& v = shown.views[c];
      EXPECT_EQ(v.BuildFirstPictureFromMemory(band, pool), test.built) << "channel " << c;
      if (test.built)
        EXPECT_EQ(FirstWrongCoarseColumn(v, samples[c], w), -1) << "channel " << c << ": first wrong column";
      else
        EXPECT_EQ(v.IntColumns().count, 0) << "channel " << c;
    }
  }
  // A short window is read whole, never as a first picture.
  StereoCopies shown;
  shown.Open(path, n, band);
  dropCache();
  NoiseViewData& v = shown.views[0];
  v.SetZoomCuts(0.0f, float(w) * 0.62f);
  int visible = 0;
  v.GetVisibleSampleCount(band, visible);
  ASSERT_LE(visible, NoiseViewData::kOverviewVisibleSamples);
  EXPECT_TRUE(v.BuildFirstPictureFromMemory(band, pool));
  EXPECT_EQ(v.IntColumns().count, w);
}

// A long recording's first picture reads a bounded part of it; the overviews built meanwhile
// on workers (while the copies are read and zoomed here) give the columns, the overview files
// and the picture that building the overviews before the first picture gives.
// Recordings with fewer samples than an overview has entries are read by one worker; longer
// ones in parts side by side, whose bounds fall inside entries' columns.
TEST_F(OverviewTest, FirstPictureReadsPartOfALongRecordingAndTheBackgroundOverviewEqualsTheFullOne) {
  struct Case {
    std::int64_t n;
    int plotRight;
    unsigned workers;  // 0: as many as the machine gives
  };
  for (const Case& test : {Case{3 * NoiseViewData::kOverviewVisibleSamples / 2, 254, 0},
                           Case{2 * NoiseZipData::kEntries + 12347, 311, 0},
                           Case{NoiseZipData::kEntries + 999, 200, 1}}) {
  const std::int64_t n = test.n;
  SCOPED_TRACE("samples " + std::to_string(n) + ", workers " + std::to_string(test.workers));
  std::vector<std::vector<std::int64_t>> samples(2, std::vector<std::int64_t>(static_cast<std::size_t>(n)));
  std::mt19937 rng(5);
  for (auto& channel : samples)
    for (auto& x : channel) x = static_cast<std::int64_t>(rng() % 20000) - 10000;
  // Lone peaks that only a full reading finds: in the middle of the first picture's columns,
  // and at the first and last samples, and near where a part of the samples ends.
  samples[0][1234567] = 32000;
  samples[1][2345678] = -32000;
  samples[0][0] = -31000;
  samples[1][static_cast<std::size_t>(n - 1)] = 31000;
  for (std::int64_t at : {n / 64 - 1, n / 64, n / 64 + 1, n / 2 - 2}) samples[at % 2][static_cast<std::size_t>(at)] = 32100 - at % 7;
  const std::string path = WriteRecording(dir.path, "hour" + std::to_string(n) + ".wav", samples, 2);
  const BandRect band{0, 0, test.plotRight, 300};
  const int w = PlotWidthOf(band);

  StereoCopies full, shown;
  full.Open(path, n, band);
  shown.Open(path, n, band);
  NoiseZipData fullZip[2];
  for (int c = 0; c < 2; ++c) ASSERT_TRUE(full.views[c].BuildOverview(band, fullZip[c], path, c));
  const tarvex::canvas::Canvas fullPicture = full.Picture(band);

  // First picture: a bounded read of each channel, inside the true extremes of every column.
  BackgroundOverviews background;
  shown.FirstPictures(background, band, path, pool);
  for (int c = 0; c < 2; ++c) {
    const NoiseViewData& v = shown.views[c];
    const std::int64_t frameBytes = 4;
    EXPECT_LE(v.FileBytesRead(), w * NoiseViewData::kCoarseColumnSamples * frameBytes) << c;
    EXPECT_LT(v.FileBytesRead(), n * frameBytes / 4) << c;
    ASSERT_EQ(v.IntColumns().count, w);
    for (int k = 0; k < w; ++k) {
      EXPECT_LE(v.IntColumns().maxima[k], full.views[c].IntColumns().maxima[k]) << c << " column " << k;
      EXPECT_GE(v.IntColumns().minima[k], full.views[c].IntColumns().minima[k]) << c << " column " << k;
      EXPECT_LE(v.IntColumns().minima[k], v.IntColumns().maxima[k]) << c << " column " << k;
    }
  }
  EXPECT_FALSE(SamePixels(shown.Picture(band), fullPicture));  // the peaks are not in it yet

  std::promise<void> ended;
  background.Start([&ended] { ended.set_value(); }, test.workers > 0 ? test.workers : BackgroundOverviews::DefaultWorkers());
  // The copies are zoomed and read here while the workers read them too, then shown whole.
  for (NoiseViewData& v : shown.views) {
    v.ZoomX(band, 0);
    ASSERT_TRUE(v.BuildWaveColumns(band, nullptr, pool));
    EXPECT_GT(v.IntColumns().count, 0);
    v.SetZoomCuts(0.0f, 0.0f);
  }
  ended.get_future().wait();

  for (int c = 0; c < 2; ++c) {
    NoiseViewData& v = shown.views[c];
    NoiseZipData zip;
    BandRect madeFor;
    ColumnSet<std::int32_t> columns;
    ASSERT_TRUE(background.Take(c, zip, columns, madeFor)) << c;
    v.TakeOverviewColumns(std::move(columns), PlotWidthOf(madeFor));
    v.SetOverviewPending(false);
    EXPECT_EQ(madeFor.right, band.right);
    EXPECT_EQ(v.IntColumns().count, full.views[c].IntColumns().count);
    EXPECT_EQ(v.IntColumns().maxima, full.views[c].IntColumns().maxima) << c;
    EXPECT_EQ(v.IntColumns().minima, full.views[c].IntColumns().minima) << c;
    EXPECT_EQ(zip.GetEntryCount(), fullZip[c].GetEntryCount());
    EXPECT_EQ(zip.Summary(), fullZip[c].Summary());
    EXPECT_TRUE(FileBytes(zip.GetPath()) == FileBytes(fullZip[c].GetPath())) << c;
  }
  EXPECT_TRUE(SamePixels(shown.Picture(band), fullPicture));
  }
}

// The exact picture comes before the overview: once the workers have read every sample they
// hand over each channel's full-width columns while the overview is still to be finished, and
// those columns hold the extremes of the samples of each pixel column, lone peaks on the
// columns' edges and at the ends included. The overview taken later holds the same columns.
TEST_F(OverviewTest, TheExactColumnsComeBeforeTheOverviewAndHoldTheSamplesExtremes) {
  struct Case {
    std::int64_t n;
    int plotRight;
    unsigned workers;  // 0: as many as the machine gives
  };
  for (const Case& test : {Case{2 * E + 12347, 311, 0}, Case{E + 4321, 90, 2},
                           Case{3 * NoiseViewData::kOverviewVisibleSamples / 2, 254, 1}}) {
    const std::int64_t n = test.n;
    SCOPED_TRACE("samples " + std::to_string(n) + ", workers " + std::to_string(test.workers));
    const BandRect band{0, 0, test.plotRight, 300};
    const int w = PlotWidthOf(band);
    std::vector<std::vector<std::int64_t>> samples(2, std::vector<std::int64_t>(static_cast<std::size_t>(n)));
    std::mt19937 rng(9);
    for (auto& channel : samples)
      for (auto& x : channel) x = static_cast<std::int64_t>(rng() % 20000) - 10000;
    // Peaks on both sides of column edges, and at the first and last samples.
    for (int k = 1; k < w; k += 7) {
      const auto edge = static_cast<std::int64_t>(static_cast<float>(n) * static_cast<float>(k) / static_cast<float>(w));
      samples[k % 2][static_cast<std::size_t>(edge)] = 30000 + k;
      samples[(k + 1) % 2][static_cast<std::size_t>(edge - 1)] = -30000 - k;
    }
    samples[0][0] = 32000;
    samples[1][static_cast<std::size_t>(n - 1)] = -32000;
    const std::string path = WriteRecording(dir.path, "exact" + std::to_string(n) + ".wav", samples, 2);
    std::vector<std::vector<std::int32_t>> values(2);
    for (int c = 0; c < 2; ++c) values[c].assign(samples[c].begin(), samples[c].end());

    StereoCopies shown;
    shown.Open(path, n, band);
    BackgroundOverviews background;
    shown.FirstPictures(background, band, path, pool);
    for (const NoiseViewData& v : shown.views) EXPECT_TRUE(v.ShowsFirstPicture());
    ColumnSet<std::int32_t> before[2];
    BandRect madeFor;
    EXPECT_FALSE(background.Columns(0, before[0], madeFor));  // not before they are all read

    std::promise<void> columnsReady, release, ended;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    background.Start(
        [&] {
          columnsReady.set_value();
          released.wait();  // the overview cannot end while this worker waits
        },
        [&] {
          finished = true;
          ended.set_value();
        },
        test.workers > 0 ? test.workers : BackgroundOverviews::DefaultWorkers());
    columnsReady.get_future().wait();
    EXPECT_FALSE(finished.load());
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(background.Columns(c, before[c], madeFor)) << c;
      EXPECT_EQ(PlotWidthOf(madeFor), w);
      ASSERT_EQ(before[c].count, w) << c;
      const auto expected = SampleColumns(shown.views[c], w, values[c]);
      int wrong = -1;
      for (int k = 0; k < w && wrong < 0; ++k)
        if (before[c].maxima[k] != expected[k].first || before[c].minima[k] != expected[k].second) wrong = k;
      EXPECT_EQ(wrong, -1) << "channel " << c << ": first column unlike the samples'";
      NoiseViewData& v = shown.views[c];
      v.TakeOverviewColumns(before[c], w);
      EXPECT_FALSE(v.ShowsFirstPicture()) << c;
      EXPECT_TRUE(v.OverviewPending()) << c;
    }
    release.set_value();
    ended.get_future().wait();
    for (int c = 0; c < 2; ++c) {
      NoiseZipData zip;
      ColumnSet<std::int32_t> columns;
      ASSERT_TRUE(background.Take(c, zip, columns, madeFor)) << c;
      EXPECT_TRUE(zip.IsOpen()) << c;
      EXPECT_EQ(columns.maxima, before[c].maxima) << c;
      EXPECT_EQ(columns.minima, before[c].minima) << c;
    }
  }
}

// A stopped worker's overview is never taken over, and a copy that is not a mapped file is
// left to the overview built in the foreground.
TEST_F(OverviewTest, StoppedBackgroundOverviewIsNotTakenAndCopiesInMemoryAreNotBuiltInTheBackground) {
  const std::int64_t n = 3 * NoiseViewData::kOverviewVisibleSamples / 2;
  std::vector<std::int64_t> raw(static_cast<std::size_t>(n), 7);
  const std::string path = WriteRecording(dir.path, "stop.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, n, 2, 48000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  const BandRect band = BandOfWidth(300);
  BackgroundOverviews background;
  ASSERT_TRUE(background.Add(0, v, band, path, 0));
  EXPECT_FALSE(background.Add(0, v, band, path, 0));  // one job per key
  background.Start([] {});
  background.Stop();
  NoiseZipData zip;
  BandRect madeFor;
  ColumnSet<std::int32_t> columns;
  // Stopped at once or (rarely) already done: taken only when complete.
  const bool taken = background.Take(0, zip, columns, madeFor);
  EXPECT_EQ(taken, zip.IsOpen());
  EXPECT_FALSE(background.Take(0, zip, columns, madeFor));  // the job is gone

  NoiseData memory;
  MakeMemoryWave(memory, std::vector<std::int64_t>(1000, 3), 2, 48000);
  NoiseViewData inMemory;
  ASSERT_TRUE(inMemory.SetData(memory));
  EXPECT_FALSE(background.Add(1, inMemory, band, path, 0));
  EXPECT_TRUE(background.Empty());
}

}  // namespace

namespace {

// A window narrower than kOverviewVisibleSamples of a recording longer than its overview is
// drawn from the overview once each column spans kOverviewColumnEntries entries or more: a
// column's edges then lie at entries, so a sample near an edge may show in the neighbouring
// column instead, but no extreme goes missing and no column reaches further than into its
// neighbours' samples (at most one pixel column off). Narrower windows read the samples.
TEST_F(OverviewTest, WideWindowsOfALongRecordingComeFromTheOverview) {
  const std::int64_t n = 3 * NoiseZipData::kEntries / 2;
  std::vector<std::int64_t> raw(static_cast<std::size_t>(n));
  std::mt19937 rng(11);
  for (auto& x : raw) x = static_cast<std::int64_t>(rng() % 20000) - 10000;
  const std::string path = WriteRecording(dir.path, "wide.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, n, 2, 48000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  const BandRect band = BandOfWidth(100);
  const int w = PlotWidthOf(band);
  NoiseZipData zip;
  ASSERT_TRUE(v.BuildOverview(band, zip, path, 0));
  const double perEntry = double(n) / double(zip.GetEntryCount());
  struct Case {
    double visible;  // samples in the window
    bool fromOverview;
  };
  for (const Case& c : {Case{100000.0, true}, Case{9.0 * w * perEntry, true}, Case{6.0 * w * perEntry, false}}) {
    SCOPED_TRACE(c.visible);
    // A window of about c.visible samples a third of the way in.
    const float span = static_cast<float>(w * c.visible / double(n));
    v.SetZoomCuts((w - span) / 3.0f, v.CutRight());
    v.SetZoomCuts(v.CutLeft(), w - span - v.CutLeft());
    ASSERT_TRUE(v.BuildColumnData(band, 0));
    const ColumnSet<std::int32_t> exact = v.IntColumns();
    const std::int64_t before = v.FileBytesRead();
    ASSERT_TRUE(v.BuildWaveColumns(band, &zip, pool));
    EXPECT_EQ(v.FileBytesRead() == before, c.fromOverview);
    ASSERT_EQ(v.IntColumns().count, exact.count);
    for (int k = 0; k < exact.count; ++k) {
      const int a = std::max(k - 1, 0), b = std::min(k + 1, exact.count - 1);
      const std::int32_t reachHi = std::max({exact.maxima[a], exact.maxima[k], exact.maxima[b]});
      const std::int32_t reachLo = std::min({exact.minima[a], exact.minima[k], exact.minima[b]});
      const auto& shown = v.IntColumns();
      EXPECT_LE(exact.maxima[k], std::max({shown.maxima[a], shown.maxima[k], shown.maxima[b]})) << k;
      EXPECT_GE(exact.minima[k], std::min({shown.minima[a], shown.minima[k], shown.minima[b]})) << k;
      EXPECT_LE(v.IntColumns().maxima[k], reachHi) << k;
      EXPECT_GE(v.IntColumns().minima[k], reachLo) << k;
    }
  }
}

}  // namespace
