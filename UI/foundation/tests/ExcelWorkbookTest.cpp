// The workbook wrapper over the Excel layer, on workbooks of another spreadsheet writer.
#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/ExcelWorkbook.h"
#include "platform/os/tests/TestFolder.h"

namespace fs = std::filesystem;

namespace {
std::string Data(const char* name) {
  return (fs::path(TARVEX_SOURCE_DIR) / "platform/excel/tests/data" / name).string();
}
}  // namespace

class ExcelWorkbookTest : public TestFolder {};

TEST_F(ExcelWorkbookTest, LoadChoosesTheFormatByExtensionAndReleasesTheFirstBook) {
  ExcelWorkbook book;
  ASSERT_TRUE(book.Load(Data("cells.xlsx")));
  EXPECT_EQ(book.GetBook()->GetFormat(), tarvex::excel::Workbook::Format::Xlsx);
  // ".XLSX" in capitals is the XML format too.
  fs::copy_file(Data("cells.xlsx"), dir_ / "CAPS.XLSX");
  ASSERT_TRUE(book.Load((dir_ / "CAPS.XLSX").string()));
  EXPECT_EQ(book.GetBook()->GetFormat(), tarvex::excel::Workbook::Format::Xlsx);
  ASSERT_TRUE(book.Load(Data("cells.xls")));
  EXPECT_EQ(book.GetBook()->GetFormat(), tarvex::excel::Workbook::Format::Xls);
  EXPECT_EQ(book.GetPath(), Data("cells.xls"));
  // A failed second load leaves no book of the first behind.
  EXPECT_FALSE(book.Load((dir_ / "missing.xls").string()));
  EXPECT_EQ(book.GetBook(), nullptr);
  EXPECT_EQ(book.GetSheet(0), nullptr);
  EXPECT_NE(book.GetError().find("不存在"), std::string::npos);
  EXPECT_EQ(book.GetPath(), (dir_ / "missing.xls").string());
}

TEST_F(ExcelWorkbookTest, CellTextsAndDates) {
  for (const char* name : {"cells.xlsx", "cells.xls"}) {
    SCOPED_TRACE(name);
    ExcelWorkbook book;
    ASSERT_TRUE(book.Load(Data(name)));
    ExcelSheet* s = book.GetSheet(0);
    EXPECT_EQ(book.ReadCellText(s, 0, 1), "3");
    EXPECT_EQ(book.ReadCellText(s, 0, 2), "2.5");
    EXPECT_EQ(book.ReadCellText(s, 0, 0), "名称");
    EXPECT_EQ(book.ReadCellText(s, 40, 40), "");
    // 14:05:30: the seconds are dropped.
    EXPECT_EQ(book.ReadDateCell(s, 1, 0), "2021-03-07 14:05:00");
    EXPECT_EQ(book.ReadDateCell(s, 40, 40), "");
  }
  ExcelWorkbook book;
  ASSERT_TRUE(book.Load(Data("cells.xlsx")));
  // 23:59:59.9996 carries into the next day, never minute 60.
  EXPECT_EQ(book.ReadDateCell(book.GetSheet(0), 4, 0), "2021-03-08 00:00:00");
  ExcelWorkbook mac;
  ASSERT_TRUE(mac.Load(Data("dates1904.xlsx")));
  EXPECT_EQ(mac.ReadDateCell(mac.GetSheet(0), 0, 0), "2021-03-07 14:05:00");
}

