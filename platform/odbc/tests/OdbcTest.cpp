// The ODBC layer against the SQLite ODBC driver, through a data source defined for the test.
#include <gtest/gtest.h>

#include "platform/odbc/Odbc.h"
#include "platform/odbc/tests/OdbcTestDsn.h"

using namespace tarvex::odbc;

namespace {

class OdbcTest : public ::testing::Test {
 protected:
  // The data source has to be defined before the first connection, as the driver manager finds it
  // through environment variables set there. The tests of one process share a database file, so
  // tables left by an earlier test are dropped first.
  void SetUp() override {
    ASSERT_FALSE(odbc_test::SqliteDriver().empty()) << "the SQLite ODBC driver is missing";
    odbc_test::DefineDsn("TarvexOdbcLayer");
    ASSERT_TRUE(db_.Open("DSN=TarvexOdbcLayer")) << db_.LastError().state;
    ASSERT_TRUE(db_.ExecuteDirect("drop table if exists \"real_a\"\"b\""));
    ASSERT_TRUE(db_.ExecuteDirect("drop table if exists t"));
    ASSERT_TRUE(db_.ExecuteDirect("create table t (id integer, name text, level real)"));
  }
  Connection db_;
};

}  // namespace

TEST_F(OdbcTest, BoundParametersRowsAndTypedFields) {
  auto insert = db_.Prepare("insert into t values (?, ?, ?)");
  ASSERT_TRUE(insert);
  // The second name would end the statement and drop the table if it were pasted into the SQL;
  // bound, it is only data. The third is empty and must come back as empty, not null.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "测点'1", "55.5"}, {"2", "x\"; drop table t; --", "61.25"}, {"3", "", "0"}};
  for (const auto& row : rows) ASSERT_TRUE(insert->Execute(row)) << insert->LastError().state;
  // Execute binds texts only and cannot pass a null, so this row is written out in SQL.
  ASSERT_TRUE(db_.ExecuteDirect("insert into t values (4, null, null)"));

  auto select = db_.Prepare("select id, name, level from t where id between ? and ? order by id");
  ASSERT_TRUE(select);
  ASSERT_TRUE(select->Execute({"1", "4"}));
  EXPECT_EQ(select->ColumnCount(), 3);
  EXPECT_EQ(select->ColumnName(2), "level");
  EXPECT_EQ(select->FindColumn("NAME"), 1);
  EXPECT_EQ(select->FindColumn("nothing"), -1);
  std::vector<std::string> names;
  std::vector<double> levels;
  while (select->Fetch()) {
    std::string name;
    // Starts as true to show that GetText resets it for a field that is not null.
    bool isNull = true;
    ASSERT_TRUE(select->GetText(1, name, &isNull));
    Value level, id;
    ASSERT_TRUE(select->GetValue(2, FieldType::Double, level));
    ASSERT_TRUE(select->GetValue(0, FieldType::Integer, id));
    // The ids are 1 to 4 in order, and names still has one entry fewer than the current row's id.
    EXPECT_EQ(std::get<long long>(id), static_cast<long long>(names.size() + 1));
    names.push_back(isNull ? "<null>" : name);
    // -1 stands for null, which keeps the fourth row apart from the real 0 in the third.
    levels.push_back(std::holds_alternative<double>(level) ? std::get<double>(level) : -1);
  }
  EXPECT_FALSE(select->Failed());
  EXPECT_EQ(names, (std::vector<std::string>{"测点'1", "x\"; drop table t; --", "", "<null>"}));
  EXPECT_EQ(levels, (std::vector<double>{55.5, 61.25, 0, -1}));
  // Reading past the end is an error, never the last row's value.
  std::string text = "stale";
  EXPECT_FALSE(select->GetText(1, text));
  EXPECT_EQ(text, "");
}

TEST_F(OdbcTest, QuotedIdentifiersNameTablesWithQuotes) {
  // This is the name whose quoted form SetUp drops, so the table can be created again on each run.
  const std::string table = QuoteIdentifier("real_a\"b");
  EXPECT_EQ(table, "\"real_a\"\"b\"");
  ASSERT_TRUE(db_.ExecuteDirect("create table " + table + " (v integer)"));
  ASSERT_TRUE(db_.ExecuteDirect("insert into " + table + " values (7)"));
  auto st = db_.Prepare("select v from " + table);
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->Execute());
  ASSERT_TRUE(st->Fetch());
  std::string v;
  ASSERT_TRUE(st->GetText(0, v));
  EXPECT_EQ(v, "7");
  EXPECT_EQ(QuoteAttribute("sa"), "sa");
  EXPECT_EQ(QuoteAttribute("a;PWD=x"), "{a;PWD=x}");
  EXPECT_EQ(QuoteAttribute("b}c"), "{b}}c}");
}

TEST_F(OdbcTest, FailuresCarryStateTexts) {
  // A driver may report the missing table when preparing or only when executing; the && accepts
  // either.
  EXPECT_FALSE(db_.Prepare("select * from no_such_table") &&
               db_.Prepare("select * from no_such_table")->Execute());
  EXPECT_FALSE(db_.ExecuteDirect("select * from no_such_table"));
  // rfind with position 0 tests whether the text starts with the prefix.
  EXPECT_EQ(db_.LastError().state.rfind("State:", 0), 0u) << db_.LastError().state;
  EXPECT_NE(db_.LastError().message.find("no_such_table"), std::string::npos)
      << db_.LastError().message;
  EXPECT_FALSE(db_.LastError().IsConnectionFailure());

  Connection missing;
  EXPECT_FALSE(missing.Open("DSN=TarvexNoSuchSource"));
  EXPECT_FALSE(missing.IsOpen());
  // IM002 comes from the driver manager, which knows no data source of that name; no driver is
  // involved.
  EXPECT_EQ(missing.LastError().sqlState, "IM002");
  EXPECT_EQ(missing.LastError().state.rfind("State:IM002,Native:", 0), 0u)
      << missing.LastError().state;
  EXPECT_NE(missing.LastError().state.find("Origin:["), std::string::npos);
  // Prepare on a closed connection replaces the earlier error with our own 08003, which counts as
  // a connection failure.
  EXPECT_FALSE(missing.Prepare("select 1"));
  EXPECT_EQ(missing.LastError().sqlState, "08003");
  EXPECT_TRUE(missing.LastError().IsConnectionFailure());

  // A statement whose connection was closed fails cleanly.
  auto st = db_.Prepare("select 1");
  ASSERT_TRUE(st);
  // The statement still has its old handle value, but the connection's is now null, so Execute
  // refuses before any ODBC call and the destructor does not free the handle a second time.
  db_.Close();
  EXPECT_FALSE(st->Execute());
  EXPECT_FALSE(st->Fetch());
}

TEST_F(OdbcTest, InstalledDriversComeFromTheInstallerList) {
  auto drivers = Connection::InstalledDrivers();
  // The section name that DefineDsn writes to its odbcinst.ini.
  EXPECT_NE(std::find(drivers.begin(), drivers.end(), "Tarvex SQLite3"), drivers.end());
}
