/*
 * Plays bytes from a source through a ring buffer. The feeder thread calls Fill to copy source
 * bytes into the ring, and the device's thread calls Render to take them out as floats. The two
 * totals of bytes written and read only grow during a run, and their remainder by the ring size is
 * the position. Start fills the ring, starts a device and then the feeder; Stop ends the feeder
 * before the device.
 */
#include "platform/audio/AudioOutput.h"

#include "platform/os/Debug.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tarvex::audio {
namespace {
// The scratch buffer is sized once in Start, so Render need not allocate on the device's thread.
constexpr std::size_t kRenderScratchFrames = 4096;
}

AudioOutput::AudioOutput(std::unique_ptr<AudioDevice> device, OutputChoice choice)
    : m_device(std::move(device)), m_choice(choice) {}

AudioOutput::~AudioOutput() { Stop(); }

bool AudioOutput::Start(const AudioFormat& format, ByteSource source, float gain,
                        std::string& error) {
  Stop();
  if (!format.IsValid() || !source) {
    error = "采样格式无效";
    return false;
  }
  m_format = format;
  m_source = std::move(source);
  m_gain = gain;
  m_paused = false;
  m_playedFrames = 0;
  m_sourceEnded = false;
  m_writeTotal = 0;
  m_readTotal = 0;
  const std::size_t block = std::size_t(format.BlockAlign());
  // The division comes before the factor block, so a chunk is a whole number of frames; a very low
  // rate still gets one frame.
  std::size_t chunk = std::size_t(format.sampleRate) * kChunkMilliseconds / 1000 * block;
  chunk = std::max(chunk, block);
  m_ring.assign(chunk * (kBufferMilliseconds / kChunkMilliseconds), 0);
  m_fillScratch.resize(chunk);
  m_renderScratch.resize(kRenderScratchFrames * block);
  // The buffer is full before the first frame is asked for.
  while (!m_sourceEnded && RingSize() + chunk <= m_ring.size()) Fill(chunk);

  // A device given to the constructor, or kept from an earlier Start, is used as it is, and
  // neither the setting nor the environment is then looked at.
  if (!m_device) {
    if (m_choice.forceNull) {
      m_fallbackReason = "设置中关闭了声音输出";
    } else if (NullOutputRequestedByEnvironment()) {
      m_fallbackReason = "环境变量 TARVEX_AUDIO_OUTPUT=null 关闭了声音输出";
    } else {
      m_device = MakePortAudioDevice();
    }
    if (!m_device) m_device = MakeNullDevice();
  }
  auto render = [this](float* out, std::size_t frames) { Render(out, frames); };
  std::string deviceError;
  bool ok = false;
  for (int attempt = 0; attempt < kOpenAttempts && !ok; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = m_device->Start(format.sampleRate, format.channels, render, deviceError);
  }
  // A null device that fails is not replaced by another one. For other devices the null device
  // takes over and stays for later Starts.
  if (!ok && std::strcmp(m_device->Name(), "null") != 0) {
    m_fallbackReason = deviceError;
    m_deviceFailed = true;
    os::DebugPrintf("sound output: %s; playing without sound\n", deviceError.c_str());
    m_device = MakeNullDevice();
    ok = m_device->Start(format.sampleRate, format.channels, render, deviceError);
  }
  if (!ok) {
    error = deviceError;
    return false;
  }
  m_started = true;
  m_feederStop = false;
  m_feeder = std::thread([this] { FeederLoop(); });
  return true;
}

// Holding the render lock means that no block is half rendered when the flag changes: once this
// returns, Render hands out silence and leaves the ring as it is.
void AudioOutput::Pause() {
  std::lock_guard<std::mutex> lock(m_renderLock);
  m_paused = true;
}

void AudioOutput::Resume() {
  std::lock_guard<std::mutex> lock(m_renderLock);
  m_paused = false;
}

void AudioOutput::SetGain(float gain) {
  std::lock_guard<std::mutex> lock(m_renderLock);
  m_gain = gain;
}

