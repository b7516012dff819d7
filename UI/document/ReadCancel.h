#pragma once
// The one cancel check of a file read. Every reader reads its file through a line reader
// (TextLineReader, GbkLineReader) given the read's cancel flag: once the flag is set, the
// reader's next read of a line throws ReadCancelled, whatever the reader does with the lines
// (keeps them, skips them). The read ends there without a word and is never taken (a reader
// that looks at the flag itself ends the same way: it throws ReadCancelled, never returns done).
#include <atomic>

namespace tarvex::import {

struct ReadCancelled {};

// Throws ReadCancelled when cancel is given and set.
inline void CheckReadCancel(const std::atomic<bool>* cancel) {
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw ReadCancelled{};
}

}  // namespace tarvex::import
