// Reading a worksheet of an XML workbook.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/excel/Package.h"

namespace tarvex::excel {

namespace {

// Reads "YYYY-MM-DD", optionally followed by "THH:MM[:SS[.fff]]", or a time alone
// ("HH:MM[:SS[.fff]]", on day 0), as the XML format writes dates held as text; a zone mark
// ("Z") is allowed and ignored. False for anything else.
bool ParseIsoDate(std::string_view text, DateParts& parts) {
  std::size_t at = 0;
  auto number = [&](std::size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    out = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      const char c = text[at + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    at += digits;
    return true;
  };
  auto sign = [&](char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  parts = DateParts();
  const bool hasDate = text.size() >= 10 && text[4] == '-';
  if (hasDate) {
    if (!number(4, parts.year) || !sign('-') || !number(2, parts.month) || !sign('-') || !number(2, parts.day))
      return false;
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31) return false;
    if (at == text.size()) return true;
    if (!sign('T')) return false;
  } else {
    (void)sign('T');  // a time alone: year 0
  }
  if (!number(2, parts.hour) || !sign(':') || !number(2, parts.minute)) return false;
  if (sign(':')) {
    if (!number(2, parts.second)) return false;
    if (sign('.')) {
      int scale = 100;
      const std::size_t first = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        parts.millisecond += (text[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
      if (at == first) return false;
    }
  }
  (void)sign('Z');
  return at == text.size() && parts.hour < 24 && parts.minute < 60 && parts.second < 60;
}

}  // namespace

// The reader of a worksheet's XML events: its cells kept in a sheet, or its rows handed to a
// reader. A block of rows read on a worker has a parser of its own, which keeps the block's rows
// in the order of the file (inOrder) in a sheet of the block's own.
struct Workbook::SheetParser {
  SheetParser(Workbook* b, Sheet* s, RowReader* r, ReadMeter* m) : book(b), meter(m), sheet(s), reader(r) {}
  Workbook* book;
  ReadMeter* meter;
  Sheet* sheet;
  RowReader* reader;             // takes the rows instead of the sheet, when set
  // A block's rows, when set: inOrder's first inOrderUsed (the rest are kept for their room).
  std::vector<std::pair<int, Sheet::Row>>* inOrder = nullptr;
  std::size_t inOrderUsed = 0;
  Sheet::Row handed;             // the row being read for the reader
  std::vector<RowCell> handedCells;
  XML_Parser xml = nullptr;
  bool bad = false;
  bool inSheetData = false;
  Sheet::Row* row = nullptr;
  std::size_t lastRowCells = 0;
  int rowIndex = -1, nextRow = 0, nextCol = 0;
  // The cell being read.
  bool inCell = false, hasV = false, hasF = false, sharedF = false, inIs = false, inRph = false;
  int cellCol = 0, style = -1;
  // The cell's t attribute: s, inlineStr, str, b, e, or any other (a number).
  enum class Type : char { Other, Shared, Inline, Str, Bool, Error, Date } type = Type::Other;
  std::string v, f, inlineText;
  std::string* capture = nullptr;

  static std::string_view Local(const XML_Char* name) { return XmlLocal(name); }
  static bool Prefixed(std::string_view n, std::string_view name) { return XmlPrefixed(n, name); }
  static const XML_Char* Attr(const XML_Char** atts, std::string_view name) { return XmlAttr(atts, name); }
  // A cell's r, s and t attributes, as Attr finds them, in one pass.
  static void CellAttrs(const XML_Char** atts, const XML_Char* found[3]) {
    static constexpr std::string_view kNames[3] = {"r", "s", "t"};
    const XML_Char* prefixed[3] = {nullptr, nullptr, nullptr};
    found[0] = found[1] = found[2] = nullptr;
    for (int i = 0; atts[i]; i += 2) {
      const XML_Char* n = atts[i];
      if (n[0] && !n[1]) {
        for (int k = 0; k < 3; ++k)
          if (n[0] == kNames[k][0] && !found[k]) found[k] = atts[i + 1];
        continue;
      }
      for (int k = 0; k < 3; ++k)
        if (!prefixed[k] && Prefixed(n, kNames[k])) prefixed[k] = atts[i + 1];
    }
    for (int k = 0; k < 3; ++k)
      if (!found[k]) found[k] = prefixed[k];
  }
  static Type TypeOf(std::string_view text) {
    if (text.data() == nullptr) return Type::Other;
    if (text == "s") return Type::Shared;
    if (text == "inlineStr") return Type::Inline;
    if (text == "str") return Type::Str;
    if (text == "b") return Type::Bool;
    if (text == "e") return Type::Error;
    if (text == "d") return Type::Date;
    return Type::Other;
  }
  void Fail() {
    bad = true;
    if (xml) XML_StopParser(xml, XML_FALSE);
  }
  // The answer of a charge to the read's budget (meter->Room, meter->Hold): false (the read
  // then fails) past it.
  bool Held(bool charged) {
    if (!charged) Fail();
    return charged;
  }
  void Start(const XML_Char* el, const XML_Char** atts) {
    if (bad) return;
    // A cell and its value or inline text, the bulk of a sheet, without a prefix.
    if (el[0] == 'c' && !el[1] && row) return StartCell(atts);
    if (el[0] == 'v' && !el[1] && inCell && !inIs) {
      hasV = true;
      capture = &v;
      return;
    }
    if (el[0] == 't' && !el[1] && inIs && !inRph) {
      capture = &inlineText;
      return;
    }
    std::string_view name = Local(el);
    if (name == "sheetData") {
      inSheetData = true;
    } else if (inSheetData && name == "row") {
      const XML_Char* r = Attr(atts, "r");
      int index = nextRow;
      if (r) {
        double number = 0;
        if (!ParseDouble(r, number) || number != std::floor(number)) return Fail();
        index = number >= 1 && number <= 1048576 ? static_cast<int>(number) - 1 : -1;
      }
      if (index < 0 || index >= 1048576) return Fail();
      rowIndex = index;
      nextRow = index + 1;
      nextCol = 0;
      if (inOrder) {
        if (inOrderUsed == inOrder->size()) {
          if (!Held(meter->Room(*inOrder))) return;
          inOrder->emplace_back();
        }
        auto& [number, kept] = (*inOrder)[inOrderUsed++];
        number = index;
        kept.cells.clear();
        kept.attributes.clear();
        row = &kept;
      } else if (reader) {
        // The reader keeps what each row gives it: a row handed over is held as a cell.
        if (!Held(meter->Hold(sizeof(Sheet::StoredCell)))) return;
        handed.cells.clear();
        handed.attributes.clear();
        row = &handed;
      } else {
        if (!Held(meter->Hold(kMapNodeBytes + sizeof(std::pair<const int, Sheet::Row>)))) return;
        row = &sheet->m_rows.emplace_hint(sheet->m_rows.end(), index, Sheet::Row{})->second;
      }
      for (int i = 0; atts[i]; i += 2) {
        std::string_view n = atts[i];
        if (n == "r" || n == "spans") continue;
        if (!Held(meter->Room(row->attributes)) ||
            !Held(meter->Hold(ReadMeter::StringBytes(n.size()) + ReadMeter::StringBytes(std::strlen(atts[i + 1])))))
          return;
        row->attributes.emplace_back(atts[i], atts[i + 1]);
      }
    } else if (row && name == "c") {
      StartCell(atts);
    } else if (inCell && !inIs && name == "v") {
      hasV = true;
      capture = &v;
    } else if (inCell && !inIs && name == "f") {
      hasF = true;
      sharedF = Attr(atts, "t") != nullptr;
      capture = &f;
    } else if (inCell && name == "is") {
      inIs = true;
    } else if (inIs && name == "rPh") {
      inRph = true;
    } else if (inIs && !inRph && name == "t") {
      capture = &inlineText;
    } else if (reader && !inSheetData && name == "dimension") {
      // "A1:Z86401" or a single cell: its last row.
      const XML_Char* refText = Attr(atts, "ref");
      std::string_view ref = refText ? refText : "";
      const std::size_t colon = ref.find(':');
      int lastRow = 0, lastCol = 0;
      if (ParseCellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), lastRow, lastCol))
        reader->Dimension(lastRow);
    } else if (name == "mergeCell") {
      const XML_Char* refText = Attr(atts, "ref");
      std::string_view ref = refText ? refText : "";
      std::size_t colon = ref.find(':');
      MergeRange range;
      if (colon != std::string_view::npos &&
          ParseCellRef(ref.substr(0, colon), range.firstRow, range.firstCol) &&
          ParseCellRef(ref.substr(colon + 1), range.lastRow, range.lastCol)) {
        if (!Held(meter->Room(sheet->m_merges))) return;
        sheet->m_merges.push_back(range);
      }
    }
  }
  void StartCell(const XML_Char** atts) {
    const XML_Char* found[3];
    CellAttrs(atts, found);
    std::string_view texts[3];
    for (int k = 0; k < 3; ++k)
      if (found[k]) texts[k] = found[k];
    StartCell(texts);
  }
  // A cell's start from its r, s and t attributes (each null-terminated; a view without data:
  // absent).
  void StartCell(const std::string_view found[3]) {
    int cr = rowIndex, cc = nextCol;
    if (found[0].data() && (!ParseCellRef(found[0], cr, cc) || cr != rowIndex)) return Fail();
    nextCol = cc + 1;
    inCell = true;
    cellCol = cc;
    style = found[1].data() ? std::atoi(found[1].data()) : -1;
    type = TypeOf(found[2]);
    hasV = hasF = sharedF = inIs = inRph = false;
    v.clear();
    f.clear();
    inlineText.clear();
  }
  // The common cell of a sheet, <c r=".." s=".." t=".."><v>..</v></c> or <c .../> (any of the
  // three attributes, each once, plain values), read at xml[i] without the general scan:
  // the same starts, text and ends as the scan would give, through the meter as there.
  // Where it ends in xml; npos (nothing read) for any other form, or one cut at xml's end.
  std::size_t CommonCell(std::string_view xml, std::size_t i) {
    constexpr std::size_t kNone = std::string_view::npos;
    if (!row || xml[i + 1] != 'c') return kNone;
    const std::size_t n = xml.size();
    char values[3][24];
    std::string_view found[3];
    bool seen[3] = {false, false, false}, selfClosing = false;
    std::size_t at = i + 2;
    for (;;) {
      if (at >= n) return kNone;
      if (xml[at] == '>') {
        ++at;
        break;
      }
      if (xml[at] == '/') {
        if (at + 1 >= n || xml[at + 1] != '>') return kNone;
        selfClosing = true;
        at += 2;
        break;
      }
      if (xml[at] != ' ') return kNone;
      while (at < n && xml[at] == ' ') ++at;
      if (at + 3 >= n) return kNone;
      if (xml[at] == '>' || xml[at] == '/') continue;
      const int k = xml[at] == 'r' ? 0 : xml[at] == 's' ? 1 : xml[at] == 't' ? 2 : -1;
      if (k < 0 || seen[k] || xml[at + 1] != '=' || (xml[at + 2] != '"' && xml[at + 2] != '\'')) return kNone;
      const char quote = xml[at + 2];
      const std::size_t from = at + 3;
      std::size_t end = from;
      for (; end < n && xml[end] != quote; ++end) {
        const char c = xml[end];
        if (end - from >= sizeof values[k] - 1 || c == '&' || c == '<' || c == '\r' || c == '\n' || c == '\t')
          return kNone;
      }
      if (end >= n) return kNone;
      std::memcpy(values[k], xml.data() + from, end - from);
      values[k][end - from] = '\0';
      seen[k] = true;
      found[k] = std::string_view(values[k], end - from);
      at = end + 1;
    }
    std::string_view value;
    std::size_t after = at;
    if (!selfClosing) {
      // <v>, the value without entities or carriage returns, </v></c>.
      if (xml.substr(at, 3) != "<v>") return kNone;
      const std::size_t lt = FindShort(xml, '<', at + 3);
      if (lt == kNone || xml.substr(lt, 8) != "</v></c>") return kNone;
      value = xml.substr(at + 3, lt - at - 3);
      for (const char c : value)
        if (c == '&' || c == '\r') return kNone;
      after = lt + 8;
    }
    if (!meter->Enter()) {
      Fail();
      return after;
    }
    // As Start("c") with these attributes (row is set).
    if (!bad) StartCell(found);
    if (bad) return after;
    if (!selfClosing) {
      if (!meter->Enter()) {
        Fail();
        return after;
      }
      const char* noAtts[1] = {nullptr};
      Start("v", noAtts);
      if (bad) return after;
      if (!value.empty() && capture && Held(meter->Room(*capture, value.size()))) capture->append(value);
      if (bad) return after;
      meter->Leave();
      End("v");
    }
    meter->Leave();
    End("c");
    return after;
  }
  void End(const XML_Char* el) {
    capture = nullptr;
    // A cell's end and its value's or inline text's, without a prefix.
    if ((el[0] == 'v' || el[0] == 't') && !el[1]) return;
    if (el[0] == 'c' && !el[1]) {
      if (inCell) {
        inCell = false;
        EndCell();
      }
      return;
    }
    std::string_view name = Local(el);
    if (name == "sheetData") {
      inSheetData = false;
    } else if (name == "row" && row) {
      Sheet::OrderCells(*row);
      if (!row->cells.empty()) lastRowCells = row->cells.size();
      // The reader is handed the cells that hold a value (a cell kept for its style alone is
      // none), and no row that holds none.
      if (reader && !HandRow(rowIndex, *row, *sheet)) {
        row = nullptr;
        return;
      }
      if (reader) {
        // The row's own texts and formulas went with it (or with its end).
        sheet->m_texts.clear();
        sheet->m_formulas.clear();
      }
      row = nullptr;
    } else if (name == "rPh") {
      inRph = false;
    } else if (name == "is") {
      inIs = false;
    } else if (name == "c" && inCell) {
      inCell = false;
      EndCell();
    }
  }
  // Hands a row to the reader, the cells that hold a value (a cell kept for its style alone is
  // none) with their texts from texts' sheet; a row that holds none is not handed. False (the
  // read then fails) when the reader stops it or the budget is reached.
  bool HandRow(int index, const Sheet::Row& handedRow, const Sheet& texts) {
    if (!Sheet::FirstValue(handedRow)) return true;
    handedCells.clear();
    if (!Held(meter->Room(handedCells, handedRow.cells.size()))) return false;
    for (const Sheet::StoredCell& c : handedRow.cells) {
      if (!Sheet::HoldsValue(c)) continue;
      RowCell cell;
      cell.col = c.col;
      cell.view.type = c.type;
      cell.view.number = c.number;
      cell.view.isDate = c.isDate;
      if (c.type == CellType::String || c.type == CellType::Error) cell.view.text = texts.TextOf(c);
      handedCells.push_back(cell);
    }
    if (!reader->Row(*book, index, handedCells)) {
      Fail();
      return false;
    }
    return true;
  }
  // Reads a piece of the content of sheetData (whole tags; open holds what is open between
  // pieces) with the scanner, each element through the meter: ScanElements' answer (false: the
  // scanner cannot read it). closing ends the content (*endAt: where).
  bool Scan(std::string_view xml, ScanState& open, std::string_view closing, std::size_t* endAt) {
    return ScanElements(
        xml, *meter, open, closing, endAt,
        [&](const char* el, const char** atts) {
          if (!meter->Enter()) return Fail();
          Start(el, atts);
        },
        [&](const char* el) {
          meter->Leave();
          End(el);
        },
        [&](std::string_view text) {
          if (capture && Held(meter->Room(*capture, text.size()))) capture->append(text);
        },
        [&] { return bad; }, [&](std::string_view text, std::size_t at) { return CommonCell(text, at); });
  }
  void EndCell() {
    Sheet::StoredCell cell;
    cell.col = cellCol;
    cell.style = style;
    const std::string_view value = TrimNumberSpace(v);
    bool text = false;
    if (hasF && value.empty() && type != Type::Inline) {
      // A formula whose value was never calculated (as some writers leave it): no value.
    } else if ((value.empty() && (type == Type::Other || type == Type::Shared || type == Type::Date || type == Type::Bool)) ||
               (type == Type::Str && v.empty())) {
      // <v></v> or no value, or a formula whose result is the empty text: an empty cell (its
      // style and formula, if any, kept).
    } else if (type == Type::Shared) {
      double number = -1;
      if (!hasV || !ParseDouble(v, number) || number < 0 ||
          number >= static_cast<double>(book->m_sharedStrings.size()) ||
          static_cast<int>(number) != number)
        return Fail();
      cell.type = CellType::String;
      cell.text = static_cast<int>(number);
      cell.shared = true;
    } else if (type == Type::Inline) {
      text = true;
      cell.type = CellType::String;
    } else if (type == Type::Str) {
      text = true;
      cell.type = CellType::String;
    } else if (type == Type::Bool) {
      cell.type = CellType::Boolean;
      cell.number = value == "1" ? 1.0 : 0.0;
    } else if (type == Type::Error) {
      text = true;
      cell.type = CellType::Error;
    } else if (type == Type::Date) {
      // A date and time written as text (ISO 8601): the number of the workbook's system.
      DateParts parts;
      if (!ParseIsoDate(value, parts)) return Fail();
      cell.type = CellType::Number;
      cell.number = parts.year == 0 ? (parts.hour * 3600.0 + parts.minute * 60.0 + parts.second +
                                       parts.millisecond / 1000.0) / 86400.0
                                    : PackDate(parts, book->m_1904);
      cell.isDate = true;
    } else if (hasV) {
      double number = 0;
      if (!ParseDouble(v, number)) return Fail();
      cell.type = CellType::Number;
      cell.number = number;
      cell.isDate = book->IsDateStyle(style);
    }
    const bool formula = hasF && !sharedF && !f.empty();
    if (cell.type == CellType::Empty && cell.style < 0 && !formula) return;
    const std::string& textOf = type == Type::Inline ? inlineText : v;
    if (formula && (!Held(meter->Room(sheet->m_formulas)) || !Held(meter->Hold(ReadMeter::StringBytes(f.size()))))) return;
    if (text && (!Held(meter->Room(sheet->m_texts.bytes, textOf.size())) || !Held(meter->Room(sheet->m_texts.ends)))) return;
    // Rows of a sheet mostly hold as many cells as the one before: room for them at once
    // when the first comes.
    const std::size_t room = row->cells.empty() ? std::max<std::size_t>(lastRowCells, 1) : 1;
    if (!Held(meter->Room(row->cells, room))) return;
    if (row->cells.capacity() < room) row->cells.reserve(room);
    // The reader keeps what each row gives it: a cell handed over is held as kept.
    if (reader && !Held(meter->Hold(sizeof(Sheet::StoredCell) + textOf.size() * text))) return;
    if (formula) {
      cell.formula = static_cast<int>(sheet->m_formulas.size());
      sheet->m_formulas.push_back({f, type == Type::Str ? "str" : ""});
    }
    Sheet::StoredCell& slot = Sheet::ReadSlot(*row, cellCol);
    slot = cell;
    if (text) sheet->SetCellText(slot, cell.type, textOf);
  }
};

SheetBlockPlan SheetBlockPlan::OfMachine() {
  SheetBlockPlan p;
  // Beside the read's thread, which takes the blocks, and the one that unpacks the part.
  const unsigned cores = std::thread::hardware_concurrency();
  p.workers = cores >= 4 ? static_cast<int>(std::min(3u, cores - 2)) : 0;
  if (const char* named = std::getenv("TARVEX_SHEET_WORKERS"); named && *named)
    p.workers = std::clamp(std::atoi(named), 0, 64);
  p.blockBytes = 256 << 10;
  p.fromBytes = 4ull << 20;  // some milliseconds of reading
  return p;
}

// The rows of a large sheet read on a few workers. The content of sheetData, as it is
// unpacked, is cut into blocks just before a row's start tag; each worker reads a block whole
// into a sheet of the block's own, within a share of the read's budget, and the read's thread
// takes the blocks in order: into the sheet, or handed row by row to the reader. A block whose
// first row carries no number (it follows the row before) is read only once the block before
// it has been taken, from the row that block ended at; the rows of a block with its number
// are numbered the same wherever the blocks are cut. A block the scanner cannot read whole
// (an unknown form, a cut inside an element, a damage) or rows that come out of order into a
// kept sheet make the blocks give up (Refused): the sheet is then read again on the read's
// thread, which finds whatever the blocks could not.
class Workbook::SheetBlocks {
 public:
  SheetBlocks(Workbook& book, Sheet& sheet, SheetParser& parser, std::string_view closing, const SheetBlockPlan& plan)
      : m_book(book),
        m_sheet(sheet),
        m_parser(parser),
        m_meter(*book.m_meter),
        m_closing(closing),
        m_endTag("</" + std::string(closing)),
        m_endSearch(m_endTag.begin(), m_endTag.end()),
        m_keyAt(m_endTag.rfind('h') == std::string::npos ? 0 : m_endTag.rfind('h')),
        m_plan(plan),
        m_depth(book.m_meter->Depth()) {
    // Rows take the prefix of sheetData ("x:sheetData" -> "<x:row").
    const std::size_t colon = closing.find(':');
    m_rowTag = "<" + std::string(colon == std::string_view::npos ? "" : closing.substr(0, colon + 1)) + "row";
    try {
      for (int i = 0; i < plan.workers; ++i) m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      m_refused = true;
    }
  }
  ~SheetBlocks() {
    {
      std::lock_guard lock(m_mutex);
      m_quit = true;
    }
    m_queued.notify_all();
    for (std::thread& t : m_workers) t.join();
    // The blocks' XML was held by the read; each block gives back its share as it goes.
    std::uint64_t held = m_pending.capacity();
    for (const auto& b : m_inFlight) held += b->text.capacity();
    for (const auto& b : m_spare) held += b->text.capacity();
    m_meter.Free(held);
  }
  SheetBlocks(const SheetBlocks&) = delete;
  SheetBlocks& operator=(const SheetBlocks&) = delete;

