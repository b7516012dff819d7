/*
 * Plays generated samples through AudioOutput on the null device and compares what the device was
 * given with the source data converted directly. A source function hands out the bytes, the output
 * carries them to the device, and a capture sink collects the rendered samples under a mutex. The
 * tests wait on the output's own state, such as drained or frames played, and stop it before
 * reading the capture. The last test covers how the null device is chosen and how an invalid
 * format is refused.
 */
#include "platform/audio/AudioOutput.h"
#include "platform/testing/StateWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarvex::audio;
using namespace std::chrono_literals;

namespace {

// 16-bit stereo samples with no zero among them, so played data is told apart from silence.
std::vector<unsigned char> MakeS16(std::size_t frames) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i < frames * 2; ++i) {
    // Magnitudes run from 100 to 2099, positive on the first channel and negative on the second: i
    // = 1 gives -(37 + 100) = -137, stored low byte first as 77 FF.
    const auto v = std::int16_t(((i * 37) % 2000) + 100) * ((i % 2) ? -1 : 1);
    bytes.push_back(std::uint8_t(v & 0xFF));
    bytes.push_back(std::uint8_t((std::uint16_t(v) >> 8) & 0xFF));
  }
  return bytes;
}

// Uses the same conversion as playback, so a mismatch points at order, gain or lost data rather
// than at the sample arithmetic.
std::vector<float> Expected(const std::vector<unsigned char>& bytes, float gain) {
  std::vector<float> out(bytes.size() / 2);
  ConvertToFloat(bytes.data(), out.size(), SampleKind::S16, gain, out.data());
  return out;
}

// The data is held by reference and must outlive the output. The position is shared, so copies of
// the returned function continue one read instead of each starting over.
ByteSource SourceOver(const std::vector<unsigned char>& data) {
  auto pos = std::make_shared<std::size_t>(0);
  return [&data, pos](void* dest, std::int64_t length) -> std::int64_t {
    // At the end of the data n is 0, which tells the feeder that the source has ended.
    const std::size_t n = std::min<std::size_t>(std::size_t(length), data.size() - *pos);
    std::memcpy(dest, data.data() + *pos, n);
    *pos += n;
    return std::int64_t(n);
  };
}

// The sink keeps a pointer to this object, so the tests declare the capture before the output,
// which is then destroyed first.
struct Capture {
  std::mutex mutex;
  std::vector<float> samples;
  FrameCapture Sink() {
    return [this](const float* f, std::size_t count, int channels) {
      std::lock_guard<std::mutex> lock(mutex);
      // count is in frames, so the samples to copy are count times channels.
      samples.insert(samples.end(), f, f + count * std::size_t(channels));
    };
  }
};

}  // namespace

TEST(AudioOutput, NullDevicePlaysEveryFrameWithTheGainApplied) {
  const auto data = MakeS16(4000);  // half a second at 8 kHz
  Capture capture;
  AudioOutput output(MakeNullDevice(capture.Sink()));
  std::string error;
  ASSERT_TRUE(output.Start({8000, 2, SampleKind::S16}, SourceOver(data), 0.25f, error)) << error;
  EXPECT_STREQ(output.DeviceName(), "null");
  ASSERT_TRUE(WaitFor([&] { return output.IsDrained(); }));
  output.Stop();
  EXPECT_EQ(output.GetPlayedFrames(), 4000);

  const auto expected = Expected(data, 0.25f);
  std::lock_guard<std::mutex> lock(capture.mutex);
  // The device may render past the end of the data, so the capture can be longer than the 8000
  // samples of the 4000 frames.
  ASSERT_GE(capture.samples.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_FLOAT_EQ(capture.samples[i], expected[i]) << i;
  for (std::size_t i = expected.size(); i < capture.samples.size(); ++i)
    ASSERT_EQ(capture.samples[i], 0.0f) << "silence after the data " << i;
}

TEST(AudioOutput, PauseHoldsTheCounterResumeContinuesStopEnds) {
  const auto data = MakeS16(8000 * 20);  // twenty seconds: longer than the ring buffer
  Capture capture;
  AudioOutput output(MakeNullDevice(capture.Sink()));
  std::string error;
  ASSERT_TRUE(output.Start({8000, 2, SampleKind::S16}, SourceOver(data), 1.0f, error));
  ASSERT_TRUE(WaitFor([&] { return output.GetPlayedFrames() > 0; }));

  output.Pause();
  // Read only after Pause has returned; a value taken earlier could miss a render still in
  // progress.
  const auto paused = output.GetPlayedFrames();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(output.GetPlayedFrames(), paused);
  EXPECT_TRUE(output.IsPaused());

  // Changed while paused, so the new level begins exactly at the first frame after the pause.
  output.SetGain(0.5f);
  output.Resume();
  ASSERT_TRUE(WaitFor([&] { return output.GetPlayedFrames() > paused + 400; }));
  output.Stop();
  const auto stopped = output.GetPlayedFrames();
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(output.GetPlayedFrames(), stopped);
  EXPECT_FALSE(output.IsStarted());
  // Stopping with data left over does not count as draining.
  EXPECT_FALSE(output.IsDrained());

  // The frames played are the data in order: those before the pause at full level, those
  // after it at half level; silence only while paused.
  const auto full = Expected(data, 1.0f);
  std::lock_guard<std::mutex> lock(capture.mutex);
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < capture.samples.size(); i += 2) {
    if (capture.samples[i] == 0.0f && capture.samples[i + 1] == 0.0f) continue;
    // next counts samples and paused counts frames: with paused at 1000, samples 0 to 1999 are at
    // full level and 2000 onwards at half.
    const float gain = next < std::size_t(paused) * 2 ? 1.0f : 0.5f;
    ASSERT_FLOAT_EQ(capture.samples[i], full[next] * gain) << next;
    ASSERT_FLOAT_EQ(capture.samples[i + 1], full[next + 1] * gain) << next;
    next += 2;
  }
  // Ties the counter to the capture: the device got as many data frames as were counted.
  EXPECT_EQ(next, std::size_t(stopped) * 2);
}

TEST(AudioOutput, NullOutputChosenBySettingOrEnvironment) {
  const auto data = MakeS16(100);
  std::string error;
  {
    AudioOutput output(nullptr, OutputChoice{true});
    ASSERT_TRUE(output.Start({8000, 2, SampleKind::S16}, SourceOver(data), 1.0f, error));
    EXPECT_STREQ(output.DeviceName(), "null");
    EXPECT_FALSE(output.FallbackReason().empty());
  }
  ::setenv("TARVEX_AUDIO_OUTPUT", "null", 1);
  {
    // No device and a default choice, so the environment variable alone decides.
    AudioOutput output;
    ASSERT_TRUE(output.Start({8000, 2, SampleKind::S16}, SourceOver(data), 1.0f, error));
    EXPECT_STREQ(output.DeviceName(), "null");
    EXPECT_EQ(output.FallbackReason(), "环境变量 TARVEX_AUDIO_OUTPUT=null 关闭了声音输出");
    ASSERT_TRUE(WaitFor([&] { return output.IsDrained(); }));
    EXPECT_EQ(output.GetPlayedFrames(), 100);
  }
  ::unsetenv("TARVEX_AUDIO_OUTPUT");
  AudioOutput invalid(MakeNullDevice());
  // A sample rate of 0 is refused even with a null device supplied; there is no fallback for a bad
  // format.
  EXPECT_FALSE(invalid.Start({0, 2, SampleKind::S16}, SourceOver(data), 1.0f, error));
  EXPECT_FALSE(invalid.IsStarted());
}
