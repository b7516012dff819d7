/*
 * Wraps the SQLite C interface in objects that own its handles and turn its error codes into
 * CppSQLite3Exception. A CppSQLite3DB opens the connection and compiles SQL; the resulting
 * statement takes bound values and runs, and a query walks the rows while a table holds a whole
 * result in memory. Queries and statements use the connection's handle without owning it, so they
 * have to be gone before it can close. Compiled statements can be lent from a cache guarded by a
 * mutex and return to it when the lease ends. Helpers cover transactions, SQL formatting and
 * storing bytes as text.
 */
#include "foundation/CppSQLite3.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/ErrorText.h"
#include <unordered_map>
#include <utility>

#include "platform/os/Paths.h"

namespace {

// The exception formats the text into its own message, so a caller may pass a local buffer.
[[noreturn]] void ThrowOwn(const char* text) { throw CppSQLite3Exception(CPPSQLITE_ERROR, text); }
// A buffer of the coder that could not be had: the shortage said as every other is.
[[noreturn]] void ThrowNoMemory() {
  throw CppSQLite3Exception(SQLITE_NOMEM, tarvex::os::ErrorText(ENOMEM).c_str());
}

// Runs a clean-up step whose error cannot be passed on (in a destructor or a move) and drops it.
template <typename Step>
void Quietly(Step&& step) noexcept {
  // Quietly is noexcept, so an exception that escaped this block would end the program.
  try {
    step();
  } catch (...) {
  }
}

void CheckOpen(const sqlite3* db) {
  if (db == nullptr) ThrowOwn("Database not open");
}

void CheckStatement(const sqlite3_stmt* stmt) {
  if (stmt == nullptr) ThrowOwn("Null Virtual Machine pointer");
}

// A bind call's result: anything but SQLITE_OK throws with the text given.
void CheckBind(int rc, const char* text) {
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CppSQLite3Exception

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* text, bool releaseText)
    : m_code(errorCode) {
  char* msg = sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(errorCode), errorCode,
                              text ? text : "");
  // sqlite3_mprintf gives null when memory runs out; the exception then carries an empty message
  // but still the code.
  m_message = msg ? msg : "";
  sqlite3_free(msg);
  // The text is released only after it has been formatted into the message. Pass releaseText only
  // for text that SQLite allocated, such as the error text of sqlite3_exec.
  if (releaseText && text) sqlite3_free(const_cast<char*>(text));
}

CppSQLite3Exception CppSQLite3Exception::Cause(const std::string& cause) {
  // The cause is kept apart from the formatted message so that UserText can return it without the
  // code name and number in front.
  CppSQLite3Exception e(CPPSQLITE_ERROR, cause.c_str());
  e.m_cause = cause;
  return e;
}

std::string CppSQLite3Exception::UserText() const {
  if (!m_cause.empty()) return m_cause;
  return tarvex::os::WithLibraryWords(tarvex::os::DatabaseErrorText(m_code), m_message);
}

const char* CppSQLite3Exception::errorCodeAsString(int errorCode) {
  // The whole value is compared, so an extended code such as 2067 (a unique constraint) gives
  // "UNKNOWN_ERROR"; the number itself still stands in the exception's message.
  switch (errorCode) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY: return "SQLITE_EMPTY";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOLFS: return "SQLITE_NOLFS";
    case SQLITE_AUTH: return "SQLITE_AUTH";
    case SQLITE_FORMAT: return "SQLITE_FORMAT";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
  }
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3Query

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStmt)
    : m_db(db), m_stmt(stmt), m_eof(eof), m_cols(stmt ? sqlite3_column_count(stmt) : 0),
      m_ownStmt(ownStmt) {}

// Taking the statement out of the other query leaves a single owner. The emptied query throws on
// field access, but its eof() still answers with the old value.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_eof(other.m_eof),
      m_cols(other.m_cols), m_ownStmt(other.m_ownStmt) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
  if (this != &other) {
    // The statement held so far is let go first, as its pointer is overwritten below.
    Quietly([this] { finalize(); });
    m_db = other.m_db;
    m_stmt = std::exchange(other.m_stmt, nullptr);
    m_eof = other.m_eof;
    m_cols = other.m_cols;
    m_ownStmt = other.m_ownStmt;
  }
  return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
  Quietly([this] { finalize(); });
}

void CppSQLite3Query::checkVM() const {
  CheckStatement(m_stmt);
}

void CppSQLite3Query::checkField(int col) const {
  checkVM();
  // A statement without result columns has m_cols 0, so every index is refused.
  if (col < 0 || col > m_cols - 1) ThrowOwn("Invalid field index requested");
}

