/*
 * Two ways to pull float frames from a render function: a thread that follows the steady clock,
 * and a PortAudio stream on the default output. Both devices begin Start with Stop, so a second
 * Start replaces the first run, and both destructors stop too, because the rendering side uses the
 * object's members. What the two sides share is a flag under a mutex in one device and atomics in
 * the other. The free functions at the end make the devices and report what output is available.
 */
#include "platform/audio/AudioDevice.h"

#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvex::audio {
namespace {

// The causes told to the user are Chinese; the library's own words follow in brackets.
constexpr const char* kNoOutputDevice = "没有可用的声音输出设备";

std::string LibraryCause(const char* cause, PaError err) {
  return std::string(cause) + "（PortAudio：" + Pa_GetErrorText(err) + "）";
}

// Renders in real time from a thread of its own, 10 ms at a time.
class NullDevice final : public AudioDevice {
public:
  explicit NullDevice(FrameCapture capture) : m_capture(std::move(capture)) {}
  ~NullDevice() override { Stop(); }

  bool Start(int sampleRate, int channels, RenderFunction render, std::string& error) override {
    Stop();
    if (sampleRate <= 0 || channels <= 0) {
      error = "采样率或声道数无效";
      return false;
    }
    // Stop has joined the earlier thread, so nothing else reads m_stop here and it needs no lock.
    m_stop = false;
    m_thread = std::thread([this, sampleRate, channels, render = std::move(render)] {
      Run(sampleRate, channels, render);
    });
    return true;
  }

  void Stop() override {
    {
      // Run tests the flag while holding this mutex. Without the lock the notify could fall
      // between its test and its wait, and would go unnoticed until the 10 ms ran out.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  bool IsHealthy() const override { return true; }
  const char* Name() const override { return "null"; }

private:
  // The amount to render comes from the total time since the start, not from the length of each
  // wait, so late wakes do not add up to a drift. At 44100 Hz a wake after 10 ms finds 441 frames
  // due; if the next comes at 60 ms, 2646 are due and the missing 2205 go out as blocks of 1024,
  // 1024 and 157.
  void Run(int sampleRate, int channels, const RenderFunction& render) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kBlock = 1024;
    std::vector<float> block(kBlock * std::size_t(channels));
    const auto start = Clock::now();
    std::int64_t rendered = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      // The callbacks run without the lock, so Stop can set the flag meanwhile; it is read again
      // once the due frames are rendered.
      lock.unlock();
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      const std::int64_t due = elapsed * sampleRate / 1000000;
      while (rendered < due) {
        const auto n = std::size_t(std::min<std::int64_t>(due - rendered, kBlock));
        render(block.data(), n);
        if (m_capture) m_capture(block.data(), n, channels);
        rendered += std::int64_t(n);
      }
      lock.lock();
      m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop; });
    }
  }

  FrameCapture m_capture;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
};

// Pa_Initialize and Pa_Terminate have to be paired: m_initialised records an open pair, and the
// later failure paths of Start close it through Terminate. PortAudio holds a pointer to this
// object as user data, so the object must outlive the stream.
class PortAudioDevice final : public AudioDevice {
public:
  ~PortAudioDevice() override { Stop(); }

  bool Start(int sampleRate, int channels, RenderFunction render, std::string& error) override {
    Stop();
    PaError err = Pa_Initialize();
    if (err != paNoError) {
      error = LibraryCause("无法启动声音系统", err);
      return false;
    }
    m_initialised = true;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
      error = kNoOutputDevice;
      Terminate();
      return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = channels;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info ? info->defaultHighOutputLatency : 0.1;
    // In place before the stream exists, since Callback calls it without a check.
    m_render = std::move(render);
    m_channels = channels;
    err = Pa_OpenStream(&m_stream, nullptr, &out, sampleRate, paFramesPerBufferUnspecified,
                        paNoFlag, &PortAudioDevice::Callback, this);
    if (err != paNoError) {
      error = LibraryCause("无法打开声音输出设备", err);
      m_stream = nullptr;
      Terminate();
      return false;
    }
    // PortAudio accepts this callback only while the stream is stopped, so it is set before
    // Pa_StartStream.
    Pa_SetStreamFinishedCallback(m_stream, &PortAudioDevice::Finished);
    // Set before the start, so that Finished counts a stream that ends at once as lost.
    m_running = true;
    m_lost = false;
    err = Pa_StartStream(m_stream);
    if (err != paNoError) {
      error = LibraryCause("无法启动声音输出设备", err);
      m_running = false;
      Pa_CloseStream(m_stream);
      m_stream = nullptr;
      Terminate();
      return false;
    }
    return true;
  }

  void Stop() override {
    if (m_stream) {
      // Cleared first: stopping the stream also leads to Finished, which would otherwise take this
      // wanted stop for a lost device.
      m_running = false;
      Pa_StopStream(m_stream);
      Pa_CloseStream(m_stream);
      m_stream = nullptr;
    }
    Terminate();
  }

  bool IsHealthy() const override { return !m_lost.load(); }
  const char* Name() const override { return "PortAudio"; }

private:
  void Terminate() {
    if (m_initialised) Pa_Terminate();
    m_initialised = false;
  }

  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    auto* me = static_cast<PortAudioDevice*>(self);
    me->m_render(static_cast<float*>(output), frames);
    return paContinue;
  }

  static void Finished(void* self) {
    auto* me = static_cast<PortAudioDevice*>(self);
    if (me->m_running.load()) me->m_lost = true;
  }

  PaStream* m_stream = nullptr;
  bool m_initialised = false;
  int m_channels = 0;
  RenderFunction m_render;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_lost{false};
};

}  // namespace

std::unique_ptr<AudioDevice> MakeNullDevice(FrameCapture capture) {
  return std::make_unique<NullDevice>(std::move(capture));
}

std::unique_ptr<AudioDevice> MakePortAudioDevice() { return std::make_unique<PortAudioDevice>(); }

bool NullOutputRequestedByEnvironment() {
  const char* value = std::getenv("TARVEX_AUDIO_OUTPUT");
  return value && std::strcmp(value, "null") == 0;
}

// PortAudio counts its initialisations, so this pair does not end a stream that is open elsewhere
// in the process. Names are appended, not replaced, and may be there even when the result is false
// for want of a default device.
bool ProbePortAudio(std::string& reason, std::vector<std::string>* names) {
  const PaError err = Pa_Initialize();
  if (err != paNoError) {
    reason = LibraryCause("无法启动声音系统", err);
    return false;
  }
  const PaDeviceIndex count = Pa_GetDeviceCount();
  // A null names skips the listing, and so does a negative count, which is PortAudio's way to
  // return an error.
  for (PaDeviceIndex i = 0; names && i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && info->maxOutputChannels > 0) names->push_back(info->name ? info->name : "");
  }
  const bool ok = Pa_GetDefaultOutputDevice() != paNoDevice;
  if (!ok) reason = kNoOutputDevice;
  Pa_Terminate();
  return ok;
}

}  // namespace tarvex::audio
