/*
 * Wraps the ODBC C interface in two classes. Connection::Open allocates an environment and a
 * connection handle and connects; Prepare makes a Statement on that connection; Execute binds
 * texts and runs it; Fetch steps through the rows, and GetText or GetValue read the fields of the
 * current one. Failures are turned into an Error, either from the driver's diagnostics or, where
 * there is no usable handle, from a text of our own. Statements remember the connection handle
 * they were made on and leave ODBC alone once the connection no longer holds it.
 */
#include "platform/odbc/Odbc.h"
#include "platform/text/TextCodec.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tarvex::odbc {

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

using tarvex::text::EqualsNoCase;

// Builds an error in the same shape as a driver's. For 08003 the state is
// "State:08003,Native:0,Origin:[Tarvex]", which IsConnectionFailure recognises by its "State:08".
Error SimpleError(const char* state, const std::string& message) {
  Error e;
  e.sqlState = state;
  e.message = message;
  e.state = std::string("State:") + state + ",Native:0,Origin:[Tarvex]";
  return e;
}

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string QuoteAttribute(std::string_view value) {
  // A plain value goes out unchanged. One with a semicolon, such as a;PWD=x, would otherwise end
  // early and start a second attribute; in braces it stays one value.
  if (value.find_first_of(";{}=[]()?*,!@ \t") == std::string_view::npos) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    if (c == '}') out += '}';
    out += c;
  }
  return out + "}";
}

// Reads only the first diagnostic record. Call it right after the failing call: the next ODBC call
// on the handle replaces its records, and freeing the handle loses them.
Error DiagnosticsOf(short handleType, void* handle) {
  Error e;
  if (!handle) return SimpleError("HY000", "ODBC 句柄无效");
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, message, sizeof message,
                               &length);
  if (!Ok(rc)) return SimpleError("HY000", "未知的 ODBC 错误");
  e.sqlState = reinterpret_cast<const char*>(state);
  std::string text = reinterpret_cast<const char*>(message);
  // The origin is the bracketed prefix of the message ("[unixODBC][Driver Manager]").
  std::size_t pos = 0;
  // For "[A][B]text" pos moves from 0 to 3 to 6, leaving "[A][B]" as origin and "text" as message.
  // A bracket that never closes stops the loop and stays in the message.
  while (pos < text.size() && text[pos] == '[') {
    std::size_t end = text.find(']', pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  e.message = text.substr(pos);
  e.state = "State:" + e.sqlState + ",Native:" + std::to_string(native) +
            ",Origin:" + text.substr(0, pos);
  return e;
}

// ---- Connection -------------------------------------------------------------------------------

Connection::Connection() = default;

Connection::~Connection() { Close(); }

bool Connection::Open(const std::string& connectionString) {
  // Reopening drops the old connection first, even if the new one then fails; statements made on
  // it are no longer alive.
  Close();
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    m_error = SimpleError("HY001", "无法创建 ODBC 环境");
    return false;
  }
  // The ODBC version must be declared before a connection handle can be allocated from the
  // environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    m_error = DiagnosticsOf(SQL_HANDLE_ENV, env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  // In seconds; it has to be set before connecting to have an effect.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  std::string in = connectionString;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                  static_cast<SQLSMALLINT>(in.size()), out, sizeof out, &outLength,
                                  SQL_DRIVER_NOPROMPT);
  // The completed connection string may hold the password: it is not kept.
  std::memset(out, 0, sizeof out);
  std::fill(in.begin(), in.end(), '\0');
  if (!Ok(rc)) {
    // The diagnostics must be read before the handle is freed.
    m_error = DiagnosticsOf(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return false;
  }
  // The members are set only after success, so a failed Open leaves IsOpen false and Close has
  // nothing to free.
  m_env = env;
  m_dbc = dbc;
  m_error = {};
  return true;
}

void Connection::Close() {
  if (m_dbc) {
    // Handles go in reverse order of creation: disconnect, free the connection, then the
    // environment, which cannot be freed while a connection is allocated on it. Disconnecting also
    // frees the statement handles.
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = nullptr;
  }
  if (m_env) {
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    m_env = nullptr;
  }
}

