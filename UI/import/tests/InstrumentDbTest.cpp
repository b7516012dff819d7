// The maker's database import (command 32854 and file-type code 23) against a SQLite database
// behind the SQLite ODBC driver, under the data source name "ZiZO" defined for the test alone.
#include <algorithm>
#include <atomic>

#include "document/FileRead.h"
#include "import/DocReads.h"
#include "import/InstrumentDb.h"
#include "import/Readers.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "import/tests/ReaderTestUtil.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/tests/OdbcTestDsn.h"
#include "foundation/AppSettings.h"
#include "platform/os/Paths.h"
#include "platform/os/IniStore.h"
#include "platform/os/Registry.h"
#include "platform/testing/StateWait.h"

namespace fs = std::filesystem;

namespace {

// Chooses the given point and day, and reads on the calling thread.
class FakeDbUi : public IInstrumentDbUi {
 public:
  // Records what the import offered before it looks at cancel, so a cancelled run still shows the
  // list and the preset day. On cancel, point and day are left as they came in.
  bool ChooseSource(const std::vector<std::string>& points, std::string& point,
                    std::int64_t& day) override {
    offered = points;
    presetDay = day;
    if (cancel) return false;
    point = choice;
    day = chosenDay;
    return true;
  }
  // The read runs to its end on the calling thread, so the progress copied afterwards is its final
  // state and a test need not wait for it.
  void RunFileRead(FileRead& read) override {
    ++reads;
    tarvex::readers::ReadFile(read);
    progressPos = read.ProgressPos();
    progressTotal = read.ProgressTotal();
  }
  // Stays empty until ChooseSource is called, which lets a test prove that the import stopped
  // before asking the user.
  std::vector<std::string> offered;
  std::string choice;
  std::int64_t presetDay = 0, chosenDay = 0;
  bool cancel = false;
  int reads = 0;
  long long progressPos = 0, progressTotal = 0;
};

// Holds both a single and a double quote. It must be bound as a parameter where it is a value and
// pass through QuoteIdentifier where it is part of a table name.
const char* kOddPoint = "P'2\"x";

// Gives each test a fresh point list and two level tables. Its member ui hides the one in
// ReaderTest, so the base's frame is reached as ReaderTest::ui.
class InstrumentDbTest : public readertest::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // A fatal failure here makes GoogleTest skip the test body, so a machine without the driver
    // reports this one cause and not a string of later errors.
    ASSERT_FALSE(odbc_test::SqliteDriver().empty()) << "the SQLite ODBC driver is missing";
    dsnFolder = odbc_test::DefineDsn("ZiZO");
    tarvex::odbc::Connection db;
    ASSERT_TRUE(db.Open("DSN=ZiZO")) << db.LastError().state;
    // The drops come first so that tables left in the database cannot make the creates fail. The
    // plain literals are wrapped in std::string because the braced list needs one element type,
    // and the joined names are already strings.
    for (const std::string& sql : {
             std::string("drop table if exists measureinfo"),
             std::string("drop table if exists real_P1"),
             "drop table if exists " + tarvex::odbc::QuoteIdentifier(std::string("real_") + kOddPoint),
             std::string("create table measureinfo (name text, MODEL text)"),
             std::string("create table real_P1 (id integer, kind text, DataTime text, note text, "
                         "level real)"),
             "create table " + tarvex::odbc::QuoteIdentifier(std::string("real_") + kOddPoint) +
                 " (id integer, kind text, DataTime text, note text, level real)",
         })
      ASSERT_TRUE(db.ExecuteDirect(sql)) << sql << db.LastError().state;
    auto point = db.Prepare("insert into measureinfo values (?, ?)");
    // Only the two NX3470 models are expected in the offered list. The NX9000 row is there to be
    // left out.
    for (auto row : std::vector<std::vector<std::string>>{
             {"P1", "NX3470E"}, {"Other", "NX9000"}, {kOddPoint, "NX3470F"}})
      ASSERT_TRUE(point->Execute(row));
    auto level = db.Prepare("insert into real_P1 values (?, 'L', ?, '', ?)");
    // Rows 1 and 6 lie just outside 6 May, at 23:59:59.99 the day before and at the next midnight.
    // Rows 2 and 5 sit on the day's first and last hundredth, so exactly four rows belong to the
    // day. The values are bound as text and SQLite converts them by the column's type.
    for (auto row : std::vector<std::vector<std::string>>{
             {"1", "2013-05-05 23:59:59.99", "10"},
             {"2", "2013-05-06 00:00:00.00", "55.5"},
             {"3", "2013-05-06 14:22:05.40", "61.25"},
             {"4", "2013-05-06 14:22:06.00", "48"},
             {"5", "2013-05-06 23:59:59.99", "70"},
             {"6", "2013-05-07 00:00:00.00", "20"}})
      ASSERT_TRUE(level->Execute(row));
    ASSERT_TRUE(db.ExecuteDirect("insert into " +
                                 tarvex::odbc::QuoteIdentifier(std::string("real_") + kOddPoint) +
                                 " values (1, 'L', '2013-05-06 08:00:00.50', '', 33)"));
    db.Close();
    // Noon, not midnight: the rows at 00:00:00.00 and 23:59:59.99 are found only if the import
    // widens the chosen time to its whole day.
    ui.chosenDay = doctest::LocalTime(2013, 5, 6, 12, 0, 0);
    // The user's settings hold the login, as a settings file first copied from the shipped
    // one does.
    AppSettings::WriteIniString("InstrumentDb", "User", "sa");
    AppSettings::WriteIniString("InstrumentDb", "Password", "735");
  }
  // The raw file content. Comparing it before and after an import shows whether the import changed
  // the database.
  std::string DbBytes() {
    std::ifstream in(dsnFolder / "ZiZO.db", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  FakeDbUi ui;
  fs::path dsnFolder;
};

}  // namespace

