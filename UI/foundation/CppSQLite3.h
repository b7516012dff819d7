#pragma once
// A small object wrapper over the SQLite library: the connection, forward-only queries,
// prepared statements with bound parameters, whole-result tables, and the one exception type
// that every failure throws. Text in and out is UTF-8.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Code of the wrapper's own errors.
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
  // message = "%s[%d]: %s" of the code's name, the code and text (empty for null). With
  // releaseText the text is released with sqlite3_free.
  CppSQLite3Exception(int errorCode, const char* text, bool releaseText = false);
  // A failure the program words itself (a file it could not make, a store that did not open):
  // code CPPSQLITE_ERROR, and the user reads the cause alone.
  static CppSQLite3Exception Cause(const std::string& cause);
  CppSQLite3Exception(const CppSQLite3Exception&) = default;
  CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;
  virtual ~CppSQLite3Exception() = default;

  int Code() const { return m_code; }
  const char* MessageText() const { return m_message.c_str(); }
  // What the user reads: the cause in Chinese, the library's message in brackets (a Cause:
  // its text alone).
  std::string UserText() const;

  // "SQLITE_OK", "SQLITE_ERROR", ... for the codes 0..25, 100, 101 and 1000
  // ("CPPSQLITE_ERROR"); "UNKNOWN_ERROR" for any other.
  static const char* errorCodeAsString(int errorCode);

private:
  int m_code;
  std::string m_message;
  std::string m_cause;  // a Cause's text; empty for any other
};

// A forward-only cursor over the rows of one statement. Move-only: moving hands the
// statement over.
class CppSQLite3Query {
public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStmt = true);
  CppSQLite3Query(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
  virtual ~CppSQLite3Query();

  int numFields() const;
  // Index of the first column whose name equals name exactly; throws "Invalid field name
  // requested" when there is none.
  int fieldIndex(const char* name) const;
  const char* fieldName(int col) const;
  const char* fieldDeclType(int col) const;
  // 1 integer, 2 float, 3 text, 4 blob, 5 NULL.
  int fieldDataType(int col) const;

  // Text of the column in the current row, null for SQL NULL; valid until nextRow.
  const char* fieldValue(int col) const;
  const char* fieldValue(const char* name) const;

  int getIntField(int col, int nullValue = 0) const;
  int getIntField(const char* name, int nullValue = 0) const;
  std::int64_t getInt64Field(int col, std::int64_t nullValue = 0) const;
  std::int64_t getInt64Field(const char* name, std::int64_t nullValue = 0) const;
  double getFloatField(int col, double nullValue = 0.0) const;
  double getFloatField(const char* name, double nullValue = 0.0) const;
  const char* getStringField(int col, const char* nullValue = "") const;
  const char* getStringField(const char* name, const char* nullValue = "") const;
  const unsigned char* getBlobField(int col, int& len) const;
  const unsigned char* getBlobField(const char* name, int& len) const;
  bool fieldIsNull(int col) const;
  bool fieldIsNull(const char* name) const;

  bool eof() const;
  void nextRow();
  void finalize();

private:
  void checkVM() const;
  void checkField(int col) const;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
  bool m_eof = true;
  int m_cols = 0;
  bool m_ownStmt = false;
};

// The whole result of a query at once (sqlite3_get_table). Move-only.
class CppSQLite3Table {
public:
  CppSQLite3Table() = default;
  CppSQLite3Table(char** results, int rows, int cols);
  CppSQLite3Table(CppSQLite3Table&& other) noexcept;
  CppSQLite3Table& operator=(CppSQLite3Table&& other) noexcept;
  CppSQLite3Table(const CppSQLite3Table&) = delete;
  CppSQLite3Table& operator=(const CppSQLite3Table&) = delete;
  virtual ~CppSQLite3Table();