// Joining the feeder first means the source is not called after this returns, but also that Stop
// waits for a source call in progress.
void AudioOutput::Stop() {
  if (!m_started) return;
  {
    std::lock_guard<std::mutex> lock(m_feederMutex);
    m_feederStop = true;
  }
  m_feederWake.notify_all();
  if (m_feeder.joinable()) m_feeder.join();
  if (m_device) m_device->Stop();
  m_started = false;
}

// The end flag is read before the ring: Fill adds the last bytes before it sets the flag, so they
// cannot be overlooked. A rest smaller than a frame can never play and counts as drained.
bool AudioOutput::IsDrained() const {
  return m_sourceEnded.load() && RingSize() < std::size_t(m_format.BlockAlign());
}

bool AudioOutput::IsHealthy() const { return !m_device || m_device->IsHealthy(); }

const char* AudioOutput::DeviceName() const { return m_device ? m_device->Name() : "none"; }

void AudioOutput::Render(float* out, std::size_t frames) {
  const std::size_t channels = std::size_t(m_format.channels);
  // The device's thread must not wait. If Pause, Resume or SetGain holds the lock, this block is
  // silent and the ring's data plays in a later one.
  std::unique_lock<std::mutex> lock(m_renderLock, std::try_to_lock);
  std::size_t done = 0;
  if (lock.owns_lock() && !m_paused.load()) {
    const std::size_t block = std::size_t(m_format.BlockAlign());
    const std::size_t available = RingSize() / block;
    const std::size_t n = std::min(frames, available);
    const float gain = m_gain.load();
    while (done < n) {
      const std::size_t step = std::min(n - done, kRenderScratchFrames);
      const std::size_t bytes = step * block;
      const std::size_t at = std::size_t(m_readTotal.load() % m_ring.size());
      // Data that runs past the ring's end is copied in two parts: with a ring of 100 bytes,
      // position 90 and 40 bytes wanted, 10 come from the end and 30 from the start.
      const std::size_t first = std::min(bytes, m_ring.size() - at);
      std::memcpy(m_renderScratch.data(), m_ring.data() + at, first);
      std::memcpy(m_renderScratch.data() + first, m_ring.data(), bytes - first);
      ConvertToFloat(m_renderScratch.data(), step * channels, m_format.kind, gain,
                     out + done * channels);
      // Advanced only after the copy, as this frees the room for Fill to overwrite.
      m_readTotal += bytes;
      done += step;
    }
    m_playedFrames += std::int64_t(n);
  }
  // Silence fills whatever the ring could not supply, and is not counted in m_playedFrames.
  std::fill(out + done * channels, out + frames * channels, 0.0f);
}

void AudioOutput::Fill(std::size_t maxBytes) {
  const std::size_t block = std::size_t(m_format.BlockAlign());
  std::size_t want = std::min(maxBytes, m_ring.size() - RingSize());
  want -= want % block;
  if (want == 0) return;
  // A negative result counts as 0 bytes. Anything short of want ends the source for good, so a
  // source must not return less just because it is slow.
  const std::int64_t got =
      std::clamp<std::int64_t>(m_source(m_fillScratch.data(), std::int64_t(want)), 0,
                               std::int64_t(want));
  const std::size_t n = std::size_t(got);
  const std::size_t at = std::size_t(m_writeTotal.load() % m_ring.size());
  const std::size_t first = std::min(n, m_ring.size() - at);
  std::memcpy(m_ring.data() + at, m_fillScratch.data(), first);
  std::memcpy(m_ring.data(), m_fillScratch.data() + first, n - first);
  m_writeTotal += n;
  if (n < want) m_sourceEnded = true;
}

void AudioOutput::FeederLoop() {
  const std::size_t chunk = m_fillScratch.size();
  std::unique_lock<std::mutex> lock(m_feederMutex);
  while (!m_feederStop) {
    // The source runs without the lock, so Stop can set its flag meanwhile. Refilling waits until
    // a whole chunk fits.
    lock.unlock();
    while (!m_sourceEnded && RingSize() + chunk <= m_ring.size()) Fill(chunk);
    lock.lock();
    m_feederWake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_feederStop; });
  }
}

}  // namespace tarvex::audio
