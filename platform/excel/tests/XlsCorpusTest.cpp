// The .xls helper, confined as the program runs it, on a corpus of valid workbooks of every
// legal kind (each reads) and of hostile ones (each refused within a second, for its cause).
#include <gtest/gtest.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/excel/XlsChild.h"
#include "platform/excel/XlsCodePages.h"
#include "platform/os/tests/TestFolder.h"

using namespace tarvex::excel;
using namespace std::string_view_literals;
namespace fs = std::filesystem;

namespace {

fs::path Data(const char* name) { return fs::path(TARVEX_TEST_DATA_DIR) / name; }

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, std::uint16_t(v & 0xFFFF));
  Put16(out, std::uint16_t(v >> 16));
}
void Record(std::string& out, std::uint16_t type, std::string_view data) {
  Put16(out, type);
  Put16(out, std::uint16_t(data.size()));
  out.append(data);
}

// A workbook stream of the older format (BIFF5): a code page, sheets each named and holding a
// text cell of bytes in that code page and a number; every sheet entry may point at its own
// sheet or, when samePlace, all at the first.
struct Biff5 {
  std::uint16_t codePage = 1252;
  std::vector<std::string> names;   // sheet names, bytes of the code page
  std::string text;                 // A1 of each sheet
  double number = 42;               // B1 of each sheet
  bool samePlace = false;

  std::string Stream() const {
    auto bof = [](std::uint16_t kind) {
      std::string d;
      Put16(d, 0x0500);
      Put16(d, kind);
      Put16(d, 0x1000);
      Put16(d, 1995);
      return d;
    };
    std::string sheet;
    Record(sheet, 0x0809, bof(0x0010));
    std::string label;
    Put16(label, 0);
    Put16(label, 0);
    Put16(label, 15);
    Put16(label, std::uint16_t(text.size()));
    label += text;
    Record(sheet, 0x0204, label);
    std::string num;
    Put16(num, 0);
    Put16(num, 1);
    Put16(num, 15);
    std::uint64_t bits;
    std::memcpy(&bits, &number, 8);
    Put32(num, std::uint32_t(bits));
    Put32(num, std::uint32_t(bits >> 32));
    Record(sheet, 0x0203, num);
    Record(sheet, 0x000A, "");

    std::string globals;
    Record(globals, 0x0809, bof(0x0005));
    std::string cp;
    Put16(cp, codePage);
    Record(globals, 0x0042, cp);
    std::size_t entriesSize = 0;
    for (const std::string& name : names) entriesSize += 4 + 4 + 2 + 1 + name.size();
    const std::size_t first = globals.size() + entriesSize + 4;
    std::string sheets;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string entry;
      Put32(entry, std::uint32_t(first + (samePlace ? 0 : i * sheet.size())));
      entry.push_back(0);
      entry.push_back(0);
      entry.push_back(char(names[i].size()));
      entry += names[i];
      Record(globals, 0x0085, entry);
      if (!samePlace || i == 0) sheets += sheet;
    }
    Record(globals, 0x000A, "");
    return globals + sheets;
  }
};

// A compound file holding one stream, written by the container library.
void WriteCompound(const fs::path& path, const char* streamName, const std::string& stream) {
  gsf_init();
  GsfOutput* file = gsf_output_stdio_new(path.c_str(), nullptr);
  ASSERT_TRUE(file);
  GsfOutfile* outfile = gsf_outfile_msole_new(file);
  GsfOutput* child = gsf_outfile_new_child(outfile, streamName, FALSE);
  gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(outfile));  // closes the file too
  g_object_unref(outfile);
  g_object_unref(file);
}

// The bytes of a compound file with its Root Entry's creation and modification times set (a
// legal stamp that some writers make).
std::string Stamped(std::string file) {
  const unsigned shift = std::uint8_t(file[30]) | std::uint8_t(file[31]) << 8;
  std::uint32_t directory = 0;
  std::memcpy(&directory, file.data() + 48, 4);
  const std::size_t root = (std::size_t(directory) + 1) << shift;
  const std::uint64_t filetime = 133000000000000000ull;  // 2022-06-21
  std::memcpy(file.data() + root + 100, &filetime, 8);
  std::memcpy(file.data() + root + 108, &filetime, 8);
  return file;
}

std::string CellText(const XlsContents& book, std::size_t sheet, int row, int col) {
  for (const XlsCell& cell : book.sheets.at(sheet).cells)
    if (cell.row == row && cell.col == col) return cell.value.text;
  return "(none)";
}

}  // namespace

