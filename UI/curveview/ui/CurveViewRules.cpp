/*
 * Takes a file name from a path by text alone, and opens a recording to see whether its header
 * calls for the second loader.
 */
#include "curveview/ui/CurveViewRules.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "curveview/NoiseViewData.h"
#include "import/WavChunks.h"
#include "platform/os/UserFile.h"

std::string GetFileNameFromPath(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsLevelMeterRecording(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(tarvex::os::OpenUserFileStream(path), &std::fclose);
  if (!f) return false;
  // The text in the FACT chunk, before the data.
  bool levelMeter = false;
  tarvex::import::WalkWavChunks(f.get(), [&](const tarvex::import::WavChunk& chunk) {
    if (chunk.Id() != "fact" && chunk.Id() != "FACT") return true;
    // A chunk over 1 MiB is not read, so a damaged size cannot ask for a huge buffer; the answer
    // stays false, as after a short read.
    if (chunk.size <= (1u << 20)) {
      std::vector<char> body(chunk.size);
      if (std::fread(body.data(), 1, chunk.size, f.get()) == chunk.size)
        levelMeter = std::string_view(body.data(), body.size()).find("Modify:") != std::string_view::npos;
    }
    return false;
  });
  return levelMeter;
}
