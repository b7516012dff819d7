/*
 * Plays one WAV recording at a time through an AudioOutput. Play first stops what is running, then
 * checks the format, locates the samples and opens the file for a callback that hands out its
 * bytes. The new output becomes a member only after it has started, so a failed Play leaves no
 * sound and an empty Current().
 */
#include "resultviews/EventSound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "curveview/WavePlayer.h"
#include "import/WavChunks.h"
#include "platform/os/ErrorText.h"
#include "platform/os/UserFile.h"

namespace eventsview {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool FindWaveData(const std::filesystem::path& path, WaveData& data) {
  File file(tarvex::os::OpenUserFileStream(path));
  if (!file) return false;
  std::error_code ec;
  const std::int64_t size = std::int64_t(std::filesystem::file_size(path, ec));
  if (ec) return false;
  bool found = false;
  tarvex::import::WalkWavChunks(file.get(), [&](const tarvex::import::WavChunk& chunk) {
    if (!chunk.IsData()) return true;
    data.offset = chunk.body;
    // A chunk size that runs past the end of the file is cut: 1000 bytes declared at offset 44 of
    // a 544-byte file give 500.
    data.length = std::min<std::int64_t>(chunk.size, size - data.offset);
    found = data.length > 0;
    return false;
  });
  return found;
}

EventSound::~EventSound() { Stop(); }

void EventSound::Stop() {
  if (m_output) m_output->Stop();
  m_output.reset();
  m_current.clear();
}

bool EventSound::Play(const std::filesystem::path& wav, std::string& error) {
  Stop();
  WaveFileFormat fileFormat;
  tarvex::audio::AudioFormat format;
  WaveData data;
  if (ReadWaveFileFormat(wav.string(), fileFormat) != 0 || !ToAudioFormat(fileFormat, format) ||
      !FindWaveData(wav, data)) {
    error = wav.string() + "：不是可以播放的wav录音";
    return false;
  }
  std::shared_ptr<std::FILE> file(tarvex::os::OpenUserFileStream(wav), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!file || fseeko(file.get(), data.offset, SEEK_SET) != 0) {
    error = tarvex::os::CannotOpenText(wav.string(), file ? errno : tarvex::os::UserFileError(wav));
    return false;
  }
  // The feeder thread reads the samples straight from the file.
  auto left = std::make_shared<std::int64_t>(data.length);
  // Copies of this callback share the file and the count of bytes left; the last one to go closes
  // the file. The count stops at the end of the data chunk, so chunks behind it are not played as
  // samples.
  auto source = [file, left](void* dest, std::int64_t length) -> std::int64_t {
    const std::int64_t want = std::min(length, *left);
    if (want <= 0) return 0;
    const std::size_t got = std::fread(dest, 1, std::size_t(want), file.get());
    *left -= std::int64_t(got);
    return std::int64_t(got);
  };
  auto output = std::make_unique<tarvex::audio::AudioOutput>(m_factory ? m_factory() : nullptr,
                                                              m_choice);
  if (!output->Start(format, source, 1.0f, error)) return false;
  m_output = std::move(output);
  m_current = wav;
  ++m_started;
  return true;
}

}  // namespace eventsview