class XlsCorpus : public TestFolder {
 protected:
  // Reads the file through the confined helper as the program does.
  bool Read(const fs::path& path, XlsContents& book, std::string& error,
            XlsChildLimits limits = {}) {
    return ReadXlsInChild(path, book, &error, limits);
  }
};

TEST_F(XlsCorpus, EveryLegalWorkbookReadsInTheConfinedHelper) {
  // Made by two other writers (make_xls_corpus.py): sheets hidden, protected and empty, a
  // chart, notes, links, merged and styled empty cells, formulas of every result, texts over
  // several records, a shared-string table over many; and each with its container stamped.
  for (const char* name : {"xls-corpus-libreoffice.xls", "xls-corpus-xlwt.xls"}) {
    for (const bool stamp : {false, true}) {
      SCOPED_TRACE(std::string(name) + (stamp ? " stamped" : ""));
      const fs::path path = dir_ / (std::string(stamp ? "stamped-" : "") + name);
      WriteFile(path, stamp ? Stamped(Bytes(Data(name))) : Bytes(Data(name)));
      XlsContents book;
      std::string error;
      ASSERT_TRUE(Read(path, book, error)) << error;
      ASSERT_GE(book.sheets.size(), 2u);
      if (std::string(name).find("xlwt") != std::string::npos) {
        EXPECT_EQ(book.sheets[0].name, "xlwt 表");
        EXPECT_EQ(CellText(book, 0, 0, 0), "名称");
        EXPECT_EQ(CellText(book, 0, 2, 0), std::string(9000, 'y'));
        EXPECT_EQ(CellText(book, 0, 509, 3), "text 499");
      } else {
        EXPECT_EQ(book.sheets[0].name, "数据 Sheet");
        EXPECT_EQ(CellText(book, 0, 0, 6), std::string(9000, 'x'));
        EXPECT_EQ(CellText(book, 0, 1, 6), "emoji 😀 and 中文");
        EXPECT_EQ(CellText(book, 0, 1, 5), "small");  // =IF(B2>1,...) of B2 = 0
        EXPECT_EQ(CellText(book, 0, 2, 5), "#DIV/0!");
        EXPECT_EQ(CellText(book, 2, 599, 0), "unique text number 599");
      }
    }
  }

  // The older format in every code page of the format's list, its sheet name and text each
  // read as the code page spells them; one stamped as well.
  struct Page {
    std::uint16_t codePage;
    std::string_view bytes;
    const char* text;
  } pages[] = {
      {367, "\x50\x6c\x61\x69\x6e\x20\x74\x65\x78\x74"sv, "Plain text"},
      {437, "\x80\xab\xb0\x82"sv, "Ç½░é"},
      {737, "\x84\xa2\xa2\xe1\x9b\x98"sv, "Ελλάδα"},
      {775, "\xb5\xd1\xd2\x20\x52\x8c\x67\x61"sv, "Ąčę Rīga"},
      {850, "\xa5\x61\x6e\x64\xa3"sv, "Ñandú"},
      {852, "\x9d\xa2\x64\xab"sv, "Łódź"},
      {855, "\xdd\xe1\xb7\xeb\xa8\xe5"sv, "Привет"},
      {857, "\x98\x73\x74\x61\x6e\x62\x75\x6c\x20\x9f"sv, "İstanbul ş"},
      {858, "\xd5\x20\xa5"sv, "€ Ñ"},
      {860, "\x41\x87\x84\x6f"sv, "Ação"},
      {861, "\x8d\xa2\x72\x8c\x75\x72"sv, "Þórður"},
      {862, "\x99\x8c\x85\x8d"sv, "שלום"},
      {863, "\x51\x75\x82\x62\x65\x63"sv, "Québec"},
      {864, "\xbc\x9e\xe5"sv, "ﺱﻼﻣ"},
      {865, "\x92\x72\x9b"sv, "Ærø"},
      {866, "\x8f\xe0\xa8\xa2\xa5\xe2"sv, "Привет"},
      {869, "\xa8\xe5\xe5\x9b\xed"sv, "Ελλάς"},
      {874, "\xca\xc7\xd1\xca\xb4\xd5"sv, "สวัสดี"},
      {932, "\x93\xfa\x96\x7b\x8c\xea"sv, "日本語"},
      {936, "\xd6\xd0\xce\xc4\xca\xfd\xbe\xdd"sv, "中文数据"},
      {949, "\xc7\xd1\xb1\xb9\xbe\xee"sv, "한국어"},
      {950, "\xa4\xa4\xa4\xe5\xb8\xea\xae\xc6"sv, "中文資料"},
      {1200, "\x48\x00\x69\x00\x92\x21"sv, "Hi→"},
      {1250, "\xa3\xf3\x64\x9f"sv, "Łódź"},
      {1251, "\xcf\xf0\xe8\xe2\xe5\xf2"sv, "Привет"},
      {1252, "\xdc\x6e\xef\x63\xf6\x64\xe9\x20\x80"sv, "Ünïcödé €"},
      {1253, "\xc5\xeb\xeb\xdc\xe4\xe1"sv, "Ελλάδα"},
      {1254, "\xdd\x73\x74\x61\x6e\x62\x75\x6c\x20\xfe"sv, "İstanbul ş"},
      {1255, "\xf9\xec\xe5\xed"sv, "שלום"},
      {1256, "\xda\xd1\xc8\xed"sv, "عربي"},
      {1257, "\x52\xee\x67\x61\x20\xe0"sv, "Rīga ą"},
      {1258, "\xd0\xe0"sv, "Đà"},
      {1361, "\xd0\x65\x8a\x82"sv, "한국"},
      {10000, "\x63\x61\x66\x8e\x20\xb7"sv, "café ∑"},
      {10001, "\x93\xfa\x96\x7b"sv, "日本"},
      {10002, "\xa4\xa4\xa4\xe5"sv, "中文"},
      {10003, "\xc7\xd1\xb1\xb9"sv, "한국"},
      {10007, "\x8f\xf0\xe8\xe2\xe5\xf2"sv, "Привет"},
      {10008, "\xd6\xd0\xce\xc4"sv, "中文"},
      {10017, "\x8f\xf0\xe8\xe2\xe5\xf2"sv, "Привет"},
      {10029, "\xfc\x97\x64\x90"sv, "Łódź"},
      {32768, "\x63\x61\x66\x8e"sv, "café"},
      {32769, "\xdc\x6e\xef\x63\xf6\x64\xe9"sv, "Ünïcödé"},
      {65001, "\xe4\xb8\xad\xe6\x96\x87\x20\xc3\xa9"sv, "中文 é"},
  };
  std::vector<std::uint16_t> tested;
  for (const Page& page : pages) {
    SCOPED_TRACE("code page " + std::to_string(page.codePage));
    tested.push_back(page.codePage);
    Biff5 biff;
    biff.codePage = page.codePage;
    biff.names = {std::string(page.bytes)};
    biff.text = std::string(page.bytes);
    const fs::path path = dir_ / ("cp" + std::to_string(page.codePage) + ".xls");
    WriteCompound(path, "Book", biff.Stream());
    if (page.codePage == 10007) WriteFile(path, Stamped(Bytes(path)));
    XlsContents book;
    std::string error;
    ASSERT_TRUE(Read(path, book, error)) << error;
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, page.text);
    EXPECT_EQ(CellText(book, 0, 0, 0), page.text);
    ASSERT_EQ(book.sheets[0].cells.size(), 2u);
    EXPECT_EQ(book.sheets[0].cells[1].value.number, 42);
  }
  // Every code page the parser knows was read here.
  for (const CodePageConverter& entry : XlsCodePages())
    EXPECT_NE(std::find(tested.begin(), tested.end(), entry.codePage), tested.end()) << entry.codePage;
}

