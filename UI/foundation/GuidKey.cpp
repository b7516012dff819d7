/*
 * Builds record keys from random GUID bytes, prints them as 32 hex digits, and copies text while
 * repairing malformed UTF-8. Generate fills the four fields that ToString, Equals and IsNull read.
 */
#include "foundation/GuidKey.h"

#include <cstdio>
#include <cstring>

#include "platform/os/Guid.h"
#include "platform/text/TextCodec.h"

namespace {

std::string CheckedCopy(const char* text) {
  const std::string_view s(text);
  // Valid text is copied as it is; otherwise the trip through UTF-16 replaces the malformed bytes.
  if (tarvex::text::IsValidUtf8(s)) return std::string(s);
  return tarvex::text::Utf16ToUtf8(tarvex::text::Utf8ToUtf16(s));
}

}  // namespace

GuidKey& GuidKey::Generate() {
  const auto b = tarvex::os::NewGuidBytes();
  // The first three fields are read lowest byte first: bytes 01 02 03 04 give Data1 0x04030201,
  // printed as "04030201".
  Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  std::memcpy(Data4, b.data() + 8, 8);
  return *this;
}

// "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X": upper-case hex digits, Data3 in lower case.
std::string GuidKey::ToString() const {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  std::string text(32, '0');
  char* out = text.data();
  auto put = [&out](std::uint32_t value, int digits, const char* hex) {
    // Each digit is the four bits at its place, highest first: 0x1A in two digits takes shift 4
    // for '1' and shift 0 for 'A'.
    for (int i = digits - 1; i >= 0; --i) out[i] = hex[(value >> (4 * (digits - 1 - i))) & 0xF];
    out += digits;
  };
  put(Data1, 8, kUpper);
  put(Data2, 4, kUpper);
  put(Data3, 4, kLower);
  for (std::uint8_t b : Data4) put(b, 2, kUpper);
  return text;
}

bool GuidKey::IsNull() const { return Equals(GuidKey{}); }

bool GuidKey::Equals(const GuidKey& other) const {
  return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
         std::memcmp(Data4, other.Data4, sizeof Data4) == 0;
}

void AnsiToUtf8String(const char* text, std::string& target) {
  if (text) target = CheckedCopy(text);
}

std::string AnsiToUtf8(const char* text) { return text ? CheckedCopy(text) : std::string(); }

std::string Utf8ToAnsi(const char* text) { return text ? CheckedCopy(text) : std::string(); }
