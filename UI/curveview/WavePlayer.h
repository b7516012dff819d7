#pragma once
// The curve view's player: streams one segment of a recording's data from its sample store to
// the sound output. The file's "fmt " chunk gives the sample format; the samples themselves
// come from the store. Counters are 64-bit, so recordings over 2 GB play and stop in place.
#include "platform/audio/AudioOutput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VirtualMemoryManage;

// The format chunk of a WAV file, read with its real size (16, 18 or 40 bytes).
struct WaveFileFormat {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;
  std::uint16_t validBitsPerSample = 0;  // extensible format only
  std::uint32_t channelMask = 0;         // extensible format only
  std::uint16_t subFormatTag = 0;        // extensible format only: 1 PCM, 3 float
};

// Reads the format of the WAV file at path. 0 on success, else the id of the text that says
// why: 4082 the file does not open, 4008 no RIFF WAVE file, 4083 no usable "fmt " chunk.
int ReadWaveFileFormat(const std::string& path, WaveFileFormat& format);
// The output's format for a file format: integer PCM of 8, 16, 24 or 32 bits and 32-bit
// float, plain or extensible. False for anything else.
bool ToAudioFormat(const WaveFileFormat& file, tarvex::audio::AudioFormat& format);

class WavePlayer {
public:
  // What the player says, once, when the sound device cannot be opened and the segment plays
  // on without sound: the first text, the device's reason (Chinese, the sound library's words
  // at most in brackets), a new line, the second.
  static constexpr const char* kNoSoundText = "无法打开声音输出：";
  static constexpr const char* kNoSoundHint = "播放照常进行（位置照常前进），但没有声音。";
  // Makes the device of each segment; by default the output picks one (PortAudio or null).
  using DeviceFactory = std::function<std::unique_ptr<tarvex::audio::AudioDevice>()>;

  WavePlayer();
  ~WavePlayer();
  WavePlayer(const WavePlayer&) = delete;
  WavePlayer& operator=(const WavePlayer&) = delete;

  // Attenuation (hundredths of a decibel) for a volume of 0..100 (clamped): 0 at 100, -4000
  // at 0.
  static int AttenuationFromVolume(int volume);
  // The gain of an attenuation: 10^(attenuation / 2000).
  static float GainFromAttenuation(int attenuation);

  void Init();
  // Takes the segment: its data comes from source, length bytes from the start given to
  // PlayBuffer; the format from the file at path. False, with the reason shown, when the file
  // does not open, is no WAV file, has no usable format or the length is 0.
  bool Open(VirtualMemoryManage* source, std::int64_t start, std::int64_t length,
            const std::string& path, int streaming);
  // Prepares the output at this attenuation. False when no segment is open.
  bool Setup(int attenuation);
  // Starts playing the data from byte start (after the data's header) to start + length.
  // False, with the reason shown, when the output cannot start.
  bool PlayBuffer(std::int64_t start);
  void StopBuffer();
  void Close();
  void Destroy() { Close(); }
  // The byte position in the data of the sound played so far.
  std::int64_t GetPlayedBytes() const;
  // Applies a new attenuation to the playing segment; false when none is open and set up.
  bool SetVolume(int attenuation);
  void Pause();
  void Resume();

  bool IsOpen() const { return m_open; }
  // The byte position where the segment ends.
  std::int64_t GetDataEnd() const { return m_dataEnd; }
  const WaveFileFormat& GetFileFormat() const { return m_fileFormat; }
  int GetAttenuation() const { return m_attenuation; }
  // The output of the current segment (null before Setup).
  const tarvex::audio::AudioOutput* Output() const { return m_output.get(); }

  void SetDeviceFactory(DeviceFactory factory) { m_factory = std::move(factory); }
  void SetOutputChoice(tarvex::audio::OutputChoice choice) { m_choice = choice; }

private:
  bool m_open = false;
  std::int64_t m_dataEnd = 0;
  std::int64_t m_start = 0;
  WaveFileFormat m_fileFormat;
  tarvex::audio::AudioFormat m_format;
  int m_streaming = 1;
  int m_attenuation = 0;
  VirtualMemoryManage* m_source = nullptr;
  std::int64_t m_readPos = 0;  // the feeder's read position (bytes after the data's header)
  std::unique_ptr<tarvex::audio::AudioOutput> m_output;
  DeviceFactory m_factory;
  bool m_toldSilent = false;  // the no-sound message was shown for this player
  tarvex::audio::OutputChoice m_choice;
};