int CppSQLite3Query::numFields() const {
  checkVM();
  return m_cols;
}

int CppSQLite3Query::fieldIndex(const char* name) const {
  checkVM();
  if (name) {
    // Names are compared exactly, case included, and the first of several equal names wins. The
    // search runs anew at each call by name, so a long row loop does better to look up the index
    // once.
    for (int i = 0; i < m_cols; ++i) {
      const char* n = sqlite3_column_name(m_stmt, i);
      if (n && std::strcmp(name, n) == 0) return i;
    }
  }
  ThrowOwn("Invalid field name requested");
}

const char* CppSQLite3Query::fieldName(int col) const {
  checkField(col);
  return sqlite3_column_name(m_stmt, col);
}

const char* CppSQLite3Query::fieldDeclType(int col) const {
  checkField(col);
  return sqlite3_column_decltype(m_stmt, col);
}

int CppSQLite3Query::fieldDataType(int col) const {
  checkField(col);
  return sqlite3_column_type(m_stmt, col);
}

const char* CppSQLite3Query::fieldValue(int col) const {
  checkField(col);
  // The text belongs to SQLite and lasts only until the query moves on, is finalised or the column
  // is read in another form; copy it to keep it. An SQL NULL gives a null pointer.
  return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
}

const char* CppSQLite3Query::fieldValue(const char* name) const {
  return fieldValue(fieldIndex(name));
}

int CppSQLite3Query::getIntField(int col, int nullValue) const {
  // The type is asked first because SQLite would turn an SQL NULL into 0, which could not be told
  // from a stored 0.
  return fieldDataType(col) == SQLITE_NULL ? nullValue : sqlite3_column_int(m_stmt, col);
}
int CppSQLite3Query::getIntField(const char* name, int nullValue) const {
  return getIntField(fieldIndex(name), nullValue);
}

std::int64_t CppSQLite3Query::getInt64Field(int col, std::int64_t nullValue) const {
  return fieldDataType(col) == SQLITE_NULL ? nullValue : sqlite3_column_int64(m_stmt, col);
}
std::int64_t CppSQLite3Query::getInt64Field(const char* name, std::int64_t nullValue) const {
  return getInt64Field(fieldIndex(name), nullValue);
}

double CppSQLite3Query::getFloatField(int col, double nullValue) const {
  return fieldDataType(col) == SQLITE_NULL ? nullValue : sqlite3_column_double(m_stmt, col);
}
double CppSQLite3Query::getFloatField(const char* name, double nullValue) const {
  return getFloatField(fieldIndex(name), nullValue);
}

const char* CppSQLite3Query::getStringField(int col, const char* nullValue) const {
  if (fieldDataType(col) == SQLITE_NULL) return nullValue;
  return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
}
const char* CppSQLite3Query::getStringField(const char* name, const char* nullValue) const {
  return getStringField(fieldIndex(name), nullValue);
}

const unsigned char* CppSQLite3Query::getBlobField(int col, int& len) const {
  checkField(col);
  // The blob is fetched before its length, since fetching may convert the value and so change the
  // byte count. An empty blob gives a null pointer with len 0.
  const unsigned char* blob = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, col));
  len = sqlite3_column_bytes(m_stmt, col);
  return blob;
}
const unsigned char* CppSQLite3Query::getBlobField(const char* name, int& len) const {
  return getBlobField(fieldIndex(name), len);
}

bool CppSQLite3Query::fieldIsNull(int col) const { return fieldDataType(col) == SQLITE_NULL; }
bool CppSQLite3Query::fieldIsNull(const char* name) const {
  return fieldIsNull(fieldIndex(name));
}

// No statement check here: the flag can be read even after the query was finalised or moved from.
bool CppSQLite3Query::eof() const { return m_eof; }

void CppSQLite3Query::nextRow() {
  checkVM();
  // The first row was already stepped to when the query was made, so a loop tests eof(), reads the
  // fields and only then calls nextRow.
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_DONE) {
    m_eof = true;
  } else if (rc == SQLITE_ROW) {
    // another row
  } else {
    sqlite3* db = m_db ? m_db : sqlite3_db_handle(m_stmt);
    // The message is copied before the statement is let go, because that call can replace the
    // connection's error text.
    std::string msg = sqlite3_errmsg(db);
    // Finalising or resetting reports the failed step's error again, and that becomes the code
    // thrown. A borrowed statement is only reset, since its owner still uses it; either way this
    // query is finished.
    int code = m_ownStmt ? sqlite3_finalize(m_stmt) : sqlite3_reset(m_stmt);
    m_stmt = nullptr;
    throw CppSQLite3Exception(code, msg.c_str());
  }
}

