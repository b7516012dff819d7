/*
 * Exports report content to a workbook and compares it, cell by cell, with what a separate Python
 * reader finds in the result. The fixture puts a copy of the real template where the exporter
 * looks for it and fills a header; tests then set the rows, export, and turn the file into a set
 * of text facts. One test goes the whole way from stored events through ReportManager, while the
 * others hand rows straight to ReportExporter. The event sheet gets one block per source, and a
 * block grows with its number of rows, so the expected row numbers follow from the counts.
 */
#include "StoreFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "airportstore/ReportExporter.h"
#include "airportstore/ReportManager.h"
#include "platform/excel/XlsxWriter.h"

namespace {

// The source tree's own template. Tests work on a copy of it, since one of them overwrites and
// deletes the copy.
const std::filesystem::path kTemplate = TARVEX_SOURCE_DIR "/UI/res/runtime/report/report.xlsx";

// Binary mode keeps the bytes as they are, so two workbooks can be compared exactly.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What openpyxl reads from the workbook, one fact a line (see dump_report.py).
std::set<std::string> Dump(const std::filesystem::path& path) {
    const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                                "/UI/airportstore/tests/dump_report.py' '" +
                                path.string() + "'";
    std::set<std::string> lines;
    // The command goes through a shell, hence the single quotes around both paths. Without a pipe
    // the result is an empty set, on which every expected fact is missing.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    // A reader that stops with an error fails the test here, so a partial dump is not taken for a
    // workbook with few cells.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    std::size_t start = 0;
    // Splitting waits until all output is joined, because a line longer than the buffer arrives in
    // several pieces. Text after the last line break is not kept.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.insert(text.substr(start, end - start));
    }
    return lines;
}

// The facts of one sheet only.
std::set<std::string> OfSheet(const std::set<std::string>& dump, int sheet) {
    std::set<std::string> lines;
    // The blanks on both sides make the sheet number match whole: " 1 " is not found in "cell 10
    // A1 x". The comparison starts at the first blank, right after the kind of fact, so a number
    // inside a cell's text cannot match.
    const std::string mark = " " + std::to_string(sheet) + " ";
    for (const auto& l : dump) {
        const std::size_t space = l.find(' ');
        if (space != std::string::npos && l.compare(space, mark.size(), mark) == 0) lines.insert(l);
    }
    return lines;
}

// Builds a row whose values reveal their origin: the source's end time carries the source id, and
// the event's end is its start plus "+". An empty start stands for a further flight of the event
// above, with the measured columns blank and the flight columns filled.
ReportEventRow Line(const std::string& source, const std::string& start, const std::string& fltd,
                    const std::string& sourceStart = "2023-05-01 08:00:00") {
    ReportEventRow r;
    r.SourceId = source;
    r.WactchStartTime = sourceStart;
    r.WactchEndTime = source + "-end";
    r.StartTime = start;
    r.EndTime = start.empty() ? "" : start + "+";
    r.MaxLa = start.empty() ? "" : "75.5";
    r.Lepn = start.empty() ? "" : "88.2";
    r.Td = start.empty() ? "" : "21.0";
    r.FLTD = fltd;
    r.ITY = "A320";
    r.Type = "起飞";
    r.Direct = "北";
    r.RWYD = "09L";
    return r;
}

}  // namespace

class ReportExportTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::filesystem::create_directories(folder_ / "report");
        std::filesystem::copy_file(kTemplate, folder_ / "report" / "report.xlsx");
        content.header.pointName = "P1";
        content.header.pointLocation = "跑道东端";
        content.header.time = "2023-05-01";
        // Comma-separated: three period labels, the day, evening and night counts, their total,
        // and two levels. The exporter spreads these fields over the summary sheet.
        content.header.data = "(07-19),(19-22),(22-07),2,1,0,3,88.46, 70.04";
        out = folder_ / "out.xlsx";
    }

    bool Export(std::string& message) {
        ReportExporter exporter;
        return exporter.Export(content, out.string(), message);
    }

    // The values of a sheet row from column A on: "" for an empty cell, "*" for any.
    void ExpectCells(const std::set<std::string>& dump, int sheet, int row1,
                     const std::vector<std::string>& values) {
        for (std::size_t c = 0; c < values.size(); ++c) {
            // One letter per column, so `values` can reach to Z at most.
            const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(row1);
            const std::string line = "cell " + std::to_string(sheet) + " " + ref + " " + values[c];
            if (values[c] == "*") continue;  // not looked at
            if (values[c].empty()) {
                for (const auto& l : dump) {
                    // The blank after the reference keeps A1 from matching A10. An empty cell must
                    // have no fact at all, whatever its text would be.
                    EXPECT_NE(l.rfind("cell " + std::to_string(sheet) + " " + ref + " ", 0), 0u)
                        << l;
                }
            } else {
                EXPECT_TRUE(dump.count(line)) << line;
            }
        }
    }

    ReportContent content;
    std::filesystem::path out;
};

