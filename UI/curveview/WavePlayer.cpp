/*
 * Feeds a recording's bytes from its sample store to the sound output. A segment passes through
 * Open, Setup and PlayBuffer in that order: Open checks the file's format and keeps the length,
 * Setup makes the output, and PlayBuffer starts it with a callback that reads the store. The
 * callback holds bare pointers to the player and the store, so both must outlive the running
 * output.
 */
#include "curveview/WavePlayer.h"

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "foundation/VirtualMemoryManage.h"
#include "import/WavChunks.h"
#include "platform/os/UserFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using tarvex::audio::AudioFormat;
using tarvex::audio::AudioOutput;

namespace {

std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
  // Each byte is widened before its shift; a top byte of 0x80 or more would otherwise shift into
  // the sign bit of an int.
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

int ReadWaveFileFormat(const std::string& path, WaveFileFormat& format) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(tarvex::os::OpenUserFileStream(path), &std::fclose);
  if (!in) return 4082;
  // Stays in force when the chunk is missing, too short or cut off; those paths return without
  // touching it.
  int result = 4083;  // no format chunk before the data
  const bool wave = tarvex::import::WalkWavChunks(in.get(), [&](const tarvex::import::WavChunk& chunk) {
    if (chunk.Id() != "fmt ") return true;
    unsigned char body[40] = {};
    // A longer chunk is read only up to 40 bytes, and a shorter one leaves the rest of body zero.
    const std::size_t n = std::min<std::size_t>(chunk.size, sizeof body);
    if (chunk.size < 16 || std::fread(body, 1, n, in.get()) != n) return false;
    WaveFileFormat f;
    f.formatTag = Le16(body);
    f.channels = Le16(body + 2);
    f.samplesPerSec = Le32(body + 4);
    f.avgBytesPerSec = Le32(body + 8);
    f.blockAlign = Le16(body + 12);
    f.bitsPerSample = Le16(body + 14);
    // A 16-byte chunk has no extra-size field, so extraSize keeps its 0.
    if (n >= 18) f.extraSize = Le16(body + 16);
    if (f.formatTag == kFormatExtensible) {
      // The extension is 22 bytes after the first 18, which makes the full 40.
      if (n < 40 || f.extraSize < 22) return false;
      f.validBitsPerSample = Le16(body + 18);
      f.channelMask = Le32(body + 20);
      // The sub-format GUID begins at byte 24, and its first two bytes carry the plain format tag.
      f.subFormatTag = Le16(body + 24);
    }
    // Written only here, so the caller's format is unchanged on failure.
    format = f;
    result = 0;
    return false;
  });
  return wave ? result : 4008;
}

bool ToAudioFormat(const WaveFileFormat& file, AudioFormat& format) {
  std::uint16_t tag = file.formatTag;
  if (tag == kFormatExtensible) tag = file.subFormatTag;
  if (tag != kFormatPcm && tag != kFormatFloat) return false;
  AudioFormat f;
  f.sampleRate = int(file.samplesPerSec);
  f.channels = file.channels;
  if (!tarvex::audio::SampleKindFor(file.bitsPerSample, tag == kFormatFloat, f.kind))
    return false;
  if (!f.IsValid()) return false;
  format = f;
  return true;
}

WavePlayer::WavePlayer() { Init(); }

WavePlayer::~WavePlayer() { Destroy(); }

int WavePlayer::AttenuationFromVolume(int volume) {
  volume = std::clamp(volume, 0, 100);
  // Linear in hundredths of a decibel: volume 50 gives -50 x 4000 / 100 = -2000, a gain of 0.1.
  // Volume 0 gives -4000, a gain of 0.01, which is quiet but not silence.
  return (volume - 100) * 4000 / 100;
}

float WavePlayer::GainFromAttenuation(int attenuation) {
  return float(std::pow(10.0, attenuation / 2000.0));
}

void WavePlayer::Init() {
  // Stops the output first, since its callback still uses the source and read position cleared
  // below.
  Close();
  m_dataEnd = 0;
  m_start = 0;
  m_fileFormat = {};
  m_format = {};
  m_streaming = 1;
  m_attenuation = 0;
  m_source = nullptr;
  m_readPos = 0;
}

