#pragma once
// The devices a stream plays on: PortAudio's default output, and a null device that consumes
// frames in real time without making a sound (machines without sound, CI). A device pulls
// float frames from its render function on its own thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvex::audio {

// Fills `frames` interleaved float frames of the device's channel count into out.
using RenderFunction = std::function<void(float* out, std::size_t frames)>;

class AudioDevice {
public:
  virtual ~AudioDevice() = default;
  // Opens the device for this rate and channel count and starts pulling from render. False
  // with the reason in error when the device cannot play.
  virtual bool Start(int sampleRate, int channels, RenderFunction render, std::string& error) = 0;
  // Stops pulling; no render call runs after this returns. Start may be called again.
  virtual void Stop() = 0;
  // False once the device has stopped on its own (lost or failed) while started.
  virtual bool IsHealthy() const = 0;
  virtual const char* Name() const = 0;
};

// Receives every block the null device renders (interleaved floats), on the device's thread.
using FrameCapture = std::function<void(const float* frames, std::size_t count, int channels)>;

// Plays in real time into nothing; capture, when given, sees each rendered block.
std::unique_ptr<AudioDevice> MakeNullDevice(FrameCapture capture = {});
// The default output device of PortAudio.
std::unique_ptr<AudioDevice> MakePortAudioDevice();

// The program's choice of output.
struct OutputChoice {
  bool forceNull = false;  // the user's setting: no sound output
};

// True when the environment asks for the null output (TARVEX_AUDIO_OUTPUT=null).
bool NullOutputRequestedByEnvironment();

// What PortAudio offers here: false with the reason when it cannot initialise or has no
// default output device; names holds the output-capable devices.
bool ProbePortAudio(std::string& reason, std::vector<std::string>* names = nullptr);

}  // namespace tarvex::audio