void CppSQLite3Query::finalize() {
  if (m_stmt && m_ownStmt) {
    // The connection has to be asked for while the statement still exists.
    sqlite3* db = m_db ? m_db : sqlite3_db_handle(m_stmt);
    int rc = sqlite3_finalize(m_stmt);
    // Cleared before the throw, so that the destructor does not finalise the same statement again.
    m_stmt = nullptr;
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db));
  }
  // A borrowed statement is merely let go, without a reset. It stays at its current row until its
  // owner resets it.
  m_stmt = nullptr;
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3Table

CppSQLite3Table::CppSQLite3Table(char** results, int rows, int cols)
    : m_cols(cols), m_rows(rows), m_currentRow(0), m_results(results) {}

CppSQLite3Table::CppSQLite3Table(CppSQLite3Table&& other) noexcept
    : m_cols(other.m_cols), m_rows(other.m_rows), m_currentRow(other.m_currentRow),
      m_results(std::exchange(other.m_results, nullptr)) {}

CppSQLite3Table& CppSQLite3Table::operator=(CppSQLite3Table&& other) noexcept {
  if (this != &other) {
    finalize();
    m_cols = other.m_cols;
    m_rows = other.m_rows;
    m_currentRow = other.m_currentRow;
    m_results = std::exchange(other.m_results, nullptr);
  }
  return *this;
}

CppSQLite3Table::~CppSQLite3Table() { finalize(); }

void CppSQLite3Table::finalize() {
  // The array and its texts come from sqlite3_get_table, so they have to be released by this call
  // and not by free. Field pointers handed out earlier end with it.
  if (m_results) sqlite3_free_table(m_results);
  m_results = nullptr;
}

void CppSQLite3Table::checkResults() const {
  if (m_results == nullptr) ThrowOwn("Null Results pointer");
}

int CppSQLite3Table::numFields() const {
  checkResults();
  return m_cols;
}

int CppSQLite3Table::numRows() const {
  checkResults();
  return m_rows;
}

const char* CppSQLite3Table::fieldName(int col) const {
  checkResults();
  if (col < 0 || col > m_cols - 1) ThrowOwn("Invalid field index requested");
  // The first m_cols entries of the array are the column names.
  return m_results[col];
}

int CppSQLite3Table::fieldIndex(const char* name) const {
  checkResults();
  if (name) {
    for (int i = 0; i < m_cols; ++i) {
      if (std::strcmp(name, m_results[i]) == 0) return i;
    }
  }
  ThrowOwn("Invalid field name requested");
}

const char* CppSQLite3Table::fieldValue(int col) const {
  checkResults();
  if (col < 0 || col > m_cols - 1) ThrowOwn("Invalid field index requested");
  // The names take up the first row of the array, hence the + 1. With 3 columns, row 1 and column
  // 2 are at (1 + 1) * 3 + 2 = 8.
  return m_results[(m_currentRow + 1) * m_cols + col];
}

const char* CppSQLite3Table::fieldValue(const char* name) const {
  return fieldValue(fieldIndex(name));
}

int CppSQLite3Table::getIntField(int col, int nullValue) const {
  const char* v = fieldValue(col);
  // Only an SQL NULL gives nullValue; a text that is not a number gives 0 through atoi.
  return v ? std::atoi(v) : nullValue;
}
int CppSQLite3Table::getIntField(const char* name, int nullValue) const {
  return getIntField(fieldIndex(name), nullValue);
}
double CppSQLite3Table::getFloatField(int col, double nullValue) const {
  const char* v = fieldValue(col);
  return v ? std::atof(v) : nullValue;
}
double CppSQLite3Table::getFloatField(const char* name, double nullValue) const {
  return getFloatField(fieldIndex(name), nullValue);
}
const char* CppSQLite3Table::getStringField(int col, const char* nullValue) const {
  const char* v = fieldValue(col);
  return v ? v : nullValue;
}
const char* CppSQLite3Table::getStringField(const char* name, const char* nullValue) const {
  return getStringField(fieldIndex(name), nullValue);
}
bool CppSQLite3Table::fieldIsNull(int col) const { return fieldValue(col) == nullptr; }
bool CppSQLite3Table::fieldIsNull(const char* name) const {
  return fieldIsNull(fieldIndex(name));
}

