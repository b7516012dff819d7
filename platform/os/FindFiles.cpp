/*
 * Lists a folder's entries whose names fit a wildcard pattern. The one-path overload splits its
 * argument and calls the other, which tests each name with MatchFilePattern, fills in details from
 * stat and sorts the result. Matching and sorting share one ASCII-only case folding, so letters
 * outside ASCII match only in the same case.
 */
#include "platform/os/FindFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/text/TextCodec.h"

namespace fs = std::filesystem;

namespace tarvex::os {
namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t CharLen(std::string_view s, std::size_t pos) {
  std::size_t len = 1;
  text::DecodeUtf8(s, pos, len);
  return len;
}

bool Match(std::string_view name, std::string_view pat) {
  // Iterative wildcard match with back-tracking to the last '*'.
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pat.size() && pat[p] == '?') {
      ++p;
      n += CharLen(name, n);
    } else if (p < pat.size() && Fold(pat[p]) == Fold(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Only the last '*' is retried: it takes one more whole character and the rest of the
      // pattern starts again. With "*.TXT" and "a.b.txt", the first '.' fits but 'T' fails on 'b',
      // so the '*' grows until it holds "a.b".
      p = starP;
      starN += CharLen(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

bool MatchFilePattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";
  return Match(name, pattern);
}

std::vector<FoundFile> FindFiles(const fs::path& folder, std::string_view pattern) {
  std::vector<FoundFile> found;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!MatchFilePattern(name, pattern)) continue;
    FoundFile f;
    f.name = name;
    f.path = folder / name;
    struct stat st {};
    // An entry whose stat fails, such as a dangling link, is still listed, with the defaults: no
    // folder, size 0, time 0.
    if (stat(f.path.c_str(), &st) == 0) {
      f.isDirectory = S_ISDIR(st.st_mode);
      f.size = f.isDirectory ? 0 : static_cast<std::uintmax_t>(st.st_size);
      f.modified = st.st_mtime;
    }
    found.push_back(std::move(f));
  }
  // By name without ASCII case, bytes compared unsigned as std::string compares them.
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    // Names that differ only in ASCII case compare equal, and std::sort leaves their order
    // unspecified.
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
          return static_cast<unsigned char>(Fold(x)) < static_cast<unsigned char>(Fold(y));
        });
  });
  return found;
}

std::vector<FoundFile> FindFiles(const fs::path& folderAndPattern) {
  // A bare "*.TXT" has an empty parent path, which is read as "."; a path ending in '/' gives an
  // empty pattern, which matches no entry.
  return FindFiles(folderAndPattern.parent_path(), folderAndPattern.filename().string());
}

}  // namespace tarvex::os
