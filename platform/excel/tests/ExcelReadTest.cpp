// Reading workbooks written by other spreadsheet writers, dates and bad files; the .xls
// helper's confinement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/excel/tests/RunPython.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsChild.h"
#include "platform/excel/XlsConfine.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/os/tests/TestFolder.h"
#include "platform/testing/StateWait.h"

using namespace tarvex::excel;
namespace fs = std::filesystem;

namespace {

fs::path Data(const char* name) { return fs::path(TARVEX_TEST_DATA_DIR) / name; }

std::unique_ptr<Workbook> OpenData(const char* name) {
  std::string error;
  auto book = Workbook::Open(Data(name), &error);
  EXPECT_TRUE(book) << error;
  return book;
}

std::string DateText(const Workbook& book, double serial) {
  DateParts p;
  if (!book.UnpackDate(serial, p)) return "bad";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                p.hour, p.minute, p.second, p.millisecond);
  return text;
}

struct Expect {
  int row, col;
  CellType type;
  double number;
  const char* text;
  bool isDate;
};

void CheckCells(Sheet& sheet, const std::vector<Expect>& cells) {
  for (const Expect& e : cells) {
    SCOPED_TRACE(CellRef(e.row, e.col));
    CellValue v = sheet.Cell(e.row, e.col);
    EXPECT_EQ(v.type, e.type);
    if (e.type == CellType::Number || e.type == CellType::Boolean) {
      EXPECT_NEAR(v.number, e.number, 1e-9);
    }
    if (e.text) {
      EXPECT_EQ(v.text, e.text);
    }
    EXPECT_EQ(v.isDate, e.isDate);
  }
}

}  // namespace

TEST(ExcelRead, XlsxFromASpreadsheetWriterReadsCellByCell) {
  auto book = OpenData("cells.xlsx");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->GetFormat(), Workbook::Format::Xlsx);
  EXPECT_FALSE(book->Uses1904());
  ASSERT_EQ(book->SheetCount(), 2);
  Sheet& s = *book->GetSheet(0);
  EXPECT_EQ(s.Name(), "数据");
  EXPECT_EQ(book->GetSheet(1)->Name(), "Second");
  EXPECT_EQ(book->FindSheet("Second"), book->GetSheet(1));
  CheckCells(s, {
                    {0, 0, CellType::String, 0, "名称", false},
                    {0, 1, CellType::Number, 3, nullptr, false},
                    {0, 2, CellType::Number, 2.5, nullptr, false},
                    {0, 3, CellType::Boolean, 1, nullptr, false},
                    {1, 1, CellType::Number, 42434, nullptr, true},  // built-in date format
                    {1, 2, CellType::Number, 0.5, nullptr, true},    // [h]:mm:ss
                    {1, 3, CellType::Number, 12.5, nullptr, false},  // 0.00"d": quoted d
                    {1, 4, CellType::Number, 44000, nullptr, false}, // [Red]0.00
                    {2, 0, CellType::String, 0, "  spaced text ", false},
                    {3, 0, CellType::Empty, 0, "", false},
                    {3, 1, CellType::String, 0, "中文", false},
                    {5, 5, CellType::Number, -1.25e-7, nullptr, false},
                    {99, 99, CellType::Empty, 0, "", false},
                });
  EXPECT_TRUE(s.IsDate(1, 0));
  EXPECT_EQ(DateText(*book, s.Cell(1, 0).number), "2021-03-07 14:05:30.000");
  EXPECT_EQ(DateText(*book, s.Cell(1, 1).number), "2016-03-05 00:00:00.000");
  // 23:59:59.9996 rounds to whole milliseconds and carries into the next day.
  EXPECT_EQ(DateText(*book, s.Cell(4, 0).number), "2021-03-08 00:00:00.000");
  EXPECT_EQ(s.FirstRow(), 0);
  EXPECT_EQ(s.LastRow(), 6);
  EXPECT_EQ(s.FirstCol(), 0);
  EXPECT_EQ(s.LastCol(), 6);
}

TEST(ExcelRead, XlsFromASpreadsheetWriterReadsCellByCell) {
  auto book = OpenData("cells.xls");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->GetFormat(), Workbook::Format::Xls);
  EXPECT_TRUE(book->ReadOnly());
  ASSERT_EQ(book->SheetCount(), 2);
  Sheet& s = *book->GetSheet(0);
  EXPECT_EQ(s.Name(), "数据");
  CheckCells(s, {
                    {0, 0, CellType::String, 0, "名称", false},
                    {0, 1, CellType::Number, 3, nullptr, false},
                    {0, 2, CellType::Number, 2.5, nullptr, false},
                    {1, 1, CellType::String, 0, "中文", false},
                    {2, 2, CellType::Number, 12.5, nullptr, false},
                    {2, 0, CellType::Empty, 0, "", false},
                });
  EXPECT_TRUE(s.IsDate(1, 0));
  EXPECT_EQ(DateText(*book, s.Cell(1, 0).number), "2021-03-07 14:05:30.000");
  EXPECT_NEAR(s.Cell(1, 0).number, 44262.58715277778, 1e-9);
  EXPECT_EQ(book->GetSheet(1)->Cell(0, 0).number, 1);
  // A binary workbook is read-only.
  EXPECT_FALSE(s.WriteText(0, 0, "x"));
  EXPECT_FALSE(book->AddSheet("New"));
}

TEST(ExcelRead, DatesOfThe1904SystemInBothFormats) {
  for (const char* name : {"dates1904.xlsx", "dates1904.xls"}) {
    SCOPED_TRACE(name);
    auto book = OpenData(name);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->Uses1904());
    Sheet& s = *book->GetSheet(0);
    ASSERT_TRUE(s.IsDate(0, 0));
    EXPECT_NEAR(s.Cell(0, 0).number, 44262.58715277778 - 1462, 1e-9);
    EXPECT_EQ(DateText(*book, s.Cell(0, 0).number), "2021-03-07 14:05:30.000");
  }
}

// One table saved by a spreadsheet program in both formats (make_pairs.py): every cell of the
// .xls reads as the .xlsx's, dates to the millisecond, whatever its format shows (a time
// alone, a date alone, tenths of a second), a formula by its cached result, in both date
// systems; and the dates are the ones written.
TEST(ExcelRead, XlsReadsTheNumbersItStoresAsItsXlsxTwinDoes) {
  for (const bool system1904 : {false, true}) {
    const std::string name = system1904 ? "pairs1904" : "pairs";
    SCOPED_TRACE(name);
    auto xls = OpenData((name + ".xls").c_str());
    auto xlsx = OpenData((name + ".xlsx").c_str());
    ASSERT_TRUE(xls && xlsx);
    EXPECT_EQ(xls->Uses1904(), system1904);
    EXPECT_EQ(xlsx->Uses1904(), system1904);
    ASSERT_EQ(xls->SheetCount(), xlsx->SheetCount());
    Sheet& a = *xls->GetSheet(0);
    Sheet& b = *xlsx->GetSheet(0);
    EXPECT_EQ(a.Name(), "航班");
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.LastRow(), b.LastRow());
    EXPECT_EQ(a.LastCol(), b.LastCol());
    for (int r = 0; r <= b.LastRow(); ++r) {
      for (int c = 0; c <= b.LastCol(); ++c) {
        SCOPED_TRACE(CellRef(r, c));
        const CellValue x = a.Cell(r, c), y = b.Cell(r, c);
        ASSERT_EQ(x.type, y.type);
        EXPECT_EQ(x.isDate, y.isDate);
        EXPECT_EQ(x.text, y.text);
        if (x.isDate)
          EXPECT_EQ(DateText(*xls, x.number), DateText(*xlsx, y.number));
        else
          EXPECT_NEAR(x.number, y.number, std::abs(y.number) * 1e-14);
      }
    }
    // What was written (the Part's form of each date, whatever the cell's format shows).
    const std::pair<int, const char*> dates[] = {
        {0, "2021-03-07 14:05:00.000"}, {1, "2021-03-07 15:30:00.000"},
        {2, "2021-03-07 14:05:59.600"}, {4, "1999-12-31 23:59:59.999"}};
    for (const auto& [row, text] : dates) {
      EXPECT_TRUE(a.IsDate(row, 0));
      EXPECT_EQ(DateText(*xls, a.Cell(row, 0).number), text);
    }
    EXPECT_TRUE(a.IsDate(3, 0));  // a time alone: the fraction of a day
    EXPECT_NEAR(a.Cell(3, 0).number, 0.5, 1e-12);
    EXPECT_EQ(DateText(*xls, a.Cell(0, 1).number), "2021-03-07 15:05:00.000");  // =A1+1/24
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(DateText(*xls, a.Cell(i, 2).number), "2021-03-07 12:00:00." + std::to_string(i) + "00");
    CheckCells(a, {
                      {0, 3, CellType::Number, 3, nullptr, false},
                      {1, 3, CellType::Number, -7, nullptr, false},
                      {3, 3, CellType::Number, 12.34, nullptr, false},
                      {4, 3, CellType::Number, 1e10, nullptr, false},
                      {0, 4, CellType::Boolean, 1, nullptr, false},
                      {1, 4, CellType::Error, 0, "#DIV/0!", false},
                      {2, 4, CellType::String, 0, "ab", false},
                      {3, 4, CellType::Boolean, 1, nullptr, false},
                      {4, 4, CellType::Number, -1.5, nullptr, false},  // =SUM(D1:D3)
                  });
    EXPECT_EQ(a.Cell(399, 5).text, "名称0399 航班 flight 名称0399 航班 flight 名称0399 航班 flight ");
  }
}

