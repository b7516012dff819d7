/*
 * Checks wave playback without a sound card or a window. The fixture writes a WAV file, opens it
 * in the store and gives WavePlayback a fake view that supplies the segments; a null device hands
 * the float output to captured. Tests tick the play timer by hand, then compare captured with the
 * file's own bytes converted to float. Playback counts positions in bytes and the view in samples,
 * with 6 bytes to a two-channel frame. Two further tests cover WAV headers and the volume scale
 * alone.
 */
#include <gtest/gtest.h>

#include "curveview/WavePlayback.h"
#include "document/DocServices.h"
#include "foundation/VirtualMemoryManage.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tarvex::audio::AudioFormat;
using tarvex::audio::SampleKind;

namespace {

void Put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A WAV file with a format chunk of fmtSize bytes (16, 18 or 40) and an unrelated chunk before
// it; 40 makes an extensible format with subFormat as its sub-format tag.
void WriteWave(const fs::path& path, int fmtSize, unsigned tag, int channels, int rate, int bits,
               const std::vector<unsigned char>& data, unsigned subFormat = 1) {
  std::vector<unsigned char> b;
  const char* riff = "RIFF";
  b.insert(b.end(), riff, riff + 4);
  // The size is not known yet; it is patched in at offset 4 once all chunks are written.
  Put32(b, 0);
  const char* wave = "WAVEJUNK";
  b.insert(b.end(), wave, wave + 8);
  // Chunks are padded to an even length, but the size field counts only the 3 real bytes, so a
  // reader has to round up to find the next chunk.
  Put32(b, 3);
  b.insert(b.end(), {1, 2, 3, 0});  // odd size, padded
  const char* fmt = "fmt ";
  b.insert(b.end(), fmt, fmt + 4);
  Put32(b, std::uint32_t(fmtSize));
  Put16(b, fmtSize == 40 ? 0xFFFE : tag);
  Put16(b, unsigned(channels));
  Put32(b, std::uint32_t(rate));
  Put32(b, std::uint32_t(rate * channels * bits / 8));
  Put16(b, unsigned(channels * bits / 8));
  Put16(b, unsigned(bits));
  // The extension length: absent at 16 bytes, 0 at 18, and 22 at 40, which covers the valid bits
  // (2), channel mask (4) and sub-format (16).
  if (fmtSize >= 18) Put16(b, fmtSize == 40 ? 22 : 0);
  if (fmtSize == 40) {
    Put16(b, unsigned(bits));
    Put32(b, 3);
    Put16(b, subFormat);
    for (int i = 0; i < 14; ++i) b.push_back(0);
  }
  const char* dataId = "data";
  b.insert(b.end(), dataId, dataId + 4);
  Put32(b, std::uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  std::uint32_t riffSize = std::uint32_t(b.size() - 8);
  std::memcpy(b.data() + 4, &riffSize, 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              std::streamsize(b.size()));
}

// Offset of the first sample in a file from WriteWave: RIFF head 12, padded chunk 12, format head
// 8 plus its body, data head 8. For 18 this is 58. It has to change together with WriteWave's
// chunks.
std::size_t HeaderSize(int fmtSize) { return 12 + 12 + 8 + std::size_t(fmtSize) + 8; }

// Records the message texts in call order instead of showing them, and answers OK at once so that
// no test waits for a user. Texts returns a copy taken under the lock.
class Boxes : public IMessageBoxService {
public:
  int MessageBox(const std::string& text, int) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text);
    return mb::IDOK;
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

// A view over one 2-channel 24-bit recording at 8 kHz made by the test.
class FakeView : public IPlaybackView {
public:
  CurveContent PlayViewMode() const override { return mode; }
  bool HasPlayableWaves() const override { return true; }
  int BuildPlaySegments(PlaySegmentList& list) override {
    // Counts the calls, so a test can tell a fresh start, which builds the list, from a resume,
    // which does not.
    ++builds;
    for (const auto& s : segments) list.Add(s.start, s.length, s.channel, s.path);
    return segments.empty() ? 0 : 1;
  }
  int PlayFrameBytes(unsigned) const override { return 6; }
  bool OpenPlayer(WavePlayer& player, unsigned, std::int64_t length, const std::string& path) override {
    return player.Open(store, 0, length, path, 1);
  }
  bool SetPlayTimer(bool on) override {
    timer = on;
    return true;
  }
  void DrawPlayPosition(unsigned, std::int64_t sample) override { draws.push_back(sample); }
  void RefreshPlayPicture() override { ++refreshes; }

  struct Segment {
    unsigned start, length, channel;
    std::string path;
  };
  CurveContent mode = CurveContent::kRecording;
  std::vector<Segment> segments;
  VirtualMemoryManage* store = nullptr;
  bool timer = false;
  std::vector<std::int64_t> draws;
  int refreshes = 0;
  int builds = 0;
};

class WavePlaybackTest : public ::testing::Test {
protected:
  static constexpr int kRate = 8000;
  static constexpr int kFrames = 3 * kRate;  // three seconds

  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvex-play-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    path = (dir / "rec.wav").string();
    // Even i, the first channel, is positive and odd i negative; magnitudes run from 1000 to below
    // 4001000, inside the 24-bit limit of 8388607. i = 1 gives -(7919 + 1000) = -8919.
    for (int i = 0; i < kFrames * 2; ++i) {
      // No zero sample, so played data is told apart from silence.
      const std::int32_t v = ((i * 7919) % 4000000 + 1000) * ((i % 2) ? -1 : 1);
      data.push_back(v & 0xFF);
      data.push_back((v >> 8) & 0xFF);
      data.push_back((v >> 16) & 0xFF);
    }
    WriteWave(path, 18, 1, 2, kRate, 24, data);
    ASSERT_EQ(store.OpenFile(kFrames, 3, kRate, path, std::int64_t(HeaderSize(18)), 2, 1),
              VirtualMemoryManage::kOk);
    view.store = &store;
    // The callback gets n frames of ch interleaved floats; the lock keeps it apart from Played,
    // which reads the same vector.
    playback.Player().SetDeviceFactory([this] {
      return tarvex::audio::MakeNullDevice([this](const float* f, std::size_t n, int ch) {
        std::lock_guard<std::mutex> lock(captureMutex);
        captured.insert(captured.end(), f, f + n * std::size_t(ch));
      });
    });
    SetMessageBoxService(&boxes);
  }
  void TearDown() override {
    // Playback stops first, while the store it reads from and the capture members its callback
    // uses still exist. Those members are declared after playback, so they would be destroyed
    // before it.
    playback.Shutdown();
    SetMessageBoxService(nullptr);
    store.Release();
    fs::remove_all(dir);
  }

  // Ticks the play timer until done() or a generous limit.
  bool TickUntil(const std::function<bool()>& done) {
    // done() is checked before each tick, so nothing is ticked once it holds; on timeout the false
    // result makes the caller's ASSERT fail.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (view.timer) playback.OnTimer();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // The played (non-silent) frames captured, as floats.
  std::vector<float> Played() {
    std::lock_guard<std::mutex> lock(captureMutex);
    std::vector<float> out;
    for (std::size_t i = 0; i + 1 < captured.size(); i += 2) {
      // A frame is dropped only when both channels are 0. The recording has no zero sample, so
      // none of its frames are lost here.
      if (captured[i] == 0.0f && captured[i + 1] == 0.0f) continue;
      out.push_back(captured[i]);
      out.push_back(captured[i + 1]);
    }
    return out;
  }
  // Converts the file's own bytes, 6 per frame, into 2 floats per frame. firstFrame + frames may
  // not exceed kFrames, or the read runs past data.
  std::vector<float> Expected(std::size_t firstFrame, std::size_t frames, float gain) {
    std::vector<float> out(frames * 2);
    tarvex::audio::ConvertToFloat(data.data() + firstFrame * 6, out.size(), SampleKind::S24,
                                  gain, out.data());
    return out;
  }

  fs::path dir;
  std::string path;
  std::vector<unsigned char> data;
  VirtualMemoryManage store;
  FakeView view;
  WavePlayback playback{view};
  Boxes boxes;
  std::mutex captureMutex;
  std::vector<float> captured;
};

}  // namespace

TEST_F(WavePlaybackTest, PlaysTheSelectionWithTheVolumeGainAndStopsAtItsEnd) {
  view.segments = {{2000, 2400, 0, path}};  // 0.3 s from sample 2000
  playback.SetInitialVolume(50);            // 20 dB down: gain 0.1
  playback.OnPlay();
  ASSERT_TRUE(playback.IsPlaying());
  EXPECT_TRUE(view.timer);
  EXPECT_EQ(playback.SegmentStart(0), 12000);
  EXPECT_EQ(playback.SegmentLength(0), 14400);
  ASSERT_TRUE(TickUntil([&] { return !playback.IsPlaying(); }));
  EXPECT_FALSE(view.timer);
  EXPECT_FALSE(playback.Player().IsOpen());
  EXPECT_TRUE(boxes.Texts().empty());

  // The play line moved forward inside the selection.
  ASSERT_FALSE(view.draws.empty());
  EXPECT_TRUE(std::is_sorted(view.draws.begin(), view.draws.end()));
  EXPECT_GE(view.draws.front(), 2000);
  EXPECT_LT(view.draws.back(), 4400);

  const auto played = Played();
  const auto expected = Expected(2000, 2400, 0.1f);
  // Equal length rules out lost or repeated frames and keeps the index below within both vectors.
  ASSERT_EQ(played.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_FLOAT_EQ(played[i], expected[i]) << i;
}

TEST_F(WavePlaybackTest, PauseResumesAtThePlayedPositionAndStopEndsEverything) {
  view.segments = {{0, unsigned(kFrames), 0, path}};
  playback.SetInitialVolume(100);
  playback.OnPlay();
  ASSERT_TRUE(TickUntil([&] { return playback.Player().GetPlayedBytes() >= 6 * 800; }));
  playback.OnPlayPause();
  EXPECT_FALSE(playback.IsPlaying());
  EXPECT_TRUE(playback.IsPaused());
  EXPECT_FALSE(playback.Player().IsOpen());
  const std::int64_t pausedAt = playback.GetPausePos();
  EXPECT_GE(pausedAt, 6 * 800);
  // Off a frame boundary, resuming would split samples and mix up the channels.
  EXPECT_EQ(pausedAt % 6, 0);
  playback.OnTimer();  // a paused tick does nothing
  EXPECT_TRUE(playback.IsPaused());

  playback.OnPlay();  // resumes
  ASSERT_TRUE(playback.IsPlaying());
  EXPECT_EQ(playback.GetPlayPos(), pausedAt);
  EXPECT_EQ(view.builds, 1);
  ASSERT_TRUE(TickUntil([&] { return playback.Player().GetPlayedBytes() >= pausedAt + 6 * 400; }));
  EXPECT_GE(view.draws.back() * 6, pausedAt);

  playback.OnPlayStop();
  EXPECT_FALSE(playback.IsPlaying());
  EXPECT_FALSE(playback.IsPaused());
  EXPECT_EQ(playback.GetPausePos(), -1);
  EXPECT_EQ(playback.Segments().Size(), 0u);
  EXPECT_FALSE(view.timer);

  // What was heard is the recording from its start, without a gap or a repeat at the pause.
  const auto played = Played();
  // Stop can fall at any frame, so the expected length follows what was heard. A gap or repeat
  // would shift the later frames and fail the comparison.
  const auto expected = Expected(0, played.size() / 2, 1.0f);
  for (std::size_t i = 0; i < played.size(); ++i) ASSERT_FLOAT_EQ(played[i], expected[i]) << i;
}

TEST_F(WavePlaybackTest, LoopRestartsAndNextWrapsAroundTheSegments) {
  view.segments = {{0, 400, 0, path}, {8000, 400, 0, path}};
  playback.OnPlayLoop();
  ASSERT_TRUE(playback.IsPlaying());
  EXPECT_TRUE(playback.IsLooping());
  // Both segments end, then the selection plays again from its first segment.
  ASSERT_TRUE(TickUntil([&] { return view.builds == 2; }));
  EXPECT_TRUE(playback.IsPlaying());
  EXPECT_EQ(playback.GetPlayIndex(), 0u);
  EXPECT_GE(view.refreshes, 1);

  // Next ends the loop and moves to the other segment, at byte 48000; from the last one it wraps
  // to index 0 without building the list again.
  playback.OnPlayNext();
  EXPECT_EQ(playback.GetPlayIndex(), 1u);
  EXPECT_FALSE(playback.IsLooping());
  EXPECT_EQ(playback.GetPlayPos(), 8000 * 6);
  playback.OnPlayNext();
  EXPECT_EQ(playback.GetPlayIndex(), 0u);
  ASSERT_TRUE(TickUntil([&] { return !playback.IsPlaying(); }));
  EXPECT_EQ(view.builds, 2);  // without loop the end is the end
}

TEST_F(WavePlaybackTest, FailuresAreReportedAndLeaveNothingPlaying) {
  // The list is built, but opening the file fails: loop and timer end up off and one box names the
  // path.
  view.segments = {{0, 400, 0, (dir / "missing.wav").string()}};
  playback.OnPlayLoop();
  EXPECT_FALSE(playback.IsPlaying());
  EXPECT_FALSE(playback.IsLooping());
  EXPECT_FALSE(view.timer);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], (dir / "missing.wav").string() + "文件无法打开");

