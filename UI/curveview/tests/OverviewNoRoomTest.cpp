// A recording's overview when the temporary folder has no room for it: the overview is dropped,
// never read where it was not written, and the picture is drawn from the samples.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <utility>

#include "CurveTestSupport.h"
#include "curveview/NoiseZipData.h"
#include "platform/sync/SideBySidePool.h"

using namespace curvetest;

namespace {

constexpr std::int64_t E = NoiseZipData::kEntries;

// A stand-in for a full temporary folder: no file of the process grows past `bytes` while it
// lasts (such a write fails with EFBIG; the signal that comes with it is ignored meanwhile).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = SIG_DFL;
};

class OverviewNoRoomTest : public ::testing::Test {
protected:
  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};
  tarvex::sync::SideBySidePool pool{tarvex::sync::SideBySidePool::HelperThreads()};
};

TEST_F(OverviewNoRoomTest, AnOverviewWithoutRoomIsDroppedAndZoomAndWheelDrawTheSamples) {
  // More samples than entries (every column of a wide window would come from the overview),
  // under 10,000 a column at full width (each column then reads every sample).
  const std::int64_t n = E + 200003;
  const int w = 700;
  const BandRect band = BandOfWidth(w);
  std::mt19937 rng(17);
  std::vector<std::int64_t> raw(static_cast<std::size_t>(n));
  std::vector<std::int32_t> value(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    raw[i] = static_cast<std::int64_t>(rng() % 65536);
    value[i] = static_cast<std::int16_t>(raw[i]);
  }
  const std::string path = WriteRecording(dir.path, "long.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, n, 2, 48000));

  enum class NoRoom { kForTheFile, kForItsWrites, kForItsPages };
  for (const NoRoom noRoom : {NoRoom::kForTheFile, NoRoom::kForItsWrites, NoRoom::kForItsPages}) {
    SCOPED_TRACE(static_cast<int>(noRoom));
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    NoiseZipData zip;
    std::string zipPath;
    if (noRoom == NoRoom::kForTheFile) {
      FileSizeLimit full(1 << 20);
      EXPECT_FALSE(v.BuildOverview(band, zip, path, 0));
    } else if (noRoom == NoRoom::kForItsWrites) {
      ASSERT_TRUE(zip.Create(path, 0));  // made while there was room, written once there is none
      zipPath = zip.GetPath();
      FileSizeLimit full(1 << 20);
      EXPECT_FALSE(v.BuildOverview(band, zip, path, 0));
    } else {
      // Written whole, then its pages behind the first megabyte are gone (what a full memory
      // file system does to pages it never had room for): reading them raises SIGBUS.
      ASSERT_TRUE(v.BuildOverview(band, zip, path, 0));
      zipPath = zip.GetPath();
      zip.ClearSummary();
      ASSERT_EQ(::truncate(zipPath.c_str(), 1 << 20), 0);
      EXPECT_TRUE(zip.IsOpen());
    }
    if (noRoom != NoRoom::kForItsPages) {
      EXPECT_FALSE(zip.IsOpen());
      if (!zipPath.empty()) { EXPECT_FALSE(std::filesystem::exists(zipPath)); }
    }
    // The first picture (the full width) is the samples'.
    ASSERT_EQ(v.IntColumns().count, w);
    auto expected = SampleColumns(v, w, value);
    for (int k = 0; k < w; ++k) {
      ASSERT_EQ(v.IntColumns().maxima[k], expected[k].first) << "full width, column " << k;
      ASSERT_EQ(v.IntColumns().minima[k], expected[k].second) << "full width, column " << k;
    }

    // Zoomed in, wheeled at two places, zoomed and wheeled back out: each picture is the
    // samples', from the overview never again.
    const std::vector<std::function<void()>> steps = {
        [&] { v.ZoomX(band, 1); },          [&] { v.PlotMouseWheel(250, band, 120); },
        [&] { v.PlotMouseWheel(600, band, 120); }, [&] { v.PlotMouseWheel(400, band, -120); },
        [&] { v.ZoomX(band, 0); }};
    for (std::size_t step = 0; step < steps.size(); ++step) {
      steps[step]();
      ASSERT_TRUE(v.BuildWaveColumns(band, zip.IsOpen() ? &zip : nullptr, pool));
      EXPECT_FALSE(zip.IsOpen()) << "step " << step;
      ASSERT_EQ(v.IntColumns().count, w) << "step " << step;
      expected = SampleColumns(v, w, value);
      for (int k = 0; k < w; ++k) {
        ASSERT_EQ(v.IntColumns().maxima[k], expected[k].first) << "step " << step << ", column " << k;
        ASSERT_EQ(v.IntColumns().minima[k], expected[k].second) << "step " << step << ", column " << k;
      }
    }
    if (!zipPath.empty()) { EXPECT_FALSE(std::filesystem::exists(zipPath)); }
  }
}

TEST_F(OverviewNoRoomTest, EntriesOnPagesTheFileNoLongerHasFailTheOverviewWithoutASignal) {
  const std::int64_t count = 4096;  // 32 KiB of entries
  std::vector<std::int32_t> pairs(2 * count);
  for (std::int64_t e = 0; e < count; ++e) {
    pairs[2 * e] = static_cast<std::int32_t>(e);
    pairs[2 * e + 1] = -static_cast<std::int32_t>(e);
  }
  NoiseZipData zip;
  std::int32_t hi = 0, lo = 0, x = 7;
  // A written overview, read through its mappings, whose file then loses every page but the
  // first (entries 512 and on): touching those pages raises SIGBUS.
  auto cutOverview = [&] {
    ASSERT_TRUE(zip.Create((dir.path / "cut.wav").string(), 0, count));
    zip.SetEntryCount(count);
    ASSERT_TRUE(zip.WriteEntries(0, count, pairs.data()));
    ASSERT_TRUE(zip.RangeMinMax(0, count, hi, lo));
    EXPECT_EQ(hi, count - 1);
    EXPECT_EQ(lo, -(count - 1));
    ASSERT_TRUE(zip.ReadEntry(3000, x, 0));
    ASSERT_EQ(::truncate(zip.GetPath().c_str(), 4096), 0);
    EXPECT_FALSE(zip.Failed());
  };
  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  for (const Case& c : {Case{"read an entry", [&] { return zip.ReadEntry(3000, x, 1); }},
                        Case{"write an entry", [&] { return zip.WriteEntry(2000, 5, 0); }},
                        Case{"a range's extremes", [&] { return zip.RangeMinMax(0, count, hi, lo); }}}) {
    cutOverview();
    ASSERT_TRUE(zip.ReadEntry(100, x, 0));  // its first page is still there
    EXPECT_EQ(x, 100);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_TRUE(zip.Failed()) << c.what;
    zip.Close();
    EXPECT_FALSE(zip.Failed());
  }
}

}  // namespace
