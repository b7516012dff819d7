#pragma once
// The sound of an event in the events list: a WAV recording played through the program's own
// sound output (the one the curve view plays through). One sound plays at a time: a new
// request stops the one playing and takes its place.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace eventsview {

// Where a WAV file's samples lie: the "data" chunk found by walking the RIFF chunks.
struct WaveData {
  std::int64_t offset = 0;  // file offset of the first sample byte
  std::int64_t length = 0;  // bytes of samples (cut to what the file holds)
};
// False when the file does not open, is no RIFF WAVE file or has no data chunk.
bool FindWaveData(const std::filesystem::path& path, WaveData& data);

class EventSound {
 public:
  // Makes the device of each sound; by default the output picks one (PortAudio or null).
  using DeviceFactory = std::function<std::unique_ptr<tarvex::audio::AudioDevice>()>;

  EventSound() = default;
  ~EventSound();
  EventSound(const EventSound&) = delete;
  EventSound& operator=(const EventSound&) = delete;

  // Stops the sound playing, if any, and starts the file's. False, with the reason in error,
  // when the file is no playable WAV recording or the output cannot start (nothing plays then).
  bool Play(const std::filesystem::path& wav, std::string& error);
  void Stop();

  // The file playing (empty when none has started, or after Stop).
  const std::filesystem::path& Current() const { return m_current; }
  // The output of the current sound (null when none).
  const tarvex::audio::AudioOutput* Output() const { return m_output.get(); }
  // How many sounds have been started.
  int Started() const { return m_started; }

  void SetDeviceFactory(DeviceFactory factory) { m_factory = std::move(factory); }
  void SetOutputChoice(tarvex::audio::OutputChoice choice) { m_choice = choice; }

 private:
  std::unique_ptr<tarvex::audio::AudioOutput> m_output;
  std::filesystem::path m_current;
  int m_started = 0;
  DeviceFactory m_factory;
  tarvex::audio::OutputChoice m_choice;
};

}  // namespace eventsview