std::unique_ptr<Statement> Connection::Prepare(const std::string& sql) {
  if (!m_dbc) {
    m_error = SimpleError("08003", "数据库连接没有打开");
    return nullptr;
  }
  std::unique_ptr<Statement> st(new Statement(*this));
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &h))) {
    m_error = DiagnosticsOf(SQL_HANDLE_DBC, m_dbc);
    return nullptr;
  }
  // The statement owns the handle before SQLPrepare runs, so its destructor frees it if preparing
  // fails. The error is copied into the connection before that happens.
  st->m_handle = h;
  st->m_dbc = m_dbc;
  std::string text = sql;
  if (!Ok(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(text.data()),
                     static_cast<SQLINTEGER>(text.size())))) {
    m_error = DiagnosticsOf(SQL_HANDLE_STMT, h);
    return nullptr;
  }
  return st;
}

bool Connection::ExecuteDirect(const std::string& sql) {
  auto st = Prepare(sql);
  if (!st) return false;
  if (!st->Execute()) {
    // The statement dies on return, so its error is copied to the connection, where the caller
    // looks for it.
    m_error = st->LastError();
    return false;
  }
  return true;
}

std::vector<std::string> Connection::InstalledDrivers() {
  std::vector<char> buffer(16384, '\0');
  std::vector<std::string> drivers;
  WORD length = 0;
  // The names come one after another, each ended by a zero byte, with an empty one closing the
  // list. A failing call gives an empty list.
  if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size() - 1), &length))
    return drivers;
  for (const char* p = buffer.data(); *p && p < buffer.data() + buffer.size(); p += std::strlen(p) + 1)
    drivers.emplace_back(p);
  return drivers;
}

// ---- Statement --------------------------------------------------------------------------------

Statement::Statement(Connection& connection) : m_connection(connection) {}

// This reads m_connection, so the Connection object must outlive its statements, though it may be
// closed before them.
bool Statement::Alive() const { return m_dbc && m_connection.m_dbc == m_dbc; }

Statement::~Statement() {
  Close();
  // The statement must not outlive its connection's handle.
  if (m_handle && Alive()) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
  m_handle = nullptr;
}

bool Statement::Check(short rc) {
  if (Ok(rc)) return true;
  // Once set, m_failed makes Fetch, GetText and GetValue refuse until the next Execute clears it.
  m_failed = true;
  m_error = DiagnosticsOf(SQL_HANDLE_STMT, m_handle);
  return false;
}

bool Statement::Execute(const std::vector<std::string>& parameters) {
  if (!m_handle || !Alive()) {
    m_failed = true;
    m_error = SimpleError("08003", "数据库连接没有打开");
    return false;
  }
  // Ends the previous run's cursor and bindings before m_parameters is replaced, because the
  // driver still holds addresses into the old buffers.
  Close();
  m_failed = false;
  // Binding passes addresses that the driver reads only in SQLExecute. Both vectors therefore get
  // their final size before the loop and belong to the statement, not to the caller.
  m_parameters = parameters;
  m_lengths.assign(parameters.size(), 0);
  for (std::size_t i = 0; i < m_parameters.size(); ++i) {
    m_lengths[i] = static_cast<long>(m_parameters[i].size());
    // A column size of 0 is not valid for a VARCHAR, so an empty text is declared as 1. Its length
    // in m_lengths stays 0, which makes it an empty text and not a null.
    SQLULEN size = std::max<SQLULEN>(1, m_parameters[i].size());
    if (!Check(SQLBindParameter(m_handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                SQL_C_CHAR, SQL_VARCHAR, size, 0, m_parameters[i].data(),
                                static_cast<SQLLEN>(m_parameters[i].size()),
                                reinterpret_cast<SQLLEN*>(&m_lengths[i]))))
      return false;
  }
  SQLRETURN rc = SQLExecute(m_handle);
  if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;  // a change that touched no row
  if (!Check(rc)) return false;
  m_open = true;
  return true;
}

