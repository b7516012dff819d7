/*
 * Runs the flight schedule importer against a test database and checks its return value, the
 * message, the report text and the rows left in flightinfo. Tests describe a sheet as
 * tab-separated text, a Python script turns that text into a real workbook, and the workbook's
 * path goes to an importer that already holds an airport name and id. The stored flights are then
 * read back with a plain query, so the importer's own account is compared with what reached the
 * table. The last test needs no database and covers the blank check and the reset.
 */
#include "StoreFixture.h"

#include <cstdlib>
#include <fstream>

#include "airportstore/FlightImporter.h"

namespace {

// The heading row is not counted as data: in the reports below, row 2 is the second flight, not
// the second line of the sheet.
const char kHeader[] = "时间\t航班号\t机型\t起降\t方向\t跑道\n";
// A rejected run leaves exactly this heading in the report, so the rejection tests compare against
// it alone.
const char kReportHead[] = "导入结果：\r\n";

}  // namespace

// One importer lives through a whole test. Whatever a test changes on it, such as the airport
// name, stays in force for later runs in the same test.
class FlightImportTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        aid = AddAirport("浦东");
        importer.airportName = "浦东";
        importer.aid = aid;
    }

    // Writes schedule workbooks (.xlsx with openpyxl, .xls with xlwt) from tab-separated rows,
    // all in one run of the script; returns their paths.
    std::vector<std::string> Schedules(
        const std::vector<std::pair<std::string, std::string>>& books) {
        // The single quotes keep a path with spaces together as one shell argument, so neither the
        // folder nor a book name may contain a single quote itself.
        std::string command =
            "/usr/bin/python3 '" TARVEX_SOURCE_DIR "/UI/airportstore/tests/make_schedule.py'";
        std::vector<std::string> paths;
        for (const auto& [name, rows] : books) {
            const std::filesystem::path input = folder_ / (name + ".txt");
            // The stream is a temporary, destroyed at the end of this statement. That flushes and
            // closes the text file before the script opens it.
            std::ofstream(input) << rows;
            paths.push_back((folder_ / name).string());
            command += " '" + paths.back() + "' '" + input.string() + "'";
        }
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. A failed script therefore shows here first and again when the book is
        // read.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return paths;
    }
    std::string Schedule(const std::string& name, const std::string& rows) {
        return Schedules({{name, rows}})[0];
    }

    bool Run(const std::string& path) {
        importer.path = path;
        // Both texts are emptied first, so an assertion after the run can't be satisfied by what
        // an earlier run left behind.
        message.clear();
        report.clear();
        return importer.Run(message, report);
    }

    // The airport's flights as "fltd atot date no type ity direct rwyd", by atot.
    std::vector<std::string> Flights() {
        std::vector<std::string> rows;
        // The flight number breaks ties between flights of the same time, which keeps the order of
        // the expected rows fixed.
        CppSQLite3Query q = GetDatabase().execQuery(
            "select fltd, atot, \"date\", \"no\", \"type\", ity, direct, rwyd from flightinfo "
            "where aid = '" + aid + "' order by atot, fltd;");
        for (; !q.eof(); q.nextRow()) {
            std::string line;
            for (int i = 0; i < 8; ++i) {
                if (i) line += " ";
                // A NULL column comes back as a null pointer, which must not be appended to a
                // string. The marker also lets a test tell NULL from empty text.
                line += q.fieldValue(i) ? q.fieldValue(i) : "<null>";
            }
            rows.push_back(line);
        }
        return rows;
    }

    std::string aid;
    FlightImporter importer;
    std::string message, report;
};