void CppSQLite3Table::setRow(int row) {
  checkResults();
  // An empty result refuses row 0 as well, though m_currentRow starts there.
  if (row < 0 || row > m_rows - 1) ThrowOwn("Invalid row index requested");
  m_currentRow = row;
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3Statement

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
  if (this != &other) {
    Quietly([this] { finalize(); });
    m_db = other.m_db;
    m_stmt = std::exchange(other.m_stmt, nullptr);
  }
  return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
  Quietly([this] { finalize(); });
}

void CppSQLite3Statement::checkDB() const {
  CheckOpen(m_db);
}

void CppSQLite3Statement::checkVM() const {
  CheckStatement(m_stmt);
}

int CppSQLite3Statement::execDML() {
  checkDB();
  checkVM();
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_DONE) {
    // The statement is reset after a run so that it can be bound and run again at once. Its
    // bindings stay, so a parameter not bound anew keeps its last value.
    int changes = sqlite3_changes(m_db);
    rc = sqlite3_reset(m_stmt);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    return changes;
  }
  // A statement that yields a row also ends here, so this method is for statements without a
  // result. The message is copied before the reset can change it.
  std::string msg = sqlite3_errmsg(m_db);
  sqlite3_reset(m_stmt);
  throw CppSQLite3Exception(rc, msg.c_str());
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
  checkDB();
  checkVM();
  int rc = sqlite3_step(m_stmt);
  // The query borrows the statement: it must not outlive this object, and a later bind or run
  // needs a reset() first. Only the error path below resets by itself.
  if (rc == SQLITE_DONE) return CppSQLite3Query(m_db, m_stmt, true, false);
  if (rc == SQLITE_ROW) return CppSQLite3Query(m_db, m_stmt, false, false);
  std::string msg = sqlite3_errmsg(m_db);
  rc = sqlite3_reset(m_stmt);
  throw CppSQLite3Exception(rc, msg.c_str());
}

void CppSQLite3Statement::bind(int param, const char* value) {
  checkVM();
  // A null pointer is bound as SQL NULL, and an empty string as empty text. SQLITE_TRANSIENT makes
  // SQLite copy the bytes, so the caller's buffer may go right after the call. Parameters count
  // from 1.
  CheckBind(value ? sqlite3_bind_text(m_stmt, param, value, -1, SQLITE_TRANSIENT)
                  : sqlite3_bind_null(m_stmt, param),
            "Error binding string param");
}

void CppSQLite3Statement::bind(int param, const std::string& value) {
  checkVM();
  // The length is passed along, so the text need not end at the first zero byte.
  CheckBind(sqlite3_bind_text64(m_stmt, param, value.data(), value.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8),
            "Error binding string param");
}

void CppSQLite3Statement::bindView(int param, std::string_view value) {
  // SQLITE_STATIC means that no copy is made: the viewed bytes must stay in place and unchanged
  // until the parameter is bound again or cleared, or the statement is finalised. Use bind for
  // text that may go sooner.
  checkVM();
  // An empty view may have no data: "" keeps it an empty text rather than NULL.
  CheckBind(sqlite3_bind_text64(m_stmt, param, value.empty() ? "" : value.data(), value.size(),
                                SQLITE_STATIC, SQLITE_UTF8),
            "Error binding string param");
}

void CppSQLite3Statement::bind(int param, int value) {
  checkVM();
  CheckBind(sqlite3_bind_int(m_stmt, param, value), "Error binding int param");
}

void CppSQLite3Statement::bind(int param, std::int64_t value) {
  checkVM();
  CheckBind(sqlite3_bind_int64(m_stmt, param, value), "Error binding int64 param");
}

void CppSQLite3Statement::bind(int param, double value) {
  checkVM();
  CheckBind(sqlite3_bind_double(m_stmt, param, value), "Error binding double param");
}

void CppSQLite3Statement::bind(int param, const unsigned char* blob, int len) {
  checkVM();
  // A null blob pointer binds SQL NULL, whatever len says.
  CheckBind(sqlite3_bind_blob(m_stmt, param, blob, len, SQLITE_TRANSIENT), "Error binding blob param");
}

void CppSQLite3Statement::bindNull(int param) {
  checkVM();
  CheckBind(sqlite3_bind_null(m_stmt, param), "Error binding NULL param");
}

int CppSQLite3Statement::bindParameterIndex(const char* name) {
  checkVM();
  // The name includes its prefix as written in the SQL, for example ":id". Index 0 means not
  // found, as real parameters start at 1.
  int index = sqlite3_bind_parameter_index(m_stmt, name);
  if (index == 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Parameter '%s' is not valid for this statement",
                  name ? name : "");
    ThrowOwn(buf);
  }
  return index;
}