  bool Refused() const { return m_refused; }
  // Where the content ends in xml (whole tags): the end tag of sheetData, npos before it.
  // Every byte of the sheet passes here on the read's thread: the tag is looked for by its
  // 'h', which the cells of numbers and shared strings never hold (memchr skips them at the
  // memory's speed); content that holds it often is searched by the general search instead.
  std::size_t ContentEnd(std::string_view xml) const {
    const char* const begin = xml.data();
    const char* const end = begin + xml.size();
    const char key = m_endTag[m_keyAt];
    std::size_t misses = 0;
    for (const char* at = begin + std::min(m_keyAt, xml.size()); at < end;) {
      const char* hit = static_cast<const char*>(std::memchr(at, key, std::size_t(end - at)));
      if (!hit) return std::string_view::npos;
      const std::size_t start = std::size_t(hit - begin) - m_keyAt;
      if (EndTagAt(xml, start)) return start;
      at = hit + 1;
      if (++misses > 64 && misses * 64 > std::size_t(hit - begin)) return SearchEnd(xml, start + 1);
    }
    return std::string_view::npos;
  }
  // Takes more of the content (whole tags); false when the read stopped or the blocks gave up.
  bool Feed(std::string_view xml) {
    if (m_refused || !m_meter.Room(m_pending, xml.size())) return false;
    m_pending.append(xml);
    if (m_pending.size() < m_plan.blockBytes) return true;
    const std::size_t cut = LastRowStart(m_pending);
    if (cut == std::string_view::npos || cut == 0) {
      // A row longer than any real one: the blocks give up rather than hold it.
      if (m_pending.size() > 64 * m_plan.blockBytes) m_refused = true;
      return !m_refused;
    }
    return Submit(m_pending, cut);
  }
  // The content has ended: the rest of it read and every block taken.
  bool Finish() {
    if (m_refused || !Submit(m_pending, m_pending.size())) return false;
    while (!m_inFlight.empty())
      if (!TakeOldest()) return false;
    return true;
  }

