#pragma once
// Record keys (32 hex digits made from a new GUID) and the text conversions at the database
// edge. The program's text and the database's are both UTF-8, so the conversions are checked
// copies: malformed bytes become U+FFFD.
#include <cstdint>
#include <string>

struct GuidKey {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  // Fills the key with a new random GUID. Throws std::system_error when no random bytes can
  // be had: a key is never silently the nil key.
  GuidKey& Generate();
  // "%08X%04X%04x%02X..." : 32 hex digits, Data3 in lower case, the rest upper case.
  std::string ToString() const;
  bool IsNull() const;
  bool Equals(const GuidKey& other) const;
  bool operator==(const GuidKey& other) const { return Equals(other); }
  bool operator!=(const GuidKey& other) const { return !Equals(other); }
};

// target becomes the UTF-8 form of text; a null text leaves target unchanged.
void AnsiToUtf8String(const char* text, std::string& target);
// The UTF-8 form of text as an owned string; a null text gives "".
std::string AnsiToUtf8(const char* text);
// The program's form of UTF-8 text read from the database, as an owned string; null gives "".
std::string Utf8ToAnsi(const char* text);
