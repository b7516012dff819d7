#include "platform/os/Profile.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/os/IniDocument.h"
#include "platform/os/IniStore.h"
#include "platform/text/TextCodec.h"

namespace tarvex::os {
namespace {

// The document of file as the process sees it (the file as it is now, with this process's
// changes not yet written); ok tells whether it could be read (when not, the document is the
// empty one, whose defaults apply). Every call reads and parses the file.
IniDocument LoadProfile(const std::filesystem::path& file, bool& ok) {
  return ReadIni(file, IniDocument::Encoding::Gbk, ok);
}

IniChangeResult ChangeProfile(const std::filesystem::path& file, const IniChange& change) {
  return ChangeIni(file, IniDocument::Encoding::Gbk, 0666, change);
}

// Sets key=value unless the key holds that value already: false when nothing changed.
bool SetValue(IniDocument& doc, const std::string& section, const std::string& key, const std::string& value) {
  const std::string* now = doc.Find(section, key);
  if (now && *now == value) return false;
  doc.Set(section, key, value);
  return true;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Names each followed by '\0', cut (in GBK bytes) so that the final '\0' fits as well.
std::string NameList(const std::vector<std::string>& names, std::size_t bufferSize) {
  std::string out;
  if (bufferSize < 2) return out;
  std::size_t used = 0;  // GBK bytes, each name's '\0' included
  for (const std::string& n : names) {
    const std::size_t len = IsAscii(n) ? n.size() : text::GbkByteLength(n);
    if (used + len + 1 + 1 > bufferSize) {
      // The last name is cut so that it and both terminators fit (no room once the names so
      // far fill all but the final terminator).
      const std::size_t room = used + 2 < bufferSize ? bufferSize - used - 2 : 0;
      std::string cut = text::Utf8TruncateToGbkBytes(n, room);
      if (!cut.empty()) out += cut + '\0';
      return out;
    }
    out += n + '\0';
    used += len + 1;
  }
  return out;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

std::string GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    std::size_t bufferSize, const std::filesystem::path& file) {
  if (bufferSize == 0) return {};
  bool ok = true;
  const IniDocument doc = LoadProfile(file, ok);
  if (!section) return NameList(doc.SectionNames(), bufferSize);
  if (!key) return NameList(doc.KeyNames(section), bufferSize);
  std::string_view value;
  std::string trimmed;
  if (const std::string* v = doc.Find(section, key)) {
    value = Unquote(*v);
  } else {
    trimmed = TrimRight(def ? def : "");
    value = trimmed;
  }
  return text::Utf8TruncateToGbkBytes(value, bufferSize - 1);
}

std::string GetProfileText(const std::string& section, const std::string& key,
                           const std::string& def, const std::filesystem::path& file) {
  return GetPrivateProfileString(section.c_str(), key.c_str(), def.c_str(), SIZE_MAX, file);
}

int GetPrivateProfileInt(const char* section, const char* key, int def,
                         const std::filesystem::path& file) {
  if (!section || !key) return def;
  const std::string v = GetPrivateProfileString(section, key, "", 30, file);
  if (v.empty()) return def;
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  unsigned base = 10;
  if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  std::uint32_t result = 0;  // wraps like the 32-bit original
  for (; i < v.size(); ++i) {
    unsigned d;
    const char c = v[i];
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    result = result * base + d;
  }
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::filesystem::path& file) {
  // A name that would read back as something else is refused rather than written.
  if (!section || !IniDocument::IsStorableName(section) ||
      (key && !IniDocument::IsStorableName(key)) || HasLineBreak(value))
    return false;
  const std::string s = section;
  const std::optional<std::string> k = key ? std::optional<std::string>(key) : std::nullopt;
  const std::optional<std::string> v = value ? std::optional<std::string>(value) : std::nullopt;
  const IniChangeResult result = ChangeProfile(file, [s, k, v](IniDocument& doc) {
    if (!k) return doc.DeleteSection(s);
    if (!v) return doc.DeleteKey(s, *k);
    return SetValue(doc, s, *k, *v);
  });
  return result == IniChangeResult::Kept || result == IniChangeResult::Unchanged;
}

bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries,
                                const std::filesystem::path& file) {
  bool allStorable = true;
  std::vector<ProfileEntry> storable;
  storable.reserve(entries.size());
  for (const ProfileEntry& e : entries) {
    if (!IniDocument::IsStorableName(e.section) || !IniDocument::IsStorableName(e.key) ||
        HasLineBreak(e.value.c_str())) {
      allStorable = false;
      continue;
    }
    // As the one-key write: the value ends at a '\0'.
    storable.push_back({e.section, e.key, std::string(e.value.c_str())});
  }
  if (storable.empty()) {
    bool ok = true;
    LoadProfile(file, ok);
    return ok && allStorable;
  }
  const IniChangeResult result = ChangeProfile(file, [storable = std::move(storable)](IniDocument& doc) {
    bool changed = false;
    for (const ProfileEntry& e : storable) changed = SetValue(doc, e.section, e.key, e.value) || changed;
    return changed;
  });
  return (result == IniChangeResult::Kept || result == IniChangeResult::Unchanged) && allStorable;
}

bool ProfileFileExists(const std::filesystem::path& file) { return IniFileIsThere(file); }

std::vector<std::string> GetProfileSectionNames(const std::filesystem::path& file) {
  bool ok = true;
  return LoadProfile(file, ok).SectionNames();
}

std::vector<std::string> GetProfileKeyNames(const std::string& section,
                                            const std::filesystem::path& file) {
  bool ok = true;
  return LoadProfile(file, ok).KeyNames(section);
}

}  // namespace tarvex::os
