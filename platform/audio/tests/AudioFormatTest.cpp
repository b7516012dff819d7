/*
 * Checks how raw sample bytes become floats and how the format helpers answer: which bit depths
 * are accepted, how large a frame is and which byte means silence. Both tests walk tables of
 * cases, so covering another layout mostly means adding a row. No device or thread takes part.
 */
#include "platform/audio/AudioFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tarvex::audio;

TEST(AudioFormat, ConvertsEachSampleKindWithGain) {
  auto f32 = [](float v) {
    std::vector<unsigned char> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  struct Case {
    SampleKind kind;
    std::vector<unsigned char> bytes;
    float gain;
    std::vector<float> expected;
  };
  // Bytes are little-endian and the negative limit is full scale: S16 00 80 is -32768 and gives
  // -1.0, while FF 7F is 32767 and stays just under 1. U8 is centred on 0x80, so 0xC0 gives (192 -
  // 128) / 128 = 0.5.
  const std::vector<Case> cases = {
      {SampleKind::U8, {0x80, 0xFF, 0x00, 0xC0}, 1.0f, {0.0f, 127 / 128.0f, -1.0f, 0.5f}},
      {SampleKind::U8, {0x00}, 0.5f, {-0.5f}},
      {SampleKind::S16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0xFF, 0xFF}, 1.0f,
       {-1.0f, 32767 / 32768.0f, 0.5f, -1 / 32768.0f}},
      {SampleKind::S16, {0x00, 0x40}, 0.1f, {0.05f}},
      {SampleKind::S24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF},
       1.0f, {-1.0f, 8388607 / 8388608.0f, 0.5f, -1 / 8388608.0f}},
      {SampleKind::S32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0},
       1.0f, {-1.0f, 0.5f, -0.5f}},
      {SampleKind::S32, {0x00, 0x00, 0x00, 0x40}, 0.01f, {0.005f}},
  };
  for (const auto& c : cases) {
    // No expected value is near 99, so a sample the conversion leaves unwritten fails the
    // comparison.
    std::vector<float> out(c.expected.size(), 99.0f);
    ConvertToFloat(c.bytes.data(), out.size(), c.kind, c.gain, out.data());
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_NEAR(out[i], c.expected[i], 1e-6) << "kind " << int(c.kind) << " sample " << i;
  }
  std::vector<unsigned char> floats = f32(0.25f);
  const auto more = f32(-2.0f);  // out of range passes through
  floats.insert(floats.end(), more.begin(), more.end());
  float out[2];
  // -2.0 * 0.5 is -1.0; clamping the input to -1 before the gain would give -0.5.
  ConvertToFloat(floats.data(), 2, SampleKind::F32, 0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 0.125f);
  EXPECT_FLOAT_EQ(out[1], -1.0f);
}

TEST(AudioFormat, KindsSizesAndSilence) {
  struct Case {
    int bits;
    bool isFloat;
    bool ok;
    SampleKind kind;
    int bytes;
  };
  const Case cases[] = {{8, false, true, SampleKind::U8, 1},   {16, false, true, SampleKind::S16, 2},
                        {24, false, true, SampleKind::S24, 3}, {32, false, true, SampleKind::S32, 4},
                        {32, true, true, SampleKind::F32, 4},  {12, false, false, {}, 0},
                        {64, true, false, {}, 0},              {16, true, false, {}, 0}};
  for (const auto& c : cases) {
    SampleKind kind = SampleKind::S16;
    ASSERT_EQ(SampleKindFor(c.bits, c.isFloat, kind), c.ok) << c.bits;
    // A refused depth has no kind or size to compare.
    if (!c.ok) continue;
    EXPECT_EQ(kind, c.kind);
    AudioFormat f{48000, 2, kind};
    // Two channels: 24-bit samples make a 6-byte frame.
    EXPECT_EQ(f.BlockAlign(), 2 * c.bytes);
  }
  // Unsigned samples rest at their midpoint; a zero byte would be -1.0, not silence.
  EXPECT_EQ(SilenceByte(SampleKind::U8), 0x80);
  EXPECT_EQ(SilenceByte(SampleKind::S24), 0);
  EXPECT_FALSE((AudioFormat{0, 2, SampleKind::S16}.IsValid()));
  EXPECT_FALSE((AudioFormat{8000, 0, SampleKind::S16}.IsValid()));
}