TEST_F(FlightImportTest, ImportsNewFlightsWithSerialNumbersPerDay) {
    // Seeds for the serial numbers. The highest on 1 May at this airport is 0000007, so CA1 and
    // CZ3 get 0000008 and 0000009. On 2 May it is 0000003, so the next flight gets 0000004.
    AddFlight(aid, "MU2", "2023-05-01 09:00:00", "0000007");
    AddFlight(aid, "X", "2023-05-02 01:00:00", "0000003");
    // The 0000050 belongs to another airport and must not push up the numbers given on the same
    // day here.
    AddFlight(AddAirport("虹桥"), "Y", "2023-05-01 01:00:00", "0000050");
    // The rows also cover the conversions: seconds are cut (08:15:40 is stored as 08:15:00), 起飞
    // becomes 1, 降落 becomes 0, an empty or other value becomes 255, and a numeric runway cell
    // turns into the text 9.
    const std::string rows = std::string(kHeader) +
                             "D:2023-05-01 08:15:40\tCA1\tA320\t起飞\t北\t09L\n"
                             "D:2023-05-01 09:00:00\tMU2\tB737\t降落\t南\t27R\n"
                             "D:2023-05-01 10:00:00\tCZ3\tA330\t\t东\tN:9\n"
                             // A flight number of 19 bytes in GBK (27 in UTF-8) is accepted.
                             "D:2023-05-02 07:00:59\t航班号九个汉字的XYZ\t\t其他\t\t\n";
    const std::vector<std::string> paths =
        Schedules({{"schedule.xlsx", rows}, {"schedule.xls", rows}});
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        // Removes what the previous format imported but keeps the three seeds. Otherwise the
        // second book would find its own flights already stored and report them as duplicates.
        Sql("delete from flightinfo where fltd <> 'MU2' and fltd <> 'X' and fltd <> 'Y';");
        ASSERT_TRUE(Run(path));
        EXPECT_EQ(message, "航班信息导入完成！");
        EXPECT_EQ(report, std::string(kReportHead) +
                              "    行号2：航班号MU2数据重复\r\n有效数据4行, 导入数据3行\r\n");
        // MU2 keeps its seeded number and its empty aircraft type, direction and runway although
        // the sheet gives values for them: a duplicate row is skipped, not merged into the stored
        // flight.
        EXPECT_EQ(Flights(),
                  (std::vector<std::string>{
                      "CA1 2023-05-01 08:15:00 2023-05-01 0000008 1 A320 北 09L",
                      "MU2 2023-05-01 09:00:00 2023-05-01 0000007 0   ",
                      "CZ3 2023-05-01 10:00:00 2023-05-01 0000009 255 A330 东 9",
                      "X 2023-05-02 01:00:00 2023-05-02 0000003 0   ",
                      "航班号九个汉字的XYZ 2023-05-02 07:00:00 2023-05-02 0000004 255   "}));
    }
}

TEST_F(FlightImportTest, AScheduleOfDuplicatesImportsNothing) {
    // The two rows are identical, so on the first run the second one duplicates a row of the same
    // file rather than a flight stored earlier.
    const std::string path = Schedule("dup.xlsx", std::string(kHeader) +
                                                      "D:2023-05-01 08:00:00\tCA1\tA320\t起飞\t北\t09L\n"
                                                      "D:2023-05-01 08:00:00\tCA1\tA320\t起飞\t北\t09L\n");
    ASSERT_TRUE(Run(path));
    EXPECT_EQ(report, std::string(kReportHead) +
                          "    行号2：航班号CA1数据重复\r\n有效数据2行, 导入数据1行\r\n");
    // Now both rows meet the stored flight and nothing is imported. The run still returns true;
    // just the message and the report tell the user.
    ASSERT_TRUE(Run(path));
    EXPECT_EQ(message, "数据有重复，请重新导入！");
    EXPECT_EQ(report, std::string(kReportHead) +
                          "    行号1：航班号CA1数据重复\r\n    行号2：航班号CA1数据重复\r\n"
                          "有效数据2行, 导入数据0行\r\n");
    EXPECT_EQ(Count("flightinfo"), 1);
}

