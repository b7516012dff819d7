#pragma once
// The one walk over a RIFF WAVE file's chunks, for every reader of recordings (the loader, the
// player, the event sounds, the curve view's rules): from the "RIFF....WAVE" head on, each
// chunk's id, where its body starts and the size it states, up to the data chunk or the end of
// the file. Chunks are padded to even sizes.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

namespace tarvex::import {

struct WavChunk {
  char id[4];
  std::int64_t body;   // file offset of the chunk's body
  std::uint32_t size;  // the size the chunk states
  std::string_view Id() const { return std::string_view(id, 4); }
  bool IsData() const { return Id() == "data" || Id() == "DATA"; }
};

// Walks the chunks of the open file f (reading from its start): visit is called for each chunk,
// with the file positioned at its body; it returns false to stop the walk there. The walk also
// stops after the data chunk, at the end of the file, or after maxChunks chunks. False when f
// is no RIFF WAVE file.
bool WalkWavChunks(std::FILE* f, const std::function<bool(const WavChunk&)>& visit,
                   int maxChunks = 1 << 16);

}  // namespace tarvex::import