TEST_F(InstrumentDbTest, TheSampleRateIsOnePerStepBetweenRows) {
  // The expected rate is 100 / hundredths, for example 100 / 50 = 2 rows a second. In the last
  // case 1,799 steps span 5,399 s because of the outage, so a plain mean would give about 0.33.
  // The expected 1.0 shows that the long step must not count.
  struct Case {
    int rows;
    int hundredths;  // between rows
    int outageAfter;  // rows before an hour without rows (0: none)
    float rate;
  } const cases[] = {{42, 100, 0, 1.0f}, {21, 50, 0, 2.0f}, {11, 1000, 0, 0.1f},
                     {1800, 100, 900, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    tarvex::odbc::Connection db;
    ASSERT_TRUE(db.Open("DSN=ZiZO"));
    // Clears the rows of SetUp and of the previous case, so the sample count below is that of this
    // case alone.
    ASSERT_TRUE(db.ExecuteDirect("delete from real_P1"));
    auto level = db.Prepare("insert into real_P1 values (?, 'L', ?, '', 60)");
    for (int i = 0; i < c.rows; ++i) {
      // Hundredths since 10:00:00, with an hour added from the outage on. In the last case row 899
      // is at 89,900, or 10:14:59.00, and row 900 at 450,000, or 11:15:00.00.
      const int h = i * c.hundredths + (c.outageAfter > 0 && i >= c.outageAfter ? 360000 : 0);
      char time[32];
      std::snprintf(time, sizeof time, "2013-05-06 %02d:%02d:%02d.%02d", 10 + h / 360000,
                    h / 6000 % 60, h / 100 % 60, h % 100);
      ASSERT_TRUE(level->Execute({std::to_string(i + 1), time}));
    }
    db.Close();
    ui.choice = "P1";
    tarvex::readers::ImportInstrumentDb(doc, ui);
    ASSERT_EQ(doc.GetSampleCount(), c.rows);
    EXPECT_FLOAT_EQ(doc.SampleRate(), c.rate);
  }
}

TEST_F(InstrumentDbTest, ReadsOnePointsDay) {
  // Taken before the import, for the byte comparison further down.
  const std::string before = DbBytes();
  for (float& level : std::span<float, 3>(CTarvexDocTestAccess::Background(doc), 3)) level = -1;  // a previous read's levels
  ui.choice = "P1";
  // A day unlike the chosen one: it must reach the dialog as the preset, and the day chosen there
  // must replace it in the document.
  CTarvexDocTestAccess::DbDay(doc) = doctest::LocalTime(2020, 1, 2, 3, 4, 5);
  // Taken: the caller shows the document's data, as after a data file's open.
  EXPECT_TRUE(tarvex::readers::ImportInstrumentDb(doc, ui));
  EXPECT_EQ(ui.offered, (std::vector<std::string>{"P1", kOddPoint}));
  EXPECT_EQ(ui.presetDay, doctest::LocalTime(2020, 1, 2, 3, 4, 5));
  EXPECT_TRUE(Messages().empty()) << Messages()[0];
  ASSERT_EQ(doc.GetSampleCount(), 4);  // both bounds of the day included
  EXPECT_EQ(doc.Samples().Time(0), doctest::LocalTime(2013, 5, 6, 0, 0, 0));
  // The time holds whole seconds and the hundredths are kept apart, so 14:22:05.40 becomes
  // 14:22:05 and 40.
  EXPECT_EQ(doc.Samples().Time(1), doctest::LocalTime(2013, 5, 6, 14, 22, 5));
  EXPECT_EQ(doc.Samples().Hundredths(1), 40);
  EXPECT_EQ(doc.Samples().Hundredths(3), 99);
  EXPECT_FLOAT_EQ(Value(1, 0), 61.25);
  // The extremes cover 55.5, 61.25, 48 and 70. The neighbouring days' 10 and 20 would pull the
  // minimum down if their rows were let in.
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 70);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 48);
  // The table has one level column, so column 20 gets no values from it and its minimum reads
  // 1000.
  EXPECT_FLOAT_EQ(doc.ColumnMin()[20], 1000);
  EXPECT_EQ(doc.FileType(), 21);
  EXPECT_EQ(doc.FileName(), "P1");
  EXPECT_EQ(doc.DbDay(), ui.chosenDay);
  EXPECT_EQ(doc.GetColumnName(0), "Leq");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartDate), "2013-05-06");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartTime), "00:00:00");
  // From 00:00:00.00 to 23:59:59.99, with the hundredths left out.
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "23h59m59s");
  // Three steps, each once (51,725.4 s, 0.6 s and 35,873.99 s): the smallest is a sample's
  // length.
  EXPECT_FLOAT_EQ(doc.SampleRate(), float(1 / 0.6));
  EXPECT_EQ(ui.progressTotal, 4);
  EXPECT_EQ(ui.progressPos, 4);
  EXPECT_EQ(ui.reads, 1);
  EXPECT_EQ(DbBytes(), before);  // nothing written
  // The background levels are computed again from the new samples, and the views told.
  ASSERT_TRUE(WaitFor([&] { return ReaderTest::ui.frame.PostedCount() == 1; }));
  CTarvexDocTestAccess::StopAverageWorker(doc);
  float levels[3];
  std::copy(doc.Background().begin(), doc.Background().end(), levels);
  const std::atomic<bool> running{false};
  const auto computed = tarvex::doc::BackgroundLevels(doc.Samples(), doc.Events(), doc.CurrentAverageSettings(), running);
  ASSERT_TRUE(computed.has_value());
  // The first check shows that the -1 set before the import is gone. The second compares with a
  // direct computation from the same samples, events and settings.
  for (int p = 0; p < 3; ++p) {
    EXPECT_NE(levels[p], -1) << p;
    EXPECT_FLOAT_EQ(levels[p], (*computed)[std::size_t(p)]) << p;
  }
}