TEST(ExcelRead, InlineRichAndFormulaStringsWithPrefixedElementNames) {
  auto book = OpenData("inline.xlsx");
  ASSERT_TRUE(book);
  Sheet& s = *book->GetSheet(0);
  EXPECT_EQ(s.Name(), "Inline");
  CheckCells(s, {
                    {0, 0, CellType::String, 0, "inline 文本", false},
                    {0, 1, CellType::String, 0, "rich text", false},  // phonetic run left out
                    {0, 2, CellType::String, 0, "ab", false},         // cached formula result
                    {0, 3, CellType::Error, 0, "#DIV/0!", false},
                    {1, 0, CellType::Number, 7, nullptr, false},  // rows and cells without r
                    {1, 1, CellType::Number, 8, nullptr, false},
                });
}

TEST(ExcelDates, SerialsOfBothSystems) {
  struct Case {
    double serial;
    bool system1904;
    const char* text;
  } cases[] = {
      {1, false, "1900-01-01 00:00:00.000"},
      {59, false, "1900-02-28 00:00:00.000"},
      {60, false, "1900-02-29 00:00:00.000"},  // the 1900 system's day that never was
      {61, false, "1900-03-01 00:00:00.000"},
      {44262.5, false, "2021-03-07 12:00:00.000"},
      {0, true, "1904-01-01 00:00:00.000"},
      {42800.25, true, "2021-03-07 06:00:00.000"},
      {44262.0 + (14 * 3600 + 5 * 60 + 59.9996) / 86400, false, "2021-03-07 14:06:00.000"},
      {44262.0 + (23 * 3600 + 59 * 60 + 59.9994) / 86400, false, "2021-03-07 23:59:59.999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateParts p;
    ASSERT_TRUE(UnpackDate(c.serial, c.system1904, p));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second, p.millisecond);
    EXPECT_STREQ(text, c.text);
    if (p.month != 2 || p.day != 29) {
      EXPECT_NEAR(PackDate(p, c.system1904), c.serial, 1e-8);
    }
  }
  DateParts p;
  EXPECT_FALSE(UnpackDate(-1, false, p));
  EXPECT_FALSE(UnpackDate(NAN, false, p));
  EXPECT_FALSE(UnpackDate(1e9, false, p));
}

