#pragma once
// Sample formats of the streaming output and their conversion to the float frames that the
// devices are fed with.
#include <cstddef>
#include <cstdint>

namespace tarvex::audio {

enum class SampleKind {
  U8,   // unsigned 8-bit, 128 is silence
  S16,  // signed little-endian 16-bit
  S24,  // signed little-endian 24-bit, packed in three bytes
  S32,  // signed little-endian 32-bit
  F32,  // IEEE float, little-endian
};

struct AudioFormat {
  int sampleRate = 0;
  int channels = 0;
  SampleKind kind = SampleKind::S16;

  int BytesPerSample() const;
  int BlockAlign() const { return BytesPerSample() * channels; }
  bool IsValid() const;
};

// The sample kind for a bits-per-sample value of integer PCM (8, 16, 24, 32) or of float
// data (32). False for any other combination.
bool SampleKindFor(int bitsPerSample, bool isFloat, SampleKind& kind);

// The byte a silent stretch of data holds: 0x80 for unsigned 8-bit data, else 0.
unsigned char SilenceByte(SampleKind kind);

// Converts `samples` samples of the given kind to floats in -1..1 times gain. Float data is
// passed through times gain (no clipping: the device clips).
void ConvertToFloat(const unsigned char* src, std::size_t samples, SampleKind kind, float gain,
                    float* dest);

}  // namespace tarvex::audio
