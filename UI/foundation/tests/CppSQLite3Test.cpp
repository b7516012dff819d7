#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "foundation/CppSQLite3.h"
#include "foundation/DbConnection.h"
#include "platform/os/Paths.h"

namespace fs = std::filesystem;

namespace {

// Expects fn to throw CppSQLite3Exception with the code and a message ending in tail.
template <typename Fn>
void ExpectSqlError(Fn fn, int code, const std::string& tail) {
  try {
    fn();
    ADD_FAILURE() << "no exception; expected " << tail;
  } catch (const CppSQLite3Exception& e) {
    EXPECT_EQ(e.Code(), code) << e.MessageText();
    std::string msg = e.MessageText();
    EXPECT_GE(msg.size(), tail.size());
    EXPECT_EQ(msg.substr(msg.size() - std::min(msg.size(), tail.size())), tail) << msg;
  }
}

class SqlTest : public ::testing::Test {
protected:
  void SetUp() override {
    db.open(":memory:");
    db.execDML("create table t(id integer primary key, name text, v real);");
  }
  CppSQLite3DB db;
};

}  // namespace

TEST(CppSQLite3Exception, MessageNamesTheCode) {
  struct Case {
    int code;
    const char* text;
    const char* message;
  } cases[] = {
      {1, "no such table: x", "SQLITE_ERROR[1]: no such table: x"},
      {14, "unable to open database file", "SQLITE_CANTOPEN[14]: unable to open database file"},
      {1000, "Database not open", "CPPSQLITE_ERROR[1000]: Database not open"},
      {26, "x", "UNKNOWN_ERROR[26]: x"},
      {101, nullptr, "SQLITE_DONE[101]: "},
  };
  for (const auto& c : cases) {
    CppSQLite3Exception e(c.code, c.text);
    EXPECT_STREQ(e.MessageText(), c.message);
    CppSQLite3Exception copy(e);
    EXPECT_EQ(copy.Code(), c.code);
    EXPECT_STREQ(copy.MessageText(), c.message);
  }
  // What the user reads: the cause in Chinese, the library's words in brackets.
  EXPECT_EQ(CppSQLite3Exception(26, "file is not a database").UserText(),
            "这不是一个数据库文件（UNKNOWN_ERROR[26]: file is not a database）");
  EXPECT_EQ(CppSQLite3Exception(1000, "Database not open").UserText(),
            "数据库操作失败（CPPSQLITE_ERROR[1000]: Database not open）");
  // A cause the program words itself is read alone; the log keeps the code.
  const CppSQLite3Exception cause = CppSQLite3Exception::Cause("无法创建文件夹 /x：磁盘空间不足");
  EXPECT_EQ(cause.UserText(), "无法创建文件夹 /x：磁盘空间不足");
  EXPECT_EQ(CppSQLite3Exception(cause).UserText(), "无法创建文件夹 /x：磁盘空间不足");
  EXPECT_EQ(cause.Code(), 1000);
  EXPECT_STREQ(cause.MessageText(), "CPPSQLITE_ERROR[1000]: 无法创建文件夹 /x：磁盘空间不足");
  EXPECT_EQ(CppSQLite3Exception(0x10A, "disk I/O error").UserText(),  // an extended code
            "读写数据库文件时出错（UNKNOWN_ERROR[266]: disk I/O error）");
  EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(100), "SQLITE_ROW");
  EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(-1), "UNKNOWN_ERROR");
}

TEST(DbConnection, NeverOpenedThrowsDatabaseNotOpen) {
  DbConnection conn;
  EXPECT_FALSE(conn.IsOpened());
  ExpectSqlError([&] { conn.execQuery("select 1;"); }, 1000, "Database not open");
  ExpectSqlError([&] { conn.execDML("select 1;"); }, 1000, "Database not open");
  ExpectSqlError([&] { conn.prepareStatement("select 1;"); }, 1000, "Database not open");
  ExpectSqlError([&] { conn.isAutoCommit(); }, 1000, "Database not open");
  conn.Close();  // nothing to close, nothing thrown
}