void CppSQLite3Statement::bind(const char* name, const char* value) {
  bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, const std::string& value) {
  bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, int value) { bind(bindParameterIndex(name), value); }
void CppSQLite3Statement::bind(const char* name, std::int64_t value) {
  bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, double value) {
  bind(bindParameterIndex(name), value);
}
void CppSQLite3Statement::bind(const char* name, const unsigned char* blob, int len) {
  bind(bindParameterIndex(name), blob, len);
}
void CppSQLite3Statement::bindNull(const char* name) { bindNull(bindParameterIndex(name)); }

void CppSQLite3Statement::reset() {
  if (m_stmt) {
    // sqlite3_reset repeats the error of the last step, so a throw here tells of the earlier run.
    // The statement is reset all the same. After a failed execDML, which resets by itself, this
    // call finds nothing to report.
    int rc = sqlite3_reset(m_stmt);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
  }
}

void CppSQLite3Statement::clearBindings() {
  checkVM();
  sqlite3_clear_bindings(m_stmt);
}

void CppSQLite3Statement::finalize() {
  if (m_stmt) {
    int rc = sqlite3_finalize(m_stmt);
    // Cleared before a possible throw, as SQLite has freed the statement even when it returns an
    // error.
    m_stmt = nullptr;
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
  }
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3DB

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() {
  Quietly([this] { close(); });
}

void CppSQLite3DB::open() { open(tarvex::os::DataFile("db/data.db").string()); }

void CppSQLite3DB::open(const std::string& path) {
  // A connection that cannot be closed throws here, and the object then keeps the old one.
  if (m_db) close();
  int rc = sqlite3_open(path.c_str(), &m_db);
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when opening fails. It holds the message and has to be
    // closed, so the text is copied first; without a handle the general text of the code serves.
    std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    sqlite3_close(m_db);
    m_db = nullptr;
    throw CppSQLite3Exception(rc, msg.c_str());
  }
  // The timeout belongs to the connection, so each new one is given the remembered value again.
  setBusyTimeout(m_busyTimeoutMs);
}

// ---- Cached statements ----------------------------------------------------------------------

struct CppSQLite3DB::CachedStatement::Entry {
  // An entry is shared by the cache and the lease that borrows it, so it outlives its removal from
  // the map. While busy is set, only the borrower may use stmt; both flags change under the
  // cache's mutex.
  CppSQLite3Statement stmt;
  bool busy = false;
  bool dropped = false;  // the connection let it go while it was borrowed
};

struct CppSQLite3DB::CachedStatement::Cache {
  // More texts than this are prepared for each use, as without the cache.
  static constexpr std::size_t kMaxEntries = 200;
  // Guards the map and the flags of its entries. A lease holds the cache by shared pointer too, so
  // it can still lock this after the connection object has gone.
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries;
};

CppSQLite3DB::CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : m_cache(std::move(other.m_cache)), m_entry(std::move(other.m_entry)),
      m_own(std::move(other.m_own)), m_stmt(m_entry ? &m_entry->stmt : &m_own) {
  // A lease of its own statement must point at its own m_own, not at the other's, which is why
  // m_stmt is worked out anew in the new object. The emptied lease has no entry left, so its
  // destructor gives nothing back.
  other.m_stmt = nullptr;
}

CppSQLite3DB::CachedStatement::~CachedStatement() {
  if (!m_entry) return;  // a statement of its own is finalised with m_own
  std::lock_guard lock(m_cache->mutex);
  if (m_entry->dropped) {
    // The connection has already removed this entry from the map, so nobody else would finalise
    // the statement, and the connection could not close while it exists.
    Quietly([this] { m_entry->stmt.finalize(); });
  } else {
    // An error of the last run is reported by the run itself; here it is only cleared.
    Quietly([this] { m_entry->stmt.reset(); });
    // A separate step, so that an error reported by the reset does not leave the old values bound
    // for the next borrower.
    Quietly([this] { m_entry->stmt.clearBindings(); });
  }
  // Set last, still under the lock, so that the next borrower finds the statement reset and
  // without bindings.
  m_entry->busy = false;
}