TEST(ExcelDates, DateFormatCodes) {
  struct Case {
    const char* code;
    bool date;
  } cases[] = {
      {"yyyy-mm-dd", true},  {"h:mm", true},         {"[h]:mm:ss", true},
      {"[ss]", true},        {"mm:ss.0", true},      {"yyyy\"年\"m\"月\"d\"日\"", true},
      {"General", false},    {"0.00", false},        {"0.00\"d\"", false},
      {"[Red]0.00", false},  {"#,##0_);[Red](#,##0)", false}, {"\\d0", false},
      {"@", false},          {"0.00E+00", false},    {"[$-804]0.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDateFormatCode(c.code), c.date) << c.code;
  EXPECT_TRUE(IsBuiltinDateFormat(14));
  EXPECT_TRUE(IsBuiltinDateFormat(22));
  EXPECT_TRUE(IsBuiltinDateFormat(46));
  EXPECT_TRUE(IsBuiltinDateFormat(57));
  EXPECT_FALSE(IsBuiltinDateFormat(0));
  EXPECT_FALSE(IsBuiltinDateFormat(49));
}

TEST(ExcelDates, CellReferences) {
  EXPECT_EQ(CellRef(0, 0), "A1");
  EXPECT_EQ(CellRef(9, 25), "Z10");
  EXPECT_EQ(CellRef(0, 26), "AA1");
  EXPECT_EQ(CellRef(1048575, 16383), "XFD1048576");
  int r = -1, c = -1;
  EXPECT_TRUE(ParseCellRef("AB12", r, c));
  EXPECT_EQ(r, 11);
  EXPECT_EQ(c, 27);
  for (const char* bad : {"", "A", "12", "A0", "A1B", "XFE1", "A1048577", "$A$1"})
    EXPECT_FALSE(ParseCellRef(bad, r, c)) << bad;
}

class ExcelBadInput : public TestFolder {};

TEST_F(ExcelBadInput, EachFailureHasAClearMessageAndTouchesNothing) {
  std::string good;
  {
    std::ifstream in(Data("cells.xlsx"), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(good.size(), 1000u);
  // A workbook on which an earlier .xls parser crashed (SIGSEGV inside it).
  std::string crashing;
  {
    std::ifstream in(Data("parser-crash.xls"), std::ios::binary);
    crashing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(crashing.size(), 1000u);
  std::string flipped = good;
  for (std::size_t i = 200; i < 400; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  // A binary workbook changed in its records: its code page record made the mark of a
  // password (the records after it are then unreadable without it), and its shared-string
  // table made to claim more strings than it holds.
  std::string binary;
  {
    std::ifstream in(Data("pairs.xls"), std::ios::binary);
    binary.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string protectedBook = binary, lyingTable = binary;
  const std::size_t codePage = binary.find(std::string("\x42\x00\x02\x00\xb0\x04", 6));
  ASSERT_NE(codePage, std::string::npos);
  protectedBook[codePage] = '\x2f';
  const std::size_t table = binary.find(std::string("\xfc\x00", 2), codePage);
  ASSERT_NE(table, std::string::npos);
  lyingTable.replace(table + 8, 4, std::string("\xff\xff\xff\x7f", 4));
  struct Case {
    std::string name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated.xlsx", good.substr(0, good.size() / 2), "已损坏或不完整"},
      {"flipped.xlsx", flipped, "已损坏或不完整"},
      {"text.xlsx", "just some text", "已损坏或不完整"},
      {"empty.XLSX", "", "已损坏或不完整"},
      {"garbage.xls", std::string(4096, '\x7f'), "不是可读的 Excel 工作簿"},
      {"crash.xls", crashing, "不是可读的 Excel 工作簿"},
      {"cut.xls", binary.substr(0, binary.size() / 2), "不是可读的 Excel 工作簿（已损坏或是其他格式）"},
      {"protected.xls", protectedBook, "有密码保护"},
      {"lying.xls", lyingTable, "已损坏（共享字符串表）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path p = dir_ / c.name;
    WriteFile(p, c.bytes);
    std::string error;
    EXPECT_FALSE(Workbook::Open(p, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_EQ(ReadFile(p), c.bytes);
  }
  std::string error;
  EXPECT_FALSE(Workbook::Open(dir_ / "missing.xlsx", &error));
  EXPECT_NE(error.find("不存在"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "missing.xlsx"));
  EXPECT_FALSE(Workbook::Open(Data("nosheet.xlsx"), &error));
  EXPECT_NE(error.find("没有工作表"), std::string::npos) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 9);
}

namespace {

// The value written at a cell of the large sheet below.
double LargeSheetValue(int row, int col) { return row * 0.25 + col * 1000.5; }

// A workbook whose one sheet unpacks to some 20 MB of XML (60,000 rows of 10 numbers).
std::string LargeSheetWorkbook(const fs::path& path) {
  XlsxWriter writer(path);
  const int sheet = writer.AddSheet("Data");
  for (int r = 0; r < 60000; ++r)
    for (int c = 0; c < 10; ++c) writer.WriteNumber(sheet, r, c, LargeSheetValue(r, c));
  std::string error;
  EXPECT_TRUE(writer.Close(&error)) << error;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
void PutLe32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// Where the zip entry named part is described: its central directory record and its local
// header (0 when not found).
struct ZipEntry {
  std::size_t central = 0, local = 0;
};
ZipEntry FindEntry(const std::string& zip, const std::string& part) {
  ZipEntry e;
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    const std::size_t nameLength = std::uint8_t(zip[at + 28]) | std::uint8_t(zip[at + 29]) << 8;
    if (zip.compare(at + 46, nameLength, part) == 0 && nameLength == part.size()) {
      e.central = at;
      e.local = Le32(zip, at + 42);
      break;
    }
  }
  return e;
}

// Changes a field of the entry (offsets of the central record; the local header holds the
// same fields 2 bytes earlier, unless a data descriptor after the data holds them).
void ChangeField(std::string& zip, const ZipEntry& e, std::size_t centralOffset,
                 std::uint32_t (*change)(std::uint32_t)) {
  PutLe32(zip, e.central + centralOffset, change(Le32(zip, e.central + centralOffset)));
  const bool descriptor = std::uint8_t(zip[e.local + 6]) & 8;
  if (!descriptor) PutLe32(zip, e.local + centralOffset - 2, change(Le32(zip, e.local + centralOffset - 2)));
}

}  // namespace

// A sheet large enough to be unpacked on a thread of its own, ahead of the XML read: read
// whole when it is whole; each damage that shows only at its end (a checksum, a size that the
// data does not reach or passes) or inside its data refuses it; a cancel in the middle stops
// the read, however far ahead the unpacking is.
TEST_F(ExcelBadInput, ALargeSheetIsReadWholeOrRefusedForEachDamage) {
  const std::string good = LargeSheetWorkbook(dir_ / "large.xlsx");
  const ZipEntry entry = FindEntry(good, "xl/worksheets/sheet1.xml");
  ASSERT_NE(entry.central, 0u);
  ASSERT_EQ(good.compare(entry.local, 4, "PK\x03\x04"), 0);
  ASSERT_GT(Le32(good, entry.central + 24), 16u << 20) << "the sheet's XML is to be large";
  {
    std::string error;
    auto book = Workbook::Open(dir_ / "large.xlsx", &error);
    ASSERT_TRUE(book) << error;
    Sheet* sheet = book->GetSheet(0);
    ASSERT_TRUE(sheet);
    for (const auto& [r, c] : {std::pair{0, 0}, {1, 9}, {31415, 4}, {59999, 0}, {59999, 9}}) {
      SCOPED_TRACE(CellRef(r, c));
      const CellValue v = sheet->Cell(r, c);
      EXPECT_EQ(v.type, CellType::Number);
      EXPECT_EQ(v.number, LargeSheetValue(r, c));
    }
    EXPECT_EQ(sheet->Cell(60000, 0).type, CellType::Empty);
  }

  // The stream's data start: after the local header, its name and its extra field.
  const std::size_t data = entry.local + 30 + (std::uint8_t(good[entry.local + 26]) | std::uint8_t(good[entry.local + 27]) << 8) +
                           (std::uint8_t(good[entry.local + 28]) | std::uint8_t(good[entry.local + 29]) << 8);
  const std::size_t packed = Le32(good, entry.central + 20);
  struct Damage {
    const char* name;
    std::size_t field;  // of the central record; 0 for the data
    std::uint32_t (*change)(std::uint32_t);
  };
  const Damage damages[] = {
      {"checksum", 16, [](std::uint32_t v) { return v ^ 1u; }},
      {"declares a byte less", 24, [](std::uint32_t v) { return v - 1; }},
      {"declares a byte more", 24, [](std::uint32_t v) { return v + 1; }},
      {"bytes changed in the middle of the data", 0, nullptr},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bad = good;
    if (d.change) {
      ChangeField(bad, entry, d.field, d.change);
    } else {
      for (std::size_t i = data + packed / 2; i < data + packed / 2 + 64; ++i) bad[i] = char(bad[i] ^ 0x5A);
    }
    const fs::path p = dir_ / "damaged.xlsx";
    WriteFile(p, bad);
    std::string error;
    EXPECT_FALSE(Workbook::Open(p, &error));
    EXPECT_NE(error.find("已损坏或不完整"), std::string::npos) << error;
  }

  // Cancelled once the read is well into the sheet.
  int asked = 0;
  std::string error;
  OpenFailure failure = OpenFailure::None;
  EXPECT_FALSE(Workbook::Open(dir_ / "large.xlsx", &error, [&] { return ++asked >= 40; }, nullptr, nullptr, &failure));
  EXPECT_EQ(asked, 40);
  EXPECT_EQ(failure, OpenFailure::Cancelled);
}

TEST_F(ExcelBadInput, AParserThatHangsOrOutgrowsItsMemoryIsStopped) {
  // Opening a pipe that nobody writes blocks the parser for good.
  const fs::path fifo = dir_ / "pipe.xls";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  XlsChildLimits limits;
  limits.time = std::chrono::milliseconds(300);
  XlsContents contents;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadXlsInChild(fifo, contents, &error, limits));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(error.find("不是可读的 Excel 工作簿"), std::string::npos) << error;
  EXPECT_TRUE(contents.sheets.empty());
  // The child was reaped: none is left.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);

#if !defined(__SANITIZE_ADDRESS__)
  // A helper that needs more memory than its limit (here: less than the program and its
  // libraries take) ends the same way; with the usual limits the same workbook reads (a cell
  // in the far corner costs no table of every row and column).
  limits = XlsChildLimits();
  limits.memoryBytes = 32 << 20;
  EXPECT_FALSE(ReadXlsInChild(Data("corner.xls"), contents, &error, limits));
  EXPECT_NE(error.find("corner.xls"), std::string::npos) << error;
  EXPECT_TRUE(contents.sheets.empty());
  ASSERT_TRUE(ReadXlsInChild(Data("corner.xls"), contents, &error));
  ASSERT_EQ(contents.sheets.size(), 1u);
  ASSERT_EQ(contents.sheets[0].cells.size(), 2u);
  EXPECT_EQ(contents.sheets[0].cells[1].row, 65535);
  EXPECT_EQ(contents.sheets[0].cells[1].col, 255);
  EXPECT_EQ(contents.sheets[0].cells[1].value.number, 2);
#endif

  // A workbook of more cells than the helper may answer with is refused for its size, and the
  // refusal says so by its cause as well as by its text; one stopped otherwise does not.
  EXPECT_FALSE(contents.overBudget);
  limits = XlsChildLimits();
  limits.cells = 1;
  EXPECT_FALSE(ReadXlsInChild(Data("cells.xls"), contents, &error, limits));
  EXPECT_TRUE(contents.overBudget) << error;
  EXPECT_EQ(error, OverBudgetText(Data("cells.xls")));
}

namespace {

// The processes whose parent is this one.
std::vector<pid_t> Children() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == ::getpid()) found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

// The descriptors a process has open, as "N=TARGET".
std::vector<std::string> Descriptors(pid_t pid) {
  std::vector<std::string> open;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    open.push_back(entry.path().filename().string() + "=" + fs::read_symlink(entry.path(), ec).string());
  std::sort(open.begin(), open.end());
  return open;
}

}  // namespace

TEST(XlsHelper, TheHelperHasItsStandardDescriptorsAndNoOtherOfTheProgram) {
  // A descriptor the program was given without close-on-exec, as a launcher's pipe is.
  int inherited[2];
  ASSERT_EQ(::pipe(inherited), 0);
  const std::string pipeName = fs::read_symlink("/proc/self/fd/" + std::to_string(inherited[1])).string();
  // The helper's answer is more than its pipe holds: while the read waits here (in its cancel
  // check, before it reads anything), the helper waits at its write, started and alive. It is
  // looked at once it has confined itself: its loader's files are closed by then, and it opens
  // nothing after.
  std::vector<std::string> seen;
  bool looked = false;
  XlsChildLimits limits;
  limits.cancelled = [&] {
    if (looked) return false;
    looked = true;
    const fs::path helper = XlsReaderPath();
    pid_t child = 0;
    WaitFor([&] {
      const std::vector<pid_t> children = Children();
      if (children.size() != 1) return false;
      std::error_code ec;
      child = children[0];
      if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) != helper) return false;
      std::ifstream in("/proc/" + std::to_string(child) + "/status");
      const std::string status((std::istreambuf_iterator<char>(in)), {});
      return status.find("\nSeccomp:\t2\n") != std::string::npos;
    });
    if (child > 0) seen = Descriptors(child);
    return false;
  };
  XlsContents contents;
  std::string error;
  ASSERT_TRUE(ReadXlsInChild(Data("long-answer.xls"), contents, &error, limits)) << error;
  ::close(inherited[0]);
  ::close(inherited[1]);
  ASSERT_TRUE(looked);
  // Beside the three, the helper may still hold the workbook it opens itself by name before it
  // confines itself (closed once parsed; gone while it was looked at: no target).
  std::erase_if(seen, [](const std::string& d) {
    const bool standard = d.starts_with("0=") || d.starts_with("1=") || d.starts_with("2=");
    return !standard && (d.ends_with("long-answer.xls") || d.ends_with("="));
  });
  ASSERT_EQ(seen.size(), 3u) << ::testing::PrintToString(seen);
  EXPECT_TRUE(seen[0].starts_with("0=") && seen[0].ends_with("long-answer.xls")) << seen[0];
  EXPECT_TRUE(seen[1].starts_with("1=pipe:")) << seen[1];
  EXPECT_EQ(seen[2], "2=/dev/null");
  EXPECT_NE(seen[1], "1=" + pipeName);
  // The answer came whole all the same.
  ASSERT_EQ(contents.sheets.size(), 1u);
  ASSERT_EQ(contents.sheets[0].cells.size(), 1000u);
  EXPECT_EQ(contents.sheets[0].cells[999].value.text, std::string(100, 'x'));
}

TEST(XlsAnswer, RoundTripsAndRefusesEveryCutOrLyingAnswer) {
  XlsContents book;
  book.uses1904 = true;
  book.sheets.resize(2);
  book.sheets[0].name = "航班";
  book.sheets[0].cells = {{0, 0, {CellType::String, 0, "日期", false}},
                          {1, 0, {CellType::Number, 45356.5, "", true}},
                          {65535, 255, {CellType::Error, 0, "#DIV/0!", false}}};
  const std::string answer = EncodeXls(book);
  XlsContents back;
  std::string error = "x";
  ASSERT_TRUE(DecodeXls(answer, back, error));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(back.uses1904);
  ASSERT_EQ(back.sheets.size(), 2u);
  EXPECT_EQ(back.sheets[0].name, "航班");
  ASSERT_EQ(back.sheets[0].cells.size(), 3u);
  EXPECT_EQ(back.sheets[0].cells[1].value.number, 45356.5);
  EXPECT_TRUE(back.sheets[0].cells[1].value.isDate);
  EXPECT_EQ(back.sheets[0].cells[2].row, 65535);
  EXPECT_EQ(back.sheets[0].cells[2].value.text, "#DIV/0!");
  EXPECT_TRUE(back.sheets[1].cells.empty());

  for (std::size_t n = 0; n < answer.size(); ++n)
    EXPECT_FALSE(DecodeXls(answer.substr(0, n), back, error)) << "cut at " << n;
  EXPECT_FALSE(DecodeXls(answer + "x", back, error));
  std::string lying = answer;
  lying[7] = '\xff';  // a sheet count far beyond the bytes
  EXPECT_FALSE(DecodeXls(lying, back, error));
  lying = answer;
  lying.replace(lying.find("日期") - 8 - 4 - 2 - 8, 4, std::string("\x00\x00\x01\x00", 4));
  EXPECT_FALSE(DecodeXls(lying, back, error)) << "a row past 65,535";

  ASSERT_TRUE(DecodeXls(EncodeXlsError("protected"), back, error));
  EXPECT_EQ(error, "protected");
  EXPECT_FALSE(back.overBudget);
  // A refusal for size carries its cause, not only its text.
  ASSERT_TRUE(DecodeXls(EncodeXlsError("too big", true), back, error));
  EXPECT_EQ(error, "too big");
  EXPECT_TRUE(back.overBudget);
}

namespace {


}  // namespace

class ExcelOtherWriters : public TestFolder {};

// openpyxl stores every formula without its value ("<f>A1*2</f><v></v>"): such a cell is read
// as an empty cell, and the rest of the sheet as written.
TEST_F(ExcelOtherWriters, FormulaWithoutCachedValueIsAnEmptyCell) {
  const fs::path p = dir_ / "formula.xlsx";
  RunPython("import openpyxl; wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'; "
            "ws['A1'] = 2.5; ws['B1'] = '=A1*2'; ws['C1'] = 'text'; ws['A2'] = '=SUM(A1:A1)'; "
            "ws['B2'] = 7; wb.save('" + p.string() + "')");
  std::string error;
  auto book = Workbook::Open(p, &error);
  ASSERT_TRUE(book) << error;
  Sheet& s = *book->GetSheet(0);
  CheckCells(s, {
                    {0, 0, CellType::Number, 2.5, nullptr, false},
                    {0, 1, CellType::Empty, 0, "", false},
                    {0, 2, CellType::String, 0, "text", false},
                    {1, 0, CellType::Empty, 0, "", false},
                    {1, 1, CellType::Number, 7, nullptr, false},
                });
  // Saved again, the formulas stay for the next reader to calculate.
  ASSERT_TRUE(s.WriteNumber(2, 0, 1));
  ASSERT_TRUE(book->Save(p, &error)) << error;
  RunPython("import openpyxl; ws = openpyxl.load_workbook('" + p.string() +
            "').active; assert ws['B1'].value == '=A1*2', ws['B1'].value; "
            "assert ws['A3'].value == 1");
}

// The sheet names come from the workbook's index: a sheet part that cannot be read does not
// keep them from being listed (opening the workbook still refuses it).
TEST_F(ExcelOtherWriters, SheetNamesReadTheIndexAlone) {
  const fs::path good = dir_ / "two.xlsx", bad = dir_ / "badsheet.xlsx";
  RunPython("import openpyxl, zipfile; wb = openpyxl.Workbook(); wb.active.title = '数据'; "
            "wb.create_sheet('Second')['A1'] = 1; wb.save('" + good.string() + "'); "
            "src = zipfile.ZipFile('" + good.string() + "'); "
            "dst = zipfile.ZipFile('" + bad.string() + "', 'w', zipfile.ZIP_DEFLATED); "
            "[dst.writestr(i, b'<worksheet><sheetData><row r=' if 'worksheets/' in i.filename "
            "else src.read(i)) for i in src.infolist()]; dst.close()");
  std::vector<std::string> names;
  std::string error;
  for (const fs::path& p : {good, bad}) {
    SCOPED_TRACE(p.filename().string());
    ASSERT_TRUE(Workbook::SheetNames(p, names, &error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"数据", "Second"}));
  }
  EXPECT_FALSE(Workbook::Open(bad, &error));
  // The binary format and files that are no workbook.
  ASSERT_TRUE(Workbook::SheetNames(Data("cells.xls"), names, &error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"数据", "Second"}));
  WriteFile(dir_ / "text.xlsx", "just some text");
  EXPECT_FALSE(Workbook::SheetNames(dir_ / "text.xlsx", names, &error));
  EXPECT_NE(error.find("已损坏或不完整"), std::string::npos) << error;
  EXPECT_FALSE(Workbook::SheetNames(Data("nosheet.xlsx"), names, &error));
  EXPECT_NE(error.find("没有工作表"), std::string::npos) << error;
}

// Sheets written by hand the way other writers may write them: entities, single quotes, line
// ends and spaces inside tags; a comment inside the cells reads the same. The parts are some
// megabytes, unpacked piece by piece: the comment comes after most of the cells.
TEST_F(ExcelOtherWriters, HandWrittenSheetXmlReadsAsAnXmlParserReadsIt) {
  const fs::path base = dir_ / "base.xlsx", p = dir_ / "hand.xlsx";
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  const std::string cells =
      "<row r='1' ht='20' customHeight='1'><c r='A1' t='inlineStr'><is><t>&lt;a&gt; &amp; "
      "&#20013;&#x6587;&quot;&apos;</t></is></c><c r = \"B1\" ><v> 12.5 </v></c>"
      "<c r='C1' t='inlineStr'><is><t xml:space='preserve'>  two\r\nlines </t></is></c></row>\n"
      "<row r='3'><c r='A3' s='0'/><c r='B3'><f>B1*2</f></c><c r='C3'><v>7</v></c>"
      "<c r='D3' t='inlineStr'><is><t>a text that runs on well past its first few dozen "
      "characters</t></is></c></row>";
  constexpr int kFiller = 60000;
  std::string filler;
  for (int r = 10; r < 10 + kFiller; ++r)
    filler += "<row r=\"" + std::to_string(r) + "\" x='a>b'><c r='A" + std::to_string(r) +
              "' t='inlineStr'><is><t>x&gt;y > &#20013;" + std::to_string(r) +
              "</t></is></c>\n<c r='B" + std::to_string(r) + "'><v>" + std::to_string(r) +
              "</v></c></row>\n";
  const std::string tail =
      "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A5:B6\"/></mergeCells></worksheet>";
  WriteFile(dir_ / "sheet1.xml", head + "<sheetData>" + cells + filler + tail);
  WriteFile(dir_ / "sheet2.xml", head + "<sheetData>" + cells + filler + "<!-- note -->" + tail);
  RunPython("import zipfile, openpyxl; wb = openpyxl.Workbook(); wb.active.title = 'One'; "
            "wb.create_sheet('Two'); wb.save('" + base.string() + "'); "
            "src = zipfile.ZipFile('" + base.string() + "'); "
            "dst = zipfile.ZipFile('" + p.string() + "', 'w', zipfile.ZIP_DEFLATED); "
            "mine = {'xl/worksheets/sheet1.xml': '" + (dir_ / "sheet1.xml").string() + "', "
            "'xl/worksheets/sheet2.xml': '" + (dir_ / "sheet2.xml").string() + "'}; "
            "[dst.writestr(i, open(mine[i.filename], 'rb').read() if i.filename in mine "
            "else src.read(i)) for i in src.infolist()]; dst.close()");
  std::string error;
  auto book = Workbook::Open(p, &error);
  ASSERT_TRUE(book) << error;
  for (int i = 0; i < 2; ++i) {
    Sheet& s = *book->GetSheet(i);
    SCOPED_TRACE(s.Name());
    CheckCells(s, {
                      {0, 0, CellType::String, 0, "<a> & 中文\"'", false},
                      {0, 1, CellType::Number, 12.5, nullptr, false},
                      {0, 2, CellType::String, 0, "  two\nlines ", false},
                      {2, 0, CellType::Empty, 0, "", false},
                      {2, 1, CellType::Empty, 0, "", false},
                      {2, 2, CellType::Number, 7, nullptr, false},
                      {2, 3, CellType::String, 0,
                       "a text that runs on well past its first few dozen characters", false},
                  });
    for (int r : {9, 9 + kFiller / 2, 9 + kFiller - 1}) {
      const std::string n = std::to_string(r + 1);
      CheckCells(s, {{r, 0, CellType::String, 0, ("x>y > 中" + n).c_str(), false},
                     {r, 1, CellType::Number, double(r + 1), nullptr, false}});
    }
    EXPECT_EQ(s.LastRow(), 9 + kFiller);  // one past the last row
    EXPECT_EQ(s.RowHeight(0), 20);
    ASSERT_EQ(s.Merges().size(), 1u);
    EXPECT_EQ(s.Merges()[0], (MergeRange{4, 5, 0, 1}));
  }
  // A cell reference of another row is a damaged sheet, whichever way it is read.
  for (const char* which : {"sheet1", "sheet2"}) {
    SCOPED_TRACE(which);
    const fs::path bad = dir_ / (std::string("bad-") + which + ".xlsx");
    RunPython("import zipfile; src = zipfile.ZipFile('" + p.string() + "'); "
              "dst = zipfile.ZipFile('" + bad.string() + "', 'w'); "
              "[dst.writestr(i, src.read(i).replace(b'A3', b'A4') if '" + which +
              ".xml' in i.filename else src.read(i)) for i in src.infolist()]; dst.close()");
    EXPECT_FALSE(Workbook::Open(bad, &error));
    EXPECT_NE(error.find("已损坏"), std::string::npos) << error;
  }
}

// The common cell forms are read by a shortcut beside the general scan; every form, common or
// not, reads as an XML parser reads it. The same sheet is read twice: as it stands (scanned) and
// with a comment after its cells (which sends the whole part to the XML parser); they must agree
// cell by cell. Some thousands of rows of varying length put the unpacked pieces' edges at
// every place in a row.
TEST_F(ExcelOtherWriters, CommonCellsReadByTheShortcutEqualAnXmlParsersRead) {
  const fs::path base = dir_ / "base.xlsx", p = dir_ / "forms.xlsx";
  constexpr int kRows = 15000;
  std::string body;
  for (int r = 2; r <= kRows + 1; ++r) {
    const std::string n = std::to_string(r);
    auto at = [&](const char* col) { return std::string(col) + n; };
    // Every seventh row without its number (it follows the row before).
    body += r % 7 ? "<row r=\"" + n + "\">" : "<row>";
    body += "<c r=\"" + at("A") + "\" t=\"s\"><v>0</v></c>";
    body += "<c t=\"s\" r=\"" + at("B") + "\"><v>1</v></c>";
    body += "<c r='" + at("C") + "' s='1'><v>45000.25</v></c>";
    body += "<c  r=\"" + at("D") + "\"  s=\"0\" ><v> 12.5 </v></c>";
    body += "<c r=\"" + at("E") + "\" s=\"0\"/><c r=\"" + at("F") + "\"/>";
    body += "<c><v>7</v></c><c s=\"0\"><v>-1e3</v></c>";
    body += "<c r=\"" + at("I") + "\" s=\"0\"></c>";
    body += "<c r=\"" + at("J") + "\"><v>1&#48;</v></c>";
    body += "<c r=\"" + at("K") + "\"><v>3\r\n</v></c>\r\n";
    body += "<c r=\"" + at("L") + "\" t=\"b\"><v>1</v></c>";
    body += "<c r=\"" + at("M") + "\" t=\"e\"><v>#DIV/0!</v></c>";
    body += "<c r=\"" + at("N") + "\" t=\"str\"><v>text " + n + "</v></c>";
    body += "<c r=\"" + at("O") + "\" t=\"inlineStr\"><is><t>inline " + n + "</t></is></c>";
    body += "<c r=\"" + at("P") + "\"><f>1+1</f><v>2</v></c>";
    body += "<c r=\"" + at("Q") + "\"><v>" + n + "</v ></c>";
    body += "<c r=\"" + at("R") + "\" t=\"n\"><v>" + n + ".5</v></c>";
    body += "<c r=\"" + at("S") + "\" cm=\"1\"><v>4</v></c>";
    body += "<c r=\"" + at("T") + "\" s=\"1\"><v>" + n + "</v></c>";
    body += "<c r=\"" + at("U") + "\" s=\"12345678901234567890123456\"><v>5</v></c>";
    body += "</row>" + std::string(r % 3 ? "" : "\r\n  ");
  }
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
  WriteFile(dir_ / "sheet1.xml", head + body + "</sheetData></worksheet>");
  WriteFile(dir_ / "sheet2.xml", head + body + "<!-- parsed --></sheetData></worksheet>");
  // The base gives a date format at style 1; the shared strings (alpha, beta) are added to it.
  WriteFile(dir_ / "strings.xml",
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
            "uniqueCount=\"2\"><si><t>alpha</t></si><si><t>beta</t></si></sst>");
  RunPython("import zipfile, openpyxl; wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'One'; "
            "ws['C1'] = 1.0; ws['C1'].number_format = 'yyyy-mm-dd'; "
            "wb.create_sheet('Two'); wb.save('" + base.string() + "'); "
            "src = zipfile.ZipFile('" + base.string() + "'); "
            "dst = zipfile.ZipFile('" + p.string() + "', 'w', zipfile.ZIP_DEFLATED); "
            "mine = {'xl/worksheets/sheet1.xml': '" + (dir_ / "sheet1.xml").string() + "', "
            "'xl/worksheets/sheet2.xml': '" + (dir_ / "sheet2.xml").string() + "'}; "
            "rel = b'<Relationship Type=\\\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/sharedStrings\\\" Target=\\\"sharedStrings.xml\\\" Id=\\\"rIdS\\\"/>'; "
            "[dst.writestr(i, open(mine[i.filename], 'rb').read() if i.filename in mine "
            "else src.read(i).replace(b'</Relationships>', rel + b'</Relationships>') "
            "if i.filename == 'xl/_rels/workbook.xml.rels' else src.read(i)) for i in src.infolist()]; "
            "dst.writestr('xl/sharedStrings.xml', open('" + (dir_ / "strings.xml").string() + "', 'rb').read()); "
            "dst.close()");
  std::string error;
  auto book = Workbook::Open(p, &error);
  ASSERT_TRUE(book) << error;
  Sheet& scanned = *book->GetSheet(0);
  Sheet& parsed = *book->GetSheet(1);
  // What the forms hold, in a row with its number and one without.
  for (int r : {1, 5, kRows}) {
    SCOPED_TRACE(r);
    const std::string n = std::to_string(r + 1);
    CheckCells(scanned, {{r, 0, CellType::String, 0, "alpha", false},
                         {r, 1, CellType::String, 0, "beta", false},
                         {r, 2, CellType::Number, 45000.25, nullptr, true},
                         {r, 3, CellType::Number, 12.5, nullptr, false},
                         {r, 4, CellType::Empty, 0, "", false},
                         {r, 5, CellType::Empty, 0, "", false},
                         {r, 6, CellType::Number, 7, nullptr, false},
                         {r, 7, CellType::Number, -1000, nullptr, false},
                         {r, 8, CellType::Empty, 0, "", false},
                         {r, 9, CellType::Number, 10, nullptr, false},
                         {r, 10, CellType::Number, 3, nullptr, false},
                         {r, 11, CellType::Boolean, 1, nullptr, false},
                         {r, 12, CellType::Error, 0, "#DIV/0!", false},
                         {r, 13, CellType::String, 0, ("text " + n).c_str(), false},
                         {r, 14, CellType::String, 0, ("inline " + n).c_str(), false},
                         {r, 15, CellType::Number, 2, nullptr, false},
                         {r, 16, CellType::Number, double(r + 1), nullptr, false},
                         {r, 17, CellType::Number, double(r + 1) + 0.5, nullptr, false},
                         {r, 18, CellType::Number, 4, nullptr, false},
                         {r, 19, CellType::Number, double(r + 1), nullptr, true},
                         {r, 20, CellType::Number, 5, nullptr, false},
                         {r, 21, CellType::Empty, 0, "", false}});
  }
  ASSERT_EQ(scanned.LastRow(), kRows + 1);
  ASSERT_EQ(parsed.LastRow(), kRows + 1);
  ASSERT_EQ(scanned.LastCol(), parsed.LastCol());
  int differing = 0;
  const int cols = scanned.LastCol();
  for (int r = 0; r < kRows + 1; ++r)
    for (int c = 0; c <= cols; ++c) {
      const CellValue a = scanned.Cell(r, c), b = parsed.Cell(r, c);
      const bool same = a.type == b.type && a.text == b.text && a.isDate == b.isDate &&
                        (a.number == b.number || (std::isnan(a.number) && std::isnan(b.number)));
      if (!same && ++differing <= 5) ADD_FAILURE() << CellRef(r, c) << " differs";
    }
  EXPECT_EQ(differing, 0);
}

// The shared strings read as an XML parser reads them, each item's text its t elements (rich
// text runs joined, phonetic runs left out) with entities and line ends decoded and nothing
// else (an escape of the form _x000D_ stays as written). The same items are read from a part
// as it stands and from one that also holds a comment and CDATA (the whole part then read by
// the XML parser); some hundred thousand more items after them make the part some megabytes,
// unpacked piece by piece.
TEST_F(ExcelOtherWriters, SharedStringsReadAsAnXmlParserReadsThem) {
  struct Item {
    const char* xml;
    const char* text;
  };
  const Item items[] = {
      {"<si><t>plain</t></si>", "plain"},
      {"<si><t xml:space=\"preserve\">  spaced  </t></si>", "  spaced  "},
      {"<si><r><rPr><b/></rPr><t>rich</t></r><r><t xml:space='preserve'> runs</t></r></si>", "rich runs"},
      {"<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh><phoneticPr fontId=\"1\"/></si>", "漢字"},
      {"<si><t>&lt;a&gt; &amp; &#20013;&#x6587;&quot;&apos;</t></si>", "<a> & 中文\"'"},
      {"<si><t>two\r\nlines\rend</t></si>", "two\nlines\nend"},
      {"<si><t>_x000D_ kept</t></si>", "_x000D_ kept"},
      {"<si><t/></si>", ""},
      {"<si/>", ""},
      {"<si><t>a</t><t>b</t></si>", "ab"},
      {"<si>\n  <t>indented</t>\n</si>", "indented"},
      {"<x:si xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:t>prefixed</x:t></x:si>",
       "prefixed"},
  };
  constexpr int kFiller = 200000;
  const int count = int(std::size(items));
  std::string table, filler, cells;
  for (const Item& item : items) table += item.xml;
  for (int i = 0; i < kFiller; ++i) filler += "<si><t>filler " + std::to_string(i) + "</t></si>";
  // Row i + 1 shows item i; the rows after it show filler items.
  const int fillerShown[] = {0, kFiller / 2 + 1, kFiller - 1};
  for (int i = 0; i < count + int(std::size(fillerShown)); ++i) {
    const int index = i < count ? i : count + fillerShown[i - count];
    cells += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" t=\"s\"><v>" +
             std::to_string(index) + "</v></c></row>";
  }
  WriteFile(dir_ / "sheet1.xml",
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + cells +
                "</sheetData></worksheet>");
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"9\" uniqueCount=\"9\">";
  WriteFile(dir_ / "scanned.xml", head + table + filler + "</sst>");
  WriteFile(dir_ / "parsed.xml",
            head + table + filler + "<!-- a note --><si><t><![CDATA[<b> & ]]></t></si></sst>");
  const fs::path base = dir_ / "base.xlsx";
  RunPython("import openpyxl; wb = openpyxl.Workbook(); wb.active.title = 'One'; wb.save('" + base.string() + "')");
  for (const char* variant : {"scanned", "parsed"}) {
    SCOPED_TRACE(variant);
    const fs::path p = dir_ / (std::string(variant) + ".xlsx");
    RunPython("import zipfile; src = zipfile.ZipFile('" + base.string() + "'); "
              "dst = zipfile.ZipFile('" + p.string() + "', 'w', zipfile.ZIP_DEFLATED); "
              "rel = b'<Relationship Type=\\\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/sharedStrings\\\" Target=\\\"sharedStrings.xml\\\" Id=\\\"rIdS\\\"/>'; "
              "[dst.writestr(i, open('" + (dir_ / "sheet1.xml").string() + "', 'rb').read() "
              "if i.filename == 'xl/worksheets/sheet1.xml' "
              "else src.read(i).replace(b'</Relationships>', rel + b'</Relationships>') "
              "if i.filename == 'xl/_rels/workbook.xml.rels' else src.read(i)) for i in src.infolist()]; "
              "dst.writestr('xl/sharedStrings.xml', open('" + (dir_ / (std::string(variant) + ".xml")).string() +
              "', 'rb').read()); dst.close()");
    std::string error;
    auto book = Workbook::Open(p, &error);
    ASSERT_TRUE(book) << error;
    Sheet& s = *book->GetSheet(0);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(items[i].xml);
      const CellValue v = s.Cell(i, 0);
      EXPECT_EQ(v.type, CellType::String);
      EXPECT_EQ(v.text, items[i].text);
    }
    for (int k = 0; k < int(std::size(fillerShown)); ++k)
      EXPECT_EQ(s.Cell(count + k, 0).text, "filler " + std::to_string(fillerShown[k]));
  }
}

// Some writers give a row's cells from the last column to the first. Such a sheet reads
// equal to the same cells written in order (a column given twice keeps the last), hands its rows
// over in column order and saves in column order; a wide one reads in time like any other.
TEST_F(ExcelOtherWriters, CellsWrittenInReverseColumnOrderReadAsInOrder) {
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  constexpr int kRows = 40, kCols = 3000;
  auto cellXml = [](int r, int c, int value) {
    return "<c r=\"" + CellRef(r, c) + "\"><v>" + std::to_string(value) + "</v></c>";
  };
  std::string forward, reverse;
  for (int r = 0; r < kRows; ++r) {
    const std::string open = "<row r=\"" + std::to_string(r + 1) + "\">";
    forward += open, reverse += open;
    for (int c = 0; c < kCols; ++c) forward += cellXml(r, c, r * kCols + c);
    if (r == 1) reverse += cellXml(r, 5, -1);  // given again below: the later one holds
    for (int c = kCols - 1; c >= 0; --c) reverse += cellXml(r, c, r * kCols + c);
    forward += "</row>", reverse += "</row>";
  }
  const fs::path base = dir_ / "base.xlsx";
  RunPython("import openpyxl; wb = openpyxl.Workbook(); wb.active.title = 'One'; "
            "wb.save('" + base.string() + "')");
  auto pack = [&](const char* name, const std::string& rows) {
    WriteFile(dir_ / "sheet1.xml", head + "<sheetData>" + rows + "</sheetData></worksheet>");
    const fs::path p = dir_ / name;
    RunPython("import zipfile; src = zipfile.ZipFile('" + base.string() + "'); "
              "dst = zipfile.ZipFile('" + p.string() + "', 'w', zipfile.ZIP_DEFLATED); "
              "[dst.writestr(i, open('" + (dir_ / "sheet1.xml").string() +
              "', 'rb').read() if i.filename == 'xl/worksheets/sheet1.xml' "
              "else src.read(i)) for i in src.infolist()]; dst.close()");
    return p;
  };
  const fs::path inOrder = pack("forward.xlsx", forward);
  const fs::path reversed = pack("reverse.xlsx", reverse);

  struct Rows : RowReader {
    std::vector<std::vector<int>> cols;
    int ChooseSheet(const std::vector<std::string>&) override { return 0; }
    void Restart() override { cols.clear(); }
    bool Row(Workbook&, int, const std::vector<RowCell>& cells) override {
      cols.emplace_back();
      for (const RowCell& c : cells) cols.back().push_back(c.col);
      return true;
    }
  };
  std::string error;
  auto expected = Workbook::Open(inOrder, &error);
  ASSERT_TRUE(expected) << error;
  auto book = Workbook::Open(reversed, &error);
  ASSERT_TRUE(book) << error;
  auto same = [&](Sheet& got, Sheet& want) {
    ASSERT_EQ(got.FirstCol(), want.FirstCol());
    ASSERT_EQ(got.LastCol(), want.LastCol());
    ASSERT_EQ(got.LastRow(), want.LastRow());
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const CellValue a = got.Cell(r, c), b = want.Cell(r, c);
        ASSERT_EQ(a.type, b.type) << CellRef(r, c);
        ASSERT_EQ(a.number, b.number) << CellRef(r, c);
      }
  };
  same(*book->GetSheet(0), *expected->GetSheet(0));

  Rows handed;
  ASSERT_TRUE(Workbook::Open(reversed, &error, {}, &handed)) << error;
  ASSERT_EQ(handed.cols.size(), std::size_t(kRows));
  std::vector<int> ascending(kCols);
  for (int c = 0; c < kCols; ++c) ascending[std::size_t(c)] = c;
  for (const auto& row : handed.cols) ASSERT_EQ(row, ascending);

  // Edited and saved, the sheet is written in column order and reads back the same.
  ASSERT_TRUE(book->GetSheet(0)->WriteNumber(0, 0, -7));
  ASSERT_TRUE(expected->GetSheet(0)->WriteNumber(0, 0, -7));
  const fs::path saved = dir_ / "saved.xlsx";
  ASSERT_TRUE(book->Save(saved, &error)) << error;
  auto again = Workbook::Open(saved, &error);
  ASSERT_TRUE(again) << error;
  same(*again->GetSheet(0), *expected->GetSheet(0));
  RunPython("import openpyxl; ws = openpyxl.load_workbook('" + saved.string() +
            "').active; assert ws['A1'].value == -7 and ws['F2'].value == 3005, ws['F2'].value");
}

// A workbook is read by what it holds, whatever its name: an .xls workbook named ".xlsx" or
// without an extension is read as the binary format, an .xlsx package named ".xls" as the XML
// format; each reads as its rightly named twin, its sheet names too.
TEST_F(ExcelOtherWriters, AWorkbookIsReadByWhatItHoldsWhateverItsName) {
  struct Case {
    const char* source;
    const char* name;
    Workbook::Format format;
  } cases[] = {
      {"cells.xls", "binary.xlsx", Workbook::Format::Xls},
      {"cells.xls", "BINARY.XLSX", Workbook::Format::Xls},
      {"cells.xls", "binary", Workbook::Format::Xls},
      {"cells.xlsx", "package.xls", Workbook::Format::Xlsx},
      {"cells.xlsx", "package", Workbook::Format::Xlsx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir_ / c.name;
    fs::copy_file(Data(c.source), p);
    EXPECT_EQ(Workbook::FormatOf(p), c.format);
    std::string error;
    auto book = Workbook::Open(p, &error);
    ASSERT_TRUE(book) << error;
    EXPECT_EQ(book->GetFormat(), c.format);
    EXPECT_EQ(book->ReadOnly(), c.format == Workbook::Format::Xls);
    auto twin = OpenData(c.source);
    ASSERT_TRUE(twin);
    ASSERT_EQ(book->SheetCount(), twin->SheetCount());
    for (int i = 0; i < twin->SheetCount(); ++i) {
      Sheet& got = *book->GetSheet(i);
      Sheet& want = *twin->GetSheet(i);
      EXPECT_EQ(got.Name(), want.Name());
      ASSERT_EQ(got.LastRow(), want.LastRow());
      ASSERT_EQ(got.LastCol(), want.LastCol());
      for (int r = 0; r < want.LastRow(); ++r)
        for (int col = 0; col < want.LastCol(); ++col) {
          const CellValue a = got.Cell(r, col), b = want.Cell(r, col);
          EXPECT_EQ(a.type, b.type) << CellRef(r, col);
          EXPECT_EQ(a.number, b.number) << CellRef(r, col);
          EXPECT_EQ(a.text, b.text) << CellRef(r, col);
        }
    }
    std::vector<std::string> names;
    ASSERT_TRUE(Workbook::SheetNames(p, names, &error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"数据", "Second"}));
  }
}

// A cell is what holds a value, in both formats alike: cells kept for a border alone (a row
// above and below the values, a column beside them, a cell far off) are no cells for the used
// area, nor handed to a row reader; an .xlsx workbook saved again keeps their borders.
TEST_F(ExcelOtherWriters, StyledCellsWithoutAValueAreNoCellsInEitherFormat) {
  const fs::path xlsx = dir_ / "styled.xlsx", xls = dir_ / "styled.xls";
  RunPython(
      "import openpyxl, xlwt\n"
      "from openpyxl.styles import Border, Side\n"
      "values = {(1, 1): 'a', (1, 2): 1.5, (2, 1): 2.0, (2, 2): 'b'}\n"
      "styled = [(0, c) for c in range(5)] + [(1, 3), (2, 3), (1, 0), (3, 1), (3, 2), (3, 3), (5, 5)]\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'S'\n"
      "thin = Border(left=Side(style='thin'), bottom=Side(style='thin'))\n"
      "for (r, c), v in values.items(): ws.cell(row=r + 1, column=c + 1, value=v)\n"
      "for r, c in styled: ws.cell(row=r + 1, column=c + 1).border = thin\n"
      "wb.save('" + xlsx.string() + "')\n"
      "book = xlwt.Workbook(); sheet = book.add_sheet('S')\n"
      "bordered = xlwt.easyxf('borders: left thin, bottom thin')\n"
      "for (r, c), v in values.items(): sheet.write(r, c, v)\n"
      "for r, c in styled: sheet.write(r, c, None, bordered)\n"
      "book.save('" + xls.string() + "')\n");
  for (const fs::path& p : {xlsx, xls}) {
    SCOPED_TRACE(p.filename().string());
    std::string error;
    auto book = Workbook::Open(p, &error);
    ASSERT_TRUE(book) << error;
    Sheet& s = *book->GetSheet(0);
    EXPECT_EQ(s.FirstRow(), 1);
    EXPECT_EQ(s.LastRow(), 3);
    EXPECT_EQ(s.FirstCol(), 1);
    EXPECT_EQ(s.LastCol(), 3);
    CheckCells(s, {{1, 1, CellType::String, 0, "a", false},
                   {1, 2, CellType::Number, 1.5, nullptr, false},
                   {2, 1, CellType::Number, 2, nullptr, false},
                   {2, 2, CellType::String, 0, "b", false},
                   {0, 0, CellType::Empty, 0, nullptr, false},
                   {1, 3, CellType::Empty, 0, nullptr, false},
                   {3, 2, CellType::Empty, 0, nullptr, false},
                   {5, 5, CellType::Empty, 0, nullptr, false}});
  }

  struct Rows : RowReader {
    std::vector<std::pair<int, std::vector<int>>> rows;
    int ChooseSheet(const std::vector<std::string>&) override { return 0; }
    void Restart() override { rows.clear(); }
    bool Row(Workbook&, int row, const std::vector<RowCell>& cells) override {
      rows.emplace_back(row, std::vector<int>{});
      for (const RowCell& c : cells) rows.back().second.push_back(c.col);
      return true;
    }
  } handed;
  std::string error;
  ASSERT_TRUE(Workbook::Open(xlsx, &error, {}, &handed)) << error;
  EXPECT_EQ(handed.rows, (std::vector<std::pair<int, std::vector<int>>>{{1, {1, 2}}, {2, {1, 2}}}));

  auto book = Workbook::Open(xlsx, &error);
  ASSERT_TRUE(book) << error;
  ASSERT_TRUE(book->GetSheet(0)->WriteText(1, 1, "changed"));
  ASSERT_TRUE(book->Save(xlsx, &error)) << error;
  RunPython("import openpyxl; ws = openpyxl.load_workbook('" + xlsx.string() +
            "').active; assert ws['B2'].value == 'changed'; "
            "assert all(ws[c].border.left.style == 'thin' and ws[c].value is None for c in ('A1', 'D2', 'C4', 'F6')), 'borders'");
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// The lines "Seccomp:" and "NoNewPrivs:" of a status text.
std::string ConfinementLines(const std::string& status) {
  std::string lines;
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string::npos) end = status.size();
    const std::string line = status.substr(at, end - at);
    if (line.starts_with("Seccomp:") || line.starts_with("NoNewPrivs:")) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  return text;
}

}  // namespace