TEST(DbConnection, OpensTheDatabaseInTheProgramFolderNotTheWorkingDirectory) {
  fs::path root = fs::temp_directory_path() / ("tarvex-db-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "prog");
  tarvex::os::SetProgramFolder(root / "prog");

  // No db folder beside the program: SQLite cannot open the file.
  DbConnection missing;
  ExpectSqlError([&] { missing.Open(); }, 14, "unable to open database file");
  EXPECT_FALSE(missing.IsOpened());

  // An empty db folder: SQLite creates an empty database; the first query fails.
  fs::create_directories(root / "prog" / "db");
  DbConnection conn;
  EXPECT_TRUE(conn.Open());
  EXPECT_TRUE(conn.IsOpened());
  EXPECT_EQ(conn.busyTimeout(), 60000);
  EXPECT_TRUE(fs::exists(root / "prog" / "db" / "data.db"));
  ExpectSqlError([&] { conn.execQuery("select * from airport;"); }, 1, "no such table: airport");
  EXPECT_TRUE(conn.Open());  // already open: nothing happens
  conn.Close();
  EXPECT_FALSE(conn.IsOpened());

  tarvex::os::SetProgramFolder({});
  fs::remove_all(root);
}

TEST_F(SqlTest, QueryCursorAndFieldChecks) {
  db.execDML("insert into t(name, v) values('a', 1.5); insert into t(name, v) values(NULL, 2);");
  CppSQLite3Query q = db.execQuery("select id, name, v from t order by id;");
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.numFields(), 3);
  EXPECT_STREQ(q.fieldValue(1), "a");
  EXPECT_EQ(q.fieldDataType(0), 1);
  EXPECT_EQ(q.fieldDataType(1), 3);
  EXPECT_EQ(q.fieldDataType(2), 2);
  EXPECT_DOUBLE_EQ(q.getFloatField("v"), 1.5);
  ExpectSqlError([&] { q.fieldValue(3); }, 1000, "Invalid field index requested");
  ExpectSqlError([&] { q.fieldValue(-1); }, 1000, "Invalid field index requested");
  ExpectSqlError([&] { q.fieldValue("nope"); }, 1000, "Invalid field name requested");
  q.nextRow();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.fieldValue(1), nullptr);
  EXPECT_EQ(q.fieldDataType(1), 5);
  EXPECT_TRUE(q.fieldIsNull("name"));
  EXPECT_STREQ(q.getStringField(1, "none"), "none");
  q.nextRow();
  EXPECT_TRUE(q.eof());

  CppSQLite3Query empty = db.execQuery("select * from t where id < 0;");
  EXPECT_TRUE(empty.eof());

  // A moved-from query has no statement.
  CppSQLite3Query moved = std::move(empty);
  ExpectSqlError([&] { empty.fieldValue(0); }, 1000, "Null Virtual Machine pointer");
  ExpectSqlError([&] { empty.nextRow(); }, 1000, "Null Virtual Machine pointer");
}

TEST_F(SqlTest, MultiStatementRules) {
  db.execDML("insert into t(name) values('x');");
  EXPECT_EQ(db.execDML("update t set name='y' where id=99;"), 0);
  // execDML runs every statement of the text.
  EXPECT_EQ(db.execDML("insert into t(name) values('b'); insert into t(name) values('c');"), 1);
  EXPECT_EQ(db.execScalar("select count(*) from t;"), 3);
  // execQuery runs only the first statement.
  CppSQLite3Query q = db.execQuery("select count(*) from t; delete from t;");
  EXPECT_EQ(q.getIntField(0), 3);
  q.finalize();
  EXPECT_EQ(db.execScalar("select count(*) from t;"), 3);
  ExpectSqlError([&] { db.execScalar("select 1 where 0;"); }, 1000, "Invalid scalar query");
  ExpectSqlError([&] { db.execDML("insert into nowhere values(1);"); }, 1, "no such table: nowhere");
}

TEST_F(SqlTest, FailedTransactionTextIsRolledBack) {
  ExpectSqlError(
      [&] {
        db.execDML(
            "begin transaction; insert into t(id, name) values(1, 'a');"
            " insert into t(id, name) values(1, 'dup'); commit transaction;");
      },
      19, "UNIQUE constraint failed: t.id");
  EXPECT_TRUE(db.isAutoCommit());
  EXPECT_EQ(db.execScalar("select count(*) from t;"), 0);
  // The connection can start the next transaction.
  db.beginTransaction();
  db.execDML("insert into t(id, name) values(2, 'b');");
  db.commitTransaction();
  EXPECT_EQ(db.execScalar("select count(*) from t;"), 1);

  // A failing statement inside a transaction opened separately leaves that one to its owner;
  // the scoped transaction rolls it back.
  {
    CppSQLite3Transaction tx(db);
    db.execDML("insert into t(id, name) values(3, 'c');");
    EXPECT_THROW(db.execDML("insert into t(id, name) values(2, 'dup');"), CppSQLite3Exception);
    EXPECT_FALSE(db.isAutoCommit());
  }
  EXPECT_TRUE(db.isAutoCommit());
  EXPECT_EQ(db.execScalar("select count(*) from t;"), 1);
}

