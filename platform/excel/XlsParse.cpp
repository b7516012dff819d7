// Parsing a binary workbook into the cells of the helper's answer: the compound file that holds
// it is opened with libgsf; its workbook stream's records (BIFF8, and BIFF5 of older writers)
// are read here, so that every cell is the number or text it stores, each number with its
// format's "is a date", and the workbook with its date system.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <iconv.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/excel/XlsChild.h"
#include "platform/excel/XlsCodePages.h"

namespace tarvex::excel {

namespace {

// Record types of the workbook stream.
enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

std::uint16_t Le16(std::string_view d, std::size_t at) {
  return std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8);
}
std::uint32_t Le32(std::string_view d, std::size_t at) {
  return std::uint32_t(Le16(d, at)) | std::uint32_t(Le16(d, at + 2)) << 16;
}
double F64(std::string_view d, std::size_t at) {
  return std::bit_cast<double>(std::uint64_t(Le32(d, at)) | std::uint64_t(Le32(d, at + 4)) << 32);
}

// The number of an RK value: a 30-bit integer or the high bits of a double, perhaps / 100.
double RkNumber(std::uint32_t rk) {
  const double v = (rk & 2) ? double(std::int32_t(rk) >> 2)
                            : std::bit_cast<double>(std::uint64_t(rk & 0xFFFFFFFCu) << 32);
  return (rk & 1) ? v / 100 : v;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | c >> 6));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | c >> 12));
    out.push_back(char(0x80 | (c >> 6 & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | c >> 18));
    out.push_back(char(0x80 | (c >> 12 & 0x3F)));
    out.push_back(char(0x80 | (c >> 6 & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The data of one record and of the CONTINUE records after it, read as one sequence. Strings
// of the format restart their characters' flag byte where a piece ends inside them.
class Pieces {
 public:
  explicit Pieces(std::vector<std::string_view> pieces) : m_pieces(std::move(pieces)) {}
  bool U8(std::uint8_t& v) {
    if (!Ready()) return false;
    v = std::uint8_t(m_pieces[m_piece][m_pos++]);
    return true;
  }
  bool U16(std::uint16_t& v) {
    std::uint8_t a = 0, b = 0;
    if (!U8(a) || !U8(b)) return false;
    v = std::uint16_t(a | b << 8);
    return true;
  }
  bool U32(std::uint32_t& v) {
    std::uint16_t a = 0, b = 0;
    if (!U16(a) || !U16(b)) return false;
    v = std::uint32_t(a) | std::uint32_t(b) << 16;
    return true;
  }
  bool Skip(std::uint64_t n) {
    while (n > 0) {
      if (!Ready()) return false;
      const std::uint64_t step = std::min<std::uint64_t>(n, m_pieces[m_piece].size() - m_pos);
      m_pos += std::size_t(step);
      n -= step;
    }
    return true;
  }
  // count characters of 1 or 2 bytes; where a piece ends inside them, the next one starts
  // with a flag byte that says the width of the rest.
  bool Chars(std::uint32_t count, bool wide, std::u16string& units) {
    units.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (m_pos >= m_pieces[m_piece].size()) {
        if (m_piece + 1 >= m_pieces.size()) return false;
        ++m_piece;
        m_pos = 0;
        std::uint8_t flags = 0;
        if (!U8(flags)) return false;
        wide = flags & 1;
      }
      if (wide) {
        std::uint16_t u = 0;
        if (!U16(u)) return false;
        units.push_back(char16_t(u));
      } else {
        std::uint8_t b = 0;
        if (!U8(b)) return false;
        units.push_back(char16_t(b));  // the low byte of UTF-16: Latin-1
      }
    }
    return true;
  }

 private:
  // True when a byte is left; moves to the next piece when this one is used up.
  bool Ready() {
    while (m_piece < m_pieces.size() && m_pos >= m_pieces[m_piece].size()) {
      if (m_piece + 1 >= m_pieces.size()) return false;
      ++m_piece;
      m_pos = 0;
    }
    return m_piece < m_pieces.size();
  }
  std::vector<std::string_view> m_pieces;
  std::size_t m_piece = 0, m_pos = 0;
};

struct Record {
  std::uint16_t type = 0;
  std::string_view data;
};

// The records of the workbook stream from an offset on.
// Every record read is charged to a budget of the workbook (RecordBudget): a stream holds at
// most a record per four bytes, and a workbook whose sheets are read over and over (entries
// that overlap) runs out of it.
class Records {
 public:
  Records(std::string_view stream, std::size_t at, std::uint64_t& budget)
      : m_stream(stream), m_at(at), m_budget(budget) {}
  // The next record; false at the end of the stream (damaged when a record passes it) or of
  // the budget (Spent).
  bool Next(Record& r) {
    if (m_budget == 0) {
      m_spent = true;
      return false;
    }
    --m_budget;
    if (m_at + 4 > m_stream.size()) {
      m_damaged = m_at < m_stream.size();
      return false;
    }
    r.type = Le16(m_stream, m_at);
    const std::size_t length = Le16(m_stream, m_at + 2);
    if (m_at + 4 + length > m_stream.size()) {
      m_damaged = true;
      return false;
    }
    r.data = m_stream.substr(m_at + 4, length);
    m_at += 4 + length;
    return true;
  }
  // The record's data with the CONTINUE records right after it, which are passed over.
  Pieces WithContinues(const Record& r) {
    std::vector<std::string_view> pieces{r.data};
    while (m_at + 4 <= m_stream.size() && Le16(m_stream, m_at) == kContinue) {
      Record next;
      if (!Next(next)) break;
      pieces.push_back(next.data);
    }
    return Pieces(std::move(pieces));
  }
  bool Damaged() const { return m_damaged; }
  bool Spent() const { return m_spent; }

 private:
  std::string_view m_stream;
  std::size_t m_at = 0;
  std::uint64_t& m_budget;
  bool m_damaged = false, m_spent = false;
};

// The records a stream of size bytes may have read: each once, and the few that stop a read.
std::uint64_t RecordBudget(std::size_t size) { return size / 4 + 16; }

const char* ErrorCode(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
  }
}

class BiffReader {
 public:
  BiffReader(std::string_view stream, const std::string& name, XlsContents& book,
             unsigned long long maxCells, unsigned long long maxText)
      : m_stream(stream), m_name(name), m_book(book), m_maxCells(maxCells), m_maxText(maxText),
        m_records(RecordBudget(stream.size())) {}
  ~BiffReader() {
    if (m_iconv != iconv_t(-1)) iconv_close(m_iconv);
  }
  std::string Read();

 private:
  struct SheetEntry {
    std::uint32_t offset = 0;
    std::string name;
    int number = 0;  // counted from 1 among every sheet of the workbook
  };
  std::string Damaged(const std::string& where) const {
    return "工作簿 " + m_name + " 已损坏（" + where + "）";
  }
  std::string ReadGlobals(std::vector<SheetEntry>& sheets);
  std::string ReadSheet(const SheetEntry& entry);
  // A string of the format: BIFF8's (16-bit length when longLength, else 8-bit; flags and
  // characters), BIFF5's (length and bytes of the workbook's code page).
  bool String(Pieces& p, bool longLength, std::string& out);
  std::string CodePageText(std::string_view bytes);
  // Takes the workbook's code page: the error text for one that cannot be read.
  std::string SetCodePage(std::uint16_t codePage);
  bool IsDateXf(std::uint16_t xf) const {
    if (xf >= m_xfFormats.size()) return false;
    const std::uint16_t format = m_xfFormats[xf];
    const auto custom = m_dateFormats.find(format);
    return custom != m_dateFormats.end() ? custom->second : IsBuiltinDateFormat(format);
  }
  // Adds a cell; false (with the error) when the answer would pass its limits.
  bool Add(XlsSheet& sheet, int row, int col, CellValue value, std::string& error);
  bool AddNumber(XlsSheet& sheet, std::string_view d, double number, std::string& error) {
    CellValue v;
    v.type = CellType::Number;
    v.number = number;
    v.isDate = IsDateXf(Le16(d, 4));
    return Add(sheet, Le16(d, 0), Le16(d, 2), std::move(v), error);
  }

  std::string_view m_stream;
  const std::string& m_name;
  XlsContents& m_book;
  unsigned long long m_maxCells, m_maxText, m_cells = 0, m_text = 0;
  bool m_biff8 = true;
  iconv_t m_iconv = iconv_t(-1);  // the code page's converter (BIFF5); none: Windows Latin 1
  std::uint64_t m_records;          // left of the records' budget
  std::vector<std::string> m_sst;
  std::map<std::uint16_t, bool> m_dateFormats;  // by format index: the workbook's own formats
  std::vector<std::uint16_t> m_xfFormats;       // the format of each cell format, in order
  std::set<std::uint32_t> m_sheetOffsets;        // where each sheet entry starts
  int m_sheetEntries = 0;
};

std::string BiffReader::SetCodePage(std::uint16_t codePage) {
  // The strings of BIFF8 carry their own characters: its code page says nothing of them.
  if (m_biff8) return std::string();
  const char* converter = XlsConverterOf(codePage);
  const iconv_t opened = converter ? iconv_open("UTF-8", converter) : iconv_t(-1);
  if (opened == iconv_t(-1))
    return "工作簿 " + m_name + " 不能读取：不支持的代码页 " + std::to_string(codePage);
  if (m_iconv != iconv_t(-1)) iconv_close(m_iconv);
  m_iconv = opened;
  return std::string();
}

std::string BiffReader::CodePageText(std::string_view bytes) {
  if (m_iconv == iconv_t(-1)) SetCodePage(1252);
  std::string out;
  if (m_iconv != iconv_t(-1)) {
    iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes);
    out.resize(bytes.size() * 4 + 4);
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    // (Converters that combine characters hold the last one back until they are flushed.)
    if (iconv(m_iconv, &from, &fromLeft, &to, &toLeft) != std::size_t(-1) &&
        iconv(m_iconv, nullptr, nullptr, &to, &toLeft) != std::size_t(-1)) {
      out.resize(out.size() - toLeft);
      return out;
    }
    out.clear();
  }
  // Bytes the code page does not have: each its own character of Latin-1.
  for (unsigned char c : bytes) AppendUtf8(out, c);
  return out;
}

bool BiffReader::String(Pieces& p, bool longLength, std::string& out) {
  if (!m_biff8) {
    std::uint16_t count = 0;
    std::uint8_t shortCount = 0;
    if (longLength ? !p.U16(count) : !p.U8(shortCount)) return false;
    if (!longLength) count = shortCount;
    std::string bytes;
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint8_t b = 0;
      if (!p.U8(b)) return false;
      bytes.push_back(char(b));
    }
    out = CodePageText(bytes);
    return true;
  }
  std::uint16_t count = 0;
  std::uint8_t shortCount = 0, flags = 0;
  if (longLength ? !p.U16(count) : !p.U8(shortCount)) return false;
  if (!longLength) count = shortCount;
  if (!p.U8(flags)) return false;
  std::uint16_t runs = 0;
  std::uint32_t extended = 0;
  if ((flags & 0x08) && !p.U16(runs)) return false;
  if ((flags & 0x04) && !p.U32(extended)) return false;
  std::u16string units;
  if (!p.Chars(count, flags & 1, units) || !p.Skip(4ull * runs) || !p.Skip(extended)) return false;
  out = Utf16ToUtf8(units);
  return true;
}