// The date text of a cell looked up already is printf's "%02d-%02d-%02d %02d:%02d:00" of the
// unpacked date, from serial 0 (1900-01-00) to the last day a sheet can hold.
TEST_F(ExcelWorkbookTest, DateTextOfAViewedCellIsPrintfsForm) {
  ExcelWorkbook book;
  ASSERT_TRUE(book.Load(Data("cells.xlsx")));
  for (double serial : {0.0, 0.5, 1.0, 59.0, 60.0, 61.0, 366.25, 3653.0, 44262.5869, 2958465.99}) {
    SCOPED_TRACE(serial);
    tarvex::excel::CellView cell;
    cell.type = tarvex::excel::CellType::Number;
    cell.number = serial;
    tarvex::excel::DateParts p;
    ASSERT_TRUE(book.GetBook()->UnpackDate(serial, p));
    char expected[100];
    std::snprintf(expected, sizeof expected, "%02d-%02d-%02d %02d:%02d:00", p.year, p.month, p.day,
                  p.hour, p.minute);
    EXPECT_EQ(book.ReadDateCell(cell), expected);
  }
  tarvex::excel::CellView text;
  text.type = tarvex::excel::CellType::String;
  text.text = "2021-03-07 14:05:00";
  EXPECT_EQ(book.ReadDateCell(text), "");
  EXPECT_EQ(ExcelWorkbook::ReadCellText(text), "2021-03-07 14:05:00");
}

TEST_F(ExcelWorkbookTest, WritesAndTemplateRowCopies) {
  fs::path file = dir_ / "report.xlsx";
  fs::copy_file(Data("template.xlsx"), file);
  {
    ExcelWorkbook book;
    ASSERT_TRUE(book.Load(file.string()));
    ExcelSheet* s = book.GetSheet(0);
    const double minute = 1.0 / 1440;
    ASSERT_TRUE(s->WriteNumber(10, 0, 44262 + 14 * 60 * minute + 5 * minute + 59.9996 / 86400));
    EXPECT_EQ(book.ReadDateCell(s, 10, 0), "2021-03-07 14:06:00");
    EXPECT_TRUE(book.WriteCellNumber(s, 10, 1, "12.5abc"));
    EXPECT_TRUE(book.WriteCellNumber(s, 10, 2, ""));
    EXPECT_TRUE(book.WriteCellText(s, 10, 3, "文本"));
    EXPECT_EQ(book.ReadCellText(s, 10, 1), "12.5");
    EXPECT_EQ(book.ReadCellText(s, 10, 2), "0");
    // Row 3 (merged A:C and D:F) onto rows 12 and 13, the second cleared.
    EXPECT_FALSE(book.CopyRow(s, 2, 12, false, 18.75));
    EXPECT_FALSE(book.CopyRow(s, 2, 13, true, 13.5));
    tarvex::excel::MergeRange m;
    for (int row : {12, 13}) {
      ASSERT_TRUE(s->GetMerge(row, 1, m));
      EXPECT_EQ(m, (tarvex::excel::MergeRange{row, row, 0, 2}));
      ASSERT_TRUE(s->GetMerge(row, 4, m));
      EXPECT_EQ(m, (tarvex::excel::MergeRange{row, row, 3, 5}));
    }
    EXPECT_EQ(book.ReadCellText(s, 12, 0), "模板");
    EXPECT_EQ(book.ReadCellText(s, 13, 0), "");
    EXPECT_EQ(s->RowHeight(12), 18.75);
    EXPECT_EQ(s->RowHeight(13), 13.5);
    // Row 4 merges D4:F5 over two rows: the copy spans two rows as well.
    book.CopyRow(s, 3, 20, false, 11.25);
    ASSERT_TRUE(s->GetMerge(21, 5, m));
    EXPECT_EQ(m, (tarvex::excel::MergeRange{20, 21, 3, 5}));
    ASSERT_TRUE(book.Save(file.string())) << book.GetError();
  }
  ExcelWorkbook again;
  ASSERT_TRUE(again.Load(file.string()));
  EXPECT_EQ(again.ReadCellText(again.GetSheet(0), 10, 3), "文本");
  EXPECT_EQ(again.ReadCellText(again.GetSheet(0), 12, 0), "模板");
  // The binary format cannot be saved; the target is not created.
  ExcelWorkbook xls;
  ASSERT_TRUE(xls.Load(Data("cells.xls")));
  EXPECT_FALSE(xls.Save((dir_ / "out.xls").string()));
  EXPECT_FALSE(fs::exists(dir_ / "out.xls"));
}
