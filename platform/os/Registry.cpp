/*
 * Stores typed values as text in an INI file: a key path becomes a section name, a value name
 * becomes a key, and the value gets an "s:" or "d:" prefix that records its type. Names go through
 * Encode first, so that characters with a meaning in INI syntax survive. Reads go through GetRaw
 * or Load and start from a fresh document. Writes hand ChangeIni a function that edits the
 * document and returns whether it altered anything. No state is kept here between calls.
 */
#include "platform/os/Registry.h"

#include <charconv>

#include "platform/os/IniDocument.h"
#include "platform/os/IniStore.h"
#include "platform/os/Paths.h"
#include "platform/text/TextCodec.h"

namespace tarvex::os {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Percent-encodes the bytes the INI syntax would lose: '%', line breaks, the characters in
// special, blanks at either end and, when leadSpecial is given, those characters at the start.
std::string Encode(std::string_view s, std::string_view special, std::string_view leadSpecial) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool edge = i == 0 || i + 1 == s.size();
    // '%' is encoded as well, since Decode could not otherwise tell a literal "%41" from an
    // encoded 'A'. With nothing in special, " a%" becomes "%20a%25".
    if (c == '%' || c == '\r' || c == '\n' || special.find(c) != special.npos ||
        (edge && IsBlank(c)) || (i == 0 && leadSpecial.find(c) != leadSpecial.npos)) {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Takes small letters too, although Encode writes capitals; -1 marks a character that is no hex
// digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands, so "50%" stays "50%". An escape
    // may end the text: in "%41" i + 2 is 2, still below the size 3.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A ']' would close the section header early. Backslashes stay as they are, which RegDeleteKey
// relies on to find the keys below.
std::string SectionOf(std::string_view keyPath) { return Encode(keyPath, "]", ""); }
// The empty name is stored as "@", so a value really named "@" has to look different: it becomes
// "%40".
std::string KeyOf(std::string_view name) { return name.empty() ? "@" : Encode(name, "=@", "[;"); }

// The store as the process sees it: the file with the changes not yet written.
bool Load(IniDocument& doc) {
  bool ok = true;
  doc = ReadIni(RegistryFile(), IniDocument::Encoding::Utf8, ok);
  return ok;
}

// The store holds the user's settings and logins: private to the user from its creation on.
// NotFound when the change found nothing to change.
RegStatus Change(const IniChange& change) {
  switch (ChangeIni(RegistryFile(), IniDocument::Encoding::Utf8, 0600, change)) {
    case IniChangeResult::Kept: return RegStatus::Ok;
    case IniChangeResult::Unchanged: return RegStatus::NotFound;
    case IniChangeResult::ReadError:
    case IniChangeResult::WriteError: break;
  }
  return RegStatus::IoError;
}

// Gives the stored text with its type prefix still on; raw is set only when the result is Ok.
RegStatus GetRaw(std::string_view keyPath, std::string_view name, std::string& raw) {
  if (keyPath.empty()) return RegStatus::BadName;
  IniDocument doc;
  if (!Load(doc)) return RegStatus::IoError;
  auto v = doc.Get(SectionOf(keyPath), KeyOf(name));
  if (!v) return RegStatus::NotFound;
  raw = *v;
  return RegStatus::Ok;
}

RegStatus SetRaw(std::string_view keyPath, std::string_view name, const std::string& raw) {
  if (keyPath.empty()) return RegStatus::BadName;
  // The function holds its own copies of the names and the text, not the caller's views, so it
  // does not depend on how long those live.
  const RegStatus st = Change([section = SectionOf(keyPath), key = KeyOf(name), raw](IniDocument& doc) {
    const std::string* now = doc.Find(section, key);
    if (now && *now == raw) return false;
    doc.Set(section, key, raw);
    return true;
  });
  // The value held already: nothing to write.
  return st == RegStatus::NotFound ? RegStatus::Ok : st;
}

}  // namespace

const char* RegStatusText(RegStatus status) {
  switch (status) {
    case RegStatus::Ok: return "ok";
    case RegStatus::NotFound: return "no such key or value";
    case RegStatus::WrongType: return "value has another type";
    case RegStatus::IoError: return "registry store cannot be read or written";
    case RegStatus::BadName: return "invalid key path or value name";
  }
  return "unknown";
}

std::filesystem::path RegistryFile() { return ConfigFolder() / "registry.ini"; }

RegStatus RegGetString(std::string_view keyPath, std::string_view name, std::string& value) {
  std::string raw;
  RegStatus st = GetRaw(keyPath, name, raw);
  if (st != RegStatus::Ok) return st;
  // A DWORD 5 is stored as "d:5" and refused here; value then keeps what it held.
  if (raw.rfind("s:", 0) != 0) return RegStatus::WrongType;
  value = Decode(std::string_view(raw).substr(2));
  return RegStatus::Ok;
}

RegStatus RegSetString(std::string_view keyPath, std::string_view name, std::string_view value) {
  return SetRaw(keyPath, name, "s:" + Encode(value, "", ""));
}

RegStatus RegGetDword(std::string_view keyPath, std::string_view name, std::uint32_t& value) {
  std::string raw;
  RegStatus st = GetRaw(keyPath, name, raw);
  if (st != RegStatus::Ok) return st;
  if (raw.rfind("d:", 0) != 0) return RegStatus::WrongType;
  std::uint32_t v = 0;
  // The digits must fill the rest of the text and fit 32 bits: "d:12x" stops at the x and
  // "d:4294967296" is out of range, so both give IoError, as does a bare "d:".
  auto [p, ec] = std::from_chars(raw.data() + 2, raw.data() + raw.size(), v);
  if (ec != std::errc() || p != raw.data() + raw.size()) return RegStatus::IoError;
  value = v;
  return RegStatus::Ok;
}

RegStatus RegSetDword(std::string_view keyPath, std::string_view name, std::uint32_t value) {
  return SetRaw(keyPath, name, "d:" + std::to_string(value));
}

RegStatus RegDeleteValue(std::string_view keyPath, std::string_view name) {
  if (keyPath.empty()) return RegStatus::BadName;
  return Change([section = SectionOf(keyPath), key = KeyOf(name)](IniDocument& doc) {
    return doc.DeleteKey(section, key);
  });
}

RegStatus RegDeleteKey(std::string_view keyPath) {
  if (keyPath.empty()) return RegStatus::BadName;
  return Change([section = SectionOf(keyPath)](IniDocument& doc) {
    // The backslash at the end limits the match to keys below this one: deleting A\B takes A\B\C
    // along but leaves A\Bee.
    const std::string prefix = section + "\\";
    bool found = false;
    for (const std::string& s : doc.SectionNames()) {
      if (text::EqualsNoCase(s, section) ||
          (s.size() > prefix.size() && text::EqualsNoCase(s.substr(0, prefix.size()), prefix))) {
        doc.DeleteSection(s);
        found = true;
      }
    }
    return found;
  });
}

std::vector<std::string> RegValueNames(std::string_view keyPath) {
  IniDocument doc;
  // A store that cannot be read gives the same empty list as a key without values.
  if (!Load(doc)) return {};
  std::vector<std::string> names;
  for (const std::string& k : doc.KeyNames(SectionOf(keyPath))) names.push_back(k == "@" ? "" : Decode(k));
  return names;
}

}  // namespace tarvex::os