bool BiffReader::Add(XlsSheet& sheet, int row, int col, CellValue value, std::string& error) {
  m_text += value.text.size();
  if ((m_maxCells && ++m_cells > m_maxCells) || (m_maxText && m_text > m_maxText)) {
    m_book.overBudget = true;
    error = OverBudgetText(m_name);
    return false;
  }
  sheet.cells.push_back({row, col, std::move(value)});
  return true;
}

std::string BiffReader::ReadGlobals(std::vector<SheetEntry>& sheets) {
  Records records(m_stream, 0, m_records);
  Record r;
  if (!records.Next(r) || r.type != kBof || r.data.size() < 4)
    return "文件 " + m_name + " 不是可读的 Excel 工作簿（工作簿数据不以文件头开始）";
  const std::uint16_t version = Le16(r.data, 0);
  if (version != 0x0600 && version != 0x0500)
    return "工作簿 " + m_name + " 的版本太旧，不能读取（请用 Excel 97 或更新的格式另存）";
  m_biff8 = version == 0x0600;
  while (records.Next(r)) {
    const std::string_view d = r.data;
    switch (r.type) {
      case kEof:
        return std::string();
      case kFilePass:
        return "工作簿 " + m_name + " 有密码保护";
      case kCodePage:
        if (d.size() >= 2) {
          std::string error = SetCodePage(Le16(d, 0));
          if (!error.empty()) return error;
        }
        break;
      case kDateMode:
        if (d.size() >= 2) m_book.uses1904 = Le16(d, 0) == 1;
        break;
      case kFormat: {
        Pieces p = records.WithContinues(r);
        std::uint16_t index = 0;
        std::string code;
        if (!p.U16(index) || !String(p, m_biff8, code)) return Damaged("数字格式");
        m_dateFormats[index] = IsDateFormatCode(code);
        break;
      }
      case kXf:
        if (d.size() < 4) return Damaged("单元格格式");
        m_xfFormats.push_back(Le16(d, 2));
        break;
      case kSst: {
        Pieces p = records.WithContinues(r);
        std::uint32_t total = 0, unique = 0;
        if (!p.U32(total) || !p.U32(unique)) return Damaged("共享字符串表");
        // The table is held while the sheets are read: charged to the text limit.
        for (std::uint32_t i = 0; i < unique; ++i) {
          std::string text;
          if (!String(p, true, text)) return Damaged("共享字符串表");
          m_text += sizeof(std::string) + text.size();
          if (m_maxText && m_text > m_maxText) {
            m_book.overBudget = true;
            return OverBudgetText(m_name);
          }
          m_sst.push_back(std::move(text));
        }
        break;
      }
      case kBoundSheet: {
        Pieces p = records.WithContinues(r);
        std::uint32_t offset = 0;
        std::uint8_t state = 0, type = 0;
        SheetEntry entry;
        if (!p.U32(offset) || !p.U8(state) || !p.U8(type) || !String(p, false, entry.name))
          return Damaged("工作表目录");
        entry.offset = offset;
        entry.number = ++m_sheetEntries;
        // Each sheet has its own place in the stream: entries that share one are made to read
        // the same records again and again.
        if (!m_sheetOffsets.insert(offset).second)
          return Damaged("工作表目录中第 " + std::to_string(entry.number) + " 个工作表的位置与另一个相同");
        if (type == 0) sheets.push_back(std::move(entry));  // worksheets; no charts or macros
        break;
      }
      default:
        break;
    }
  }
  if (records.Spent()) return Damaged("记录多于数据所能容纳的数量");
  return Damaged(records.Damaged() ? "记录超出了数据的末尾" : "缺少工作簿的结尾");
}