TEST_F(FlightImportTest, EveryRejectionHasItsMessageAndWritesNothing) {
    // Most cases put this valid row before the bad one. The empty table afterwards then proves
    // that a rejection discards the good rows too, not merely the faulty one.
    const std::string good = "D:2023-05-01 08:00:00\tCA1\tA320\t起飞\t北\t09L\n";
    struct Case {
        const char* name;
        std::string rows;
        const char* message;
    };
    // Text lengths are measured in GBK bytes and must stay below 20. Ten Chinese characters take
    // 20 bytes and are refused, while the 19-byte flight number in the first test passes.
    const Case cases[] = {
        {"header only", kHeader, "无有效数据, 请重新导入!"},
        {"empty sheet", "", "无有效数据, 请重新导入!"},
        {"seventh column", kHeader + good + "D:2023-05-01 09:00:00\tCA2\tA\t起飞\t北\t09L\tx\n",
         "数据格式不正确, 请重新导入!"},
        {"date as text", kHeader + good + "2023-05-01 09:00:00\tCA2\tA\t起飞\t北\t09L\n",
         "数据格式不正确, 请重新导入!"},
        {"number not a date", kHeader + good + "N:45047.5\tCA2\tA\t起飞\t北\t09L\n",
         "数据格式不正确, 请重新导入!"},
        {"blank flight", kHeader + good + "D:2023-05-01 09:00:00\t   \tA\t起飞\t北\t09L\n",
         "数据格式不正确, 航班号不能为空, 请重新导入!"},
        {"flight of 20 bytes",
         kHeader + good + "D:2023-05-01 09:00:00\t12345678901234567890\tA\t起飞\t北\t09L\n",
         "数据格式不正确, 航班号长度必须小于20个字符, 请重新导入!"},
        {"flight of 10 GBK characters",
         kHeader + good + "D:2023-05-01 09:00:00\t一二三四五六七八九十\tA\t起飞\t北\t09L\n",
         "数据格式不正确, 航班号长度必须小于20个字符, 请重新导入!"},
        {"type of 20 bytes",
         kHeader + good + "D:2023-05-01 09:00:00\tCA2\t波音七三七八百型号甲\tA\t北\t09L\n",
         "数据格式不正确, 机型长度必须小于20个字符, 请重新导入!"},
        {"runway of 20 bytes",
         kHeader + good + "D:2023-05-01 09:00:00\tCA2\tA\t起飞\t北\t跑道跑道跑道跑道跑道\n",
         "数据格式不正确, 跑道长度必须小于20个字符, 请重新导入!"},
    };
    // All books are made in one script run. They are named by position, bad0.xlsx onwards, and the
    // index below walks the paths in the same order as the cases.
    std::vector<std::pair<std::string, std::string>> books;
    for (const auto& c : cases) books.push_back({"bad" + std::to_string(books.size()) + ".xlsx", c.rows});
    const std::vector<std::string> paths = Schedules(books);
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Run(paths[i++]));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(report, kReportHead);
        // No clean-up is needed between cases because none may leave a row; a leak in one case
        // would also fail those after it.
        EXPECT_EQ(Count("flightinfo"), 0);
    }

    // A file that cannot be read: the reader's reason, naming the file.
    const auto reason = [&](const std::string& file, const char* why) {
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find(why), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with(", 请重新导入!")) << message;
    };
    EXPECT_FALSE(Run((folder_ / "missing.xlsx").string()));
    reason("missing.xlsx", "不存在");
    std::ofstream(folder_ / "notabook.xls") << "plain text";
    EXPECT_FALSE(Run((folder_ / "notabook.xls").string()));
    reason("notabook.xls", "不是可读的 Excel 工作簿");
    // A schedule on which an earlier .xls parser crashed is a file that cannot be opened.
    EXPECT_FALSE(Run(TARVEX_SOURCE_DIR "/platform/excel/tests/data/parser-crash.xls"));
    reason("parser-crash.xls", "不是可读的 Excel 工作簿");
    // The remaining checks are about the inputs, and their order matters. With a blank or unknown
    // airport the path names a missing file, yet the message is about the airport, so the airport
    // is checked before the file is read.
    EXPECT_FALSE(Run("   "));
    EXPECT_EQ(message, "请选择航班文件");
    importer.airportName = " ";
    EXPECT_FALSE(Run((folder_ / "missing.xlsx").string()));
    EXPECT_EQ(message, "请选择机场");
    EXPECT_EQ(report, kReportHead);
    importer.airportName = "不存在的机场";
    importer.aid.clear();
    EXPECT_FALSE(Run((folder_ / "missing.xlsx").string()));
    EXPECT_EQ(message, "请选择已有的机场！");
}

TEST_F(FlightImportTest, TenThousandRowsAtMost) {
    // Exactly 10000 rows pass and 10001 are refused as a whole. The report names no duplicates, so
    // the script must make the repeated rows differ from one another.
    const std::string row = "D:2023-05-01 08:00:00\tF\tA320\t起飞\t北\t09L\n";
    const std::vector<std::string> paths =
        Schedules({{"max.xlsx", std::string(kHeader) + "repeat 10000\n" + row},
                   {"over.xlsx", std::string(kHeader) + "repeat 10001\n" + row}});
    ASSERT_TRUE(Run(paths[0]));
    EXPECT_EQ(report, std::string(kReportHead) + "有效数据10000行, 导入数据10000行\r\n");
    // The maximum is taken over text. It is the numeric maximum as well because the numbers are
    // padded with zeros to seven digits.
    EXPECT_EQ(Scalar("select max(\"no\") from flightinfo;"), "0010000");
    Sql("delete from flightinfo;");
    EXPECT_FALSE(Run(paths[1]));
    EXPECT_EQ(message, "数据行太多, 请导入10000行以内文件!");
    EXPECT_EQ(Count("flightinfo"), 0);
}