  int numFields() const;
  int numRows() const;
  const char* fieldName(int col) const;
  const char* fieldValue(int col) const;
  const char* fieldValue(const char* name) const;
  int getIntField(int col, int nullValue = 0) const;
  int getIntField(const char* name, int nullValue = 0) const;
  double getFloatField(int col, double nullValue = 0.0) const;
  double getFloatField(const char* name, double nullValue = 0.0) const;
  const char* getStringField(int col, const char* nullValue = "") const;
  const char* getStringField(const char* name, const char* nullValue = "") const;
  bool fieldIsNull(int col) const;
  bool fieldIsNull(const char* name) const;
  void setRow(int row);
  void finalize();

private:
  void checkResults() const;
  int fieldIndex(const char* name) const;

  int m_cols = 0;
  int m_rows = 0;
  int m_currentRow = 0;
  char** m_results = nullptr;
};

// One prepared statement with bound parameters (1-based index or ":name"). Move-only.
class CppSQLite3Statement {
public:
  CppSQLite3Statement() = default;
  CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
  CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
  CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
  CppSQLite3Statement(const CppSQLite3Statement&) = delete;
  CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
  virtual ~CppSQLite3Statement();

  // Runs the statement; returns the rows changed and resets it for another run.
  int execDML();
  // Steps to the first row; the query does not own the statement (reset or finalise the
  // statement, not the query, when done).
  CppSQLite3Query execQuery();

  void bind(int param, const char* value);
  // The whole string, embedded NULs included.
  void bind(int param, const std::string& value);
  // The text without a copy: it must stay in place, unchanged, until the statement has run
  // (or the parameter is bound again). For statements run many times in a row.
  void bindView(int param, std::string_view value);
  void bind(int param, int value);
  void bind(int param, std::int64_t value);
  void bind(int param, double value);
  void bind(int param, const unsigned char* blob, int len);
  void bindNull(int param);
  void bind(const char* name, const char* value);
  void bind(const char* name, const std::string& value);
  void bind(const char* name, int value);
  void bind(const char* name, std::int64_t value);
  void bind(const char* name, double value);
  void bind(const char* name, const unsigned char* blob, int len);
  void bindNull(const char* name);
  int bindParameterIndex(const char* name);

  void reset();
  // Sets every parameter back to NULL.
  void clearBindings();
  void finalize();

private:
  void checkDB() const;
  void checkVM() const;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
};

class CppSQLite3DB {
public:
  CppSQLite3DB();
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  virtual ~CppSQLite3DB();

  // Opens the user's airport database, db/data.db in the user's data folder.
  void open();
  // Opens the database file at path (SQLite creates it when the folder exists and the file
  // does not) and applies the busy time-out.
  void open(const std::string& path);
  void close();
  bool isOpen() const { return m_db != nullptr; }

  bool tableExists(const char* table);
  // Runs every statement of the text; returns the rows changed by the last one. When the text
  // itself opened a transaction and a later statement of it fails, that transaction is rolled
  // back before the exception is thrown.
  int execDML(const char* sql);
  int execDML(const std::string& sql) { return execDML(sql.c_str()); }
  // Prepares the first statement of the text and steps it to its first row.
  CppSQLite3Query execQuery(const char* sql);
  CppSQLite3Query execQuery(const std::string& sql) { return execQuery(sql.c_str()); }
  // First column of the first row as an integer (0 for NULL); "Invalid scalar query" when
  // there is no row or column.
  int execScalar(const char* sql);
  CppSQLite3Table getTable(const char* sql);
  CppSQLite3Table queryTable(const char* sql) { return getTable(sql); }
  CppSQLite3Statement compileStatement(const char* sql);
  CppSQLite3Statement prepareStatement(const char* sql) { return compileStatement(sql); }
  CppSQLite3Statement prepareStatement(const std::string& sql) {
    return compileStatement(sql.c_str());
  }

