// The ODBC connection class against the SQLite ODBC driver with a data source of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/OdrinODBCconn.h"
#include "platform/odbc/tests/OdbcTestDsn.h"
#include "platform/os/tests/TestFolder.h"

namespace fs = std::filesystem;

// Gives each test the same three-row table m behind one data source name, and the test's own
// folder as the state folder, so that a log written by one test cannot be found by another.
class OdrinODBCconnTest : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    ASSERT_FALSE(odbc_test::SqliteDriver().empty()) << "the SQLite ODBC driver is missing";
    odbc_test::DefineDsn("TarvexConnTest");
    // Set before the tests ask for ErrorLogPath, which is expected to lie in dir_ / "tarvex".
    setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    COdrinODBCconn setup("DSN=TarvexConnTest");
    // Each test sets up the same table name, so a table kept by the data source from an earlier
    // run would make the create fail.
    ASSERT_TRUE(setup.ExecuteSQL("drop table if exists m"));
    ASSERT_TRUE(setup.ExecuteSQL("create table m (name text, v real)"));
    ASSERT_TRUE(setup.ExecuteSQL("insert into m values ('a', 1.5), ('b', 2.5), ('c', null)"));
  }
  void TearDown() override {
    unsetenv("XDG_STATE_HOME");
    TestFolder::TearDown();
  }
};

TEST_F(OdrinODBCconnTest, ReadsRowsWithBoundParameters) {
  COdrinODBCconn conn("DSN=TarvexConnTest");
  EXPECT_FALSE(conn.IsOpen());  // connects on the first query
  // The vector fills the ? markers in order; with "b" bound, rows b and c match.
  ASSERT_TRUE(conn.OpenRecordset(0, "select name, v from m where name >= ? order by name",
                                 std::vector<std::string>{"b"}));
  EXPECT_FALSE(conn.IsBOF());  // on the first row
  std::vector<std::string> names;
  std::vector<double> values;
  while (!conn.IsEOF()) {
    std::string name;
    COdrinODBCconn::Variant v;
    EXPECT_TRUE(conn.GetFieldValue(0, name));
    EXPECT_TRUE(conn.GetFieldValue(1, v, COdrinODBCconn::kDouble));
    names.push_back(name);
    // A null leaves the variant without a double: row b gives 2.5 and row c, inserted with null,
    // gives -1.
    values.push_back(std::holds_alternative<double>(v) ? std::get<double>(v) : -1);
    conn.MoveNext();
    EXPECT_FALSE(conn.IsBOF());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(values, (std::vector<double>{2.5, -1}));
  // After the end, fields are errors and never the last row's values.
  std::string stale = "x";
  EXPECT_FALSE(conn.GetFieldValue(0, stale));
  // A failed read also clears its output; the "x" put there first would show if it did not.
  EXPECT_EQ(stale, "");
  ASSERT_TRUE(conn.OpenRecordset(0, "select name from m where name = 'a'"));
  std::string byName;
  // Column names are matched without regard to case.
  EXPECT_TRUE(conn.GetFieldValueByName("NAME", byName));
  EXPECT_EQ(byName, "a");
  EXPECT_FALSE(conn.GetFieldValueByName("nothing", byName));
  conn.CloseRecordset();
  EXPECT_TRUE(conn.IsEOF());
}

TEST_F(OdrinODBCconnTest, FailedQueriesEndAtOnce) {
  COdrinODBCconn conn("DSN=TarvexConnTest");
  EXPECT_FALSE(conn.OpenRecordset(0, "select * from no_table"));
  // A failed query counts as being at the end, so a caller's loop on IsEOF never enters its body.
  EXPECT_TRUE(conn.IsEOF());
  EXPECT_NE(conn.GetLastError().find("no_table"), std::string::npos);
  EXPECT_EQ(conn.GetLastState().rfind("State:", 0), 0u);
  std::string v = "x";
  EXPECT_FALSE(conn.GetFieldValue(0, v));
  conn.MoveNext();  // nothing happens

  COdrinODBCconn missing("DSN=TarvexNoSuchSource;UID=sa;PWD=secret");
  EXPECT_FALSE(missing.OpenRecordset(0, "select 1"));
  EXPECT_TRUE(missing.IsEOF());
  // IM002 is the ODBC state for a data source name that is not found. Its class is IM, so the log
  // checked below stays absent.
  EXPECT_NE(missing.GetLastState().find("State:IM002"), std::string::npos);
  EXPECT_FALSE(missing.ExecuteSQL("select 1"));
  // Errors of other classes than 08 are not logged.
  EXPECT_FALSE(fs::exists(COdrinODBCconn::ErrorLogPath()));
}

TEST_F(OdrinODBCconnTest, OpenUsesTheKeptStringUnlessGivenOne) {
  COdrinODBCconn conn("DSN=TarvexConnTest");
  conn.Open();
  EXPECT_TRUE(conn.IsOpen());
  // Opening with another string gives up the present connection even though the new one fails.
  conn.Open("DSN=TarvexNoSuchSource");
  EXPECT_FALSE(conn.IsOpen());
  conn.Open("");
  EXPECT_TRUE(conn.IsOpen());  // the given string did not replace the kept one
  COdrinODBCconn empty;
  empty.Open("");
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_FALSE(empty.OpenRecordset(0, "select 1"));
  // conn and empty are the two objects alive here; empty is counted although it never connected.
  EXPECT_EQ(COdrinODBCconn::CloseAll(), 2);
  EXPECT_FALSE(conn.IsOpen());
}

TEST_F(OdrinODBCconnTest, ConnectionFailuresGoToTheDailyLogInTheStateFolder) {
  const std::string first = "State:08001,Native:0,Origin:[x]";
  const std::string second = "State:08S01,Native:7,Origin:[y]";
  // Class 42 is a statement error, so no file appears; 08001 and 08S01 below are both class 08 and
  // are written.
  COdrinODBCconn::WriteErrorLog("State:42000,Native:0,Origin:[z]");
  fs::path log = COdrinODBCconn::ErrorLogPath();
  EXPECT_EQ(log.parent_path(), dir_ / "tarvex");
  EXPECT_FALSE(fs::exists(log));
  COdrinODBCconn::WriteErrorLog(first);
  COdrinODBCconn::WriteErrorLog(second);
  std::string text = ReadFile(log);
  // "\r\n<time>\r\n<state>" twice.
  ASSERT_EQ(text.size(), 2 * (2 + 19 + 2) + first.size() + second.size()) << text;
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  // The first state follows the opening line break and a 19-character time, 2 + 19 = 21. Each
  // state has 31 characters, so the whole text is 2 * 23 + 62 = 108.
  EXPECT_EQ(text.substr(21, 2 + first.size()), "\r\n" + first);
  // The second entry stands at the end with the first still ahead of it, so writing appends.
  EXPECT_EQ(text.substr(text.size() - second.size()), second);
  struct stat st{};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