TEST_F(InstrumentDbTest, RowsStoredNewestFirstAreReadInTimeOrder) {
  // A 4.5-second measurement at two rows a second, stored from its last row to its first.
  {
    tarvex::odbc::Connection db;
    ASSERT_TRUE(db.Open("DSN=ZiZO"));
    ASSERT_TRUE(db.ExecuteDirect("delete from real_P1"));
    auto level = db.Prepare("insert into real_P1 values (?, 'L', ?, '', ?)");
    // The row for i = 9 is inserted first, with id 1, time 10:00:04.50 and level 49. Insertion
    // order and id both run against time, so only ordering by the time column gives the expected
    // sequence.
    for (int i = 9; i >= 0; --i) {
      char time[32];
      std::snprintf(time, sizeof time, "2013-05-06 10:00:%02d.%02d", i / 2, i % 2 * 50);
      ASSERT_TRUE(level->Execute({std::to_string(10 - i), time, std::to_string(40 + i)}));
    }
  }
  ui.choice = "P1";
  tarvex::readers::ImportInstrumentDb(doc, ui);
  EXPECT_TRUE(Messages().empty()) << Messages()[0];
  ASSERT_EQ(doc.GetSampleCount(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc.Samples().Time(i), doctest::LocalTime(2013, 5, 6, 10, 0, i / 2));
    EXPECT_EQ(doc.Samples().Hundredths(i), i % 2 * 50);
    EXPECT_FLOAT_EQ(Value(i, 0), 40.0f + i);
  }
  // The start is that of the earliest row, not of the first one stored, which is at 10:00:04. The
  // elapsed time is in whole seconds, so 4.5 s shows as 4 s.
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartTime), "10:00:00");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "0h0m4s");
  EXPECT_FLOAT_EQ(doc.SampleRate(), 2.0f);  // nine steps over 4.5 s
}