TEST(XlsHelper, TheConfinedParserMayOnlyReadWriteUseMemoryAndEnd) {
  // In a child of the test: what the parser still does works; its own status says it is
  // filtered and cannot gain privileges; every other call ends it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int status = ::open("/proc/self/status", O_RDONLY);  // opened before, read after
    if (!ConfineXlsReader()) ::_exit(2);
    std::vector<char> big(64 << 20, 'x');  // mmap, munmap
    big.resize(128 << 20);
    const std::string text = ConfinementLines(ReadAllFrom(status));
    if (::write(fds[1], text.data(), text.size()) != ssize_t(text.size())) ::_exit(3);
    ::_exit(big.back() == 0 ? 0 : 4);
  }
  ::close(fds[1]);
  const std::string said = ReadAllFrom(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, "NoNewPrivs:\t1\nSeccomp:\t2\n");

  const std::pair<const char*, std::function<void()>> forbidden[] = {
      {"open a file", [] { ::open("/etc/hostname", O_RDONLY); }},
      {"make a socket", [] { ::socket(AF_INET, SOCK_STREAM, 0); }},
      {"start a program", [] {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         ::execve("/bin/true", argv, argv + 1);
       }},
      {"make memory executable", [] {
         static char page[8192];
         ::mprotect(reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(page) + 4095) & ~std::uintptr_t(4095)),
                    4096, PROT_READ | PROT_WRITE | PROT_EXEC);
       }},
      {"start a process", [] { ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); }},
  };
  for (const auto& [what, call] : forbidden) {
    SCOPED_TRACE(what);
    pid = ::fork();
    if (pid == 0) {
      if (!ConfineXlsReader()) ::_exit(2);
      call();
      ::_exit(0);
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << status;
  }
}