 private:
  struct Block {
    std::string text;
    int startRow = 0;  // the number of a first row without its own
    std::unique_ptr<Sheet> sheet;
    std::vector<std::pair<int, Sheet::Row>> rows;  // the first rowsUsed read, the rest kept for their room
    std::size_t rowsUsed = 0;
    std::uint64_t room = 0;  // the bytes rows hold from blocks before
    std::optional<ReadMeter> meter;
    enum class State { Queued, Read, Refused, Stopped } state = State::Queued;
    int nextRow = 0;  // the row after the block's last
  };

  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // Whether sheetData's end tag is at xml[at], followed by what ends its name.
  bool EndTagAt(std::string_view xml, std::size_t at) const {
    const std::size_t after = at + m_endTag.size();
    return after < xml.size() && xml.compare(at, m_endTag.size(), m_endTag) == 0 &&
           (xml[after] == '>' || Space(xml[after]));
  }
  // ContentEnd's answer from xml[from] on, by the general search.
  std::size_t SearchEnd(std::string_view xml, std::size_t from) const {
    for (auto at = xml.begin() + std::ptrdiff_t(from);;) {
      at = std::search(at, xml.end(), m_endSearch);
      if (at == xml.end()) return std::string_view::npos;
      const std::size_t start = std::size_t(at - xml.begin());
      if (EndTagAt(xml, start)) return start;
      ++at;
    }
  }
  // Whether a row's start tag is at xml[at].
  bool RowAt(std::string_view xml, std::size_t at) const {
    const std::size_t after = at + m_rowTag.size();
    return xml.compare(at, m_rowTag.size(), m_rowTag) == 0 && after < xml.size() &&
           (Space(xml[after]) || xml[after] == '>' || xml[after] == '/');
  }
  std::size_t LastRowStart(std::string_view xml) const {
    for (std::size_t at = xml.size(); at > 0;) {
      at = xml.rfind(m_rowTag, at - 1);
      if (at == std::string_view::npos) return at;
      if (RowAt(xml, at)) return at;
    }
    return std::string_view::npos;
  }
  // Whether xml starts (after spaces) with a row's start tag that carries its number.
  bool StartsNumbered(std::string_view xml) const {
    std::size_t at = 0;
    while (at < xml.size() && Space(xml[at])) ++at;
    if (!RowAt(xml, at)) return false;
    char quote = 0;
    for (std::size_t i = at + m_rowTag.size(); i < xml.size(); ++i) {
      const char c = xml[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return false;
      } else if (c == 'r' && Space(xml[i - 1])) {
        std::size_t k = i + 1;
        while (k < xml.size() && Space(xml[k])) ++k;
        if (k < xml.size() && xml[k] == '=') return true;
      }
    }
    return false;
  }

