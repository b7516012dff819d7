#include <gtest/gtest.h>

#include "CurveTestSupport.h"
#include "curveview/CurveRecording.h"

using namespace curvetest;

namespace {

// Each recording's copy made from its samples, clipped to the logs; false at the first failure.
bool ClipAll(std::vector<NoiseViewData>& copies, std::vector<NoiseData>& wavs, std::span<const CurveLogSlot> logs) {
  for (size_t j = 0; j < copies.size() && j < wavs.size(); ++j)
    if (!NoiseViewData::ClipWaveToLogRange(copies[j], wavs[j], logs)) return false;
  return true;
}

// A copy laid out without samples: count rows from start (s since 1970) on, to end (levels)
// or at rate samples a second (a recording), its first row offset s behind the start.
NoiseViewData LaidOut(int count, std::int64_t start, std::int64_t end, int rate, float offset = 0.0f) {
  NoiseDataCore channel;
  channel.m_sampleCount = count;
  channel.m_startTime = start;
  channel.m_endTime = end;
  channel.m_sampleRate = rate;
  channel.m_offset = offset;
  NoiseViewData v;
  v.TakeChannel(std::move(channel));
  return v;
}

class SegmentsTest : public ::testing::Test {
protected:
  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};
};

TEST_F(SegmentsTest, RecordingsAreCutOrEmptiedToTheLogsSpanAndKeepTheirStarts) {
  // The log runs 1000 s .. 1100 s.
  NoiseData logSrc;
  MakeLog(logSrc, std::vector<float>(100, 50.0f), 1.0f, 1000);
  CurveLogSlot logs[8];
  ASSERT_TRUE(logs[1].copy.SetData(logSrc));
  std::vector<std::int64_t> samples(200);
  for (int i = 0; i < 200; ++i) samples[i] = i;
  // The first recording starts before the log: its part before the log's start is cut off;
  // the second, inside the log, keeps its own start. Neither record is re-timed.
  std::vector<NoiseData> early(2);
  MakeMemoryWave(early[0], samples, 2, 1, 990);
  MakeMemoryWave(early[1], samples, 2, 1, 1050);
  std::vector<NoiseViewData> earlyViews(2);
  ASSERT_TRUE(ClipAll(earlyViews, early, logs));
  EXPECT_EQ(early[0].m_startTime, 990);
  EXPECT_EQ(early[1].m_startTime, 1050);
  EXPECT_EQ(earlyViews[0].Data().m_startTime, 1000);
  EXPECT_EQ(earlyViews[0].Data().m_sampleCount, 100);
  std::int32_t firstShown = -1;
  earlyViews[0].ReadInt(0, firstShown);
  EXPECT_EQ(firstShown, 10) << "the sample recorded at the log's start";
  EXPECT_EQ(earlyViews[1].Data().m_startTime, 1050);
  EXPECT_EQ(earlyViews[1].Data().m_sampleCount, 50);

  std::vector<NoiseData> wavs(2);
  MakeMemoryWave(wavs[0], samples, 2, 1, 1050);  // ends after the log: cut at 1100
  MakeMemoryWave(wavs[1], samples, 2, 1, 2000);  // outside the log
  std::vector<NoiseViewData> views(2);
  ASSERT_TRUE(ClipAll(views, wavs, logs));
  EXPECT_EQ(views[0].Data().m_startTime, 1050);
  EXPECT_EQ(views[0].Data().m_sampleCount, 50);
  std::int32_t x = -1;
  views[0].ReadInt(49, x);
  EXPECT_EQ(x, 49);
  EXPECT_EQ(views[1].Data().m_sampleCount, 0);

  CurveLogSlot noLogs[8];
  EXPECT_FALSE(ClipAll(views, wavs, noLogs));
}

