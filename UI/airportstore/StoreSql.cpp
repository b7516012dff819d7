/*
 * Runs the store's SQL on one shared connection. A statement call waits for the store's start,
 * takes a cached statement, binds its values and runs it; a database error is logged and passed
 * on, except in the destructor of Transaction. SqlQuery, SqlExists and the list readers go through
 * SqlQueryUntil, which alone steps through rows and stops early. ReusedStatement keeps one
 * statement across many runs, and Transaction groups the calls made on the connection while it
 * lives.
 */
#include "airportstore/StoreSql.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "airportstore/DataManager.h"
#include "foundation/CppSQLite3.h"
#include "foundation/DbConnection.h"
#include "foundation/DateTime.h"
#include "foundation/GuidKey.h"
#include "platform/os/Debug.h"
#include "platform/text/TextCodec.h"

namespace store {

namespace {

// Values are matched by position, counted from 1 as SQLite does: {key, date} puts key in ?1 and
// date in ?2. The type held by the variant picks the bind overload, so an int is not bound as
// text.
void BindAll(CppSQLite3Statement& stmt, std::initializer_list<SqlValue> params) {
    int index = 1;
    for (const SqlValue& value : params) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            stmt.bind(index, *text);
        } else if (const auto* number = std::get_if<int>(&value)) {
            stmt.bind(index, *number);
        } else {
            stmt.bind(index, std::get<double>(value));
        }
        ++index;
    }
}

// The open connection of the store. A store that could not be opened answers every statement
// with the reason, naming the file, instead of the wrapper's bare "not open".
CppSQLite3DB& OpenDatabase() {
    // Must come before IsOpened, which could otherwise be asked while the start is still opening
    // the database on its worker.
    AwaitDataStoreStart();
    DbConnection& db = GetDatabase();
    if (db.IsOpened()) return db;
    const DataManager& manager = GetDataManager();
    if (!manager.StoreErrorText().empty())
        throw CppSQLite3Exception::Cause("数据库 " + manager.StoreFileName() + " 未能打开：" +
                                         manager.StoreErrorText());
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

}  // namespace

// 5 is SQLite's type code for NULL.
bool SqlRow::IsNull(int col) const { return query_.fieldDataType(col) == 5; }

std::string SqlRow::Text(int col) const {
    const char* text = query_.fieldValue(col);
    return text ? std::string(text) : std::string();
}

std::string SqlRow::UserText(int col) const {
    const char* text = query_.fieldValue(col);
    return text ? Utf8ToAnsi(text) : std::string();
}

int SqlRow::Int(int col) const { return query_.getIntField(col, 0); }

double SqlRow::Double(int col) const { return query_.getFloatField(col, 0.0); }

void ReportDbError(const char* message) {
    std::string text = message ? message : "";
    text += "\r\n";
    tarvex::os::OutputDebugString(text);
}

