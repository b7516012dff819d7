#pragma once
// ODBC data sources through the unixODBC driver manager: a connection opened by connection
// string without any driver dialog, statements with bound text parameters, rows fetched one
// by one, fields read as text or as typed values, and the diagnostics of a failure as text.
//
// Diagnostics: every failure leaves an Error with the driver's message and a state text
// "State:xxxxx,Native:n,Origin:[...]" (the five-character SQLSTATE, the native error code and
// the bracketed origin of the message); a state of class 08 means the connection failed.
//
// A connection and its statements are used by one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex::odbc {

struct Error {
  std::string message;  // the driver's text without its origin
  std::string state;    // "State:xxxxx,Native:n,Origin:[...]"
  std::string sqlState; // the five characters alone
  bool IsConnectionFailure() const { return state.find("State:08") != std::string::npos; }
};

// A field: null, a whole number, a floating-point number or a text.
using Value = std::variant<std::monostate, long long, double, std::string>;

enum class FieldType { Text, Integer, Double };

// Quotes an identifier for SQL: "name" with embedded quotes doubled.
std::string QuoteIdentifier(std::string_view name);
// Quotes a connection-string attribute value when it needs it: {value} with '}' doubled.
std::string QuoteAttribute(std::string_view value);

class Connection;

class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Runs the statement with these parameters (texts, bound in order to its '?' markers).
  bool Execute(const std::vector<std::string>& parameters = {});
  // Moves to the next row: true on a row, false at the end or on an error (then Failed()).
  bool Fetch();
  bool Failed() const { return m_failed; }
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  // The field of the current row (column from 0). False on an error (then *out is cleared);
  // a null field gives true with an empty text, isNull set when given.
  bool GetText(int column, std::string& out, bool* isNull = nullptr);
  bool GetValue(int column, FieldType type, Value& out);
  // The column of that name (without case), or -1.
  int FindColumn(std::string_view name) const;
  void Close();
  const Error& LastError() const { return m_error; }

 private:
  friend class Connection;
  explicit Statement(Connection& connection);
  bool Check(short rc);
  // The connection still holds the handle this statement was made on (closing the
  // connection frees its statements' handles).
  bool Alive() const;

  Connection& m_connection;
  void* m_handle = nullptr;
  void* m_dbc = nullptr;
  bool m_failed = false;
  bool m_open = false;
  Error m_error;
  std::vector<std::string> m_parameters;  // bound buffers, alive while the statement runs
  std::vector<long> m_lengths;
};

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects without prompting. False with LastError() on failure.
  bool Open(const std::string& connectionString);
  void Close();
  bool IsOpen() const { return m_dbc != nullptr; }
  // A statement ready to run SQL (null when not connected).
  std::unique_ptr<Statement> Prepare(const std::string& sql);
  // Runs SQL without parameters and without rows.
  bool ExecuteDirect(const std::string& sql);
  const Error& LastError() const { return m_error; }

  // The installed drivers' descriptions (from the driver manager's installer list).
  static std::vector<std::string> InstalledDrivers();

 private:
  friend class Statement;
  void* m_env = nullptr;
  void* m_dbc = nullptr;
  Error m_error;
};

// Reads the diagnostics of a handle (SQL_HANDLE_ENV 1, DBC 2, STMT 3) into an Error.
Error DiagnosticsOf(short handleType, void* handle);

}  // namespace tarvex::odbc