CppSQLite3DB::CachedStatement CppSQLite3DB::cachedStatement(const std::string& sql) {
  checkDB();
  if (!m_cache) m_cache = std::make_shared<CachedStatement::Cache>();
  CachedStatement lease;
  lease.m_cache = m_cache;
  {
    std::lock_guard lock(m_cache->mutex);
    auto found = m_cache->entries.find(sql);
    // A busy entry is never shared. A second use of the same SQL during the first gets a statement
    // of its own, as when a query runs inside a loop over the same query.
    if (found != m_cache->entries.end() && !found->second->busy) {
      found->second->busy = true;
      lease.m_entry = found->second;
      lease.m_stmt = &lease.m_entry->stmt;
      return lease;
    }
  }
  // Compiled outside the lock, so that other leases do not wait for it. A compile error throws
  // before anything is entered in the cache.
  CppSQLite3Statement stmt = compileStatement(sql.c_str());
  std::lock_guard lock(m_cache->mutex);
  // Looked up again, because another caller may have entered the same text meanwhile. Nothing is
  // evicted: the first 200 different texts keep their places until the cache is dropped, so SQL
  // with values written into it would use them up.
  if (m_cache->entries.count(sql) == 0 &&
      m_cache->entries.size() < CachedStatement::Cache::kMaxEntries) {
    auto entry = std::make_shared<CachedStatement::Entry>();
    entry->stmt = std::move(stmt);
    entry->busy = true;
    // The key is the exact SQL text, so a difference in blanks or case makes another entry.
    m_cache->entries.emplace(sql, entry);
    lease.m_entry = std::move(entry);
    lease.m_stmt = &lease.m_entry->stmt;
  } else {
    lease.m_own = std::move(stmt);
    lease.m_stmt = &lease.m_own;
  }
  return lease;
}

void CppSQLite3DB::dropCachedStatements() {
  if (!m_cache) return;
  std::lock_guard lock(m_cache->mutex);
  for (auto& [sql, entry] : m_cache->entries) {
    if (entry->busy)
      entry->dropped = true;  // finalised when given back
    else
      Quietly([&entry = entry] { entry->stmt.finalize(); });
  }
  // Entries on loan live on through the shared pointer in their lease.
  m_cache->entries.clear();
}

void CppSQLite3DB::close() {
  // Has to come first, since SQLite refuses to close a connection that still has statements.
  dropCachedStatements();
  if (m_db) {
    // Fails while a statement, query or lease is still alive. m_db is kept then, so close() can be
    // called again once they are gone.
    if (sqlite3_close(m_db) != SQLITE_OK) ThrowOwn("Unable to close database");
    m_db = nullptr;
  }
}

void CppSQLite3DB::checkDB() const {
  CheckOpen(m_db);
}

bool CppSQLite3DB::tableExists(const char* table) {
  // The name is bound, not formatted into the text.
  CppSQLite3Statement stmt =
      compileStatement("select count(*) from sqlite_master where type='table' and name=?;");
  // A null name is bound as SQL NULL, which equals nothing, so the answer is false. The comparison
  // respects case, and views are not counted.
  stmt.bind(1, table);
  CppSQLite3Query q = stmt.execQuery();
  return !q.eof() && q.getIntField(0) > 0;
}

int CppSQLite3DB::execDML(const char* sql) {
  checkDB();
  // Noted before the run: false means that the caller already has a transaction open, and rolling
  // that back is the caller's decision.
  bool wasAutoCommit = sqlite3_get_autocommit(m_db) != 0;
  char* err = nullptr;
  int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // A transaction that this text began and that a later statement of it left open is rolled
    // back, so that the connection is not stuck inside it.
    if (wasAutoCommit && sqlite3_get_autocommit(m_db) == 0) {
      sqlite3_exec(m_db, "rollback transaction;", nullptr, nullptr, nullptr);
    }
    // Only err was allocated for this call and may be freed; the text of sqlite3_errmsg belongs to
    // the connection.
    throw CppSQLite3Exception(rc, err ? err : sqlite3_errmsg(m_db), err != nullptr);
  }
  // This is the count of the last insert, update or delete, not the sum over the text. A text such
  // as "create table" leaves the earlier count standing.
  return sqlite3_changes(m_db);
}

sqlite3_stmt* CppSQLite3DB::compile(const char* sql) {
  checkDB();
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement of the text is compiled, and what follows it is ignored. Use execDML
  // for a text with several.
  int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
  // SQLite reports success without a statement when the text holds nothing but blanks or comments.
  if (stmt == nullptr) ThrowOwn("Empty statement");
  return stmt;
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql) {
  checkDB();
  sqlite3_stmt* stmt = compile(sql);
  int rc = sqlite3_step(stmt);
  // The query owns the statement here, unlike one from CppSQLite3Statement::execQuery, and
  // finalises it. The first step is already done, so the query stands on its first row or at eof.
  if (rc == SQLITE_DONE) return CppSQLite3Query(m_db, stmt, true, true);
  if (rc == SQLITE_ROW) return CppSQLite3Query(m_db, stmt, false, true);
  std::string msg = sqlite3_errmsg(m_db);
  // No query exists yet to own the statement, so it is finalised here; the result repeats the
  // step's error code.
  rc = sqlite3_finalize(stmt);
  throw CppSQLite3Exception(rc, msg.c_str());
}