// A schedule whose sheet has a bordered column without values beside its six and a bordered
// row without values below its flights imports as the plain one does, from .xlsx and .xls
// alike, and from either under the other's extension (read by what it holds).
TEST_F(FlightImportTest, BorderedEmptyCellsAreNoCellsInEitherFormat) {
    // If the bordered cells counted, the seventh column would fail the format check and the last
    // row would be a flight without a number.
    const std::string rows = "时间\t航班号\t机型\t起降\t方向\t跑道\tB:\n"
                             "D:2023-05-01 08:15:40\tCA1\tA320\t起飞\t北\t09L\tB:\n"
                             "D:2023-05-01 09:00:00\tMU2\tB737\t降落\t南\t27R\tB:\n"
                             "B:\tB:\tB:\tB:\tB:\tB:\tB:\n";
    std::vector<std::string> paths = Schedules({{"styled.xlsx", rows}, {"styled.xls", rows}});
    // Index 0 is the .xlsx book and index 1 the .xls book. Each is copied under the other's
    // extension and appended, so the loop below tests four files.
    for (const auto& [from, to] : {std::pair{0, "package.xls"}, std::pair{1, "binary.xlsx"}}) {
        const std::filesystem::path renamed = folder_ / to;
        std::filesystem::copy_file(paths[std::size_t(from)], renamed);
        paths.push_back(renamed.string());
    }
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        Sql("delete from flightinfo;");
        ASSERT_TRUE(Run(path)) << message;
        EXPECT_EQ(message, "航班信息导入完成！");
        EXPECT_EQ(report, std::string(kReportHead) + "有效数据2行, 导入数据2行\r\n");
        EXPECT_EQ(Flights(), (std::vector<std::string>{
                                 "CA1 2023-05-01 08:15:00 2023-05-01 0000001 1 A320 北 09L",
                                 "MU2 2023-05-01 09:00:00 2023-05-01 0000002 0 B737 南 27R"}));
    }
}

TEST_F(FlightImportTest, ADatabaseErrorRollsTheImportBack) {
    // The abort in the trigger undoes just the refused insert. CA1, inserted before it, disappears
    // only if the importer rolls back its transaction.
    Sql("create trigger refuse before insert on flightinfo when new.fltd = 'BAD' begin "
        "select raise(abort, 'refused'); end;");
    const std::string path =
        Schedule("err.xlsx", std::string(kHeader) +
                                 "D:2023-05-01 08:00:00\tCA1\tA320\t起飞\t北\t09L\n"
                                 "D:2023-05-01 09:00:00\tBAD\tA320\t起飞\t北\t09L\n");
    // The data manager's own importer, as the import dialog uses it.
    FlightImporter* slot = GetDataManager().flightImporter;
    ASSERT_NE(slot, nullptr);
    slot->airportName = "浦东";
    slot->aid = aid;
    slot->path = path;
    // A database error leaves Run as an exception, unlike a bad file, which makes it return false
    // with a message.
    EXPECT_THROW(slot->Run(message, report), CppSQLite3Exception);
    EXPECT_EQ(Count("flightinfo"), 0);
    // Autocommit is on again only when no transaction is left open on the connection.
    EXPECT_TRUE(GetDatabase().isAutoCommit());
}

TEST(FlightImporterTest, BlankTextsAndReset) {
    EXPECT_TRUE(IsBlankAfterTrim(""));
    EXPECT_TRUE(IsBlankAfterTrim("   "));
    EXPECT_FALSE(IsBlankAfterTrim(" a "));
    EXPECT_FALSE(IsBlankAfterTrim("\t"));  // only the space counts as blank
    FlightImporter importer;
    importer.airportName = "A";
    importer.aid = "K";
    importer.fileText = "f";
    importer.path = "p";
    importer.Reset();
    // The joined text is empty only if all three fields are. The airport id is left alone by the
    // reset.
    EXPECT_EQ(importer.airportName + importer.fileText + importer.path, "");
    EXPECT_EQ(importer.aid, "K");
}
