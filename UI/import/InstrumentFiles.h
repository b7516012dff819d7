#pragma once
// The files on an instrument's disk as the file-list view shows them: name, kind by extension,
// creation time text and size, with the view's four sort orders and its size text.
#include <cstdint>
#include <string>
#include <vector>

struct InstrumentFileEntry {
  std::string name;
  std::string created;  // "%Y-%m-%d %H:%M:%S", local time
  std::uint32_t size = 0;  // low 32 bits of the length
};

enum InstrumentFileKind : int { FILE_KIND_DATA = 0, FILE_KIND_LOG = 1, FILE_KIND_WAV = 2, FILE_KIND_NX = 3 };

// The entries of folder (files and folders), in the order the system lists them.
std::vector<InstrumentFileEntry> ListInstrumentFolder(const std::string& folder);
// The kind by the name's real extension (".log", ".wav", ".nx", case-insensitive).
InstrumentFileKind InstrumentFileKindOf(const std::string& name);
// Sort kinds: 0 name without its last four characters, 1 last three characters, 2 creation
// time text, 3 size. Stable, case-sensitive byte comparisons.
void SortInstrumentFiles(std::vector<InstrumentFileEntry>& files, int sortKind);
// "Size:%d B", "Size:%.1f KB", "Size:%.1f MB", "Size:%.1f GB".
std::string FormatInstrumentFileSize(std::uint32_t size);