TEST_F(InstrumentDbTest, PointWithQuotesIsAQuotedTableName) {
  // The table name contains both quote characters, so the select works only if the name is quoted
  // as an identifier.
  ui.choice = kOddPoint;
  tarvex::readers::ImportInstrumentDb(doc, ui);
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(doc.GetSampleCount(), 1);
  EXPECT_FLOAT_EQ(Value(0, 0), 33);
  EXPECT_EQ(doc.Samples().Hundredths(0), 50);
}

TEST_F(InstrumentDbTest, PointsNotFromTheListAndEmptyDays) {
  const char* noData = "数据库中没有可读取的数据，请检查是否已正确安装3470E管理软件！";
  // Other is in measureinfo but has a different model, 无测点 is the entry shown when there are no
  // points, and the third name would end a quoted identifier early. None of them is in the offered
  // list, so they give the same message and no samples.
  for (const char* point : {"Other", "无测点", "P1\" union select 1", ""}) {
    SCOPED_TRACE(point);
    box.ClearAll();
    ui.choice = point;
    EXPECT_FALSE(tarvex::readers::ImportInstrumentDb(doc, ui));
    EXPECT_EQ(Messages(), (std::vector<std::string>{noData}));
    EXPECT_EQ(doc.GetSampleCount(), 0);
  }
  // Nothing read: the views keep what they show; the message says why.
  box.ClearAll();
  ui.choice = "P1";
  // The latest row is at midnight on 7 May, so this day is empty although the point itself is
  // valid.
  ui.chosenDay = doctest::LocalTime(2013, 5, 8, 0, 0, 0);
  tarvex::readers::ImportInstrumentDb(doc, ui);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"该测点在所选日期内没有数据！"}));
  EXPECT_EQ(doc.GetSampleCount(), 0);
  EXPECT_EQ(doc.FileType(), -1);  // a read that gave nothing changes nothing
  // Cancel changes nothing.
  box.ClearAll();
  ui.cancel = true;
  // A file type the import does not set by itself, so a change after the cancel would show.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 7; });
  tarvex::readers::ImportInstrumentDb(doc, ui);
  EXPECT_EQ(doc.FileType(), 7);
  // Four refused points and one empty day each started a read. The cancelled import started none.
  EXPECT_EQ(ui.reads, 5);
}

