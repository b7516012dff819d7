#pragma once
// The per-user registry store: values kept by key path (for example
// "Software\\Tarvex\\Settings") in $XDG_CONFIG_HOME/tarvex/registry.ini, one section per key
// path, UTF-8. Key paths and value names are compared without case; the empty value name is
// the key's default value. Each call reads the file; a change goes to the file's owner
// (IniStore.h), seen by every later read at once and written on its worker. Thread-safe.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::os {

enum class RegStatus {
  Ok,
  NotFound,   // no such key or value
  WrongType,  // the value exists with the other type (string vs. DWORD)
  IoError,    // the store could not be read or written
  BadName,    // an empty key path
};

// A short English description of a status, for logs.
const char* RegStatusText(RegStatus status);

// The file of the store.
std::filesystem::path RegistryFile();

RegStatus RegGetString(std::string_view keyPath, std::string_view name, std::string& value);
RegStatus RegSetString(std::string_view keyPath, std::string_view name, std::string_view value);
RegStatus RegGetDword(std::string_view keyPath, std::string_view name, std::uint32_t& value);
RegStatus RegSetDword(std::string_view keyPath, std::string_view name, std::uint32_t value);

// Removes one value, or a key with all its values and the keys below it.
RegStatus RegDeleteValue(std::string_view keyPath, std::string_view name);
RegStatus RegDeleteKey(std::string_view keyPath);

// Value names of one key, in stored order ("" for the default value).
std::vector<std::string> RegValueNames(std::string_view keyPath);

}  // namespace tarvex::os
