/*
 * Keeps at most one spare heap buffer per thread, passed from a closing reader to the next that
 * opens. Ownership moves between the caller's unique_ptr and the thread's slot, so one side at a
 * time frees it.
 */
#include "import/SpareReadBuffer.h"

namespace tarvex::import {

namespace {

// The largest buffer kept for the next reader.
constexpr std::size_t kKeptBytes = 256 << 10;

struct SpareBuffer {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  bool gone = false;  // the thread is ending
  ~SpareBuffer() {
    delete[] bytes;
    bytes = nullptr;
    gone = true;
  }
};
thread_local SpareBuffer t_spare;

}  // namespace

void ReleaseReadBuffer(std::unique_ptr<char[]>& buffer, std::size_t& capacity) {
  // Only a larger buffer displaces the spare; otherwise the reset below frees the caller's.
  if (buffer && !t_spare.gone && capacity <= kKeptBytes && capacity > t_spare.capacity) {
    delete[] t_spare.bytes;
    t_spare.bytes = buffer.release();
    t_spare.capacity = capacity;
  }
  buffer.reset();
  capacity = 0;
}

void TakeReadBuffer(std::unique_ptr<char[]>& buffer, std::size_t& capacity, std::size_t bytes) {
  if (buffer && capacity >= bytes) return;
  // The outgrown buffer cannot come straight back below, being shorter than bytes.
  ReleaseReadBuffer(buffer, capacity);
  if (!t_spare.gone && t_spare.capacity >= bytes) {
    buffer.reset(t_spare.bytes);
    capacity = t_spare.capacity;
    t_spare.bytes = nullptr;
    t_spare.capacity = 0;
    return;
  }
  buffer.reset(new char[bytes]);
  capacity = bytes;
}

}  // namespace tarvex::import