int SqlExec(const std::string& sql, std::initializer_list<SqlValue> params) {
    try {
        CppSQLite3DB::CachedStatement stmt = OpenDatabase().cachedStatement(sql);
        BindAll(*stmt, params);
        return stmt->execDML();
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
}

// The query is declared after the statement it came from, so it is destroyed first, also when
// onRow stops early or throws. The row only refers to the query, so onRow must not keep it. A
// CppSQLite3Exception thrown by onRow itself is logged here as well.
void SqlQueryUntil(const std::string& sql, std::initializer_list<SqlValue> params,
                   const RowFilter& onRow) {
    try {
        CppSQLite3DB::CachedStatement stmt = OpenDatabase().cachedStatement(sql);
        BindAll(*stmt, params);
        CppSQLite3Query query = stmt->execQuery();
        SqlRow row(query);
        while (!query.eof()) {
            if (!onRow(row)) break;
            query.nextRow();
        }
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
}

void SqlQuery(const std::string& sql, std::initializer_list<SqlValue> params,
              const RowHandler& onRow) {
    SqlQueryUntil(sql, params, [&](const SqlRow& row) {
        onRow(row);
        return true;
    });
}

// Stops at the first row, so a query with many matches is not read to its end.
bool SqlExists(const std::string& sql, std::initializer_list<SqlValue> params) {
    bool found = false;
    SqlQueryUntil(sql, params, [&](const SqlRow&) {
        found = true;
        return false;
    });
    return found;
}

bool ReadIdsFront(std::vector<std::string>& list, const std::string& sql,
                  std::initializer_list<SqlValue> params) {
    return ReadListFrontToNull<std::string>(list, sql, params,
                                            [](const SqlRow& row) { return row.Text(0); });
}

std::string ToDbText(const std::string& text) { return AnsiToUtf8(text.c_str()); }

// The view points into text or into buffer, so both must outlive it and stay unchanged; using one
// buffer for two converted texts would invalidate the first view.
std::string_view ToDbTextView(const std::string& text, std::string& buffer) {
    // AnsiToUtf8 reads up to the first NUL, as a C text.
    const std::string_view c(text.c_str());
    if (tarvex::text::IsValidUtf8(c)) return c;
    buffer = AnsiToUtf8(text.c_str());
    return buffer;
}

// ---- ReusedStatement -----------------------------------------------------------------------

struct ReusedStatement::Lease {
    explicit Lease(CppSQLite3DB::CachedStatement s) : stmt(std::move(s)) {}
    CppSQLite3DB::CachedStatement stmt;
};

ReusedStatement::ReusedStatement(const std::string& sql) {
    try {
        lease_ = std::make_unique<Lease>(OpenDatabase().cachedStatement(sql));
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
}

// Defined here because unique_ptr needs the complete Lease to delete it, and the header only
// declares that type.
ReusedStatement::~ReusedStatement() = default;

ReusedStatement& ReusedStatement::Text(int index, std::string_view text) {
    try {
        lease_->stmt->bindView(index, text);
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
    return *this;
}

int ReusedStatement::Exec() {
    try {
        OpenDatabase();  // a store closed meanwhile is named as SqlExec names it
        return lease_->stmt->execDML();
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
}

bool ReusedStatement::Exists() {
    try {
        OpenDatabase();
        bool found = false;
        {
            // The inner block destroys the query before the reset below. Only the first row is
            // fetched, and SQLite refuses new bindings on a statement stopped at a row until it is
            // reset.
            CppSQLite3Query query = lease_->stmt->execQuery();
            found = !query.eof();
        }
        lease_->stmt->reset();
        return found;
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
}

std::string NowText() {
    // The text changes once a second: each thread keeps the last one it made.
    thread_local std::time_t second = -1;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    // std::time returns -1 on failure, which equals the initial value of second; the test for an
    // empty text still makes one then.
    if (now != second || text.empty()) {
        DateTime time;
        time.SetTime(static_cast<std::int64_t>(now));
        text = time.Format("-", " ", ":");
        second = now;
    }
    return text;
}

// 67.456 is printed as "67.46" and read back as 67.46. Both steps follow the same C locale, so the
// decimal separator agrees.
double TwoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", value);
    return std::strtod(text, nullptr);
}

std::string NewKey() {
    GuidKey key;
    key.Generate();
    return key.ToString();
}

// ---- Transaction ---------------------------------------------------------------------------

Transaction::Transaction() {
    try {
        CppSQLite3DB& db = OpenDatabase();
        if (!db.isAutoCommit()) return;  // an outer transaction is open: join it
        db.beginTransaction();
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
    // Reached only when this object began the transaction. One that joined keeps owner_ false, so
    // its Commit and destructor do nothing.
    owner_ = true;
}

// A database error is logged but not rethrown, because this often runs while another exception
// unwinds the stack, and a second one escaping would terminate the program.
Transaction::~Transaction() {
    if (!owner_ || done_) return;
    try {
        AwaitDataStoreStart();
        DbConnection& db = GetDatabase();
        // SQLite rolls back by itself after some errors and returns to autocommit; a rollback
        // without an open transaction would be an error of its own.
        if (db.IsOpened() && !db.isAutoCommit()) db.rollbackTransaction();
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
    }
}

void Transaction::Commit() {
    if (!owner_ || done_) return;
    try {
        OpenDatabase().commitTransaction();
    } catch (const CppSQLite3Exception& e) {
        ReportDbError(e.MessageText());
        throw;
    }
    // Set only after the commit succeeded, so when it throws the destructor still tries to roll
    // back.
    done_ = true;
}

}  // namespace store