std::string BiffReader::ReadSheet(const SheetEntry& entry) {
  XlsSheet sheet;
  sheet.name = entry.name;
  // The sheet is named by its number, and by its name only as plain text cut short: nothing
  // of the file may turn the sentence around.
  const std::string shown = PlainText(entry.name, 31);
  const std::string where =
      "第 " + std::to_string(entry.number) + " 个工作表" + (shown.empty() ? "" : "「" + shown + "」");
  Records records(m_stream, entry.offset, m_records);
  Record r;
  if (entry.offset >= m_stream.size() || !records.Next(r) || r.type != kBof)
    return Damaged(where + " 的位置");
  int depth = 1;  // charts inside a sheet are streams of their own, between BOF and EOF
  // A formula whose result is text: the STRING record after it holds the text.
  bool pendingString = false;
  int pendingRow = 0, pendingCol = 0;
  std::string error;
  while (depth > 0 && records.Next(r)) {
    const std::string_view d = r.data;
    if (r.type == kBof) {
      ++depth;
      continue;
    }
    if (r.type == kEof) {
      --depth;
      continue;
    }
    if (depth != 1) continue;
    const bool cell = r.type == kNumber || r.type == kRk || r.type == kMulRk ||
                      r.type == kLabelSst || r.type == kLabel || r.type == kRString ||
                      r.type == kBoolErr || r.type == kFormula;
    if (cell) {
      pendingString = false;
      if (d.size() < 6) return Damaged(where + " 的单元格记录");
      if (r.type != kMulRk && Le16(d, 2) > 0xFF)
        return Damaged(where + " 的单元格 " + std::to_string(Le16(d, 0) + 1) + " 行");
    }
    const auto cellName = [&] { return where + " 的单元格 " + CellRef(Le16(d, 0), Le16(d, 2)); };
    switch (r.type) {
      case kNumber:
        if (d.size() < 14) return Damaged(cellName());
        if (!AddNumber(sheet, d, F64(d, 6), error)) return error;
        break;
      case kRk:
        if (d.size() < 10) return Damaged(cellName());
        if (!AddNumber(sheet, d, RkNumber(Le32(d, 6)), error)) return error;
        break;
      case kMulRk: {
        // row, first column, (format, RK) for each column, last column.
        const std::size_t count = (d.size() - 6) / 6;
        if (d.size() < 12 || (d.size() - 6) % 6 != 0 || Le16(d, 2) + count - 1 > 0xFF ||
            Le16(d, d.size() - 2) != Le16(d, 2) + count - 1)
          return Damaged(cellName());
        for (std::size_t i = 0; i < count; ++i) {
          CellValue v;
          v.type = CellType::Number;
          v.number = RkNumber(Le32(d, 4 + 6 * i + 2));
          v.isDate = IsDateXf(Le16(d, 4 + 6 * i));
          if (!Add(sheet, Le16(d, 0), int(Le16(d, 2) + i), std::move(v), error)) return error;
        }
        break;
      }
      case kLabelSst: {
        if (d.size() < 10) return Damaged(cellName());
        const std::uint32_t index = Le32(d, 6);
        if (index >= m_sst.size()) return Damaged(cellName() + " 的共享字符串");
        CellValue v;
        v.type = CellType::String;
        v.text = m_sst[index];
        if (!Add(sheet, Le16(d, 0), Le16(d, 2), std::move(v), error)) return error;
        break;
      }
      case kLabel:
      case kRString: {
        Pieces p = records.WithContinues(r);
        CellValue v;
        v.type = CellType::String;
        if (!p.Skip(6) || !String(p, true, v.text)) return Damaged(cellName());
        if (!Add(sheet, Le16(d, 0), Le16(d, 2), std::move(v), error)) return error;
        break;
      }
      case kBoolErr: {
        if (d.size() < 8) return Damaged(cellName());
        CellValue v;
        if (d[7] == 0) {
          v.type = CellType::Boolean;
          v.number = d[6] != 0 ? 1 : 0;
        } else {
          v.type = CellType::Error;
          v.text = ErrorCode(std::uint8_t(d[6]));
        }
        if (!Add(sheet, Le16(d, 0), Le16(d, 2), std::move(v), error)) return error;
        break;
      }
      case kFormula: {
        // The cached result: a double, or (its last two bytes 0xFFFF) a kind in its first byte.
        if (d.size() < 20) return Damaged(cellName());
        if (Le16(d, 12) != 0xFFFF) {
          if (!AddNumber(sheet, d, F64(d, 6), error)) return error;
          break;
        }
        CellValue v;
        switch (std::uint8_t(d[6])) {
          case 0:  // text, in the STRING record that follows
            pendingString = true;
            pendingRow = Le16(d, 0);
            pendingCol = Le16(d, 2);
            continue;
          case 1:
            v.type = CellType::Boolean;
            v.number = d[8] != 0 ? 1 : 0;
            break;
          case 2:
            v.type = CellType::Error;
            v.text = ErrorCode(std::uint8_t(d[8]));
            break;
          default:  // an empty text: an empty cell
            continue;
        }
        if (!Add(sheet, Le16(d, 0), Le16(d, 2), std::move(v), error)) return error;
        break;
      }
      case kString: {
        if (!pendingString) break;
        pendingString = false;
        Pieces p = records.WithContinues(r);
        CellValue v;
        v.type = CellType::String;
        if (!String(p, true, v.text)) return Damaged(where + " 的单元格 " + CellRef(pendingRow, pendingCol));
        if (!v.text.empty() && !Add(sheet, pendingRow, pendingCol, std::move(v), error)) return error;
        break;
      }
      default:
        break;
    }
  }
  if (records.Spent()) return Damaged(where + " 的记录多于数据所能容纳的数量（工作表相互重叠）");
  if (depth > 0) return Damaged(where + (records.Damaged() ? " 的记录超出了数据的末尾" : " 缺少结尾"));
  m_book.sheets.push_back(std::move(sheet));
  return std::string();
}

