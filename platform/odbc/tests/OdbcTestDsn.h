#pragma once
// A data source for tests alone: the SQLite ODBC driver registered in an odbcinst.ini and a
// DSN in an odbc.ini of a private folder, named to the driver manager through ODBCSYSINI and
// ODBCINI before the first connection of the process. The DSN's database is a file in that
// folder; tests fill it through the DSN itself.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace odbc_test {

inline std::filesystem::path SqliteDriver() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                        "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                        "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

// Sets up (once per process) the folder with the two ini files and returns it. The DSN
// `name` points at folder/<name>.db.
inline std::filesystem::path DefineDsn(const std::string& name) {
  static std::filesystem::path folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "tarvex-odbc-XXXXXX").string();
    if (!mkdtemp(templ.data())) return std::filesystem::path();
    std::filesystem::path f = templ;
    std::ofstream(f / "odbcinst.ini") << "[Tarvex SQLite3]\nDriver=" << SqliteDriver().string()
                                      << "\nUsageCount=1\n";
    std::ofstream(f / "odbc.ini");  // the system data sources: none
    setenv("ODBCSYSINI", f.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (f / "user-odbc.ini").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return f;
  }();
  static std::set<std::string> defined;
  if (!defined.insert(name).second) return folder;
  std::ofstream(folder / "user-odbc.ini", std::ios::app)
      << "[" << name << "]\nDriver=Tarvex SQLite3\nDatabase=" << (folder / (name + ".db")).string()
      << "\n";
  return folder;
}

}  // namespace odbc_test
