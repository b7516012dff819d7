#pragma once
// Helpers that every statement function of the airport-noise store runs its SQL through.
//
// Every statement is prepared once per text and cached with the connection (reset after each
// use), and every value enters it as a bound parameter.
// A database error is written to the debug output (its message and "\r\n") and the same
// CppSQLite3Exception is passed on to the caller.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class CppSQLite3Query;

namespace store {

// One bound value: a text, a 32-bit integer or a double.
using SqlValue = std::variant<std::string, int, double>;

// Read access to the current row of a query, by column position (0-based).
class SqlRow {
public:
    explicit SqlRow(CppSQLite3Query& query) : query_(query) {}

    bool IsNull(int col) const;
    // NULL reads as the empty text.
    std::string Text(int col) const;
    // User text stored as UTF-8, converted to the program's text form; NULL reads as "".
    std::string UserText(int col) const;
    // NULL reads as 0.
    int Int(int col) const;
    double Double(int col) const;

private:
    CppSQLite3Query& query_;
};

using RowHandler = std::function<void(const SqlRow&)>;
// Returns false to stop reading further rows.
using RowFilter = std::function<bool(const SqlRow&)>;

// Runs one statement with its bound values; returns the number of rows it changed.
int SqlExec(const std::string& sql, std::initializer_list<SqlValue> params = {});

// Runs one query with its bound values and hands every result row to onRow, in the order the
// database returns them.
void SqlQuery(const std::string& sql, std::initializer_list<SqlValue> params,
              const RowHandler& onRow);

// Like SqlQuery, but stops at the first row for which onRow returns false.
void SqlQueryUntil(const std::string& sql, std::initializer_list<SqlValue> params,
                   const RowFilter& onRow);

// True when the query returns at least one row.
bool SqlExists(const std::string& sql, std::initializer_list<SqlValue> params);

// A user text converted to the UTF-8 form stored in the database.
std::string ToDbText(const std::string& text);
// The same without a copy where none is needed: the text itself when it is UTF-8 already,
// otherwise its conversion, made in buffer.
std::string_view ToDbTextView(const std::string& text, std::string& buffer);

// One statement run many times in a row (a loop over many rows): looked up once for all the
// runs, its texts bound without copies. A bound text must stay in place, unchanged, until the
// next Exec or Exists. Errors as SqlExec.
class ReusedStatement {
public:
    explicit ReusedStatement(const std::string& sql);
    ~ReusedStatement();
    ReusedStatement(const ReusedStatement&) = delete;
    ReusedStatement& operator=(const ReusedStatement&) = delete;

    // Binds parameter index (from 1).
    ReusedStatement& Text(int index, std::string_view text);
    // Runs the statement; returns the number of rows it changed.
    int Exec();
    // Runs the query; true when it returns at least one row.
    bool Exists();

private:
    struct Lease;
    std::unique_ptr<Lease> lease_;
};

// The current local time in the form YYYY-MM-DD hh:mm:ss.
std::string NowText();

// A level written with two decimals ("%0.2f") and read back as the number stored.
double TwoDecimals(double value);

// A new record key: 32 hexadecimal digits.
std::string NewKey();

// Writes a database error to the debug output followed by "\r\n".
void ReportDbError(const char* message);

// Puts the rows read (in statement order) in front of the list in reverse order, so the last
// row returned becomes entry 0: the order of every list reader of the store.
template <typename T>
void PrependReversed(std::vector<T>& list, std::vector<T>& readInOrder) {
    std::reverse(readInOrder.begin(), readInOrder.end());
    list.insert(list.begin(), std::make_move_iterator(readInOrder.begin()),
                std::make_move_iterator(readInOrder.end()));
    readInOrder.clear();
}

namespace detail {

template <typename T>
bool ReadFront(std::vector<T>& list, const std::string& sql,
               std::initializer_list<SqlValue> params,
               const std::function<T(const SqlRow&)>& makeRow, bool stopAtNull) {
    std::vector<T> read;
    try {
        SqlQueryUntil(sql, params, [&](const SqlRow& row) {
            if (stopAtNull && row.IsNull(0)) return false;
            read.push_back(makeRow(row));
            return true;
        });
    } catch (...) {
        PrependReversed(list, read);
        throw;
    }
    const bool added = !read.empty();
    PrependReversed(list, read);
    return added;
}

}  // namespace detail

// Reads a list with the store's convention: every row goes to the front of the list. The rows
// read before an error stay in the list when the error is passed on.
template <typename T>
void ReadListFront(std::vector<T>& list, const std::string& sql,
                   std::initializer_list<SqlValue> params,
                   const std::function<T(const SqlRow&)>& makeRow) {
    detail::ReadFront(list, sql, params, makeRow, false);
}

// Like ReadListFront, but reading stops at the first row whose first column is NULL. True
// when a row was added to the list.
template <typename T>
bool ReadListFrontToNull(std::vector<T>& list, const std::string& sql,
                         std::initializer_list<SqlValue> params,
                         const std::function<T(const SqlRow&)>& makeRow) {
    return detail::ReadFront(list, sql, params, makeRow, true);
}

// Reads the query's rows into `row` in turn (for a lookup by key there is at most one). True
// when there was a row.
template <typename T>
bool ReadRow(T& row, const std::string& sql, std::initializer_list<SqlValue> params,
             const std::function<T(const SqlRow&)>& makeRow) {
    bool found = false;
    SqlQuery(sql, params, [&](const SqlRow& r) {
        row = makeRow(r);
        found = true;
    });
    return found;
}

// The first column of every row as text, read like ReadListFrontToNull.
bool ReadIdsFront(std::vector<std::string>& list, const std::string& sql,
                  std::initializer_list<SqlValue> params);

// One transaction on the process-wide connection: "begin transaction;" when made,
// "commit transaction;" by Commit, and a rollback when it ends without a commit (an error on
// the way). Inside a transaction that is already open it joins that one and leaves beginning,
// committing and rolling back to its owner.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    bool owner_ = false;
    bool done_ = false;
};

}  // namespace store
