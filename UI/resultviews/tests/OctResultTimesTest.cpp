// An octave result keeps the times its samples were recorded at. A recording's copy that lost a
// stretch to a cut is analysed across the seam: the time-domain copy, its read-out and the
// waterfall's read-out and axis tell the recorded times and the sound's length, not the
// first sample's time plus a step per entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "curveview/OctAnalysis.h"
#include "document/NoiseData.h"
#include "resultviews/SpectrumPicture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 8000;
constexpr std::int64_t kStart = 1709604000;  // 2024-03-05 10:00:00 in Asia/Shanghai

struct Ini {
  fs::path path = fs::temp_directory_path() / ("tarvex-octtimes-" + std::to_string(::getpid()) + ".ini");
  ~Ini() { fs::remove(path); }
};

// A silent 16-bit recording of `seconds` from 10:00:00, its copy with recorded seconds
// cutFrom..cutTo-1 taken out (as a cut of the levels above it takes them).
struct CutRecording {
  NoiseData channel;
  NoiseViewData copy;
  CutRecording(int seconds, int cutFrom, int cutTo) {
    NoiseDataCore t;
    t.m_formatTag = kWaveFormatPcm;
    t.m_paged = 1;
    t.m_bytesPerSample = 2;
    t.m_sampleRate = kRate;
    t.m_sampleCount = seconds * kRate;
    t.m_startTime = kStart;
    t.m_endTime = kStart + seconds;
    EXPECT_TRUE(channel.InitFrom(t));
    channel.m_sensitivity = 50.0f;
    EXPECT_TRUE(copy.SetData(channel));
    if (cutTo > cutFrom) { EXPECT_TRUE(copy.DeleteRange(cutFrom * kRate, cutTo * kRate - 1)); }
  }
};

// Analyses shown samples first..last of the copy as the curve view does.
OctResult Analyse(OctKind kind, NoiseViewData& copy, NoiseData& channel, std::int64_t first, std::int64_t last) {
  const OctChannelSettings settings = OctChannelSettings::From(channel);
  OctResult result;
  OctThreadParam param;
  const OctSegment segment{first, last, 0, "rec.wav"};
  EXPECT_TRUE(PlanOctSegment(kind, 3, segment, settings, 100, 0, result, param).Ok());
  StoreOctSampleSource source(copy, settings);
  param.source = &source;
  RunOctWorker(kind, param);
  FinishOctResult(kind, param, 100, "rec.wav", result, &copy);
  return result;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    out.push_back(line.substr(at, tab - at));
  return out;
}

}  // namespace

// 120 s recorded from 10:00:00, seconds 40..84 cut: the copy's second 30 was recorded at
// 10:00:30, its second 40 at 10:01:25. Thirty seconds of sound over the seam.
TEST(OctResultTimes, AResultAcrossACutTellsWhenEachEntryWasRecorded) {
  Ini ini;
  CutRecording rec(120, 40, 85);
  const std::int64_t first = 30 * kRate, last = 60 * kRate;

  {
    SCOPED_TRACE("time domain");
    const OctResult r = Analyse(OctKind::TimeDomain, rec.copy, rec.channel, first, last);
    ASSERT_EQ(r.levels.size(), 300u);
    EXPECT_EQ(r.startSeconds, kStart + 30);
    EXPECT_EQ(r.endSeconds, kStart + 105);
    spectrum::SpectrumState s;
    ASSERT_TRUE(s.Receive(r, ini.path));
    // 复制数据: the times line holds a time per entry; the seam lies between entries 99 and 100.
    const std::string text = s.CopyText();
    const std::size_t header = text.find('\n');
    ASSERT_NE(header, std::string::npos);
    const std::vector<std::string> times = Fields(text.substr(header + 1, text.find("\r\n", header) - header - 1));
    ASSERT_EQ(times.size(), 100u);
    EXPECT_EQ(times[0], " 10:00:30.000");
    EXPECT_EQ(times[99], " 10:00:39.900");
    const std::size_t second = text.find(" 10:01:25.000\t");
    ASSERT_NE(second, std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find(" 10:00:40.000"), std::string::npos);
    EXPECT_NE(text.find(" 10:01:44.900\t"), std::string::npos);
    // The read-out twelve seconds of sound in: recorded at 10:01:27.
    EXPECT_EQ(s.EntryTime(120), "10:01:27.000");
    std::string pane1;
    const int w = 1600, h = 600;  // more pixel columns than entries: one entry under the pointer
    const spectrum::SpectrumLayout l = spectrum::SpectrumLayout::Of(2, w, h);
    const int x = l.data.left + (120 * l.data.Width() + l.data.Width() / 2) / 300;
    s.TimeReadout(x, l.data.top + 10, w, h, [&pane1](int pane, const std::string& t) {
      if (pane == 1) pane1 = t;
    });
    EXPECT_EQ(pane1.substr(0, 12), "10:01:27.000") << pane1;
  }
  {
    SCOPED_TRACE("waterfall");
    const OctResult r = Analyse(OctKind::Waterfall, rec.copy, rec.channel, first, last);
    ASSERT_EQ(r.RowsHeld(), 300);
    // The axis spans the sound: thirty seconds, not the 75 the clock moved.
    EXPECT_NEAR(r.SoundSeconds(), 30.0, 0.01);
    spectrum::SpectrumState s;
    ASSERT_TRUE(s.Receive(r, ini.path));
    s.ResetWaterfall(800, 500);
    EXPECT_NEAR(s.MakeWaterfallJob().duration, 30.0, 0.01);
    const std::string text = s.CopyText();
    EXPECT_NE(text.find("开始时间: 10:00:39.900\t"), std::string::npos);
    EXPECT_NE(text.find("开始时间: 10:01:25.000\t"), std::string::npos);
    EXPECT_EQ(text.find("开始时间: 10:00:40.000\t"), std::string::npos);
    // The read-out of the row after the seam: when it was recorded, and how far into the sound.
    const spectrum::WaterfallLayout g = s.Waterfall();
    std::optional<spectrum::WaterfallReading> reading;
    for (int y = g.bottom; y >= g.top && !reading; --y) {
      const std::optional<spectrum::WaterfallReading> at = s.ReadWaterfall({g.left + g.ShiftX(100) + 20, y});
      if (at && at->row == 100) reading = at;
    }
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->time.substr(0, reading->time.find("  L")), "时间:10:01:25.000");
    EXPECT_EQ(reading->offset, "10.00");
  }
}

// Without a cut the entries are one block apart from the first sample's time, and the result
// says so with a single piece; a copy that begins inside its recording starts at its own time.
TEST(OctResultTimes, AnUncutStretchIsOnePieceFromItsFirstSample) {
  CutRecording rec(20, 0, 0);
  const OctResult r = Analyse(OctKind::TimeDomain, rec.copy, rec.channel, 5 * kRate + 400, 15 * kRate);
  ASSERT_EQ(r.entryTimes.pieces.size(), 1u);
  EXPECT_EQ(r.entryTimes.At(0).seconds, kStart + 5);
  EXPECT_NEAR(r.entryTimes.At(0).fraction, 0.05, 1e-9);
  EXPECT_EQ(r.entryTimes.At(37).seconds, kStart + 8);
  EXPECT_NEAR(r.entryTimes.At(37).fraction, 0.75, 1e-9);
  EXPECT_NEAR(r.SoundSeconds(), 9.95, 0.002);
}
