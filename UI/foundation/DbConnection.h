#pragma once
// The process's one database connection: a CppSQLite3DB with a flag that says whether it has
// been opened.
#include "foundation/CppSQLite3.h"

class DbConnection : public CppSQLite3DB {
public:
  DbConnection() = default;

  // Opens the program's database (db/data.db in the user's data folder) unless it is open
  // already. A failure throws CppSQLite3Exception and leaves the flag false.
  bool Open();
  // Opens the database at path unless the connection is open already (tests, tools).
  bool Open(const std::string& path);
  // Closes the connection when it is open; errors are swallowed.
  void Close();
  bool IsOpened() const { return m_opened; }

private:
  bool m_opened = false;
};