TEST_F(ReportExportTest, OneSourceWithThreeEventsFromTheStore) {
    // The three start hours decide the period labels and counts that are read back from the
    // summary sheet below.
    GetSiteModel().SetDayStartHour(7);
    GetSiteModel().SetEveningStartHour(19);
    GetSiteModel().SetNightStartHour(22);
    const std::string aid = AddAirport("A");
    MonitorPointRow m;
    m.aid = aid;
    m.name = "P1";
    m.loction = "跑道东端";
    ASSERT_TRUE(InsertMonitorPoint(m));
    FlightInfoRow f;
    f.aid = aid;
    f.fltd = "CA1";
    f.atot = "2023-05-01 08:28:00";
    f.type = "1";
    f.ity = "A320";
    f.rwyd = "09L";
    f.direct = "北";
    ASSERT_TRUE(InsertFlightInfo(f));
    const std::string sid = AddSource(m.mid, "2023-05-01 08:00:00", "2023-05-01 09:00:00");
    AddEvent(m.mid, sid, "2023-05-01 08:30:00", "0000001", 88);
    AddEvent(m.mid, sid, "2023-05-01 08:40:00", "0000002", 86);
    AddEvent(m.mid, sid, "2023-05-01 08:50:00", "0000003", 84);
    // Just the first event is linked to a flight, so row 7 shows flight columns and row 8 shows
    // them blank. The flight's time is two minutes before the event.
    Sql("update FlightEvents set flightList = 'CA1' where \"no\" = '0000001';");

    ReportManager manager;
    manager.current.aid = aid;
    manager.current.mid = m.mid;
    manager.current.time = "2023-05-01 00:00:00";
    ASSERT_TRUE(manager.Generate());
    // Generate stores the copies and LoadContent reads them back into rows, so Export needs both
    // calls before it.
    manager.LoadContent();
    ASSERT_EQ(manager.content.rows.size(), 3u);
    std::string message;
    ASSERT_TRUE(manager.Export(out.string(), message)) << message;
    // The return value alone tells success: the message holds the failure text even after an
    // export that worked.
    EXPECT_EQ(message, "报表导出失败!");

    const std::set<std::string> dump = Dump(out);
    EXPECT_TRUE(dump.count("cell 0 A1 机场噪声数据分析记录（I）"));
    ExpectCells(dump, 0, 4, {"2023-05-01 08:00:00", "2023-05-01 09:00:00", "P1"});
    ExpectCells(dump, 0, 7,
                {"2023-05-01 08:30:00", "2023-05-01 08:30:00", "0.0", "88.0", "0.0", "CA1",
                 "A320", "起飞", "北", "09L"});
    ExpectCells(dump, 0, 8, {"2023-05-01 08:40:00", "2023-05-01 08:40:00", "0.0", "86.0", "0.0",
                             "", "", "", "", ""});
    ExpectCells(dump, 0, 9, {"2023-05-01 08:50:00", "2023-05-01 08:50:00", "0.0", "84.0"});
    // Row 9 (sheet row 10) is an empty event row with the event formats.
    ExpectCells(dump, 0, 10, {"", "", "", "", "", "", "", "", "", ""});
    for (int row1 = 7; row1 <= 10; ++row1) {
        EXPECT_TRUE(dump.count("height 0 " + std::to_string(row1) + " 11.25")) << row1;
        EXPECT_TRUE(dump.count("border 0 A" + std::to_string(row1))) << row1;
        EXPECT_TRUE(dump.count("border 0 J" + std::to_string(row1))) << row1;
    }
    // The lower part starts three rows lower: its heading, merge and second information row.
    EXPECT_TRUE(dump.count("cell 0 A11 监测信息"));
    EXPECT_TRUE(dump.count("merge 0 A11:J11"));
    EXPECT_TRUE(dump.count("height 0 11 18.75"));
    ExpectCells(dump, 0, 14, {"2023-05-01 08:00:00", "2023-05-01 09:00:00", "P1"});
    // The block's closing row moves with the rest: with three event rows it ends at row 44, and
    // with n rows at 41 + n.
    EXPECT_TRUE(dump.count("merge 0 A44:J44"));
    // The merge of the lower heading has to move with its row. Left at row 8, it would swallow the
    // columns of the second event.
    EXPECT_FALSE(dump.count("merge 0 A8:J8"));

    const std::string data = manager.content.header.data;
    const std::size_t lastComma = data.rfind(',');
    ExpectCells(dump, 1, 3, {"*", "跑道东端", "", "", "", "*", "2023-05-01"});
    ExpectCells(dump, 1, 5, {"*", "P1"});
    ExpectCells(dump, 1, 18, {"时段", "(07-19)", "(19-22)", "(22-07)"});
    // All three events start between 08:30 and 08:50, so they count as day: 3, 0, 0 and a total of
    // 3.
    ExpectCells(dump, 1, 19, {"2023-05-01", "3", "0", "0", "3"});
    // The text after the last comma is written as it stands, including its leading blank, which
    // the check on `data` below confirms.
    EXPECT_TRUE(dump.count("cell 1 H19 " + data.substr(lastComma + 1))) << data;
    EXPECT_EQ(data.substr(lastComma, 2), ", ");
    // The template is read and never written, so its copy still equals the source byte for byte.
    EXPECT_EQ(FileText(folder_ / "report" / "report.xlsx"), FileText(kTemplate));
}

