// The real PortAudio path, played into an ALSA configuration of this process's own: the
// default PCM is a file PCM that writes the raw frames it receives, over a null PCM.
#include "platform/audio/AudioOutput.h"
#include "platform/testing/StateWait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace tarvex::audio;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Points ALSA at a configuration in a directory of the test's own, so that the default output
// writes to a file there instead of reaching sound hardware. The environment is set in SetUp,
// before a test body opens PortAudio. JACK_NO_START_SERVER keeps a JACK client library from
// launching a server during device discovery.
class PortAudioFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    m_dir = fs::temp_directory_path() / ("tarvex-audio-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    m_raw = m_dir / "out.raw";
    const fs::path conf = m_dir / "asound.conf";
    // The exclamation mark replaces an existing default definition instead of merging with it.
    std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                        << m_raw.string() << "\"\n  format \"raw\"\n}\n"
                        << "pcm.null { type null }\n";
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    ::unsetenv("TARVEX_AUDIO_OUTPUT");
    ::setenv("JACK_NO_START_SERVER", "1", 1);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  fs::path m_dir;
  fs::path m_raw;
};

}  // namespace

TEST_F(PortAudioFile, InitialisesAndFindsTheConfiguredOutput) {
  std::string reason;
  std::vector<std::string> names;
  ASSERT_TRUE(ProbePortAudio(reason, &names)) << reason;
  EXPECT_FALSE(names.empty());
}

TEST_F(PortAudioFile, WritesTheSamplesAfterTheGain) {
  // 16-bit stereo, 0.3 s at 8 kHz, no zero sample.
  std::vector<unsigned char> data;
  for (int i = 0; i < 2400 * 2; ++i) {
    // Magnitudes run from 50 to 3049 with alternating sign, so leading zeros in the file can only
    // be silence.
    const auto v = std::int16_t((i * 53) % 3000 + 50) * ((i % 2) ? -1 : 1);
    data.push_back(std::uint8_t(v & 0xFF));
    data.push_back(std::uint8_t((std::uint16_t(v) >> 8) & 0xFF));
  }
  std::size_t pos = 0;
  auto source = [&](void* dest, std::int64_t length) -> std::int64_t {
    const std::size_t n = std::min<std::size_t>(std::size_t(length), data.size() - pos);
    std::memcpy(dest, data.data() + pos, n);
    pos += n;
    return std::int64_t(n);
  };
  std::vector<float> expected(data.size() / 2);
  ConvertToFloat(data.data(), expected.size(), SampleKind::S16, 0.1f, expected.data());

  {
    // The inner block destroys the output and its device before the file is read below.
    AudioOutput output(MakePortAudioDevice());
    std::string error;
    ASSERT_TRUE(output.Start({8000, 2, SampleKind::S16}, source, 0.1f, error)) << error;
    // Start also succeeds when the null device takes over, so the name proves that PortAudio is
    // really playing.
    ASSERT_STREQ(output.DeviceName(), "PortAudio") << output.FallbackReason();
    ASSERT_TRUE(WaitFor([&] { return output.IsDrained(); }));
    // Asked before Stop, while the device should still be running.
    EXPECT_TRUE(output.IsHealthy());
    output.Stop();
    EXPECT_EQ(output.GetPlayedFrames(), 2400);
  }

  std::ifstream in(m_raw, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
  // The file holds 4-byte floats; the division drops an incomplete last one.
  std::vector<float> written(raw.size() / 4);
  std::memcpy(written.data(), raw.data(), written.size() * 4);
  // The device may get silence before the first frame; the data follows in order.
  std::size_t first = 0;
  while (first < written.size() && written[first] == 0.0f) ++first;
  // Silence may also follow the data, so the file needs at least the 4800 expected samples, not
  // exactly that many.
  ASSERT_GE(written.size() - first, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_FLOAT_EQ(written[first + i], expected[i]) << i;
}