bool WavePlayer::Open(VirtualMemoryManage* source, std::int64_t start, std::int64_t length,
                      const std::string& path, int streaming) {
  (void)start;
  Close();
  m_streaming = streaming;
  m_source = source;
  WaveFileFormat file;
  const int failure = ReadWaveFileFormat(path, file);
  if (failure == 4082) {
    DocMessageBox(path + LoadStr(4082));
    return false;
  }
  if (failure != 0) {
    DocMessageBox(LoadStr(failure));
    return false;
  }
  if (!ToAudioFormat(file, m_format)) {
    DocMessageBox(LoadStr(4010));
    return false;
  }
  m_fileFormat = file;
  m_open = true;
  m_dataEnd = length;
  // Tested after the format, so a file with a bad format is reported as such even when the segment
  // is empty.
  if (length <= 0 || !source) {
    DocMessageBox(LoadStr(4080));
    m_open = false;
    return false;
  }
  return true;
}

bool WavePlayer::Setup(int attenuation) {
  if (!m_open) return false;
  // The old output goes before the new one is made; assigning alone would have both alive for a
  // moment.
  m_output.reset();
  m_output = std::make_unique<AudioOutput>(m_factory ? m_factory() : nullptr, m_choice);
  m_attenuation = attenuation;
  return true;
}

bool WavePlayer::PlayBuffer(std::int64_t start) {
  m_readPos = 0;
  if (!m_output) return false;
  m_start = start;
  // m_dataEnd holds a length until here and an end position afterwards: length 500 from byte 1000
  // becomes 1500. A second call needs a new Open, or the start would be added twice.
  m_dataEnd += start;
  m_readPos = start;
  const std::int64_t end = m_dataEnd;
  VirtualMemoryManage* store = m_source;
  auto source = [this, store, end](void* dest, std::int64_t length) -> std::int64_t {
    // Cuts the last request at the segment's end: with end 1500 and read position 1400, a request
    // for 256 bytes gets 100, and the next gets 0.
    const std::int64_t want = std::min(length, end - m_readPos);
    if (want <= 0) return 0;
    const std::int64_t before = m_readPos;
    if (!store->ReadBytes(dest, want, m_readPos)) return 0;
    // The count is how far ReadBytes moved m_readPos.
    return m_readPos - before;
  };
  std::string error;
  if (!m_output->Start(m_format, source, GainFromAttenuation(m_attenuation), error)) {
    DocMessageBox(LoadStr(4084) + "\n" + error);
    // With the output gone, GetPlayedBytes falls back to m_start.
    m_output.reset();
    return false;
  }
  if (m_output->DeviceFailed() && !m_toldSilent) {
    // Playback goes on without sound (the position still moves); the user is told once why.
    m_toldSilent = true;
    DocMessageBox(std::string(kNoSoundText) + m_output->FallbackReason() + "\n" + kNoSoundHint);
  }
  return true;
}

void WavePlayer::StopBuffer() {
  if (m_output) m_output->Stop();
}

void WavePlayer::Close() {
  if (m_output) m_output->Stop();
  // Repeated calls do no harm. m_start and m_dataEnd survive, so the positions can still be asked
  // for.
  m_output.reset();
  m_open = false;
}

std::int64_t WavePlayer::GetPlayedBytes() const {
  if (!m_output) return m_start;
  // Played frames count from this start, so the start is added: 1000 plus 50 frames of 4 bytes is
  // 1200.
  return m_start + m_output->GetPlayedFrames() * m_format.BlockAlign();
}

bool WavePlayer::SetVolume(int attenuation) {
  if (!m_open || !m_output) return false;
  m_attenuation = attenuation;
  m_output->SetGain(GainFromAttenuation(attenuation));
  return true;
}

void WavePlayer::Pause() {
  if (m_output) m_output->Pause();
}

void WavePlayer::Resume() {
  if (m_output) m_output->Resume();
}
