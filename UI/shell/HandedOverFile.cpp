/*
 * Tells what a file holds from its first 128 bytes: they are read once and passed through
 * recognisers in turn, the first match deciding. The recognisers look for marks within bounded
 * offsets and keep no state. A separate search pairs a header with its log by comparing
 * modification times across the header's folder.
 */
#include "shell/HandedOverFile.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/text/TextCodec.h"

namespace tarvex::shell {

namespace {

// s holds needle starting at an offset in [first, last].
bool HoldsAt(std::string_view s, std::string_view needle, std::size_t first, std::size_t last) {
  for (std::size_t at = first; at <= last && at + needle.size() <= s.size(); ++at)
    if (s.compare(at, needle.size(), needle) == 0) return true;
  return false;
}

bool IsLevelLog(std::string_view head) {
  // The leading tab lets a name count only after another field: "Time\tLAFi" matches at offset 4,
  // while "LAFi" at the very start does not.
  static const char* const kColumns[] = {"\tLAFi", "\tLASi", "\tLAIi", "\tLAeqt", "\tLCFi",
                                         "\tLCSi", "\tLCIi", "\tLCeqt", "\tLZFi", "\tLZSi",
                                         "\tLZIi", "\tLZeqt", "\tLeqt_"};
  for (const char* column : kColumns)
    if (HoldsAt(head, column, 0, 48)) return true;
  // A saved log: the first curve's colour, then its label.
  return HoldsAt(head, "---L*Fi", 0, 24);
}

bool IsRecording(std::string_view head) {
  // The length test comes first because the checks below index up to byte 63.
  if (head.size() < 64 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0)
    return false;
  // Clearing bit 0x20 ignores ASCII case: 'f' (0x66) becomes 'F' (0x46).
  for (int i = 0; i < 4; ++i)
    if ((head[36 + i] & 0xDF) != "FACT"[i]) return false;
  for (int i = 0; i < 4; ++i)
    if ((head[60 + i] & 0xF0) != 0x30) return false;
  return true;
}

bool IsRunHeader(std::string_view head) {
  static const std::string kStart = "\xbf\xaa\xca\xbc:";  // "开始:" in GBK
  return HoldsAt(head, "\n" + kStart, 2, 64) || HoldsAt(head, "\r" + kStart, 2, 64);
}

bool IsRunLog(std::string_view head) { return head.starts_with("Name:") && HoldsAt(head, "Run@", 0, 96); }

}  // namespace

HeldContent HeldContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 128> buffer{};
  in.read(buffer.data(), buffer.size());
  // A short file makes read() fail, but gcount() still counts its bytes; an unopened one gives 0,
  // and an empty head matches nothing.
  const std::string_view head(buffer.data(), static_cast<std::size_t>(in.gcount()));
  if (IsRecording(head)) return HeldContent::Recording;
  if (IsLevelLog(head)) return HeldContent::LevelLog;
  // A header's second line is a user's note as well: only an instrument's .NX is one.
  if (tarvex::text::EndsWithNoCase(path, ".nx") && IsRunHeader(head)) return HeldContent::RunHeader;
  if (IsRunLog(head)) return HeldContent::RunLog;
  return HeldContent::Other;
}

std::string LogOfRunHeader(const std::string& headerPath) {
  namespace fs = std::filesystem;
  struct stat header {};
  if (::stat(headerPath.c_str(), &header) != 0) return {};
  std::error_code ec;
  std::string found;
  fs::path folder = fs::path(headerPath).parent_path();
  if (folder.empty()) folder = ".";
  // With ec, a folder that cannot be opened gives an empty range instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string path = entry.path().string();
    struct stat st {};
    // st_mtime counts whole seconds, so files written within the same second compare equal.
    if (!tarvex::text::EndsWithNoCase(path, ".log") || ::stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_mtime != header.st_mtime)
      continue;
    if (!found.empty()) return {};  // two logs of that time: neither is known to be its
    found = path;
  }
  return found;
}

}  // namespace tarvex::shell