  // Queues the first size bytes of text as a block and keeps the rest in text.
  bool Submit(std::string& text, std::size_t size) {
    if (m_refused) return false;
    // A block whose first row follows the one before waits for it to be taken.
    const bool numbered = StartsNumbered(std::string_view(text).substr(0, size));
    while (!m_inFlight.empty() &&
           (!numbered || m_inFlight.size() > std::size_t(m_plan.workers)))
      if (!TakeOldest()) return false;
    std::unique_ptr<Block> block;
    if (!m_spare.empty()) {
      block = std::move(m_spare.back());
      m_spare.pop_back();
    } else {
      block = std::make_unique<Block>();
      block->sheet.reset(new Sheet(&m_book, std::string()));
    }
    // The block takes text's buffer, and text the block's old one with what follows the block
    // (a row at most): the XML is copied once, into text, on this thread. The blocks in flight
    // hold little more than their XML.
    block->text.clear();
    if (!m_meter.Room(block->text, text.size() - size)) return false;
    block->text.swap(text);
    text.assign(block->text, size);
    block->text.resize(size);
    block->startRow = m_nextRow;
    block->state = Block::State::Queued;
    block->meter.emplace(m_meter, m_depth);
    Block* queued = block.get();
    m_inFlight.push_back(std::move(block));
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(queued);
    }
    m_queued.notify_one();
    return true;
  }