TEST_F(XlsCorpus, EveryHostileWorkbookIsRefusedAtOnceForItsCause) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    XlsChildLimits limits;
    std::vector<std::string> said;     // in the refusal, each
    std::vector<std::string> unsaid;   // nowhere in it
  };
  // The helper is given one second: a refusal for the file's own cause (not 「读取超时」) is
  // one made within it.
  XlsChildLimits usual;
  usual.time = std::chrono::seconds(1);
  XlsChildLimits instant;
  instant.time = std::chrono::milliseconds(1);
  XlsChildLimits small;
  small.memoryBytes = 56ull << 20;
  small.time = std::chrono::seconds(1);
  const std::string flipped = "\xE2\x80\xAE";  // U+202E
  std::vector<Case> cases = {
      {"one-place.xls",
       [&](const fs::path& p) {
         // 60,000 sheet entries at the one sheet.
         Biff5 biff;
         biff.names.assign(60000, "S");
         biff.samePlace = true;
         WriteCompound(p, "Book", biff.Stream());
       },
       usual, {"已损坏", "与另一个相同"}, {}},
      {"overlapping.xls",
       [&](const fs::path& p) {
         // 20,000 entries, each at its own one of 20,000 nested sheet starts: every entry reads
         // the records of all the others.
         std::string stream;
         std::string bof;
         Put16(bof, 0x0500);
         Put16(bof, 0x0005);
         Put32(bof, 0);
         Record(stream, 0x0809, bof);
         const int n = 20000;
         const std::size_t first = stream.size() + std::size_t(n) * 12 + 4;
         for (int i = 0; i < n; ++i) {
           std::string entry;
           Put32(entry, std::uint32_t(first + std::size_t(i) * 12));
           entry += std::string("\0\0\x01S", 4);
           Record(stream, 0x0085, entry);
         }
         Record(stream, 0x000A, "");
         std::string sheetBof;
         Put16(sheetBof, 0x0500);
         Put16(sheetBof, 0x0010);
         Put32(sheetBof, 0);
         for (int i = 0; i < n; ++i) Record(stream, 0x0809, sheetBof);
         for (int i = 0; i < n; ++i) Record(stream, 0x000A, "");
         WriteCompound(p, "Book", stream);
       },
       usual, {"已损坏", "相互重叠"}, {}},
      {"dos-arabic.xls",
       [](const fs::path& p) {
         // (a code page of the format's list that the C library cannot convert)
         Biff5 biff;
         biff.codePage = 720;
         biff.names = {"S"};
         WriteCompound(p, "Book", biff.Stream());
       },
       usual, {"不支持的代码页 720"}, {"已损坏"}},
      {"mac-greek.xls",
       [&](const fs::path& p) {
         Biff5 biff;
         biff.codePage = 10006;
         biff.names = {"S"};
         biff.text = "\xe1";
         WriteCompound(p, "Book", biff.Stream());
       },
       usual, {"不支持的代码页 10006"}, {"已损坏"}},
      {"no-such-page.xls",
       [&](const fs::path& p) {
         Biff5 biff;
         biff.codePage = 12345;
         biff.names = {"S"};
         WriteCompound(p, "Book", biff.Stream());
       },
       usual, {"不支持的代码页 12345"}, {"已损坏"}},
      {"turning-name.xls",
       [&](const fs::path& p) {
         // A sheet whose name breaks lines, holds a link and turns the writing around, and
         // whose cell is damaged.
         Biff5 biff;
         biff.codePage = 65001;
         biff.names = {"a\r\nhttp://x.example/" + std::string("\xe2\x80\xae", 3) + "exe.txt\x07"};
         std::string stream = biff.Stream();
         // The NUMBER record cut short.
         const std::size_t number = stream.rfind(std::string("\x03\x02\x0e\x00", 4));
         stream[number + 2] = 4;
         WriteCompound(p, "Book", stream);
       },
       usual, {"已损坏", "第 1 个工作表"}, {"\r", "\n", "\x07", flipped}},
      {"huge.xls",
       [&](const fs::path& p) {
         // A compound file of 512-byte sectors larger than such a file can be (sparse).
         std::string header = Bytes(Data("xls-corpus-xlwt.xls")).substr(0, 512);
         WriteFile(p, header);
         ASSERT_EQ(::truncate(p.c_str(), (2ll << 30) + 4096), 0);
       },
       usual, {"大于 .xls 格式所能容纳的 2 GB"}, {"已损坏"}},
      {"slow.xls", [&](const fs::path& p) { WriteFile(p, Bytes(Data("xls-corpus-libreoffice.xls"))); },
       instant, {"读取超时"}, {"已损坏"}},
      {"greedy.xls",
       [&](const fs::path& p) {
         // More bytes than the helper's memory holds (sparse).
         std::string header = Bytes(Data("xls-corpus-xlwt.xls")).substr(0, 512);
         WriteFile(p, header);
         ASSERT_EQ(::truncate(p.c_str(), 60ll << 20), 0);
       },
       small, {"超出内存限制"}, {"已损坏"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    if (c.limits.memoryBytes != XlsChildLimits().memoryBytes) continue;  // (no memory limit there)
#endif
    const fs::path path = dir_ / c.name;
    c.make(path);
    XlsContents book;
    std::string error;
    EXPECT_FALSE(Read(path, book, error, c.limits));
    if (c.limits.time >= std::chrono::seconds(1)) {
      EXPECT_EQ(error.find("读取超时"), std::string::npos) << error;
    }
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    for (const std::string& text : c.said) EXPECT_NE(error.find(text), std::string::npos) << error;
    for (const std::string& text : c.unsaid) EXPECT_EQ(error.find(text), std::string::npos) << error;
    EXPECT_TRUE(book.sheets.empty());
  }
}
