/*
 * Runs queries and statements over one connection and recovers from failures by opening it again
 * from the kept string. RunQuery puts the recordset on its first row; callers then read fields and
 * call MoveNext until IsEOF. Open closes the recordset as well, so a reconnect during a read ends
 * that read. Query, row and statement failures leave their text in m_lastError and m_lastState,
 * and WriteErrorLog drops states that are not connection failures. Constructors and destructor
 * keep the registry that CloseAll walks.
 */
#include "foundation/OdrinODBCconn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "platform/os/Paths.h"
#include "platform/os/StateLog.h"

namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

// Built on first use, at the latest in an instance's constructor, so the list outlives static
// instances, whose destructors still need it.
std::vector<COdrinODBCconn*>& Instances() {
  static std::vector<COdrinODBCconn*> list;
  return list;
}

bool IsConnectionFailure(const std::string& state) {
  return state.find("State:08") != std::string::npos;
}

}  // namespace

COdrinODBCconn::COdrinODBCconn() { Register(); }

COdrinODBCconn::COdrinODBCconn(const std::string& connectionString) : m_connect(connectionString) {
  Register();
}

void COdrinODBCconn::Register() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Instances().push_back(this);
}

COdrinODBCconn::~COdrinODBCconn() {
  {
    // Leaves the registry before anything is torn down, so CloseAll cannot reach an instance that
    // is half destroyed.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    std::erase(Instances(), this);
  }
  CloseRecordset();
  m_db.Close();
  std::fill(m_connect.begin(), m_connect.end(), '\0');
}

void COdrinODBCconn::Open(const std::string& connectionString) {
  CloseRecordset();
  m_db.Close();
  // With no string at all the connection stays closed and no error is recorded.
  if (connectionString.empty() && m_connect.empty()) return;
  if (!m_db.Open(connectionString.empty() ? m_connect : connectionString)) {
    m_lastState = m_db.LastError().state;
    WriteErrorLog(m_lastState);
  }
}

bool COdrinODBCconn::RunQuery(const std::string& sql, const std::vector<std::string>& parameters) {
  CloseRecordset();
  m_rowFailed = false;
  auto st = m_db.Prepare(sql);
  if (!st) {
    m_lastError = m_db.LastError().message;
    m_lastState = m_db.LastError().state;
    return false;
  }
  if (!st->Execute(parameters)) {
    m_lastError = st->LastError().message;
    m_lastState = st->LastError().state;
    return false;
  }
  m_rs = std::move(st);
  // Both flags come from the first fetch: a result without rows has IsBOF and IsEOF true at once
  // and still counts as success.
  m_bof = m_eof = !m_rs->Fetch();
  if (m_rs->Failed()) {
    m_lastError = m_rs->LastError().message;
    m_lastState = m_rs->LastError().state;
    CloseRecordset();
    return false;
  }
  return true;
}

bool COdrinODBCconn::OpenRecordset(int openType, const std::string& sql, int options) {
  return OpenRecordset(openType, sql, {}, options);
}

bool COdrinODBCconn::OpenRecordset(int /*openType*/, const std::string& sql,
                                   const std::vector<std::string>& parameters, int /*options*/) {
  // Forward-only reading is all the callers do, so the open type and options change nothing.
  if (m_db.IsOpen()) {
    // Any failure here, not only a lost connection, leads to a reconnect and the second run below.
    if (RunQuery(sql, parameters)) return true;
    // Copied first, because a reconnect that fails puts its own state in m_lastState.
    std::string state = m_lastState;
    Open(m_connect);
    WriteErrorLog(state);
  } else {
    Open(m_connect);
  }
  if (!m_db.IsOpen()) return false;
  if (RunQuery(sql, parameters)) return true;
  WriteErrorLog(m_lastState);
  return false;
}

bool COdrinODBCconn::IsEOF() const { return !m_rs || m_eof; }

bool COdrinODBCconn::IsBOF() const { return !m_rs || m_bof; }

// A class 08 state makes Open drop the recordset, so IsEOF is true after a lost connection;
// another error leaves the recordset open.
void COdrinODBCconn::RowFailure(const tarvex::odbc::Error& error) {
  m_lastError = error.message;
  m_lastState = error.state;
  if (IsConnectionFailure(error.state)) {
    Open(m_connect);
    WriteErrorLog(error.state);
  }
}

bool COdrinODBCconn::GetFieldValue(int column, std::string& value) {
  value.clear();
  if (IsEOF()) return false;
  if (m_rs->GetText(column, value)) return true;
  RowFailure(m_rs->LastError());
  return false;
}

bool COdrinODBCconn::GetFieldValue(int column, Variant& value, int kind) {
  value = std::monostate{};
  if (IsEOF()) return false;
  tarvex::odbc::FieldType type = kind == kLong     ? tarvex::odbc::FieldType::Integer
                                 : kind == kDouble ? tarvex::odbc::FieldType::Double
                                                   : tarvex::odbc::FieldType::Text;
  if (m_rs->GetValue(column, type, value)) return true;
  RowFailure(m_rs->LastError());
  return false;
}

bool COdrinODBCconn::GetFieldValueByName(const std::string& name, std::string& value) {
  value.clear();
  if (IsEOF()) return false;
  int column = m_rs->FindColumn(name);
  return column >= 0 && GetFieldValue(column, value);
}

bool COdrinODBCconn::GetFieldValueByName(const std::string& name, Variant& value, int kind) {
  value = std::monostate{};
  if (IsEOF()) return false;
  int column = m_rs->FindColumn(name);
  return column >= 0 && GetFieldValue(column, value, kind);
}

void COdrinODBCconn::MoveNext() {
  if (IsEOF()) return;
  m_bof = false;
  if (m_rs->Fetch()) return;
  m_eof = true;
  // A row that cannot be fetched ends the recordset: the driver's cursor is lost.
  if (m_rs->Failed()) {
    // RowFailure may close the recordset, but this flag stays until the next RunQuery, so a caller
    // can tell a broken read from a finished one.
    m_rowFailed = true;
    RowFailure(m_rs->LastError());
  }
}

void COdrinODBCconn::CloseRecordset() {
  m_rs.reset();
  m_eof = m_bof = true;
}

bool COdrinODBCconn::ExecuteSQL(const std::string& sql) {
  if (!m_db.IsOpen()) Open(m_connect);
  // A second attempt follows only a class 08 state, after the connection has been opened again;
  // another state ends the loop at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_db.IsOpen() && m_db.ExecuteDirect(sql)) return true;
    const tarvex::odbc::Error& e = m_db.LastError();
    m_lastError = e.message;
    m_lastState = e.state;
    std::string state = e.state;
    if (IsConnectionFailure(state)) Open(m_connect);
    WriteErrorLog(state);
    if (!IsConnectionFailure(state)) break;
  }
  return false;
}

int COdrinODBCconn::CloseAll() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Instances stay registered and keep their strings, so they can connect again later; the count
  // includes those that were already closed.
  for (COdrinODBCconn* c : Instances()) {
    c->CloseRecordset();
    c->m_db.Close();
  }
  return static_cast<int>(Instances().size());
}

std::filesystem::path COdrinODBCconn::ErrorLogPath() { return tarvex::os::StateLogPath(); }

void COdrinODBCconn::WriteErrorLog(const std::string& text) {
  if (!IsConnectionFailure(text)) return;
  (void)tarvex::os::AppendStateLog(text);  // an entry that cannot be written is lost
}