int CppSQLite3DB::execScalar(const char* sql) {
  CppSQLite3Query q = execQuery(sql);
  // No row at all is an error, whereas a row holding SQL NULL gives 0 below.
  if (q.eof() || q.numFields() < 1) ThrowOwn("Invalid scalar query");
  const char* v = q.fieldValue(0);
  return v ? std::atoi(v) : 0;
}

CppSQLite3Table CppSQLite3DB::getTable(const char* sql) {
  checkDB();
  char* err = nullptr;
  char** results = nullptr;
  int rows = 0;
  int cols = 0;
  // Reads the whole result into memory at once, so it suits small results; execQuery goes row by
  // row.
  int rc = sqlite3_get_table(m_db, sql, &results, &rows, &cols, &err);
  if (rc != SQLITE_OK) {
    if (results) sqlite3_free_table(results);
    throw CppSQLite3Exception(rc, err ? err : sqlite3_errmsg(m_db), err != nullptr);
  }
  return CppSQLite3Table(results, rows, cols);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql) {
  return CppSQLite3Statement(m_db, compile(sql));
}

std::int64_t CppSQLite3DB::lastRowId() const {
  checkDB();
  return sqlite3_last_insert_rowid(m_db);
}

void CppSQLite3DB::interrupt() {
  // Makes running statements of this connection stop with SQLITE_INTERRUPT. It does nothing when
  // the database is not open.
  if (m_db) sqlite3_interrupt(m_db);
}

void CppSQLite3DB::setBusyTimeout(int milliseconds) {
  // Remembered even without a connection, so it can be set before open().
  m_busyTimeoutMs = milliseconds;
  if (m_db) sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

bool CppSQLite3DB::isAutoCommit() const {
  checkDB();
  return sqlite3_get_autocommit(m_db) != 0;
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3Transaction

CppSQLite3Transaction::CppSQLite3Transaction(CppSQLite3DB& db) : m_db(db) {
  // If the begin fails, the constructor throws and the destructor does not run, so no rollback is
  // tried.
  m_db.beginTransaction();
}

CppSQLite3Transaction::~CppSQLite3Transaction() {
  if (!m_done) {
    try {
      // SQLite rolls back by itself after some errors, such as a full disk. The connection is then
      // in autocommit mode again, and a further rollback would fail.
      if (!m_db.isAutoCommit()) m_db.rollbackTransaction();
    } catch (...) {
    }
  }
}

void CppSQLite3Transaction::commit() {
  m_db.commitTransaction();
  // Set only after the commit has succeeded, so a commit that throws is still rolled back by the
  // destructor.
  m_done = true;
}

// ---------------------------------------------------------------------------------------------
// SqlFormatBuffer

void SqlFormatBuffer::clear() {
  if (m_buf) sqlite3_free(m_buf);
  m_buf = nullptr;
}

const char* SqlFormatBuffer::format(const char* fmt, ...) {
  // The result of the previous call ends here, so no argument may point into it.
  clear();
  va_list args;
  va_start(args, fmt);
  // SQLite's own formatter also knows %q and %Q, which double the quotes in a text. The result is
  // null when memory runs out, and it lasts until the next format or clear.
  m_buf = sqlite3_vmprintf(fmt, args);
  va_end(args);
  return m_buf;
}

// ---------------------------------------------------------------------------------------------
// SqlBinaryCoder

SqlBinaryCoder::~SqlBinaryCoder() { clear(); }

void SqlBinaryCoder::clear() {
  std::free(m_buf);
  m_buf = nullptr;
  m_bufLen = 0;
  m_binaryLen = 0;
  m_encoded = false;
}

unsigned char* SqlBinaryCoder::allocBuffer(int len) {
  clear();
  // Room for the encoded form of len bytes as well.
  m_binaryLen = len;
  // Besides the text, the encoding needs the offset byte and the closing zero. Of the 254 possible
  // offsets the best makes at most 3 * len / 254 bytes double: for 254 bytes that is 1 + 254 + 3 +
  // 1 = 259, within the 260 reserved.
  m_bufLen = 3 + (257 * len) / 254;
  m_buf = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(m_bufLen)));
  if (m_buf == nullptr) ThrowNoMemory();
  m_encoded = false;
  return m_buf;
}