TEST(XlsHelper, TheHelperIsConfinedOnceItsWorkbookIsOpenAndStillReadsIt) {
  // The helper as the program runs it, with a workbook as its standard input and an answer pipe
  // that is full at first, so that it waits, confined, at its first write.
  int answer[2];
  ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
  ::fcntl(answer[1], F_SETFL, O_NONBLOCK);
  const std::string filler(1 << 20, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(answer[1], filler.data(), filler.size())) > 0;) filled += std::size_t(n);
  ::fcntl(answer[1], F_SETFL, 0);
  const int input = ::open(Data("cells.xls").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  const std::string helper = XlsReaderPath().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input, STDIN_FILENO);
    ::dup2(answer[1], STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>("/dev/stdin"), nullptr};
    char* const noEnvironment[] = {nullptr};
    ::execve(argv[0], argv, noEnvironment);
    ::_exit(127);
  }
  ::close(answer[1]);
  ::close(input);
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  std::string lines;
  WaitFor([&] {
    std::ifstream in(status);
    lines = ConfinementLines(std::string(std::istreambuf_iterator<char>(in), {}));
    return lines == "NoNewPrivs:\t1\nSeccomp:\t2\n";
  });
  EXPECT_EQ(lines, "NoNewPrivs:\t1\nSeccomp:\t2\n");
  const std::string all = ReadAllFrom(answer[0]);
  ::close(answer[0]);
  int exit = 0;
  ASSERT_EQ(::waitpid(pid, &exit, 0), pid);
  EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << exit;
  ASSERT_GE(all.size(), filled);
  XlsContents contents;
  std::string error;
  ASSERT_TRUE(DecodeXls(std::string_view(all).substr(filled), contents, error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(contents.sheets.empty());
}
#endif

TEST_F(ExcelOtherWriters, DatesWrittenAsTextAndEmptyValuesRead) {
  const fs::path base = dir_ / "base.xlsx", p = dir_ / "dates.xlsx";
  WriteFile(dir_ / "sheet1.xml",
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r='1'><c r='A1' t='d'><v>2023-05-01T09:30:15.250</v></c><c r='B1'><v></v></c>"
            "<c r='C1' t='d'><v>2016-03-05</v></c><c r='D1' t='d'><v>12:00:00</v></c>"
            "<c r='E1' s='0'><v/></c><c r='F1'><v>3</v></c></row></sheetData></worksheet>");
  RunPython("import zipfile, openpyxl; wb = openpyxl.Workbook(); wb.save('" + base.string() + "'); "
            "src = zipfile.ZipFile('" + base.string() + "'); "
            "dst = zipfile.ZipFile('" + p.string() + "', 'w', zipfile.ZIP_DEFLATED); "
            "[dst.writestr(i, open('" + (dir_ / "sheet1.xml").string() + "', 'rb').read() "
            "if i.filename == 'xl/worksheets/sheet1.xml' else src.read(i)) for i in src.infolist()]; dst.close()");
  std::string error;
  auto book = Workbook::Open(p, &error);
  ASSERT_TRUE(book) << error;
  Sheet& sheet = *book->GetSheet(0);
  // Serial numbers of the 1900 system: 2023-05-01 is day 45047, 2016-03-05 day 42434.
  CheckCells(sheet, {{0, 0, CellType::Number, 45047 + (9 * 3600 + 30 * 60 + 15.25) / 86400, nullptr, true},
                     {0, 1, CellType::Empty, 0, nullptr, false},
                     {0, 2, CellType::Number, 42434, nullptr, true},
                     {0, 3, CellType::Number, 0.5, nullptr, true},
                     {0, 4, CellType::Empty, 0, nullptr, false},
                     {0, 5, CellType::Number, 3, nullptr, false}});
  EXPECT_EQ(sheet.LastCol(), 6);
}
