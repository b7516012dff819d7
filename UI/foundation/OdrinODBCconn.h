#pragma once
// One ODBC connection for reading query results row by row through its single recordset. It
// keeps its connection string (in memory only) to reconnect by itself after a connection
// failure, and appends connection failures (state class 08) to a daily log file in the
// per-user state folder. Every live instance is listed in a process-wide registry.
//
// Rows and fields that cannot be read are errors: the field's output is emptied and false is
// returned, and a recordset whose row cannot be fetched ends (IsEOF) with its error kept.
//
// An instance is used by one thread at a time; the registry is guarded.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/Odbc.h"

class COdrinODBCconn {
 public:
  using Variant = tarvex::odbc::Value;
  enum FieldKind { kText = 0, kLong = 1, kDouble = 2 };

  COdrinODBCconn();
  explicit COdrinODBCconn(const std::string& connectionString);
  virtual ~COdrinODBCconn();
  COdrinODBCconn(const COdrinODBCconn&) = delete;
  COdrinODBCconn& operator=(const COdrinODBCconn&) = delete;

  // Connects with connectionString, or with the kept string when it is empty (the kept string
  // is not replaced). Failures are logged when of class 08.
  void Open(const std::string& connectionString = {});
  bool IsOpen() const { return m_db.IsOpen(); }

  // Runs a query (the texts in parameters are bound to its '?' markers, in order) and moves to
  // its first row. Retries once on a new connection, as the class always has.
  bool OpenRecordset(int openType, const std::string& sql, int options = 0);
  bool OpenRecordset(int openType, const std::string& sql,
                     const std::vector<std::string>& parameters, int options = 0);
  // True when no recordset is open or it has no (more) rows.
  bool IsEOF() const;
  bool IsBOF() const;
  bool GetFieldValue(int column, std::string& value);
  bool GetFieldValue(int column, Variant& value, int kind);
  bool GetFieldValueByName(const std::string& name, std::string& value);
  bool GetFieldValueByName(const std::string& name, Variant& value, int kind);
  void MoveNext();
  void CloseRecordset();
  // Runs a statement without rows; connects first when needed.
  bool ExecuteSQL(const std::string& sql);

  // Closes the recordset and the connection of every live instance; returns their number.
  static int CloseAll();
  // Appends "\r\n<local time>\r\n<text>" to today's log when text holds "State:08".
  static void WriteErrorLog(const std::string& text);
  // Today's log file: <state folder>/log_YYYY_MM_DD.txt.
  static std::filesystem::path ErrorLogPath();

  const std::string& GetLastError() const { return m_lastError; }
  // True when the recordset ended because a row could not be fetched.
  bool RowFailed() const { return m_rowFailed; }
  // The state text of the last failure of any operation ("" when none).
  const std::string& GetLastState() const { return m_lastState; }

 private:
  bool RunQuery(const std::string& sql, const std::vector<std::string>& parameters);
  // A failed row or field operation: reconnect when the connection failed, then log.
  void RowFailure(const tarvex::odbc::Error& error);
  void Register();

  std::string m_lastError;
  std::string m_lastState;
  tarvex::odbc::Connection m_db;
  std::unique_ptr<tarvex::odbc::Statement> m_rs;
  bool m_eof = true;
  bool m_bof = true;
  bool m_rowFailed = false;
  std::string m_connect;
};
