#pragma once
// Generators of outside input shaped to cross the readers' budgets, at any size: level logs
// whose rows are far apart (each gap just under what one gap alone may hold), workbooks whose
// few compressed bytes unpack to a great many cells, and a workbook whose one shared string is
// named by many cells. The tests make them small and check that they are refused or read
// within a few hundred MB; the fuzz targets are seeded with them.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace shapes {

// ---- Level logs ----------------------------------------------------------------------------

// "开始" and "结束" in GBK.
inline constexpr std::string_view kGbkStart = "\xBF\xAA\xCA\xBC";
inline constexpr std::string_view kGbkEnd = "\xBD\xE1\xCA\xF8";

// A header file (long layout, lines ended by a carriage return) from start to end with the
// given interval text ("0.01").
inline std::string LogHeader(const std::string& start, const std::string& end,
                             const std::string& interval, const std::string& lineEnd = "\r") {
  std::string h = "NOISE" + lineEnd;
  h += std::string(kGbkStart) + ":" + start + lineEnd;
  h += std::string(kGbkEnd) + ":" + end + lineEnd;
  h += "Tm=0h0m0s" + lineEnd;
  for (int n = 5; n <= 35; ++n) {
    if (n == 6) h += "Mode:Fast";
    else if (n == 7) h += "Range:30-130";
    else if (n == 32) h += "SAMPLE:" + interval;
    h += lineEnd;
  }
  return h;
}

// "2024-03-05\t10:00:00.00" plus s seconds (days are whole: s under ten years).
inline std::string RowTime(long long s) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long day = 4 + s / 86400, sec = s % 86400;
  int year = 2024, month = 3;
  while (true) {
    const int days = month == 2 && year % 4 != 0 ? 28 : kDays[month - 1];
    if (day < days) break;
    day -= days;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d\t%02d:%02d:%02d.00", year, month, int(day) + 1,
                int(sec / 3600), int(sec / 60 % 60), int(sec % 60));
  return text;
}

// The data file of an instrument log: the column line, the unit line and rows gapSeconds apart
// from 2024-03-05 10:00:00.
inline std::string GappedLogRows(int rows, long long gapSeconds, const std::string& lineEnd = "\r") {
  std::string d = "Date\tTime\tLAFi\tLASi\tLAeqt" + lineEnd + "YYYY-MM-DD\thh:mm:ss.ss\tdB\tdB\tdB" + lineEnd;
  for (int i = 0; i < rows; ++i) d += RowTime(i * gapSeconds) + "\t55.0\t56.0\t57.0" + lineEnd;
  return d;
}

// The end time of a log of rows gapSeconds apart.
inline std::string GappedLogEnd(int rows, long long gapSeconds) {
  std::string t = RowTime(rows * gapSeconds);
  t[10] = ' ';
  return t.substr(0, 19);
}

// The fuzz input of an instrument log: the header's length (2 bytes), header, data file.
inline std::string InstrumentLogInput(const std::string& header, const std::string& data) {
  std::string in;
  in.push_back(char(header.size() & 0xFF));
  in.push_back(char(header.size() >> 8));
  return in + header + data;
}

// A saved log of rows gapSeconds apart whose header claims count records at interval.
inline std::string GappedSavedLog(int rows, long long gapSeconds, long long count,
                                  const std::string& interval) {
  std::string s;
  for (int i = 0; i < 17; ++i) s += std::to_string(i + 1) + "---x\r\n";
  s += "0--deleted\r\n";
  s += std::to_string(count) + "--size\r\n";
  for (int i = 0; i < 3; ++i) s += "0--x\r\n";
  s += "2024-03-05 10:00:00--------start\r\n";
  s += GappedLogEnd(rows, gapSeconds) + "--------end\r\n";
  s += "0.000--offset\r\n";
  s += interval + "--interval\r\n";
  s += "0--time\r\n";
  s += "Date\tTime\tLAFi-1\tLASi-1\r\n";
  s += "YYYY-MM-DD\thh:mm:ss.ss\tdB\tdB\r\n";
  for (int i = 0; i < rows; ++i) s += RowTime(i * gapSeconds) + "\t55.0\t56.0\r\n";
  return s;
}

// A log as an instrument keeps it in flash: the header page, blank pages 1 to 15, then the
// data file's text cut into 2048-byte pages.
inline std::string FlashLogInput(const std::string& header, const std::string& data) {
  constexpr std::size_t kPage = 2048;
  std::string in;
  const std::string page0 = header.substr(0, kPage);
  in.push_back(char(page0.size() & 0xFF));
  in.push_back(char(page0.size() >> 8));
  in += page0;
  in += data;  // the target feeds it page by page from here (pages 1..15 are not fed)
  return in;
}

