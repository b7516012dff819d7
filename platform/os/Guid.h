#pragma once
// Random 128-bit keys.
#include <array>
#include <cstdint>

namespace tarvex::os {

// 16 random bytes from the kernel (getrandom), marked as a version-4 (random) GUID in the usual field
// layout: bytes 0-3 Data1, 4-5 Data2, 6-7 Data3 (little-endian as stored on disk), 8-15 Data4.
// Throws std::system_error when the random source cannot be read; never returns the nil key.
std::array<std::uint8_t, 16> NewGuidBytes();

}  // namespace tarvex::os
