#include "foundation/GuidKey.h"

#include <cstdio>
#include <cstring>

#include "platform/os/Guid.h"
#include "platform/text/TextCodec.h"

namespace {

std::string CheckedCopy(const char* text) {
  const std::string_view s(text);
  if (tarvex::text::IsValidUtf8(s)) return std::string(s);
  return tarvex::text::Utf16ToUtf8(tarvex::text::Utf8ToUtf16(s));
}

}  // namespace

GuidKey& GuidKey::Generate() {
  const auto b = tarvex::os::NewGuidBytes();
  Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  std::memcpy(Data4, b.data() + 8, 8);
  return *this;
}

std::string GuidKey::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(Data1), static_cast<unsigned>(Data2),
                static_cast<unsigned>(Data3), Data4[0], Data4[1], Data4[2], Data4[3], Data4[4],
                Data4[5], Data4[6], Data4[7]);
  return buf;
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
