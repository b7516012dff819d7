// The statistics list: its twenty columns, the texts of a result and the workbook export.
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

#include <filesystem>

#include "curveview/CurveStatistics.h"
#include "document/tests/FakeDocServices.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsxWriter.h"
#include "resultviews/StatisticsList.h"

namespace ex = tarvex::excel;
namespace fs = std::filesystem;

namespace {

// Midnight UTC plus 8 hours is 08:00 UTC, which reads 16:00 only at UTC+8, so a test that compares
// date or time texts has to call UseShanghaiTime first. The fractional values carry more digits
// than the list shows, so the expected texts also prove the rounding: 65.54 becomes "65.5",
// 0.12345 becomes "0.123" and 1.234 becomes "1.23".
StatisticsRecord Record(float leq) {
  StatisticsRecord r;
  r.start = 1797206400 + 8 * 3600;  // 2026-12-14 16:00:00 in Shanghai
  r.leq = leq;
  r.lex8h = 70.04f;
  r.exposure = 0.12345;
  r.dose = 12.25f;
  r.lmax = 90;
  r.lmin = 40;
  r.ts = 1.234f;
  r.exchangeRate = 3;
  r.threshold = 80;
  r.criterion = 85;
  return r;
}

std::vector<std::string> Captions() {
  std::vector<std::string> out;
  for (const auto& c : statisticslist::Columns()) out.push_back(c.caption);
  return out;
}

TEST(StatisticsList, ColumnsAndRowTexts) {
  doctest::UseShanghaiTime();
  auto caps = Captions();
  ASSERT_EQ(caps.size(), 20u);
  EXPECT_EQ(caps.front(), "Date");
  EXPECT_EQ(caps[4], "E(Pa^2h)");
  EXPECT_EQ(caps.back(), "Criterion Level(dB)");
  auto row = statisticslist::RowTexts(Record(65.54f));
  ASSERT_EQ(row.size(), 20u);
  EXPECT_EQ(row[0], "2026-12-14");
  EXPECT_EQ(row[1], "16:00:00");
  EXPECT_EQ(row[2], "65.5");
  EXPECT_EQ(row[4], "0.123");
  EXPECT_EQ(row[15], "1.23");
  EXPECT_EQ(row[17], "3");
  EXPECT_EQ(row[18], "80");
  EXPECT_EQ(row[19], "85.0");
}

// Gives each test its own directory, named after the test and the process id, so that tests
// running at the same time don't share a workbook.
class StatisticsExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("stats-export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "-" + std::to_string(::getpid()));
    // A leftover stats.xlsx would turn the new-workbook case into an append or overwrite case, so
    // the directory is emptied first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  statisticslist::ExportResult Export(const fs::path& p, std::vector<float> leqs, bool overwrite) {
    std::vector<std::vector<std::string>> rows;
    for (float l : leqs) rows.push_back(statisticslist::RowTexts(Record(l)));
    // Reset on each call, so asked counts the questions of the latest export alone. The callback's
    // true means overwrite and false means append.
    asked = 0;
    return statisticslist::Export(p, Captions(), rows, [&] { ++asked; return overwrite; }, &error);
  }
  std::string Text(ex::Sheet* s, int r, int c) { return s->Cell(r, c).text; }
  // A figure of the sheet: a number cell (so that a sum adds it up), or NAN.
  double Number(ex::Sheet* s, int r, int c) {
    ex::CellValue v = s->Cell(r, c);
    // NAN equals nothing, itself included, so a figure stored as text fails every EXPECT_EQ on it.
    return v.type == ex::CellType::Number ? v.number : NAN;
  }
  fs::path dir;
  std::string error;
  int asked = 0;
};