// Two connections to one file, as two programs on one store: a transaction that reads, then
// writes, while the other connection is writing waits for that write to end instead of
// failing at once.
TEST(CppSQLite3Transaction, ThatReadsThenWritesWaitsForAnotherConnectionsWrite) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("tarvex-tx-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "w.db").string();
  CppSQLite3DB db;
  db.open(path);
  db.execDML("create table t(v int); insert into t values(1);");

  CppSQLite3DB other;
  other.open(path);
  other.execDML("begin transaction; insert into t values(2);");
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.commitTransaction();
  });
  bool written = false;
  try {
    CppSQLite3Transaction tx(db);
    const int count = db.execScalar("select count(*) from t;");
    db.execDML(("insert into t values(" + std::to_string(count + 1) + ");").c_str());
    tx.commit();
    written = true;
  } catch (const CppSQLite3Exception& e) {
    ADD_FAILURE() << e.MessageText();
  }
  writer.join();
  EXPECT_TRUE(written);
  // The read saw the other's row: the transaction began after that write had ended.
  EXPECT_EQ(db.execScalar("select max(v) from t;"), 3);
  EXPECT_EQ(db.execScalar("select count(*) from t;"), 3);
  db.close();
  other.close();
  fs::remove_all(folder);
}

TEST_F(SqlTest, StatementsWithBoundParameters) {
  CppSQLite3Statement ins = db.prepareStatement("insert into t(name, v) values(:name, :v);");
  // A quote in a value is data, not SQL.
  const char* names[] = {"O'Brien", "x'); drop table t; --", "机场"};
  for (const char* n : names) {
    ins.bind(":name", n);
    ins.bind(":v", 2.5);
    EXPECT_EQ(ins.execDML(), 1);
  }
  ins.bindNull(":name");
  ins.bind(2, 7);
  EXPECT_EQ(ins.execDML(), 1);
  ExpectSqlError([&] { ins.bind(":missing", 1); }, 1000,
                 "Parameter ':missing' is not valid for this statement");
  ExpectSqlError([&] { ins.bind(9, 1); }, 25, "Error binding int param");

  CppSQLite3Statement sel = db.prepareStatement("select name from t where v = ? order by id;");
  sel.bind(1, 2.5);
  std::vector<std::string> got;
  for (CppSQLite3Query q = sel.execQuery(); !q.eof(); q.nextRow()) got.push_back(q.fieldValue(0));
  EXPECT_EQ(got, (std::vector<std::string>{"O'Brien", "x'); drop table t; --", "机场"}));
  EXPECT_TRUE(db.tableExists("t"));
  EXPECT_FALSE(db.tableExists("t' or '1'='1"));

  // Stepping a query statement through execDML reports the row result.
  CppSQLite3Statement wrong = db.prepareStatement("select 1;");
  ExpectSqlError([&] { wrong.execDML(); }, 100, "another row available");
  ExpectSqlError([&] { db.prepareStatement("selec 1;"); }, 1, "near \"selec\": syntax error");
}

TEST_F(SqlTest, StringBindKeepsEmbeddedNuls) {
  const std::string value("ab\0cd", 5);
  CppSQLite3Statement ins = db.prepareStatement("insert into t(name, v) values(?, :v);");
  ins.bind(1, value);
  ins.bind(":v", 1.0);
  EXPECT_EQ(ins.execDML(), 1);
  CppSQLite3Statement named = db.prepareStatement("insert into t(name, v) values(:name, 2);");
  named.bind(":name", value);
  EXPECT_EQ(named.execDML(), 1);
  named.bind(":name", std::string());  // an empty string is text, not NULL
  EXPECT_EQ(named.execDML(), 1);

  CppSQLite3Query q = db.execQuery(
      "select length(cast(name as blob)), typeof(name), hex(name) from t order by id;");
  std::vector<std::string> got;
  for (; !q.eof(); q.nextRow())
    got.push_back(std::string(q.fieldValue(0)) + " " + q.fieldValue(1) + " " + q.fieldValue(2));
  EXPECT_EQ(got, (std::vector<std::string>{"5 text 6162006364", "5 text 6162006364", "0 text "}));
}