std::string BiffReader::Read() {
  std::vector<SheetEntry> sheets;
  std::string error = ReadGlobals(sheets);
  for (std::size_t i = 0; error.empty() && i < sheets.size(); ++i) error = ReadSheet(sheets[i]);
  return error;
}

struct GsfUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GsfPtr = std::unique_ptr<T, GsfUnref>;

}  // namespace

void PrepareXlsParser(void (*outOfMemory)()) {
  // The container library's types are registered now, and its warnings go nowhere: a
  // confined helper may make no call the library's start or its logging would make. Its
  // one fatal message that is no fault of its own, an allocation that failed, is the
  // helper's memory running out.
  static void (*memoryGone)() = nullptr;
  memoryGone = outOfMemory;
  g_log_set_writer_func(
      [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
        if ((level & G_LOG_LEVEL_ERROR) && memoryGone) {
          for (gsize i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0 &&
                std::strstr(static_cast<const char*>(fields[i].value), "failed to allocate"))
              memoryGone();
        }
        return G_LOG_WRITER_HANDLED;
      },
      nullptr, nullptr);
  gsf_init();
  // The container's time stamps are read as times of the helper's zone (fixed by its
  // environment): the zone is looked up now, before the helper is confined, and kept.
  g_date_time_unref(g_date_time_new_from_unix_local(0));
  g_date_time_unref(g_date_time_new_from_unix_utc(0));
  g_type_class_unref(g_type_class_ref(GSF_INFILE_MSOLE_TYPE));
  g_type_class_unref(g_type_class_ref(GSF_INPUT_MEMORY_TYPE));
}

