#pragma once
// A streaming output: a feeder thread reads the data from a source into a ring buffer of a
// few seconds ahead, the device's thread converts it to floats with the volume gain applied
// and counts the frames played (64-bit). Pause holds the counter, resume continues, stop
// ends the stream. When the chosen device cannot play, the null device plays instead, so
// position and timing behave the same on machines without sound.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioFormat.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::audio {

// Copies up to length bytes into dest and answers how many it copied; fewer than asked (0
// included) means the data has ended. Called on the feeder thread.
using ByteSource = std::function<std::int64_t(void* dest, std::int64_t length)>;

class AudioOutput {
public:
  // Seconds of data the ring buffer holds ahead of the device, and the feeder's step.
  static constexpr int kBufferMilliseconds = 4000;
  static constexpr int kChunkMilliseconds = 200;
  // Attempts to open a device before the null device takes over.
  static constexpr int kOpenAttempts = 3;

  // device: the device to try first (null: the choice and the environment decide).
  explicit AudioOutput(std::unique_ptr<AudioDevice> device = nullptr, OutputChoice choice = {});
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Fills the buffer from source, then starts the device and the feeder. False, with the
  // reason in error, for an invalid format or when even the null device cannot start.
  bool Start(const AudioFormat& format, ByteSource source, float gain, std::string& error);
  // The counter stops and the device is fed silence; no frame is counted after Pause returns.
  void Pause();
  void Resume();
  // Ends the device and the feeder; the counter keeps its value.
  void Stop();
  void SetGain(float gain);
  float GetGain() const { return m_gain.load(); }

  std::int64_t GetPlayedFrames() const { return m_playedFrames.load(); }
  bool IsStarted() const { return m_started; }
  bool IsPaused() const { return m_paused.load(); }
  // The source has ended and every frame of it has been played.
  bool IsDrained() const;
  // False when the device stopped on its own during playback.
  bool IsHealthy() const;
  // The device in use ("null" or "PortAudio"), and why the null device was chosen, if so.
  const char* DeviceName() const;
  const std::string& FallbackReason() const { return m_fallbackReason; }
  // True when the null device plays because the chosen device could not be opened (not
  // because no sound was asked for).
  bool DeviceFailed() const { return m_deviceFailed; }
  const AudioFormat& Format() const { return m_format; }

private:
  void Render(float* out, std::size_t frames);
  void FeederLoop();
  // Reads from the source into the ring until it is full or the source ends.
  void Fill(std::size_t maxBytes);
  std::size_t RingSize() const { return m_writeTotal.load() - m_readTotal.load(); }

  std::unique_ptr<AudioDevice> m_device;
  OutputChoice m_choice;
  std::string m_fallbackReason;
  bool m_deviceFailed = false;
  AudioFormat m_format;
  ByteSource m_source;
  std::vector<unsigned char> m_ring;
  std::atomic<std::uint64_t> m_writeTotal{0};  // bytes ever written into the ring
  std::atomic<std::uint64_t> m_readTotal{0};   // bytes ever taken out of it
  std::vector<unsigned char> m_fillScratch;
  std::vector<unsigned char> m_renderScratch;
  std::atomic<bool> m_sourceEnded{false};
  std::atomic<std::int64_t> m_playedFrames{0};
  std::atomic<float> m_gain{1.0f};
  std::atomic<bool> m_paused{false};
  std::mutex m_renderLock;  // held by Render; control calls take it to act between renders
  bool m_started = false;
  std::thread m_feeder;
  std::mutex m_feederMutex;
  std::condition_variable m_feederWake;
  bool m_feederStop = false;
};

}  // namespace tarvex::audio
