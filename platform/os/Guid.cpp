#include "platform/os/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "platform/os/ErrorText.h"

namespace tarvex::os {

std::array<std::uint8_t, 16> NewGuidBytes() {
  std::array<std::uint8_t, 16> bytes{};
  // The kernel's random source without opening a file: 16 bytes never come back short once
  // it is seeded, but a signal may still interrupt the call.
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      throw std::runtime_error("无法读取系统的随机数：" + ErrorText(err));
    }
    got += static_cast<std::size_t>(n);
  }
  // Data3 is stored little-endian: its high nibble (the version) is in byte 7.
  bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

}  // namespace tarvex::os