  // Waits for the oldest block (asking the read's cancel check meanwhile) and takes it.
  bool TakeOldest() {
    Block& b = *m_inFlight.front();
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        if (m_done.wait_for(lock, std::chrono::milliseconds(10), [&] { return b.state != Block::State::Queued; }))
          break;
      }
      if (m_meter.AskCancel() || m_meter.Stopped()) return false;
    }
    if (m_meter.Stopped() || b.state == Block::State::Stopped) return false;
    if (b.state == Block::State::Refused) {
      m_refused = true;
      return false;
    }
    if (!Take(b)) return false;
    m_nextRow = b.nextRow;
    // The rows' room is kept for the next block this one carries.
    b.room = b.rows.capacity() * sizeof(b.rows[0]);
    for (const auto& [index, row] : b.rows)
      b.room += row.cells.capacity() * sizeof(Sheet::StoredCell) + row.attributes.capacity() * sizeof(row.attributes[0]);
    b.sheet->m_texts.clear();
    b.sheet->m_formulas.clear();
    b.meter.reset();
    m_spare.push_back(std::move(m_inFlight.front()));
    m_inFlight.pop_front();
    return true;
  }

  // A read block's rows into the sheet or to the reader, charged to the read as the rows read
  // on its thread are.
  bool Take(Block& b) {
    Sheet& own = *b.sheet;
    if (m_parser.reader) {
      for (std::size_t i = 0; i < b.rowsUsed; ++i) {
        const auto& [index, row] = b.rows[i];
        // The reader keeps what each row gives it: held as the row's cells.
        std::uint64_t kept = sizeof(Sheet::StoredCell) * (1 + row.cells.size());
        for (const Sheet::StoredCell& c : row.cells)
          if (!c.shared && (c.type == CellType::String || c.type == CellType::Error)) kept += own.TextOf(c).size();
        if (!m_parser.Held(m_meter.Hold(kept)) || !m_parser.HandRow(index, row, own)) return false;
      }
      return true;
    }
    const int textBase = static_cast<int>(m_sheet.m_texts.size());
    const int formulaBase = static_cast<int>(m_sheet.m_formulas.size());
    for (std::size_t i = 0; i < b.rowsUsed; ++i) {
      const auto& [index, row] = b.rows[i];
      // Rows out of order (or given twice) are put together as the read of the whole finds them.
      if (!m_sheet.m_rows.empty() && index <= m_sheet.m_rows.rbegin()->first) {
        m_refused = true;
        return false;
      }
      // The sheet takes a copy made on this thread: the block keeps its rows' room for the
      // next block it carries (memory a worker takes and frees is slow to come by again).
      std::uint64_t bytes = kMapNodeBytes + sizeof(std::pair<const int, Sheet::Row>) +
                            row.cells.size() * sizeof(Sheet::StoredCell) +
                            row.attributes.size() * sizeof(row.attributes[0]);
      for (const auto& [name, value] : row.attributes)
        bytes += ReadMeter::StringBytes(name.size()) + ReadMeter::StringBytes(value.size());
      if (!m_meter.Hold(bytes)) return false;
      Sheet::Row& kept = m_sheet.m_rows.emplace_hint(m_sheet.m_rows.end(), index, Sheet::Row{})->second;
      kept.attributes = row.attributes;
      kept.cells.reserve(row.cells.size());
      for (Sheet::StoredCell c : row.cells) {
        if (!c.shared && c.text >= 0) c.text += textBase;
        if (c.formula >= 0) c.formula += formulaBase;
        kept.cells.push_back(c);
      }
    }
    Sheet::Texts& texts = m_sheet.m_texts;
    if (!m_meter.Room(texts.bytes, own.m_texts.bytes.size()) || !m_meter.Room(texts.ends, own.m_texts.size()))
      return false;
    const std::size_t bytesBase = texts.bytes.size();
    texts.bytes.append(own.m_texts.bytes);
    for (std::size_t end : own.m_texts.ends) texts.ends.push_back(bytesBase + end);
    if (!own.m_formulas.empty()) {
      if (!m_meter.Room(m_sheet.m_formulas, own.m_formulas.size())) return false;
      for (Sheet::Formula& f : own.m_formulas) {
        if (!m_meter.Hold(ReadMeter::StringBytes(f.text.size()))) return false;
        m_sheet.m_formulas.push_back(std::move(f));
      }
    }
    return true;
  }

  // A worker: reads the blocks queued, each whole, within the block's share of the budget.
  void Work() {
    for (;;) {
      Block* b = nullptr;
      {
        std::unique_lock lock(m_mutex);
        m_queued.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit) return;
        b = m_queue.front();
        m_queue.pop_front();
      }
      SheetParser parser(&m_book, b->sheet.get(), nullptr, &*b->meter);
      parser.inOrder = &b->rows;
      parser.inSheetData = true;
      parser.nextRow = b->startRow;
      ScanState open;
      std::size_t endAt = std::string_view::npos;
      const bool read = b->meter->Hold(b->room) && parser.Scan(b->text, open, m_closing, &endAt);
      const Block::State state = b->meter->Stopped() ? Block::State::Stopped
                                 : read && !parser.bad && open.empty() && endAt == std::string_view::npos
                                     ? Block::State::Read
                                     : Block::State::Refused;
      b->nextRow = parser.nextRow;
      b->rowsUsed = parser.inOrderUsed;
      {
        std::lock_guard lock(m_mutex);
        b->state = state;
      }
      m_done.notify_all();
    }
  }

  Workbook& m_book;
  Sheet& m_sheet;
  SheetParser& m_parser;  // the read's own: hands rows to its reader
  ReadMeter& m_meter;
  std::string m_closing, m_endTag, m_rowTag;
  std::boyer_moore_horspool_searcher<std::string::const_iterator> m_endSearch;
  std::size_t m_keyAt;  // where the 'h' of "sheetData" is in m_endTag
  SheetBlockPlan m_plan;
  int m_depth;  // of sheetData
  std::string m_pending;  // content not yet in a block
  int m_nextRow = 0;      // the row after the last block taken
  bool m_refused = false;
  std::deque<std::unique_ptr<Block>> m_inFlight;  // in the order of the part
  std::vector<std::unique_ptr<Block>> m_spare;
  std::mutex m_mutex;
  std::condition_variable m_queued, m_done;
  std::deque<Block*> m_queue;
  bool m_quit = false;
  std::vector<std::thread> m_workers;
};