TEST_F(ReportExportTest, InterleavedSourcesEachFillTheirOwnBlock) {
    // Two sources with the same start: rows alternate between them, one with a second flight.
    content.rows = {Line("S1", "2023-05-01 08:10:00", "CA1"),
                    Line("S2", "2023-05-01 08:11:00", "MU2"),
                    Line("S1", "2023-05-01 08:20:00", "CA3"), Line("S1", "", "CA4"),
                    Line("S2", "2023-05-01 08:21:00", "MU5")};
    std::string message;
    ASSERT_TRUE(Export(message));
    const std::set<std::string> dump = Dump(out);

    // First block: head rows 1-6, events 7-9, empty event row 10, lower part from row 11.
    ExpectCells(dump, 0, 4, {"2023-05-01 08:00:00", "S1-end", "P1"});
    ExpectCells(dump, 0, 7, {"2023-05-01 08:10:00", "2023-05-01 08:10:00+", "75.5", "88.2", "21.0",
                             "CA1"});
    ExpectCells(dump, 0, 8, {"2023-05-01 08:20:00", "2023-05-01 08:20:00+", "75.5", "88.2", "21.0",
                             "CA3"});
    ExpectCells(dump, 0, 9, {"", "", "", "", "", "CA4", "A320", "起飞", "北", "09L"});
    ExpectCells(dump, 0, 10, {"", "", "", "", "", ""});
    EXPECT_TRUE(dump.count("cell 0 A11 监测信息"));
    ExpectCells(dump, 0, 14, {"2023-05-01 08:00:00", "S1-end", "P1"});
    EXPECT_TRUE(dump.count("cell 0 A44 机场噪声监测系统"));
    // One empty row, then the second block: title row 46, information row 49, events 52-53,
    // empty event row 54, lower part from row 55.
    ExpectCells(dump, 0, 45, {""});
    EXPECT_TRUE(dump.count("cell 0 A46 机场噪声数据分析记录（I）"));
    EXPECT_TRUE(dump.count("merge 0 A46:J46"));
    // The second block begins 45 rows down, so every height of the first block must reappear
    // there: row 1 becomes 46 and event row 7 becomes 52. With two event rows its lower part
    // starts at 45 + 8 + 2 = 55.
    const std::pair<int, const char*> heights[] = {{46, "18.75"}, {47, "7.5"}, {48, "13.5"},
                                                   {49, "18"},    {52, "11.25"}, {54, "11.25"},
                                                   {55, "18.75"}, {56, "13.5"}, {88, "13.5"}};
    for (const auto& [row1, h] : heights) {
        EXPECT_TRUE(dump.count("height 0 " + std::to_string(row1) + " " + h)) << row1;
    }
    EXPECT_TRUE(dump.count("cell 0 A48 监测开始时间"));
    ExpectCells(dump, 0, 49, {"2023-05-01 08:00:00", "S2-end", "P1"});
    EXPECT_TRUE(dump.count("cell 0 A51 开始时间"));
    ExpectCells(dump, 0, 52, {"2023-05-01 08:11:00", "2023-05-01 08:11:00+", "75.5", "88.2",
                              "21.0", "MU2"});
    ExpectCells(dump, 0, 53, {"2023-05-01 08:21:00", "2023-05-01 08:21:00+", "75.5", "88.2",
                              "21.0", "MU5"});
    ExpectCells(dump, 0, 54, {"", "", "", "", "", ""});
    EXPECT_TRUE(dump.count("border 0 A54"));
    EXPECT_TRUE(dump.count("cell 0 A55 监测信息"));
    EXPECT_TRUE(dump.count("merge 0 A55:J55"));
    ExpectCells(dump, 0, 58, {"2023-05-01 08:00:00", "S2-end", "P1"});
    EXPECT_TRUE(dump.count("cell 0 A88 机场噪声监测系统"));
    EXPECT_TRUE(dump.count("merge 0 A88:J88"));
    for (const auto& l : OfSheet(dump, 0)) {
        if (l.rfind("cell 0 ", 0) != 0) continue;
        // Skips "cell 0 " and the column letter; stoi then reads the digits up to the next blank.
        // Nothing may stand below the last block's closing row.
        const int row1 = std::stoi(l.substr(8));
        EXPECT_LE(row1, 88) << l;
    }
}

