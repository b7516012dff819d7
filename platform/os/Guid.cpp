#include "platform/os/Guid.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/os/ErrorText.h"

namespace tarvex::os {

namespace {

// Fills the bytes from the kernel's random source without opening a file. A request of up to
// 256 bytes never comes back short once the source is seeded, but a signal may still interrupt
// the call.
void ReadRandom(std::uint8_t* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      throw std::runtime_error("无法读取系统的随机数：" + ErrorText(err));
    }
    got += static_cast<std::size_t>(n);
  }
}

// Keys come from a per-thread store of random bytes, read from the kernel 256 bytes (16 keys)
// at a time: one system call per 16 keys instead of one per key. A forked child starts with a
// copy of its parent's store; the fork generation makes it read new bytes, so parent and child
// never hand out the same key.
std::atomic<unsigned> g_forks{0};

void CountFork() { g_forks.fetch_add(1, std::memory_order_relaxed); }

struct RandomStore {
  static constexpr std::size_t kBytes = 256;
  std::uint8_t bytes[kBytes];
  std::size_t used = kBytes;  // nothing read yet
  unsigned forks = 0;
};

thread_local RandomStore t_store;

}  // namespace

std::array<std::uint8_t, 16> NewGuidBytes() {
  static std::once_flag atFork;
  std::call_once(atFork, [] { ::pthread_atfork(nullptr, nullptr, CountFork); });
  RandomStore& store = t_store;
  const unsigned forks = g_forks.load(std::memory_order_relaxed);
  if (store.used + 16 > RandomStore::kBytes || store.forks != forks) {
    ReadRandom(store.bytes, RandomStore::kBytes);
    store.used = 0;
    store.forks = forks;
  }
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), store.bytes + store.used, bytes.size());
  // Each byte is handed out once.
  std::memset(store.bytes + store.used, 0, bytes.size());
  store.used += bytes.size();
  // Data3 is stored little-endian: its high nibble (the version) is in byte 7.
  bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

}  // namespace tarvex::os