// A worksheet's cells and merged ranges, read from its part as a stream of XML events, so that
// a large sheet costs its cells and no document tree.
bool Workbook::LoadXlsxSheet(Sheet& sheet, const std::string& part, RowReader* rows) {
  // Expat over what source hands over (by default the whole part as a stream).
  auto runExpat = [&](SheetParser& parser, auto&& source) {
    return ParseWithExpat(
        *m_meter, &parser, &parser.xml,
        [](void* data, const XML_Char* el, const XML_Char** atts) {
          static_cast<SheetParser*>(data)->Start(el, atts);
        },
        [](void* data, const XML_Char* el) { static_cast<SheetParser*>(data)->End(el); },
        [](void* data, const XML_Char* s, int len) {
          SheetParser* p = static_cast<SheetParser*>(data);
          if (p->capture && p->Held(p->meter->Room(*p->capture, std::size_t(len))))
            p->capture->append(s, static_cast<std::size_t>(len));
        },
        parser.bad, source);
  };

  // The cells of a sheet are the bulk of it: the sheetData element is read by a small scanner
  // of its own (elements, attributes, text and the predefined and numeric entities), the rest
  // of the part by expat, all as the part is unpacked. Anything the scanner does not expect
  // (comments, CDATA, unknown entities, unbalanced tags) hands the whole part to expat instead.
  ReadMeter& meter = *m_meter;
  // What the sheet's read leaves held from here on: its cells, texts and what a reader took.
  const std::uint64_t heldBefore = meter.Held();
  // Gives back what a read that gave up held, for the sheet to be read again from the start.
  auto forget = [&] {
    sheet.m_rows.clear();
    sheet.m_merges.clear();
    sheet.m_texts.clear();
    sheet.m_formulas.clear();
    meter.Free(meter.Held() - std::min(meter.Held(), heldBefore));
    if (rows) rows->Restart();
  };
  bool ok = false, scanned = false;
  // The scanner's read of the part, its rows in blocks on workers (inBlocks) or on this thread:
  // 1 read, 0 refused (the part is to be read another way), -1 failed.
  auto scan = [&](bool inBlocks) -> int {
    SheetParser parser(this, &sheet, rows, m_meter.get());
    std::optional<SheetBlocks> blocks;
    std::string buffer;  // unpacked bytes not yet read
    enum class Phase { Head, Body, Tail } phase = Phase::Head;
    std::size_t from = 0;
    std::string name;
    ScanState open;
    bool refused = false;  // the scanner cannot read this part
    ok = runExpat(parser, [&](auto& sink) {
      // How a piece of the body given to scanBody ends: cut anywhere (more follows), just
      // before a '<' (more follows), or at the part's end.
      enum class Ends { Cut, BeforeTag, Part };
      // Reads the body in xml up to its last '<' (the whole of it unless cut); false stops the
      // read. rest is where what was not read begins (the body's end, once it has come).
      auto scanBody = [&](std::string_view xml, Ends ends, std::size_t& rest) {
        rest = 0;
        // Pieces end before a '<', so that no tag or text is cut.
        const std::size_t lt = ends != Ends::Cut ? xml.size() : xml.rfind('<');
        if (lt == std::string::npos || lt == 0) {
          if (ends == Ends::Part) refused = true;
          return ends != Ends::Part;
        }
        if (inBlocks) {
          if (!blocks) blocks.emplace(*this, sheet, parser, name, m_blockPlan);
          const std::string_view whole = xml.substr(0, lt);
          const std::size_t end = blocks->ContentEnd(whole);
          if (!blocks->Feed(whole.substr(0, end))) {
            refused = blocks->Refused();
            return false;
          }
          if (end == std::string_view::npos) {
            if (ends == Ends::Part) refused = true;
            rest = lt;
            return ends != Ends::Part;
          }
          if (!blocks->Finish()) {
            refused = blocks->Refused();
            return false;
          }
          parser.inSheetData = false;
          scanned = true;
          rest = end;
          phase = Phase::Tail;
          return true;
        }
        std::size_t endAt = std::string_view::npos;
        // Each element goes through the read's meter (its budget, nesting and cancel check).
        const bool read = parser.Scan(xml.substr(0, lt), open, name, &endAt);
        if (parser.bad || meter.Stopped()) return false;
        if (!read || (ends == Ends::Part && endAt == std::string_view::npos)) {
          refused = true;
          return false;
        }
        if (endAt == std::string_view::npos) {
          rest = lt;
          return true;
        }
        parser.inSheetData = false;
        scanned = true;
        rest = endAt;
        phase = Phase::Tail;
        return true;
      };
      // Reads what buffer holds so far (ends: how it ends).
      auto advance = [&](Ends ends) {
        if (phase == Phase::Head) {
          std::size_t bodyStart = 0;
          const int found = FindSheetDataStart(buffer, from, ends == Ends::Part, bodyStart, name);
          if (found < 0) refused = true;
          if (found <= 0) return !refused;
          if (!sink(buffer.data(), bodyStart)) return false;
          buffer.erase(0, bodyStart);
          parser.inSheetData = true;
          phase = Phase::Body;
        }
        return ReadBufferedBody(
            buffer, [&] { return phase == Phase::Body; },
            [&](std::string_view xml, std::size_t& rest) { return scanBody(xml, ends, rest); }, sink);
      };
      auto piece = [&](const char* data, std::size_t size) {
        if (phase != Phase::Body) {
          if (!meter.Room(buffer, size)) return false;
          buffer.append(data, size);
          return advance(Ends::Cut);
        }
        return ReadBodyPiece(
            buffer, std::string_view(data, size), [&] { return phase == Phase::Body; },
            [&](std::size_t n) { return meter.Room(buffer, n); }, [&] { return advance(Ends::BeforeTag); },
            [&](std::string_view xml, std::size_t& rest) { return scanBody(xml, Ends::Cut, rest); }, sink);
      };
      return m_package->Stream(part, piece) && advance(Ends::Part);
    });
    blocks.reset();
    if (parser.bad || meter.Stopped()) return -1;
    if (refused) scanned = false;
    // The scratch of the scan is freed with this block.
    meter.Free(buffer.capacity() + open.names.capacity() + open.decoded.capacity() +
               open.storage.capacity() +
               sizeof(std::size_t) * (open.starts.capacity() + open.offsets.capacity()) +
               sizeof(const char*) * open.atts.capacity());
    return scanned ? 1 : 0;
  };
  if (m_package->Fits(part)) {
    // A large sheet's rows in blocks on workers, unless they give up.
    const SheetBlockPlan& plan = m_blockPlan;
    Package::Part* found = m_package->Find(part);
    int got = 0;
    if (plan.workers > 0 && found && found->size >= plan.fromBytes) {
      got = scan(true);
      if (got == 0) forget();
    }
    if (got == 0) got = scan(false);
    if (got < 0) return false;
    scanned = got > 0;
  }
  if (!scanned) {
    // Read again by expat from the start: what the scanner held is given back.
    forget();
    SheetParser parser(this, &sheet, rows, m_meter.get());
    ok = runExpat(parser, [&](auto& sink) { return m_package->Stream(part, sink); });
  }
  for (auto& [index, row] : sheet.m_rows) row.cells.shrink_to_fit();
  return ok;
}

}  // namespace tarvex::excel