  view.segments.clear();
  playback.OnPlay();
  EXPECT_FALSE(playback.IsPlaying());
  ASSERT_EQ(boxes.Texts().size(), 2u);
  EXPECT_EQ(boxes.Texts()[1], "wave文件数据为空");
}

TEST(WaveFileFormat, ReadsEachChunkSizeAndSampleFormat) {
  const fs::path dir = fs::temp_directory_path() / ("tarvex-fmt-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    int fmtSize;
    unsigned tag;
    int channels, bits;
    unsigned subFormat;
    bool playable;
    SampleKind kind;
  };
  // Rows with 40 ignore tag, as WriteWave stores 0xFFFE, and take the kind from subFormat. The
  // last two rows have readable headers but no matching SampleKind.
  const Case cases[] = {
      {16, 1, 1, 8, 1, true, SampleKind::U8},    {16, 1, 2, 16, 1, true, SampleKind::S16},
      {18, 1, 2, 24, 1, true, SampleKind::S24},  {18, 1, 1, 32, 1, true, SampleKind::S32},
      {18, 3, 2, 32, 1, true, SampleKind::F32},  {40, 0, 2, 24, 1, true, SampleKind::S24},
      {40, 0, 1, 32, 3, true, SampleKind::F32},  {16, 2, 1, 4, 1, false, {}},
      {18, 1, 1, 12, 1, false, {}},
  };
  const std::vector<unsigned char> samples(64, 1);
  for (const auto& c : cases) {
    const fs::path p = dir / "f.wav";
    WriteWave(p, c.fmtSize, c.tag, c.channels, 44100, c.bits, samples, c.subFormat);
    WaveFileFormat f;
    ASSERT_EQ(ReadWaveFileFormat(p.string(), f), 0) << c.fmtSize << "/" << c.bits;
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    EXPECT_EQ(f.bitsPerSample, c.bits);
    AudioFormat a;
    ASSERT_EQ(ToAudioFormat(f, a), c.playable) << c.fmtSize << "/" << c.bits;
    if (c.playable) {
      EXPECT_EQ(a.kind, c.kind);
      EXPECT_EQ(a.channels, c.channels);
    }
  }
  // Not a WAV file, no format chunk, a short format chunk, no file.
  std::ofstream(dir / "text.wav") << "RIFF....AVI LIST";
  WaveFileFormat f;
  EXPECT_EQ(ReadWaveFileFormat((dir / "text.wav").string(), f), 4008);
  std::ofstream(dir / "nofmt.wav", std::ios::binary)
      .write("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20);
  EXPECT_EQ(ReadWaveFileFormat((dir / "nofmt.wav").string(), f), 4083);
  // A format chunk of 8 bytes ends after the sample rate, short of the smallest form of 16 bytes,
  // and gives the same result as having none.
  std::ofstream(dir / "short.wav", std::ios::binary)
      .write("RIFF\x14\0\0\0WAVEfmt \x08\0\0\0\1\0\1\0\0\0\0\0", 28);
  EXPECT_EQ(ReadWaveFileFormat((dir / "short.wav").string(), f), 4083);
  EXPECT_EQ(ReadWaveFileFormat((dir / "none.wav").string(), f), 4082);
  fs::remove_all(dir);
}

TEST(WavePlayer, VolumeToAttenuationAndGain) {
  // Attenuation is (volume - 100) * 40 with volume held to 0..100, in hundredths of a decibel: 99
  // gives -40, 150 gives 0. Volume 0 is -4000, a gain of 0.01 rather than silence.
  const std::pair<int, int> cases[] = {{100, 0}, {50, -2000}, {0, -4000}, {99, -40},
                                       {1, -3960}, {150, 0}, {-5, -4000}};
  for (const auto& [volume, att] : cases) EXPECT_EQ(WavePlayer::AttenuationFromVolume(volume), att);
  EXPECT_FLOAT_EQ(WavePlayer::GainFromAttenuation(0), 1.0f);
  EXPECT_FLOAT_EQ(WavePlayer::GainFromAttenuation(-2000), 0.1f);
  EXPECT_FLOAT_EQ(WavePlayer::GainFromAttenuation(-4000), 0.01f);
}
