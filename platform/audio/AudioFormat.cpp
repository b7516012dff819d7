/*
 * Describes raw sample data and turns it into floats. Integer samples are put together byte by
 * byte, so neither the host's byte order nor the alignment of the source matters, and are divided
 * by half their range, so the lowest value becomes -1 times gain.
 */
#include "platform/audio/AudioFormat.h"

#include <cstring>

namespace tarvex::audio {

int AudioFormat::BytesPerSample() const {
  switch (kind) {
    case SampleKind::U8: return 1;
    case SampleKind::S16: return 2;
    case SampleKind::S24: return 3;
    case SampleKind::S32: return 4;
    case SampleKind::F32: return 4;
  }
  // Reached only by a value outside the enum; IsValid rejects the format on this 0.
  return 0;
}

// A valid format has a BlockAlign above zero, which AudioOutput relies on when it divides by it.
bool AudioFormat::IsValid() const {
  return sampleRate > 0 && channels > 0 && channels <= 32 && BytesPerSample() > 0;
}

// On false, kind keeps its former value.
bool SampleKindFor(int bitsPerSample, bool isFloat, SampleKind& kind) {
  if (isFloat) {
    if (bitsPerSample != 32) return false;
    kind = SampleKind::F32;
    return true;
  }
  switch (bitsPerSample) {
    case 8: kind = SampleKind::U8; return true;
    case 16: kind = SampleKind::S16; return true;
    case 24: kind = SampleKind::S24; return true;
    case 32: kind = SampleKind::S32; return true;
    default: return false;
  }
}

unsigned char SilenceByte(SampleKind kind) { return kind == SampleKind::U8 ? 0x80 : 0; }

void ConvertToFloat(const unsigned char* src, std::size_t samples, SampleKind kind, float gain,
                    float* dest) {
  switch (kind) {
    case SampleKind::U8: {
      // Silence is 128, so 0 becomes -1, 128 becomes 0 and 255 becomes 127/128, each times gain.
      const float scale = gain / 128.0f;
      for (std::size_t i = 0; i < samples; ++i) dest[i] = (int(src[i]) - 128) * scale;
      break;
    }
    case SampleKind::S16: {
      const float scale = gain / 32768.0f;
      for (std::size_t i = 0; i < samples; ++i) {
        const auto v = std::int16_t(std::uint16_t(src[2 * i] | (src[2 * i + 1] << 8)));
        dest[i] = v * scale;
      }
      break;
    }
    case SampleKind::S24: {
      const float scale = gain / 8388608.0f;
      for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char* p = src + 3 * i;
        std::int32_t v = std::int32_t(p[0] | (p[1] << 8) | (std::uint32_t(p[2]) << 16));
        // Extends the sign of the 24-bit value: bytes FF FF FF give 16777215, less 16777216 is -1.
        if (v & 0x800000) v -= 0x1000000;
        dest[i] = v * scale;
      }
      break;
    }
    case SampleKind::S32: {
      // A float holds only 24 significant bits, so the product is formed in double and rounded
      // once at the end.
      const double scale = double(gain) / 2147483648.0;
      for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char* p = src + 4 * i;
        const auto v = std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                    (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
        dest[i] = float(v * scale);
      }
      break;
    }
    case SampleKind::F32: {
      for (std::size_t i = 0; i < samples; ++i) {
        float v;
        std::memcpy(&v, src + 4 * i, 4);
        dest[i] = v * gain;
      }
      break;
    }
  }
}

}  // namespace tarvex::audio