TEST_F(InstrumentDbTest, MissingPointListOrDataSource) {
  {
    tarvex::odbc::Connection db;
    ASSERT_TRUE(db.Open("DSN=ZiZO"));
    // The data source still opens, so the failure comes from the list query and not from the
    // connection.
    ASSERT_TRUE(db.ExecuteDirect("drop table measureinfo"));
  }
  ui.choice = "P1";
  tarvex::readers::ImportInstrumentDb(doc, ui);
  // The point list message must come first. What follows it is left open here.
  ASSERT_GE(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0], "无法读取测点列表，请检查是否已正确安装3470E管理软件！");
  // With no list to show, the dialog is still opened with this single entry, which a read then
  // refuses.
  EXPECT_EQ(ui.offered, (std::vector<std::string>{"无测点"}));
  EXPECT_EQ(doc.GetSampleCount(), 0);

  // No data source of that name at all: the same messages, nothing created.
  const char* old = std::getenv("ODBCINI");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  std::string saved = old ? old : "";
  std::ofstream(folder.path / "empty-odbc.ini");
  // The ODBC driver manager takes its user data sources from the file named here, so an empty file
  // hides the one defined in SetUp.
  setenv("ODBCINI", (folder.path / "empty-odbc.ini").c_str(), 1);
  box.ClearAll();
  tarvex::readers::ImportInstrumentDb(doc, ui);
  // Put back before the assertions, so a failed one cannot leave later tests with the empty file.
  setenv("ODBCINI", saved.c_str(), 1);
  ASSERT_GE(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "无法读取测点列表，请检查是否已正确安装3470E管理软件！");
  EXPECT_EQ(ui.offered, (std::vector<std::string>{"无测点"}));
  // The one entry is empty-odbc.ini itself, so the failed import left no new file in this folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST_F(InstrumentDbTest, LoginSettingsAndTexts) {
  InstrumentDbLogin login = ReadInstrumentDbLogin();
  EXPECT_EQ(InstrumentDbConnectionString(login), "DSN=ZiZO;UID=sa;PWD=735");
  // The settings from SetUp are still in place, so the result also shows that the registry values
  // win over them.
  ASSERT_EQ(tarvex::os::RegSetString(kInstrumentDbUserKey, "", "meter"), tarvex::os::RegStatus::Ok);
  ASSERT_EQ(tarvex::os::RegSetString(kInstrumentDbPasswordKey, "", "p;w}d"),
            tarvex::os::RegStatus::Ok);
  login = ReadInstrumentDbLogin();
  EXPECT_EQ(login.refusal, "");
  // A value with special characters goes in braces and a closing brace inside it is doubled, so
  // p;w}d becomes {p;w}}d}. Otherwise the semicolon would end the password. The plain user name
  // needs no braces.
  EXPECT_EQ(InstrumentDbConnectionString(login), "DSN=ZiZO;UID=meter;PWD={p;w}}d}");

  // A login that cannot be used is refused with its reason, and no connection is tried: the
  // program holds no login of its own to fall back to.
  ASSERT_EQ(tarvex::os::RegSetString(kInstrumentDbPasswordKey, "", std::string(256, 'x')),
            tarvex::os::RegStatus::Ok);
  login = ReadInstrumentDbLogin();
  EXPECT_EQ(login.refusal, "无法登录仪器数据库：密码长于 255 字节，请在设置中改正。");
  EXPECT_EQ(login.password, "");
  EXPECT_EQ(InstrumentDbConnectionString(login), "");
  // The limit itself: 255 bytes are accepted, one more was refused above.
  ASSERT_EQ(tarvex::os::RegSetString(kInstrumentDbPasswordKey, "", std::string(255, 'x')),
            tarvex::os::RegStatus::Ok);
  EXPECT_EQ(ReadInstrumentDbLogin().password, std::string(255, 'x'));
  ASSERT_EQ(tarvex::os::RegSetString(kInstrumentDbUserKey, "", ""), tarvex::os::RegStatus::Ok);
  ASSERT_EQ(tarvex::os::RegSetString(kInstrumentDbPasswordKey, "", ""), tarvex::os::RegStatus::Ok);
  // Flushed before the file is removed, so that a write still waiting cannot bring the settings
  // back.
  ASSERT_TRUE(tarvex::os::FlushIniWrites());
  fs::remove(AppSettings::SettingsPath());
  EXPECT_EQ(ReadInstrumentDbLogin().refusal, "无法登录仪器数据库：登录名没有设置，请在设置中改正。");
  box.ClearAll();
  tarvex::readers::ImportInstrumentDb(doc, ui);
  EXPECT_EQ(Messages(), std::vector<std::string>{"无法登录仪器数据库：登录名没有设置，请在设置中改正。"});
  // The dialog was never opened, so the refusal comes before the point list is asked for.
  EXPECT_TRUE(ui.offered.empty());

  // The shipped settings beside the program hold the maker's default login.
  const fs::path program = folder.path / "program";
  fs::create_directories(program);
  fs::copy_file(TARVEX_SOURCE_DIR "/UI/res/runtime/setting.ini", program / "setting.ini");
  tarvex::os::SetProgramFolder(program);
  login = ReadInstrumentDbLogin();
  // Reset straight after the read and before the check, so the changed folder affects nothing
  // further down.
  tarvex::os::SetProgramFolder({});
  EXPECT_EQ(InstrumentDbConnectionString(login), "DSN=ZiZO;UID=sa;PWD=735");
  // The store holding the password is the user's alone.
  struct stat st{};
  ASSERT_TRUE(tarvex::os::FlushIniWrites());
  ASSERT_EQ(stat(tarvex::os::RegistryFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  std::string first, last;
  // The time of day is dropped. The upper bound ends in .999, so a row at 23:59:59.99 still falls
  // within the day.
  InstrumentDbDayBounds(doctest::LocalTime(2013, 5, 6, 14, 0, 0), first, last);
  EXPECT_EQ(first, "2013-05-06 00:00:00");
  EXPECT_EQ(last, "2013-05-06 23:59:59.999");
  EXPECT_EQ(InstrumentDbSpanText(0, 86399), "23h59m59s");
  // Whole days are dropped: 86,461 s leaves 61 s, shown as 0h1m1s.
  EXPECT_EQ(InstrumentDbSpanText(0, 86400 + 61), "0h1m1s");
  EXPECT_EQ(InstrumentDbSpanText(100, 100), "0h0m0s");
}