bool Statement::Fetch() {
  if (!m_open || m_failed) return false;
  SQLRETURN rc = SQLFetch(m_handle);
  // The end of the rows leaves m_failed unset; that is how a caller tells it from an error.
  if (rc == SQL_NO_DATA) return false;
  return Check(rc);
}

int Statement::ColumnCount() const {
  SQLSMALLINT n = 0;
  if (!m_handle || !Ok(SQLNumResultCols(m_handle, &n))) return 0;
  return n;
}

std::string Statement::ColumnName(int column) const {
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  // Columns count from 0 here and from 1 in ODBC. A name over 255 bytes is cut, since success with
  // info is accepted.
  if (!m_handle || !Ok(SQLDescribeCol(m_handle, static_cast<SQLUSMALLINT>(column + 1), name,
                                      sizeof name, &length, &type, &size, &digits, &nullable)))
    return {};
  return reinterpret_cast<const char*>(name);
}

int Statement::FindColumn(std::string_view name) const {
  int n = ColumnCount();
  for (int i = 0; i < n; ++i)
    if (EqualsNoCase(ColumnName(i), name)) return i;
  // Also the answer when the column count cannot be read; among equal names the first wins.
  return -1;
}

bool Statement::GetText(int column, std::string& out, bool* isNull) {
  out.clear();
  if (isNull) *isNull = false;
  if (!m_open || m_failed || column < 0) return false;
  char buffer[4096];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, buffer,
                              sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;  // the whole field was read
    if (!Ok(rc)) {
      // Unlike Check, this leaves m_failed alone, so a field that cannot be read does not keep
      // Fetch from the next row.
      m_error = DiagnosticsOf(SQL_HANDLE_STMT, m_handle);
      out.clear();
      return false;
    }
    if (indicator == SQL_NULL_DATA) {
      if (isNull) *isNull = true;
      return true;
    }
    // The indicator tells how much was left before this call, and a full buffer holds 4095 bytes
    // plus a zero. A field of 5000 bytes gives 5000, so 4095 are taken; the next call gives 905
    // and SQL_SUCCESS ends the loop.
    std::size_t got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)
                          ? sizeof buffer - 1
                          : static_cast<std::size_t>(indicator);
    out.append(buffer, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

bool Statement::GetValue(int column, FieldType type, Value& out) {
  // Null from the start, so a null field and a failure both leave it so; only the return value
  // tells them apart.
  out = std::monostate{};
  if (!m_open || m_failed || column < 0) return false;
  SQLLEN indicator = 0;
  SQLRETURN rc;
  switch (type) {
    case FieldType::Text: {
      std::string text;
      bool isNull = false;
      if (!GetText(column, text, &isNull)) return false;
      if (!isNull) out = std::move(text);
      return true;
    }
    case FieldType::Integer: {
      long long v = 0;
      rc = SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column + 1), SQL_C_SBIGINT, &v,
                      sizeof v, &indicator);
      if (Ok(rc) && indicator != SQL_NULL_DATA) out = v;
      break;
    }
    case FieldType::Double: {
      double v = 0;
      rc = SQLGetData(m_handle, static_cast<SQLUSMALLINT>(column + 1), SQL_C_DOUBLE, &v, sizeof v,
                      &indicator);
      if (Ok(rc) && indicator != SQL_NULL_DATA) out = v;
      break;
    }
    default:
      return false;
  }
  if (!Ok(rc)) {
    m_error = DiagnosticsOf(SQL_HANDLE_STMT, m_handle);
    return false;
  }
  return true;
}

void Statement::Close() {
  // SQL_CLOSE drops the rows but keeps the prepared SQL, so Execute can run again. The parameters
  // are reset even when nothing is open, because a failed Execute may have left some bound.
  if (m_handle && m_open && Alive()) SQLFreeStmt(m_handle, SQL_CLOSE);
  if (m_handle && Alive()) SQLFreeStmt(m_handle, SQL_RESET_PARAMS);
  m_open = false;
}

}  // namespace tarvex::odbc