void SqlBinaryCoder::setBinary(const unsigned char* data, int len) {
  allocBuffer(len);
  if (len > 0) std::memcpy(m_buf, data, static_cast<std::size_t>(len));
}

void SqlBinaryCoder::setEncoded(const unsigned char* encoded) {
  clear();
  // The encoded form holds no zero byte before its end, so its length can be measured like that of
  // a text.
  std::size_t len = std::strlen(reinterpret_cast<const char*>(encoded));
  m_bufLen = static_cast<int>(len) + 1;
  m_buf = static_cast<unsigned char*>(std::malloc(len + 1));
  if (m_buf == nullptr) ThrowNoMemory();
  std::memcpy(m_buf, encoded, len + 1);
  m_encoded = true;
}

const unsigned char* SqlBinaryCoder::getEncoded() {
  if (m_encoded) return m_buf;
  if (m_buf == nullptr) allocBuffer(0);  // nothing set yet: the encoding of no bytes
  const int n = m_binaryLen;
  // The encoding is written over m_buf and can be longer than the input, so it reads from a copy.
  // One byte is asked for when n is 0, as malloc(0) may return null.
  unsigned char* in = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(n > 0 ? n : 1)));
  if (in == nullptr) ThrowNoMemory();
  if (n > 0) std::memcpy(in, m_buf, static_cast<std::size_t>(n));

  int cnt[256] = {};
  for (int i = 0; i < n; ++i) ++cnt[in[i]];
  int best = n + 1;
  int e = 1;
  for (int i = 1; i < 256; ++i) {
    // The offset is itself the first byte of the text, so it can be neither zero nor a quote.
    if (i == '\'') continue;
    // Counts the bytes that would need an escape with offset i: those which become 0, 1 or a quote
    // once i is subtracted. The offset with the fewest wins, and the search stops when none are
    // left.
    int sum = cnt[i] + cnt[(i + 1) & 0xff] + cnt[(i + '\'') & 0xff];
    if (sum < best) {
      best = sum;
      e = i;
      if (best == 0) break;
    }
  }
  int j = 0;
  m_buf[j++] = static_cast<unsigned char>(e);
  for (int i = 0; i < n; ++i) {
    // Subtracting the offset moves the awkward values out of the way. The bytes 00 27 get offset 1
    // and are stored as 01 FF 26 with a closing zero, without an escape.
    int c = (in[i] - e) & 0xff;
    // 0 would end the text, a quote would end an SQL literal and 1 marks an escape, so these
    // become the pairs 1 1, 1 3 and 1 2.
    if (c == 0) {
      m_buf[j++] = 1;
      m_buf[j++] = 1;
    } else if (c == 1) {
      m_buf[j++] = 1;
      m_buf[j++] = 2;
    } else if (c == '\'') {
      m_buf[j++] = 1;
      m_buf[j++] = 3;
    } else {
      m_buf[j++] = static_cast<unsigned char>(c);
    }
  }
  m_buf[j] = 0;
  std::free(in);
  m_encoded = true;
  return m_buf;
}

const unsigned char* SqlBinaryCoder::getBinary() {
  if (!m_encoded) return m_buf;
  // Decoding never makes the text longer, so it is done in place.
  const unsigned char* in = m_buf;
  int e = *in++;
  int i = 0;
  int c;
  // An empty text has only its closing zero, read here as the offset, and decodes to no bytes.
  if (e != 0) {
    while ((c = *in++) != 0) {
      if (c == 1) {
        // A 1 must be followed by 1, 2 or 3; anything else, the closing zero included, throws.
        c = *in++;
        if (c == 1) c = 0;
        else if (c == 2) c = 1;
        else if (c == 3) c = '\'';
        else ThrowOwn("Cannot decode binary");
      }
      // Adding the offset modulo 256 undoes the encoder's subtraction: FF with offset 1 gives 00
      // again.
      m_buf[i++] = static_cast<unsigned char>((c + e) & 0xff);
    }
  }
  m_binaryLen = i;
  m_encoded = false;
  return m_buf;
}

int SqlBinaryCoder::getBinaryLength() {
  // Decoding comes first because setEncoded leaves m_binaryLen at 0; only getBinary works the
  // length out. The buffer holds the binary form afterwards.
  getBinary();
  return m_binaryLen;
}
