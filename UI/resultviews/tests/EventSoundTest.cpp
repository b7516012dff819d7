// The events list's sound: WAV data found by its chunks, played through the sound output with
// one sound at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/audio/AudioDevice.h"
#include "curveview/WavePlayer.h"
#include "resultviews/EventSound.h"
#include "platform/testing/StateWait.h"
#include <sys/stat.h>
#include "platform/testing/InChild.h"

using tarvex::test_support::ReturnsInChild;

namespace fs = std::filesystem;

namespace {

// A 16-bit mono recording of one constant sample value, with an odd-sized chunk before its
// data (chunks are padded to even sizes).
void WriteWav(const fs::path& path, std::int16_t value, int frames) {
  std::string wav = "RIFF";
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += char(v >> (8 * i) & 0xFF); };
  auto u16 = [&](std::uint16_t v) { wav += char(v & 0xFF); wav += char(v >> 8); };
  u32(0);
  wav += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
  wav += "LIST";
  u32(3);
  wav += std::string("abc") + '\0';
  wav += "data";
  u32(std::uint32_t(frames * 2));
  for (int i = 0; i < frames; ++i) u16(std::uint16_t(value));
  std::ofstream(path, std::ios::binary) << wav;
}

class EventSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("event-sound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(EventSoundTest, DataChunkFoundPastOtherChunks) {
  WriteWav(dir / "a.wav", 100, 50);
  eventsview::WaveData data;
  ASSERT_TRUE(eventsview::FindWaveData(dir / "a.wav", data));
  EXPECT_EQ(data.offset, 12 + 24 + 12 + 8);
  EXPECT_EQ(data.length, 100);
  std::ofstream(dir / "b.wav") << "RIFF....WAVEjunk";
  EXPECT_FALSE(eventsview::FindWaveData(dir / "b.wav", data));
  EXPECT_FALSE(eventsview::FindWaveData(dir / "missing.wav", data));
}

// A second request stops the first sound: once the second one is heard, the first never is
// again, and only one output exists.
TEST_F(EventSoundTest, ANewRequestTakesThePlaceOfTheSoundPlaying) {
  WriteWav(dir / "first.wav", 1000, 80000);
  WriteWav(dir / "second.wav", -2000, 80000);
  std::mutex lock;
  std::vector<float> heard;
  std::size_t framesHeard = 0;  // every frame with sound, of either file
  eventsview::EventSound sound;
  sound.SetDeviceFactory([&] {
    return tarvex::audio::MakeNullDevice([&](const float* frames, std::size_t count, int) {
      std::lock_guard<std::mutex> guard(lock);
      for (std::size_t i = 0; i < count; ++i)
        if (frames[i] != 0) {
          ++framesHeard;
          // The files differ in sign: the order of the signs heard is the order of the sounds.
          const float sign = frames[i] > 0 ? 1.0f : -1.0f;
          if (heard.empty() || heard.back() != sign) heard.push_back(sign);
        }
    });
  });
  std::string error;
  ASSERT_TRUE(sound.Play(dir / "first.wav", error)) << error;
  auto waitFor = [&](float value) {
    return WaitFor([&] {
      std::lock_guard<std::mutex> guard(lock);
      return !heard.empty() && heard.back() == value;
    });
  };
  const float first = 1.0f, second = -1.0f;
  ASSERT_TRUE(waitFor(first));
  ASSERT_TRUE(sound.Play(dir / "second.wav", error)) << error;
  EXPECT_EQ(sound.Current().filename(), "second.wav");
  ASSERT_TRUE(waitFor(second));
  // The second sound plays on for a while (1600 frames more, 0.2 s): the first must not come back.
  std::size_t mark = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    mark = framesHeard;
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    return framesHeard >= mark + 1600;
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard.back(), second);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), first), 1);  // never heard again
  }
  EXPECT_EQ(sound.Started(), 2);
  // A file that is no recording plays nothing, and stops the sound playing.
  std::ofstream(dir / "text.wav") << "not a recording";
  EXPECT_FALSE(sound.Play(dir / "text.wav", error));
  EXPECT_EQ(error, (dir / "text.wav").string() + "：不是可以播放的wav录音");
  EXPECT_FALSE(sound.Output());
  EXPECT_TRUE(sound.Current().empty());
}

}  // namespace

TEST_F(EventSoundTest, APipeUnderARecordingsNameIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((dir / "x.wav").c_str(), 0600), 0);
  EXPECT_TRUE(ReturnsInChild([&] {
    eventsview::WaveData data;
    WaveFileFormat format;
    return !eventsview::FindWaveData(dir / "x.wav", data) &&
           ReadWaveFileFormat((dir / "x.wav").string(), format) == 4082;
  }));
}