  // A statement prepared once per text and cached with the connection, borrowed for one run: the
  // borrower binds and runs it; when it is given back (the object's end) it is reset and its
  // parameters cleared, so it holds no lock and no value. A text whose statement is borrowed
  // already (a nested or concurrent use) gets a statement of its own for that use. Closing the
  // connection finalises the cached statements. Errors are those of prepareStatement.
  class CachedStatement {
  public:
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    ~CachedStatement();
    CppSQLite3Statement& operator*() const { return *m_stmt; }
    CppSQLite3Statement* operator->() const { return m_stmt; }

  private:
    friend class CppSQLite3DB;
    struct Entry;
    struct Cache;
    CachedStatement() = default;

    std::shared_ptr<Cache> m_cache;
    std::shared_ptr<Entry> m_entry;  // null for a statement of its own
    CppSQLite3Statement m_own;
    CppSQLite3Statement* m_stmt = nullptr;
  };
  CachedStatement cachedStatement(const std::string& sql);

  // Takes the write lock at once, waiting up to the busy timeout for another connection's
  // write to end. A transaction that took it only at its first write, after reading, would
  // fail at once, without waiting, whenever another connection (another program on the same
  // file) was writing: neither could go on.
  int beginTransaction() { return execDML("begin immediate transaction;"); }
  int commitTransaction() { return execDML("commit transaction;"); }
  // Rolls back the open transaction.
  int rollbackTransaction() { return execDML("rollback transaction;"); }

  std::int64_t lastRowId() const;
  void interrupt();
  void setBusyTimeout(int milliseconds);
  int busyTimeout() const { return m_busyTimeoutMs; }
  bool isAutoCommit() const;
  sqlite3* handle() const { return m_db; }

private:
  void checkDB() const;
  sqlite3_stmt* compile(const char* sql);
  void dropCachedStatements();

  sqlite3* m_db = nullptr;
  int m_busyTimeoutMs = 60000;
  std::shared_ptr<CachedStatement::Cache> m_cache;
};

// A transaction that rolls back unless it is committed: begin in the constructor, commit(),
// and a rollback (errors swallowed) in the destructor when commit was not reached.
class CppSQLite3Transaction {
public:
  explicit CppSQLite3Transaction(CppSQLite3DB& db);
  CppSQLite3Transaction(const CppSQLite3Transaction&) = delete;
  CppSQLite3Transaction& operator=(const CppSQLite3Transaction&) = delete;
  ~CppSQLite3Transaction();
  void commit();

private:
  CppSQLite3DB& m_db;
  bool m_done = false;
};

// One text formatted with sqlite3_vmprintf (so %q and %Q quote text for SQL).
class SqlFormatBuffer {
public:
  SqlFormatBuffer() = default;
  SqlFormatBuffer(const SqlFormatBuffer&) = delete;
  SqlFormatBuffer& operator=(const SqlFormatBuffer&) = delete;
  ~SqlFormatBuffer() { clear(); }
  void clear();
  const char* format(const char* fmt, ...);
  operator const char*() const { return m_buf; }

private:
  char* m_buf = nullptr;
};

// SQLite's published binary-to-text encoding: a chosen offset byte, then each data byte minus
// the offset, with the three bytes that would be 0, 1 or a quote escaped as 1 followed by 1, 2
// or 3, and a terminating zero.
class SqlBinaryCoder {
public:
  SqlBinaryCoder() = default;
  SqlBinaryCoder(const SqlBinaryCoder&) = delete;
  SqlBinaryCoder& operator=(const SqlBinaryCoder&) = delete;
  ~SqlBinaryCoder();

  void setEncoded(const unsigned char* encoded);
  const unsigned char* getEncoded();
  void setBinary(const unsigned char* data, int len);
  const unsigned char* getBinary();
  int getBinaryLength();
  unsigned char* allocBuffer(int len);
  void clear();

private:
  unsigned char* m_buf = nullptr;
  int m_bufLen = 0;
  int m_binaryLen = 0;
  bool m_encoded = false;
};