TEST_F(SegmentsTest, LogRangesMapOntoTheRecording) {
  NoiseViewData log = LaidOut(100, 1000, 1100, 0);
  NoiseViewData wav = LaidOut(1000, 1010, 0, 10);
  int first = 0, end = 0;
  float shift = 0;
  // Rows 20..30 are eleven seconds: 110 samples from the recording's tenth second on.
  EXPECT_TRUE(wav.MapLogRangeToWave(20, 30, log, first, end, shift));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(end, 209);
  EXPECT_FLOAT_EQ(shift, 0);
  // The range starts before the recording: the recording's offset takes the difference.
  EXPECT_TRUE(wav.MapLogRangeToWave(5, 30, log, first, end, shift));
  EXPECT_EQ(first, 0);
  EXPECT_FLOAT_EQ(shift, -5);
  EXPECT_FLOAT_EQ(wav.Data().m_offset, -5);
  wav.SetOffset(0);
  // Ends before the recording: only a shift, by the six rows' seconds.
  EXPECT_FALSE(wav.MapLogRangeToWave(0, 5, log, first, end, shift));
  EXPECT_FLOAT_EQ(shift, -6);
  // Past its end: the end stays on the last sample.
  wav.SetOffset(0);
  EXPECT_TRUE(wav.MapLogRangeToWave(90, 99, log, first, end, shift));
  EXPECT_EQ(end, 899);
  wav = LaidOut(500, wav.Data().m_startTime, 0, 10, wav.Data().m_offset);
  EXPECT_TRUE(wav.MapLogRangeToWave(50, 99, log, first, end, shift));
  EXPECT_EQ(end, 499);
}

TEST_F(SegmentsTest, PlaySegmentsFollowCursorAndSelection) {
  std::vector<CurveRecording> wavs(2);
  const char* const names[2] = {"a.wav", "b.wav"};
  for (int j = 0; j < 2; ++j) {
    wavs[j].file = names[j];
    wavs[j].left.copy = LaidOut(1000, 1000 + 100 * j, 0, 10);
  }
  NoiseViewData& first = wavs[0].left.copy;
  PlaySegmentList list;
  first.PlaceCursor(0.5f);
  ASSERT_TRUE(first.GetWavePlaySegment(wavs, list));
  EXPECT_EQ(list[0].start, 500u);
  EXPECT_EQ(list[0].length, 500u);
  first.Select(0.1f, 0.2f);
  ASSERT_TRUE(first.GetWavePlaySegment(wavs, list));
  EXPECT_EQ(list[1].start, 100u);
  EXPECT_EQ(list[1].length, 100u);

  NoiseViewData log = LaidOut(0, 1000, 1200, 0);
  log.PlaceCursor(0.75f);  // 1150 s: after the first recording, inside the second
  PlaySegmentList fromLog;
  ASSERT_TRUE(log.GetLogPlaySegments(wavs, fromLog));
  ASSERT_EQ(fromLog.Size(), 1u);
  EXPECT_EQ(fromLog[0].start, 500u);
  EXPECT_EQ(fromLog[0].length, 500u);
  EXPECT_EQ(fromLog[0].name, "b.wav");
  log.PlaceCursor(0.25f);  // 1050 s: the first recording holds it
  ASSERT_TRUE(log.GetLogPlaySegments(wavs, fromLog));
  EXPECT_EQ(fromLog[1].start, 500u);
  EXPECT_EQ(fromLog[1].name, "a.wav");
  log.Select(0.5f, 0.6f);  // 1100 .. 1120 s
  PlaySegmentList sel;
  ASSERT_TRUE(log.GetLogPlaySegments(wavs, sel));
  ASSERT_EQ(sel.Size(), 1u);  // the first recording ends where the selection starts
  EXPECT_EQ(sel[0].channel, 1u);
  EXPECT_EQ(sel[0].start, 0u);
  EXPECT_EQ(sel[0].length, 200u);
  EXPECT_FALSE(log.GetLogPlaySegments({}, sel));
}

}  // namespace