std::string ParseXlsBytes(std::string_view file, const std::string& name, XlsContents& book,
                          unsigned long long maxCells, unsigned long long maxText) {
  book = XlsContents();
  const std::string unreadable = "文件 " + name + " 不是可读的 Excel 工作簿";
  if (file.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    return unreadable + "（它是 .xlsx 格式的工作簿，扩展名却是 .xls）";
  GsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                              gsf_off_t(file.size()), FALSE));
  if (!input) return unreadable + "（已损坏或是其他格式）";
  GError* gerror = nullptr;
  GsfPtr<GsfInfile> container(gsf_infile_msole_new(input.get(), &gerror));
  if (gerror) g_error_free(gerror);
  if (!container) return unreadable + "（已损坏或是其他格式）";
  // The workbook stream: "Workbook" (BIFF8) or "Book" (BIFF5), in any case.
  GsfPtr<GsfInput> stream;
  for (const char* wanted : {"Workbook", "Book"}) {
    const int children = gsf_infile_num_children(container.get());
    for (int i = 0; i < children && !stream; ++i) {
      const char* child = gsf_infile_name_by_index(container.get(), i);
      if (child && g_ascii_strcasecmp(child, wanted) == 0)
        stream.reset(gsf_infile_child_by_index(container.get(), i));
    }
    if (stream) break;
  }
  if (!stream) return unreadable + "（其中没有工作簿数据）";
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || std::uint64_t(size) > file.size()) return unreadable + "（已损坏或是其他格式）";
  std::string bytes(std::size_t(size), '\0');
  if (size > 0 && !gsf_input_read(stream.get(), std::size_t(size), reinterpret_cast<guint8*>(bytes.data())))
    return "工作簿 " + name + " 已损坏（工作簿数据不完整）";
  stream.reset();
  container.reset();
  input.reset();
  std::string error = BiffReader(bytes, name, book, maxCells, maxText).Read();
  if (!error.empty()) {
    const bool over = book.overBudget;
    book = XlsContents();
    book.overBudget = over;
  }
  return error;
}

std::string ParseXlsFile(const char* path, XlsContents& book, unsigned long long maxCells,
                         unsigned long long maxText) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "文件 " + std::string(path) + " 不是可读的 Excel 工作簿（不能读取）";
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseXlsBytes(file, path, book, maxCells, maxText);
}

}  // namespace tarvex::excel
