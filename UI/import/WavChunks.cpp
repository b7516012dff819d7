/*
 * Finds the chunks of a RIFF WAVE file by absolute seeks, so the visitor may move the file
 * position freely.
 */
#include "import/WavChunks.h"

#include <cstring>

namespace tarvex::import {

bool WalkWavChunks(std::FILE* f, const std::function<bool(const WavChunk&)>& visit, int maxChunks) {
  unsigned char head[12];
  if (f == nullptr || fseeko(f, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, f) != sizeof head ||
      std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  std::int64_t pos = 12;
  for (int n = 0; n < maxChunks; ++n) {
    unsigned char header[8];
    if (fseeko(f, pos, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, f) != sizeof header) break;
    WavChunk chunk;
    std::memcpy(chunk.id, header, 4);
    chunk.body = pos + 8;
    chunk.size = std::uint32_t(header[4]) | std::uint32_t(header[5]) << 8 |
                 std::uint32_t(header[6]) << 16 | std::uint32_t(header[7]) << 24;
    if (!visit(chunk) || chunk.IsData()) break;
    // The pad byte is not counted in size: a 5-byte body at 20 puts the next header at 26.
    pos = chunk.body + std::int64_t(chunk.size) + (chunk.size & 1u);
  }
  // Also true when a short header or the visitor ended the walk early.
  return true;
}

}  // namespace tarvex::import