TEST_F(ReportExportTest, NoRowsLeaveTheEventSheetAsInTheTemplate) {
    content.header.data = "(07-19),(19-22),(22-07),2,1,0,3";  // too short for rows 17 and 18
    std::string message;
    ASSERT_TRUE(Export(message));
    const std::set<std::string> dump = Dump(out);
    const std::set<std::string> original = Dump(kTemplate);
    // Without rows there is no block to fill or shift, so cells, merges, heights and borders all
    // equal the template's.
    EXPECT_EQ(OfSheet(dump, 0), OfSheet(original, 0));
    ExpectCells(dump, 1, 3, {"*", "跑道东端", "", "", "", "*", "2023-05-01"});
    // The short header text leaves both rows unfilled, the template's own label stays, and the
    // export still succeeds.
    ExpectCells(dump, 1, 18, {"时段", "", "", "", "", "", "", ""});
    ExpectCells(dump, 1, 19, {"", "", "", "", "", "", "", ""});
}

TEST_F(ReportExportTest, FailuresTellTheReasonAndWriteNothing) {
    // The same string is used for all three failures, so the exact comparisons also show that each
    // call replaces the earlier text.
    std::string message;
    content.rows = {Line("S1", "2023-05-01 08:10:00", "CA1")};
    // No folder for the file.
    out = folder_ / "missing" / "out.xlsx";
    EXPECT_FALSE(Export(message));
    // The export's own words, then why the workbook could not be written.
    EXPECT_TRUE(message.starts_with("报表导出失败!\n")) << message;
    EXPECT_NE(message.find(out.string()), std::string::npos) << message;
    EXPECT_NE(message.find("文件或文件夹不存在"), std::string::npos) << message;

    // A template without its summary sheet.
    out = folder_ / "out.xlsx";
    {
        // Overwrites the template copy with a valid workbook of one sheet, so the export gets past
        // opening it and fails on the sheet count. The file is written by Close, before the export
        // reads it.
        tarvex::excel::XlsxWriter one(folder_ / "report" / "report.xlsx");
        one.AddSheet("事件记录");
        one.WriteText(0, 0, 0, "x");
        ASSERT_TRUE(one.Close(nullptr));
    }
    EXPECT_FALSE(Export(message));
    EXPECT_EQ(message, "报表导出失败, 模板文件工作簿错误!");
    EXPECT_FALSE(std::filesystem::exists(out));

    std::filesystem::remove_all(folder_ / "report");
    EXPECT_FALSE(Export(message));
    EXPECT_EQ(message, "报表导出失败, 模板文件不存在!");
    EXPECT_FALSE(std::filesystem::exists(out));
}
