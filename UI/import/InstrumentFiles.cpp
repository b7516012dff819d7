/*
 * Lists a folder's entries as rows of name, 32-bit size and local time text, and sorts, classifies
 * and labels such rows. Listing reads the disk; the sorting, kind and size functions work only on
 * the values passed in. They share no state, but sorting by date relies on the text format that
 * the listing writes.
 */
#include "import/InstrumentFiles.h"
#include "platform/text/TextCodec.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string LowerExtension(const std::string& name) {
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  return tarvex::text::AsciiLower(std::string_view(name).substr(dot + 1));
}

// Creation (birth) time where the file system keeps one, else the change time.
std::time_t CreationTime(const fs::path& path) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) == 0) {
    // The file system may not supply a birth time even when the call succeeds, so the returned
    // mask decides.
    if (sx.stx_mask & STATX_BTIME) return std::time_t(sx.stx_btime.tv_sec);
    return std::time_t(sx.stx_ctime.tv_sec);
  }
  return 0;
}

}  // namespace

std::vector<InstrumentFileEntry> ListInstrumentFolder(const std::string& folder) {
  std::vector<InstrumentFileEntry> files;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    InstrumentFileEntry e;
    e.name = entry.path().filename().string();
    std::error_code sizeError;
    // Subfolders and other non-regular entries stay in the list with size 0.
    auto size = entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
    e.size = std::uint32_t(sizeError ? 0 : size);
    std::time_t t = CreationTime(entry.path());
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    // Year first and zero-padded, so comparing these strings orders them by time.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    e.created = text;
    files.push_back(std::move(e));
  }
  return files;
}

InstrumentFileKind InstrumentFileKindOf(const std::string& name) {
  std::string ext = LowerExtension(name);
  if (ext == "log") return FILE_KIND_LOG;
  if (ext == "wav") return FILE_KIND_WAV;
  if (ext == "nx") return FILE_KIND_NX;
  return FILE_KIND_DATA;
}

void SortInstrumentFiles(std::vector<InstrumentFileEntry>& files, int sortKind) {
  auto stem = [](const std::string& n) { return n.size() < 4 ? std::string() : n.substr(0, n.size() - 4); };
  auto tail = [](const std::string& n) { return n.size() < 3 ? n : n.substr(n.size() - 3); };
  // Stable, so equal keys keep their earlier order: sorting by 0, then 1, leaves stems ordered
  // within each ending.
  std::stable_sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
    switch (sortKind) {
      case 1: return tail(a.name) < tail(b.name);
      case 2: return a.created < b.created;
      case 3: return a.size < b.size;
      default: return stem(a.name) < stem(b.name);
    }
  });
}

std::string FormatInstrumentFileSize(std::uint32_t size) {
  char text[64];
  float s = float(size);
  if (size < 1024u)
    std::snprintf(text, sizeof text, "Size:%d B", int(size));
  else if (size < 1048576u)
    std::snprintf(text, sizeof text, "Size:%.1f KB", double(s / 1024));
  else if (size < 1073741824u)
    std::snprintf(text, sizeof text, "Size:%.1f MB", double(s / 1024 / 1024));
  else
    std::snprintf(text, sizeof text, "Size:%.1f GB", double(s / 1024 / 1024 / 1024));
  return text;
}