// ---- Workbooks -----------------------------------------------------------------------------

// A zip package of deflated entries, written from pieces of each entry's text so that an
// entry of a great many bytes is never held whole.
class ZipWriter {
 public:
  // Adds an entry whose text is piece(i) for i = 0..pieces-1.
  template <typename Piece>
  void Add(const std::string& name, std::size_t pieces, Piece&& piece) {
    Entry e;
    e.name = name;
    e.offset = m_out.size();
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string packed;
    unsigned long crc = crc32(0, nullptr, 0);
    char buffer[1 << 16];
    for (std::size_t i = 0; i <= pieces; ++i) {
      std::string text = i < pieces ? piece(i) : std::string();
      crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
      e.size += text.size();
      z.next_in = reinterpret_cast<Bytef*>(text.data());
      z.avail_in = uInt(text.size());
      const int flush = i < pieces ? Z_NO_FLUSH : Z_FINISH;
      do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        packed.append(buffer, sizeof buffer - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    e.crc = crc;
    e.packed = packed.size();
    Header(0x04034b50, e, false);
    m_out += packed;
    m_entries.push_back(e);
  }
  void Add(const std::string& name, const std::string& text) {
    Add(name, 1, [&](std::size_t) { return text; });
  }
  // Adds an entry stored as it is (not deflated).
  void AddStored(const std::string& name, const std::string& text) {
    Entry e;
    e.name = name;
    e.offset = m_out.size();
    e.crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    e.size = e.packed = text.size();
    e.method = 0;
    Header(0x04034b50, e, false);
    m_out += text;
    m_entries.push_back(e);
  }
  // Lists the last entry count more times in the central directory (each naming its bytes).
  void Repeat(std::size_t count) { m_repeat = count; }
  std::string Finish() {
    const std::size_t start = m_out.size();
    for (const Entry& e : m_entries) Header(0x02014b50, e, true);
    for (std::size_t i = 0; i < m_repeat; ++i) Header(0x02014b50, m_entries.back(), true);
    const std::size_t size = m_out.size() - start;
    const std::size_t count = m_entries.size() + m_repeat;
    U32(0x06054b50);
    U16(0);
    U16(0);
    U16(std::uint16_t(std::min<std::size_t>(count, 0xFFFF)));
    U16(std::uint16_t(std::min<std::size_t>(count, 0xFFFF)));
    U32(std::uint32_t(size));
    U32(std::uint32_t(start));
    U16(0);
    return m_out;
  }

 private:
  struct Entry {
    std::string name;
    std::size_t offset = 0, size = 0, packed = 0;
    unsigned long crc = 0;
    std::uint16_t method = 8;
  };
  void U16(std::uint16_t v) {
    m_out.push_back(char(v & 0xFF));
    m_out.push_back(char(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(std::uint16_t(v & 0xFFFF));
    U16(std::uint16_t(v >> 16));
  }
  void Header(std::uint32_t signature, const Entry& e, bool central) {
    U32(signature);
    if (central) U16(20);
    U16(20);
    U16(0);
    U16(e.method);
    U16(0);
    U16(0x21);
    U32(std::uint32_t(e.crc));
    U32(std::uint32_t(e.packed));
    U32(std::uint32_t(e.size));
    U16(std::uint16_t(e.name.size()));
    U16(0);
    if (central) {
      U16(0);
      U16(0);
      U16(0);
      U32(0);
      U32(std::uint32_t(e.offset));
    }
    m_out += e.name;
  }
  std::string m_out;
  std::vector<Entry> m_entries;
  std::size_t m_repeat = 0;
};

// The parts every workbook package has, with one sheet of the given name and the shared
// strings part when sst is not empty (the workbook part's elements after its sheets are
// workbookTail(i) for i = 0..tailPieces-1).
template <typename Tail>
inline void WorkbookParts(ZipWriter& zip, const std::string& sheetName, bool sharedStrings,
                          std::size_t tailPieces, Tail&& workbookTail) {
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
          "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
          "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
          "</Relationships>");
  zip.Add("xl/workbook.xml", tailPieces + 2, [&](std::size_t i) {
    if (i == 0)
      return "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
             "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships\"><sheets><sheet name=\"" +
             sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    if (i == tailPieces + 1) return std::string("</workbook>");
    return std::string(workbookTail(i - 1));
  });
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  if (sharedStrings)
    rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  zip.Add("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
}
inline void WorkbookParts(ZipWriter& zip, const std::string& sheetName, bool sharedStrings) {
  WorkbookParts(zip, sheetName, sharedStrings, 0, [](std::size_t) { return std::string(); });
}

inline const char* kSheetOpen =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
    "2006/main\"><sheetData>";
inline const char* kSheetClose = "</sheetData></worksheet>";

// A sheet of rows x cols number cells (the shape: 4,000 x 16,000 in 1.9 MB).
inline std::string CellBombXlsx(int rows, int cols) {
  ZipWriter zip;
  WorkbookParts(zip, "Data", false);
  std::string row;
  for (int c = 0; c < cols; ++c) row += "<c><v>1</v></c>";
  zip.Add("xl/worksheets/sheet1.xml", std::size_t(rows) + 2, [&](std::size_t i) {
    if (i == 0) return std::string(kSheetOpen);
    if (i == std::size_t(rows) + 1) return std::string(kSheetClose);
    return "<row>" + row + "</row>";
  });
  return zip.Finish();
}

// An "OCT分析" sheet whose 测点名 column names one shared string of stringBytes bytes in each of
// rows rows (the shape: 200 MiB named by 60 rows in 206 KB).
inline std::string StringBombXlsx(std::size_t stringBytes, int rows) {
  ZipWriter zip;
  WorkbookParts(zip, "OCT\xE5\x88\x86\xE6\x9E\x90", true);
  const std::size_t kPiece = 1 << 20;
  const std::size_t pieces = (stringBytes + kPiece - 1) / kPiece;
  zip.Add("xl/sharedStrings.xml", pieces + 2, [&](std::size_t i) {
    if (i == 0)
      return std::string("<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\"><si><t>\xE6\xB5\x8B\xE7\x82\xB9\xE5\x90\x8D</t>"
                         "</si><si><t>");
    if (i == pieces + 1) return std::string("</t></si></sst>");
    return std::string(std::min(kPiece, stringBytes - (i - 1) * kPiece), 'x');
  });
  // The header row names the octave sheet's columns; each row's first cell is the string.
  static const char* const kNames[] = {
      "测点名", "测量时间", "测量量程", "测量模式", "计权模式", "积分时间", "16Hz",
      "31Hz5",  "63Hz",     "125Hz",    "250Hz",    "500Hz",    "1kHz",     "2kHz",
      "4kHz",   "8kHz",     "16kHz",    "A计权",    "C计权",    "Z计权"};
  std::string sheet = kSheetOpen;
  sheet += "<row r=\"1\">";
  for (const char* name : kNames)
    sheet += std::string("<c t=\"inlineStr\"><is><t>") + name + "</t></is></c>";
  sheet += "</row>";
  for (int r = 2; r <= rows + 1; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>1</v></c>";
    sheet += "<c t=\"inlineStr\"><is><t>2024-03-05 10:00:0" + std::to_string(r % 10) + "</t></is></c>";
    for (int c = 2; c < 20; ++c) sheet += c == 5 ? "<c t=\"inlineStr\"><is><t>1s</t></is></c>" : "<c><v>50</v></c>";
    sheet += "</row>";
  }
  sheet += kSheetClose;
  zip.Add("xl/worksheets/sheet1.xml", sheet);
  return zip.Finish();
}

// A sheet whose part is head, then pieces(i) for i = 0..count-1, then the close of its
// sheetData and tail.
template <typename Piece>
inline std::string SheetXlsx(const std::string& head, std::size_t count, Piece&& pieces,
                             const std::string& tail = "") {
  ZipWriter zip;
  WorkbookParts(zip, "Data", false);
  zip.Add("xl/worksheets/sheet1.xml", count + 2, [&](std::size_t i) {
    if (i == 0) return std::string(kSheetOpen) + head;
    if (i == count + 1) return std::string("</sheetData>") + tail + "</worksheet>";
    return std::string(pieces(i - 1));
  });
  return zip.Finish();
}

// One row of cols cells, then emptyRows empty rows (each once given room for the row
// before's cells; the shape: 16,000 cells, then 1,000,000 rows, in 11 KB).
inline std::string WideRowThenEmptyRowsXlsx(int cols, std::size_t emptyRows) {
  std::string row = "<row>";
  for (int c = 0; c < cols; ++c) row += "<c><v>1</v></c>";
  row += "</row>";
  const std::size_t kPer = 1000;
  std::string empty;
  for (std::size_t i = 0; i < kPer; ++i) empty += "<row/>";
  return SheetXlsx(row, (emptyRows + kPer - 1) / kPer, [&](std::size_t) { return empty; });
}

// One inline string whose text lies depth elements deep (the shape: 10 million).
inline std::string NestedInlineStringXlsx(std::size_t depth) {
  const std::size_t kPer = 10000;
  const std::size_t pieces = (depth + kPer - 1) / kPer;
  std::string open, close;
  for (std::size_t i = 0; i < kPer; ++i) open += "<a>", close += "</a>";
  return SheetXlsx("<row><c t=\"inlineStr\"><is><t>", 2 * pieces + 1, [&](std::size_t i) {
    return i < pieces ? open : i < 2 * pieces ? close : std::string("</t></is></c></row>");
  });
}

// rows rows of attributes attributes each, and one cell (the shape: 12,000 rows of
// 2,000 in 1.7 MB).
inline std::string AttributeRowsXlsx(std::size_t rows, int attributes) {
  std::string row = "<row";
  for (int a = 0; a < attributes; ++a) row += " a" + std::to_string(a) + "=\"x\"";
  row += "><c><v>1</v></c></row>";
  return SheetXlsx("", rows, [&](std::size_t) { return row; });
}

// A workbook part of elements empty elements after its sheets (the shape: 15.7
// million in 4.3 MB).
inline std::string WideWorkbookPartXlsx(std::size_t elements) {
  ZipWriter zip;
  const std::size_t kPer = 10000;
  std::string piece;
  for (std::size_t i = 0; i < kPer; ++i) piece += "<x/>";
  WorkbookParts(zip, "Data", false, (elements + kPer - 1) / kPer, [&](std::size_t) { return piece; });
  zip.Add("xl/worksheets/sheet1.xml", std::string(kSheetOpen) + "<row><c><v>1</v></c></row>" + kSheetClose);
  return zip.Finish();
}

// A workbook whose last part, stored (not deflated) and of partBytes bytes, is named by
// entries more entries of the central directory (the shape: 80,000 entries of 15 KB
// in 9.6 MB).
inline std::string RepeatedEntriesXlsx(std::size_t partBytes, std::size_t entries) {
  ZipWriter zip;
  WorkbookParts(zip, "Data", false);
  zip.Add("xl/worksheets/sheet1.xml", std::string(kSheetOpen) + "<row><c><v>1</v></c></row>" + kSheetClose);
  zip.AddStored("xl/media/image1.bin", std::string(partBytes, 'x'));
  zip.Repeat(entries);
  return zip.Finish();
}

// A sheet of merges merged ranges (each range held by the sheet).
inline std::string MergesXlsx(std::size_t merges) {
  const std::size_t kPer = 1000;
  std::string piece;
  for (std::size_t i = 0; i < kPer; ++i) piece += "<mergeCell ref=\"A1:B2\"/>";
  ZipWriter zip;
  WorkbookParts(zip, "Data", false);
  const std::size_t pieces = (merges + kPer - 1) / kPer;
  zip.Add("xl/worksheets/sheet1.xml", pieces + 2, [&](std::size_t i) {
    if (i == 0) return std::string(kSheetOpen) + "<row><c><v>1</v></c></row></sheetData><mergeCells>";
    if (i == pieces + 1) return std::string("</mergeCells></worksheet>");
    return piece;
  });
  return zip.Finish();
}

// A workbook whose relationships part lists relationships relationships (each one held by the
// index) before its worksheet's.
inline std::string ManyRelationshipsXlsx(std::size_t relationships) {
  ZipWriter zip;
  zip.Add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  zip.Add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  zip.Add("xl/workbook.xml",
          "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  const std::size_t kPer = 1000;
  const std::size_t pieces = (relationships + kPer - 1) / kPer;
  zip.Add("xl/_rels/workbook.xml.rels", pieces + 2, [&](std::size_t i) {
    if (i == 0) return std::string("<Relationships>");
    if (i == pieces + 1)
      return std::string("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                         "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                         "</Relationships>");
    std::string piece;
    for (std::size_t k = 0; k < kPer; ++k)
      piece += "<Relationship Id=\"x" + std::to_string((i - 1) * kPer + k) +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "customXml\" Target=\"../customXml/item1.xml\"/>";
    return piece;
  });
  zip.Add("xl/worksheets/sheet1.xml", std::string(kSheetOpen) + "<row><c><v>1</v></c></row>" + kSheetClose);
  return zip.Finish();
}

// One cell whose inline text is one attribute-free run of textBytes bytes with no '<' in it
// (held whole while it comes).
inline std::string LongInlineTextXlsx(std::size_t textBytes) {
  const std::size_t kPiece = 1 << 20;
  const std::size_t pieces = (textBytes + kPiece - 1) / kPiece;
  return SheetXlsx("<row><c t=\"inlineStr\"><is><t>", pieces + 1, [&](std::size_t i) {
    if (i == pieces) return std::string("</t></is></c></row>");
    return std::string(std::min(kPiece, textBytes - i * kPiece), 'x');
  });
}

}  // namespace shapes
