// A large sheet's rows read in blocks on workers: the cells, the rows handed to a reader and the
// failures are those of the read on one thread, wherever the blocks are cut; a read stopped in
// the middle (cancelled, past its budget) leaves nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/excel/tests/RunPython.h"
#include "platform/excel/Workbook.h"
#include "platform/os/tests/TestFolder.h"

using namespace tarvex::excel;
namespace fs = std::filesystem;

namespace {


// A read by workers in blocks of about blockBytes, whatever the sheet's size (0 workers: on the
// read's thread alone).
ReadOptions Plan(int workers, std::size_t blockBytes) {
  ReadOptions options;
  options.blocks.workers = workers;
  options.blocks.blockBytes = blockBytes;
  options.blocks.fromBytes = 0;
  return options;
}

// Everything a sheet holds, cell by cell, as text (a difference shows where).
std::string Dump(Sheet& s) {
  std::string out = "rows " + std::to_string(s.FirstRow()) + ".." + std::to_string(s.LastRow()) + " cols " +
                    std::to_string(s.FirstCol()) + ".." + std::to_string(s.LastCol()) + "\n";
  const int rows = s.LastRow(), cols = s.LastCol();
  for (int r = 0; r < rows; ++r) {
    if (s.RowHeight(r) >= 0) out += "height " + std::to_string(r) + " " + std::to_string(s.RowHeight(r)) + "\n";
    for (int c = 0; c < cols; ++c) {
      const CellValue v = s.Cell(r, c);
      if (v.type == CellType::Empty) continue;
      char number[32];
      std::snprintf(number, sizeof number, "%.17g", v.number);
      out += CellRef(r, c) + " " + std::to_string(int(v.type)) + " " + number + " [" + v.text + "]" +
             (v.isDate ? " date" : "") + "\n";
    }
  }
  for (const MergeRange& m : s.Merges())
    out += "merge " + CellRef(m.firstRow, m.firstCol) + ":" + CellRef(m.lastRow, m.lastCol) + "\n";
  return out;
}

// The rows a reader is handed, as text.
struct Handed : RowReader {
  std::string rows;
  int restarts = 0;
  int ChooseSheet(const std::vector<std::string>&) override { return 0; }
  void Restart() override {
    rows.clear();
    ++restarts;
  }
  bool Row(Workbook&, int row, const std::vector<RowCell>& cells) override {
    rows += std::to_string(row) + ":";
    for (const RowCell& c : cells) {
      char number[32];
      std::snprintf(number, sizeof number, "%.17g", c.view.number);
      rows += " " + std::to_string(c.col) + "/" + std::to_string(int(c.view.type)) + "/" + number + "/" +
              std::string(c.view.text) + (c.view.isDate ? "/d" : "");
    }
    rows += "\n";
    return true;
  }
};

struct Want {
  CellType type;
  double number;
  std::string text;
  bool isDate = false;
};

class ExcelBlocks : public TestFolder {
 protected:
  // Packs sheet XML (the content of sheetData, and what follows it) into a workbook with the
  // shared strings alpha, beta and a date format at style 1.
  fs::path Pack(const std::string& name, const std::string& rows, const std::string& after = "") {
    const fs::path base = dir_ / "base.xlsx", p = dir_ / name;
    WriteFile(dir_ / "sheet1.xml",
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
                  "</sheetData>" + after + "</worksheet>");
    WriteFile(dir_ / "strings.xml",
              "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
              "uniqueCount=\"2\"><si><t>alpha</t></si><si><t>beta</t></si></sst>");
    RunPython("import zipfile, openpyxl; wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'One'; "
              "ws['C1'] = 1.0; ws['C1'].number_format = 'yyyy-mm-dd'; wb.save('" + base.string() + "'); "
              "src = zipfile.ZipFile('" + base.string() + "'); "
              "dst = zipfile.ZipFile('" + p.string() + "', 'w', zipfile.ZIP_DEFLATED); "
              "rel = b'<Relationship Type=\\\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/sharedStrings\\\" Target=\\\"sharedStrings.xml\\\" Id=\\\"rIdS\\\"/>'; "
              "[dst.writestr(i, open('" + (dir_ / "sheet1.xml").string() + "', 'rb').read() "
              "if i.filename == 'xl/worksheets/sheet1.xml' "
              "else src.read(i).replace(b'</Relationships>', rel + b'</Relationships>') "
              "if i.filename == 'xl/_rels/workbook.xml.rels' else src.read(i)) for i in src.infolist()]; "
              "dst.writestr('xl/sharedStrings.xml', open('" + (dir_ / "strings.xml").string() + "', 'rb').read()); "
              "dst.close()");
    return p;
  }
  // The sheet read by the plan (workers, block size), its dump; empty when it did not open.
  std::string Read(const fs::path& p, int workers, std::size_t blockBytes, std::string* error = nullptr) {
    std::string message;
    auto book = Workbook::Open(p, &message, {}, nullptr, nullptr, nullptr, Plan(workers, blockBytes));
    if (error) *error = message;
    return book ? Dump(*book->GetSheet(0)) : std::string();
  }
  std::string Hand(const fs::path& p, int workers, std::size_t blockBytes) {
    Handed handed;
    std::string error;
    if (!Workbook::Open(p, &error, {}, &handed, nullptr, nullptr, Plan(workers, blockBytes))) return "failed: " + error;
    return handed.rows;
  }
};

// Rows of every kind, some thousands: with and without their number (those without follow the
// row before, across gaps), inline and shared strings, empty and style-only cells, formulas with
// and without a value, booleans, errors, dates, row heights, cells without their reference.
// want receives what each cell holds, from the rows as written.
std::string MixedRows(int count, std::map<std::pair<int, int>, Want>& want) {
  std::string xml;
  int next = 0;
  for (int k = 0; k < count; ++k) {
    // Every fifth row without its number; every seventh skips some rows.
    const bool numbered = k % 5 != 0;
    const int r = numbered ? next + (k % 7 == 0 ? 3 : 0) : next;
    next = r + 1;
    const std::string n = std::to_string(r + 1);
    auto ref = [&](const char* col) { return numbered ? " r=\"" + std::string(col) + n + "\"" : std::string(); };
    xml += numbered ? "<row r=\"" + n + "\"" + (k % 3 == 0 ? " ht=\"20\" customHeight=\"1\"" : "") + ">" : "<row>";
    if (k % 11 == 4) {  // a row of style-only cells: no cells at all
      xml += "<c" + ref("A") + " s=\"0\"/></row>";
      continue;
    }
    xml += "<c" + ref("A") + " t=\"s\"><v>" + std::to_string(k % 2) + "</v></c>";
    want[{r, 0}] = {CellType::String, 0, k % 2 ? "beta" : "alpha"};
    xml += "<c" + ref("B") + " t=\"inlineStr\"><is><t>in &amp; " + n + "</t></is></c>";
    want[{r, 1}] = {CellType::String, 0, "in & " + n};
    xml += "<c" + ref("C") + "><v>" + n + ".25</v></c>";
    want[{r, 2}] = {CellType::Number, r + 1 + 0.25, ""};
    xml += "<c" + ref("D") + " s=\"0\"/>";  // style alone
    xml += "<c" + ref("E") + "><f>C" + n + "*2</f><v>" + std::to_string(2 * (r + 1)) + "</v></c>";
    want[{r, 4}] = {CellType::Number, 2.0 * (r + 1), ""};
    xml += "<c" + ref("F") + "><f>1+1</f></c>";  // a formula never calculated: empty
    xml += "<c" + ref("G") + " t=\"b\"><v>" + std::to_string(k % 2) + "</v></c>";
    want[{r, 6}] = {CellType::Boolean, double(k % 2), ""};
    xml += "<c" + ref("H") + " t=\"e\"><v>#N/A</v></c>";
    want[{r, 7}] = {CellType::Error, 0, "#N/A"};
    xml += "<c" + ref("I") + " t=\"str\"><f>\"t\"&amp;1</f><v>text " + n + "</v></c>";
    want[{r, 8}] = {CellType::String, 0, "text " + n};
    xml += "<c" + ref("J") + " s=\"1\"><v>45000.5</v></c>";
    want[{r, 9}] = {CellType::Number, 45000.5, "", true};
    if (k % 4 == 0 && numbered) {  // a gap, then a cell without its reference (after the one before)
      xml += "<c r=\"M" + n + "\"><v>-1</v></c><c><v>7</v></c>";
      want[{r, 12}] = {CellType::Number, -1, ""};
      want[{r, 13}] = {CellType::Number, 7, ""};
    }
    xml += k % 9 == 0 ? "</row>\r\n  " : "</row>";
  }
  return xml;
}

// The sheet holds what want says, cell by cell (the first cells that differ are named).
void ExpectCells(Sheet& s, const std::map<std::pair<int, int>, Want>& want) {
  int differing = 0;
  const int last = s.LastRow();
  for (int r = 0; r < last; ++r)
    for (int c = 0; c < 16; ++c) {
      const auto w = want.find({r, c});
      const CellValue v = s.Cell(r, c);
      const Want expected = w == want.end() ? Want{CellType::Empty, 0, ""} : w->second;
      if ((v.type != expected.type || v.number != expected.number || v.text != expected.text ||
           v.isDate != expected.isDate) &&
          ++differing <= 5)
        ADD_FAILURE() << CellRef(r, c) << " holds " << int(v.type) << " " << v.number << " [" << v.text << "]";
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(s.LastRow(), want.rbegin()->first.first + 1);
}

}  // namespace

// The blocks read exactly what the read on one thread reads, and what the rows say: kept in the
// sheet and handed to a reader, whatever the size of the blocks (from a few rows to the whole)
// and the number of workers.
TEST_F(ExcelBlocks, ReadTheCellsOfTheReadOnOneThread) {
  std::map<std::pair<int, int>, Want> want;
  const std::string rows = MixedRows(4000, want);
  const fs::path p = Pack("mixed.xlsx", rows, "<mergeCells count=\"1\"><mergeCell ref=\"A2:B3\"/></mergeCells>");
  std::string error;
  const std::string alone = Read(p, 0, 0, &error);
  ASSERT_FALSE(alone.empty()) << error;
  const std::string handedAlone = Hand(p, 0, 0);
  ASSERT_NE(handedAlone.rfind("failed", 0), 0u) << handedAlone;

  // What the rows say (an independent account of the same sheet).
  {
    auto book = Workbook::Open(p, &error, {}, nullptr, nullptr, nullptr, Plan(3, 1000));
    ASSERT_TRUE(book) << error;
    Sheet& s = *book->GetSheet(0);
    ExpectCells(s, want);
    EXPECT_EQ(s.RowHeight(3), 20);  // the fourth row as written
    ASSERT_EQ(s.Merges().size(), 1u);
  }

  for (const auto& [workers, blockBytes] :
       {std::pair{1, std::size_t(1)}, {3, 300}, {3, 4096}, {2, 65536}, {3, std::size_t(1) << 30}}) {
    SCOPED_TRACE("workers " + std::to_string(workers) + ", blocks of " + std::to_string(blockBytes));
    EXPECT_EQ(Read(p, workers, blockBytes), alone);
    EXPECT_EQ(Hand(p, workers, blockBytes), handedAlone);
  }
}

// What blocks cannot read the way the whole is read makes them give up, and the sheet reads as
// on one thread: rows out of order or given twice, a comment (which only the XML parser reads),
// a row nested in a row; a damage found in a block fails the read as it does on one thread.
TEST_F(ExcelBlocks, WhatBlocksCannotReadIsReadAsOnOneThread) {
  std::map<std::pair<int, int>, Want> want;
  const std::string rows = MixedRows(600, want);
  const std::size_t middle = rows.find("<row r=", rows.size() / 2);
  ASSERT_NE(middle, std::string::npos);
  const struct Case {
    const char* name;
    std::string rows;
    bool reads;
  } cases[] = {
      {"a row again after many", rows + "<row r=\"5\"><c r=\"A5\"><v>1</v></c></row>", true},
      {"rows out of order", rows + "<row r=\"3000\"><c r=\"A3000\"><v>1</v></c></row><row r=\"2999\"><c r=\"A2999\"><v>2</v></c></row>", true},
      {"a comment in the middle", rows.substr(0, middle) + "<!-- note -->" + rows.substr(middle), true},
      {"a row in a row", rows.substr(0, middle) + "<row r=\"2000\"><row r=\"2001\"/></row>" + rows.substr(middle), true},
      {"a shared string past the list", rows.substr(0, middle) + "<row r=\"2000\"><c t=\"s\"><v>9</v></c></row>" +
                                           rows.substr(middle), false},
      {"a cell of another row", rows.substr(0, middle) + "<row r=\"2000\"><c r=\"A3\"><v>1</v></c></row>" +
                                    rows.substr(middle), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = Pack("case.xlsx", c.rows);
    std::string error;
    const std::string alone = Read(p, 0, 0, &error);
    EXPECT_EQ(!alone.empty(), c.reads) << error;
    std::string blocksError;
    EXPECT_EQ(Read(p, 3, 2000, &blocksError), alone);
    EXPECT_EQ(blocksError, error);
    EXPECT_EQ(Hand(p, 3, 2000), Hand(p, 0, 0));
  }
}

// A read cancelled, or past its budget, while the blocks are in the middle of the sheet fails
// as such, with nothing opened, however far the workers got.
TEST_F(ExcelBlocks, AReadStoppedInTheMiddleLeavesNothing) {
  std::map<std::pair<int, int>, Want> want;
  const fs::path p = Pack("mixed.xlsx", MixedRows(6000, want));
  const ReadOptions plan = Plan(3, 4096);

  // Cancelled once a reader has taken some rows.
  struct Stopping : Handed {
    int taken = 0;
    bool Row(Workbook& book, int row, const std::vector<RowCell>& cells) override {
      ++taken;
      return Handed::Row(book, row, cells);
    }
  } reader;
  std::string error;
  OpenFailure failure = OpenFailure::None;
  EXPECT_FALSE(Workbook::Open(p, &error, [&] { return reader.taken >= 500; }, &reader, nullptr, &failure, plan));
  EXPECT_EQ(failure, OpenFailure::Cancelled);
  EXPECT_GE(reader.taken, 500);
  EXPECT_LT(reader.taken, 6000) << "the read goes on after its cancel";

  // Cancelled at its tenth look, kept in the sheet.
  int asked = 0;
  EXPECT_FALSE(Workbook::Open(p, &error, [&] { return ++asked >= 10; }, nullptr, nullptr, &failure, plan));
  EXPECT_EQ(failure, OpenFailure::Cancelled);
  EXPECT_EQ(asked, 10);

  // A budget that the package and the strings fit but the cells do not.
  const ReadBudget tight{std::uint64_t(fs::file_size(p)) * 4 + (1 << 20), 1ull << 30};
  EXPECT_FALSE(Workbook::Open(p, &error, {}, nullptr, &tight, &failure, plan));
  EXPECT_EQ(failure, OpenFailure::OverBudget);
  const ReadBudget ample{1ull << 30, 1ull << 30};
  EXPECT_TRUE(Workbook::Open(p, &error, {}, nullptr, &ample, &failure, plan)) << error;
}

// The end of the rows is found in content that holds the letters of its tag everywhere (texts
// of "h", names like it that are not it) as in content that holds none, wherever the blocks
// are cut: the blocks read what the read on one thread reads.
TEST_F(ExcelBlocks, TheRowsEndWhereverTheirTextsLookLikeTheEnd) {
  std::string dense, sparse;
  for (int r = 1; r <= 400; ++r) {
    const std::string n = std::to_string(r);
    dense += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>hhhh sheetData /sheetData hh</t></is></c>" +
             "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">h&lt;/sheetDatah h</t></is></c>" +
             "<c r=\"C" + n + "\" t=\"inlineStr\"><is><sheetDatah>x</sheetDatah><t>h</t></is></c>" +
             "<c r=\"D" + n + "\"><v>" + n + "</v></c></row>";
    sparse += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".5</v></c></row>";
  }
  for (const auto& [name, rows] : {std::pair{"dense", dense}, {"sparse", sparse}}) {
    SCOPED_TRACE(name);
    const fs::path p = Pack(std::string(name) + ".xlsx", rows, "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>");
    std::string error;
    const std::string alone = Read(p, 0, 0, &error);
    ASSERT_FALSE(alone.empty()) << error;
    EXPECT_NE(alone.find("merge A1:B1"), std::string::npos) << "the part after the rows was read";
    EXPECT_NE(alone.find("A400 "), std::string::npos);
    for (const std::size_t blockBytes : {std::size_t(1), std::size_t(700), std::size_t(1) << 30}) {
      SCOPED_TRACE("blocks of " + std::to_string(blockBytes));
      EXPECT_EQ(Read(p, 3, blockBytes), alone);
      EXPECT_EQ(Hand(p, 3, blockBytes), Hand(p, 0, 0));
    }
  }
}

// A file changed while its sheet is read (cut short, or its bytes overwritten, in place) ends
// the read as a damaged file, or gives the sheet as it was before: never rows of both, never a
// crash. The sheet is large enough to be unpacked ahead of its reader.
TEST_F(ExcelBlocks, AFileChangedWhileItIsReadNeverGivesRowsOfBoth) {
  std::map<std::pair<int, int>, Want> want;
  const fs::path p = Pack("mixed.xlsx", MixedRows(30000, want));
  const std::string original = ReadFile(p);
  ASSERT_GT(original.size(), 1u << 20) << "the sheet is to be read from its file in several pieces";
  // Unchanged, it reads as written (its compressed bytes read in many pieces as it is unpacked).
  {
    std::string error;
    auto book = Workbook::Open(p, &error, {}, nullptr, nullptr, nullptr, Plan(3, 4096));
    ASSERT_TRUE(book) << error;
    ExpectCells(*book->GetSheet(0), want);
  }
  const std::string before = Hand(p, 3, 4096);
  ASSERT_NE(before.rfind("failed", 0), 0u) << before;

  struct Changing : Handed {
    std::function<void()> change;
    bool Row(Workbook& book, int row, const std::vector<RowCell>& cells) override {
      if (change) std::exchange(change, nullptr)();
      return Handed::Row(book, row, cells);
    }
  };
  const struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"cut short", [&] { fs::resize_file(p, original.size() / 2); }},
      {"overwritten", [&] {
         FILE* f = std::fopen(p.c_str(), "r+b");
         ASSERT_TRUE(f);
         const std::string zeros(original.size() / 2, '\0');
         std::fseek(f, long(original.size() / 4), SEEK_SET);
         std::fwrite(zeros.data(), 1, zeros.size(), f);
         std::fclose(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int workers : {0, 3}) {
      SCOPED_TRACE("workers " + std::to_string(workers));
      WriteFile(p, original);
      Changing reader;
      reader.change = c.change;
      std::string error;
      OpenFailure failure = OpenFailure::None;
      const bool opened = Workbook::Open(p, &error, {}, &reader, nullptr, &failure, Plan(workers, 4096)) != nullptr;
      EXPECT_FALSE(reader.change) << "the file was not changed during the read";
      if (opened) {
        EXPECT_EQ(reader.rows, before);
      } else {
        EXPECT_EQ(failure, OpenFailure::Other);
        EXPECT_NE(error.find("已损坏或不完整"), std::string::npos) << error;
      }
    }
  }
}