TEST_F(SqlTest, TableAndBinaryCoder) {
  db.execDML("insert into t(name, v) values('a', 1); insert into t(name, v) values(NULL, 2);");
  CppSQLite3Table tab = db.queryTable("select name, v from t order by id;");
  EXPECT_EQ(tab.numRows(), 2);
  EXPECT_STREQ(tab.fieldName(1), "v");
  EXPECT_STREQ(tab.fieldValue("name"), "a");
  tab.setRow(1);
  EXPECT_TRUE(tab.fieldIsNull(0));
  EXPECT_EQ(tab.getIntField("v"), 2);
  ExpectSqlError([&] { tab.setRow(2); }, 1000, "Invalid row index requested");
  ExpectSqlError([&] { tab.fieldValue(2); }, 1000, "Invalid field index requested");
  CppSQLite3Table other = std::move(tab);
  ExpectSqlError([&] { tab.numRows(); }, 1000, "Null Results pointer");

  std::vector<unsigned char> data;
  for (int i = 0; i < 600; ++i) data.push_back(static_cast<unsigned char>(i * 7));
  data.push_back(0);
  data.push_back('\'');
  SqlBinaryCoder enc;
  enc.setBinary(data.data(), static_cast<int>(data.size()));
  const unsigned char* text = enc.getEncoded();
  std::string encoded(reinterpret_cast<const char*>(text));
  EXPECT_EQ(encoded.find('\''), std::string::npos);
  EXPECT_LE(encoded.size() + 1, 3 + 257 * data.size() / 254);
  SqlBinaryCoder dec;
  dec.setEncoded(text);
  ASSERT_EQ(dec.getBinaryLength(), static_cast<int>(data.size()));
  EXPECT_EQ(std::vector<unsigned char>(dec.getBinary(), dec.getBinary() + data.size()), data);

  // A coder given nothing encodes no bytes: the offset byte alone.
  SqlBinaryCoder empty;
  const unsigned char* none = empty.getEncoded();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(none)), 1u);
  SqlBinaryCoder emptyBack;
  emptyBack.setEncoded(none);
  EXPECT_EQ(emptyBack.getBinaryLength(), 0);

  const unsigned char bad[] = {5, 1, 9, 0};
  SqlBinaryCoder broken;
  broken.setEncoded(bad);
  ExpectSqlError([&] { broken.getBinary(); }, 1000, "Cannot decode binary");

  SqlFormatBuffer buf;
  EXPECT_STREQ(buf.format("insert into t(name) values(%Q);", "it's"),
               "insert into t(name) values('it''s');");
}

// Cached statements: each use starts with no value bound and leaves no row pending, a nested use
// of the same text gets its own statement, a changed table is seen, and closing the connection
// lets the cached statements go (a file database on disk, so a second connection can check locks).
TEST(CppSQLite3CachedStatement, StatementsAreResetClearedAndLetGoAtClose) {
  const fs::path folder = fs::temp_directory_path() / ("tarvex-stmt-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string path = (folder / "k.db").string();
  CppSQLite3DB db;
  db.open(path);
  db.execDML("create table t(id integer primary key, v int); insert into t(v) values(1),(2),(3);");

  const std::string pair = "select ?1, ?2;";
  {
    CppSQLite3DB::CachedStatement s = db.cachedStatement(pair);
    s->bind(1, 7);
    s->bind(2, 8);
    CppSQLite3Query q = s->execQuery();
    EXPECT_EQ(q.getIntField(1), 8);
  }
  {
    CppSQLite3DB::CachedStatement s = db.cachedStatement(pair);
    s->bind(1, 9);
    CppSQLite3Query q = s->execQuery();
    EXPECT_EQ(q.getIntField(0), 9);
    EXPECT_TRUE(q.fieldIsNull(1)) << "the value of the last use is still bound";
  }

  // A query left after its first row holds no read lock once given back: another connection
  // can write.
  const std::string all = "select v from t where v >= ?1 order by v;";
  {
    CppSQLite3DB::CachedStatement s = db.cachedStatement(all);
    s->bind(1, 1);
    CppSQLite3Query q = s->execQuery();
    ASSERT_FALSE(q.eof());
    // The same text while it is in use: a statement of its own.
    CppSQLite3DB::CachedStatement inner = db.cachedStatement(all);
    inner->bind(1, 3);
    CppSQLite3Query qi = inner->execQuery();
    EXPECT_EQ(qi.getIntField(0), 3);
    EXPECT_EQ(q.getIntField(0), 1);
  }
  {
    CppSQLite3DB other;
    other.open(path);
    other.setBusyTimeout(0);
    EXPECT_EQ(other.execDML("insert into t(v) values(4);"), 1);
  }
  {
    CppSQLite3DB::CachedStatement s = db.cachedStatement("select count(*) from t;");
    EXPECT_EQ(s->execQuery().getIntField(0), 4);
  }

  // A table dropped under a cached statement: the error of a fresh statement.
  const std::string count = "select count(*) from t;";
  db.execDML("drop table t;");
  ExpectSqlError([&] { db.cachedStatement(count)->execQuery(); }, 1, "no such table: t");

  // Closing finalises the cached statements (a close with statements left would fail), and the
  // next connection prepares its own.
  db.close();
  db.open(path);
  db.execDML("create table t(v int); insert into t values(5);");
  EXPECT_EQ(db.cachedStatement(count)->execQuery().getIntField(0), 1);
  db.close();
  fs::remove_all(folder);
}
