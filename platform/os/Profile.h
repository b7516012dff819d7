#pragma once
// Profile (INI) files with the behaviour of the classic profile functions: section and key
// names without case, values trimmed and stripped of one pair of enclosing quotes, results
// limited to the caller's buffer size, and file text in GBK (converted to and from UTF-8 here;
// a file that starts with a UTF-8 byte-order mark is kept as UTF-8). Every call reads the file
// again, so changes made by others are seen at once. Safe to call from several threads.
// Writes go through the file's owner (IniStore.h): a change is seen by every later read at
// once and written to the file on the owner's worker; FlushIniWrites puts it on disk.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::os {

// The value of key in section, or def when either is missing (def loses trailing blanks; a
// null def is ""). bufferSize is the caller's buffer size in bytes of GBK text: the result is
// cut to at most bufferSize-1 GBK bytes, never inside a character, and is "" for size 0.
// A null section gives every section name, a null key every key name of section: the names
// each followed by '\0', cut so that the list with its final '\0' fits bufferSize.
std::string GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    std::size_t bufferSize, const std::filesystem::path& file);

// The same without a size limit; section and key must be given.
std::string GetProfileText(const std::string& section, const std::string& key,
                           const std::string& def, const std::filesystem::path& file);

// The value as an integer: def when the key is missing or empty; otherwise the leading number
// of the value (optional sign, decimal or 0x hexadecimal), 0 when it does not start with one.
int GetPrivateProfileInt(const char* section, const char* key, int def,
                         const std::filesystem::path& file);

// Writes key=value in section, adding the section or key when missing and creating the file
// when needed. A null value removes the key, a null key removes the whole section. Returns
// false when section is null, a section or key name would not read back as itself (it holds
// '=', '[', ']' or a line break, starts with ';' or has blanks at either end), the value holds
// a line break, or the file cannot be read or written (see IniStore.h for a write that fails
// on the worker). The file keeps its mode. A key set to the value it holds writes nothing.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::filesystem::path& file);

// One key=value of WritePrivateProfileStrings.
struct ProfileEntry {
  std::string section;
  std::string key;
  std::string value;
};

// Writes every entry in order, as WritePrivateProfileString would one by one, but reads and
// replaces the file once. An entry whose section or key name would not read back as itself, or
// whose value holds a line break, is left out (the others are written). Returns false when an
// entry was left out or the file cannot be written; a failed write leaves the file as it was.
bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries,
                                const std::filesystem::path& file);

// Whether the file is there for the reads above: a regular file, or one this process's writes
// are making.
bool ProfileFileExists(const std::filesystem::path& file);

// All section names, and all key names of one section, in file order.
std::vector<std::string> GetProfileSectionNames(const std::filesystem::path& file);
std::vector<std::string> GetProfileKeyNames(const std::string& section,
                                            const std::filesystem::path& file);

}  // namespace tarvex::os
