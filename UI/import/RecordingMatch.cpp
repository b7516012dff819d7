/*
 * Filters a list of found files down to the recordings whose start time, read from each file's
 * header, fits a given span.
 */
#include "import/RecordingMatch.h"

#include "import/WavFileLoader.h"

bool RecordingStartInSpan(std::int64_t recordingStart, std::int64_t start, std::int64_t end) {
  // For the span 100 to 160, starts from 99 to 161 match.
  return start - 1 <= recordingStart && recordingStart <= end + 1;
}

std::vector<std::string> RecordingsOfSpan(const std::vector<tarvex::os::FoundFile>& files, std::int64_t start,
                                          std::int64_t end,
                                          const std::function<void(const std::string& path, int read)>& read) {
  std::vector<std::string> found;
  int count = 0;
  for (const tarvex::os::FoundFile& f : files) {
    if (f.isDirectory) continue;
    const std::string path = f.path.string();
    std::int64_t time = 0;
    if (!ReadWavStartTime(path, time)) continue;
    ++count;
    if (RecordingStartInSpan(time, start, end)) found.push_back(path);
    // Outside the match test, so starts that miss the span are reported too.
    if (read) read(path, count);
  }
  return found;
}
