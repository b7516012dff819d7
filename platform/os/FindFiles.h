#pragma once
// Listing files by a name pattern, without case, as the find-files functions did.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::os {

struct FoundFile {
  std::string name;                // file name (UTF-8)
  std::filesystem::path path;      // folder / name
  bool isDirectory = false;
  std::uintmax_t size = 0;         // bytes (0 for folders)
  std::time_t modified = 0;        // last write time, seconds since the epoch
};

// True when name matches pattern: '*' any run of characters, '?' exactly one character (a whole
// UTF-8 character), ASCII letters without case. "*.*" matches every name, as it always did.
bool MatchFilePattern(std::string_view name, std::string_view pattern);

// Entries of folder whose names match pattern ("." and ".." never), sorted by name without
// case. Links are listed as what they point to. An unreadable folder gives an empty list.
std::vector<FoundFile> FindFiles(const std::filesystem::path& folder, std::string_view pattern);

// The same with folder and pattern in one path, e.g. "/data/run/*.TXT".
std::vector<FoundFile> FindFiles(const std::filesystem::path& folderAndPattern);

}  // namespace tarvex::os