TEST_F(StatisticsExportTest, NewWorkbookThenAppendThenOverwrite) {
  doctest::UseShanghaiTime();
  fs::path p = dir / "stats.xlsx";
  ASSERT_EQ(Export(p, {60, 61}, true), statisticslist::ExportResult::Written) << error;
  EXPECT_EQ(asked, 0);
  {
    auto book = ex::Workbook::Open(p, &error);
    ASSERT_TRUE(book) << error;
    ASSERT_EQ(book->SheetCount(), 1);  // no stray default sheet
    ex::Sheet* s = book->GetSheet(0);
    EXPECT_EQ(s->Name(), "计算结果");
    EXPECT_EQ(Text(s, 0, 0), "Date");
    EXPECT_EQ(Text(s, 0, 19), "Criterion Level(dB)");  // column T
    // Row 0 holds the captions, so the second record, 61, is in row 2.
    EXPECT_EQ(Number(s, 2, 2), 61.0);
    EXPECT_EQ(Text(s, 2, 0), "2026-12-14");  // dates and times stay texts
    EXPECT_FALSE(std::isnan(Number(s, 2, 18)));
    EXPECT_FALSE(std::isnan(Number(s, 2, 19)));
  }
  // Cancel to the question appends below, without a second caption row.
  ASSERT_EQ(Export(p, {70}, false), statisticslist::ExportResult::Written) << error;
  EXPECT_EQ(asked, 1);
  {
    auto book = ex::Workbook::Open(p, &error);
    ex::Sheet* s = book->FindSheet("计算结果");
    EXPECT_EQ(Number(s, 3, 2), 70.0);
    // LastRow is one past the last used row: row 3 is the highest in use, counted from 0.
    EXPECT_EQ(s->LastRow(), 4);
  }
  // OK replaces the content.
  ASSERT_EQ(Export(p, {80}, true), statisticslist::ExportResult::Written) << error;
  auto book = ex::Workbook::Open(p, &error);
  ex::Sheet* s = book->FindSheet("计算结果");
  EXPECT_EQ(Text(s, 0, 0), "Date");
  EXPECT_EQ(Number(s, 1, 2), 80.0);
  // Every column of the old rows is emptied, S and T (beyond A..R) included.
  for (int row : {2, 3})
    for (int col : {0, 2, 17, 18, 19}) EXPECT_EQ(s->Type(row, col), ex::CellType::Empty) << row << "," << col;
}

TEST_F(StatisticsExportTest, SheetNamedSheetIsOverwrittenAndXlsIsRefused) {
  doctest::UseShanghaiTime();
  fs::path p = dir / "other.xlsx";
  {
    ex::XlsxWriter w(p);
    int a = w.AddSheet("Data");
    int b = w.AddSheet("sheet");
    w.WriteText(a, 0, 0, "keep");
    // Row 5 lies below the two rows the export writes, so finding it empty later proves that the
    // whole sheet was cleared, not just written over.
    w.WriteText(b, 5, 0, "old");
    ASSERT_TRUE(w.Close(&error)) << error;
  }
  // The answer would be append, but no question is asked for this sheet and its content is
  // replaced.
  ASSERT_EQ(Export(p, {66}, false), statisticslist::ExportResult::Written) << error;
  EXPECT_EQ(asked, 0);
  auto book = ex::Workbook::Open(p, &error);
  ASSERT_TRUE(book);
  EXPECT_EQ(Text(book->FindSheet("Data"), 0, 0), "keep");
  ex::Sheet* s = book->FindSheet("sheet");
  ASSERT_TRUE(s);
  EXPECT_EQ(Number(s, 1, 2), 66.0);
  EXPECT_EQ(s->Type(5, 0), ex::CellType::Empty);

  // Here the name alone decides: no such file exists, and the refusal must not create one.
  EXPECT_EQ(Export(dir / "old.xls", {1}, true), statisticslist::ExportResult::RefusedXls);
  EXPECT_FALSE(fs::exists(dir / "old.xls"));

  // A binary workbook under an .xlsx name is refused for what it holds, and left as it was.
  const fs::path binary = dir / "binary.xlsx";
  fs::copy_file(TARVEX_SOURCE_DIR "/platform/excel/tests/data/cells.xls", binary);
  const auto before = fs::file_size(binary);
  // The .xlsx name passes the name check, so the result is Failed with a message instead of
  // RefusedXls.
  EXPECT_EQ(Export(binary, {1}, true), statisticslist::ExportResult::Failed);
  EXPECT_NE(error.find("binary.xlsx 是 .xls 格式的工作簿"), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(binary), before);
}

}  // namespace
