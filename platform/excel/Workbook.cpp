// Opening workbooks of both formats, and saving XML workbooks.
#include "platform/excel/Workbook.h"
#include "platform/os/ErrorText.h"

#include <cerrno>
#include <freexl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace tarvex::excel {

namespace {

// Limits that keep a damaged or hostile package from exhausting memory.
constexpr unsigned long long kMaxPartBytes = 256ull << 20;
constexpr unsigned long long kMaxPackageBytes = 1024ull << 20;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// Element names are compared without their namespace prefix ("x:row" is "row").
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name) return c;
  return {};
}

template <typename F>
void ForChildren(const pugi::xml_node& node, std::string_view name, F&& f) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name) f(c);
}

// An attribute by its local name ("r:id" is found as "id" with prefix r).
pugi::xml_attribute Attribute(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n = a.name();
    if (n == name) return a;
  }
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n = a.name();
    std::size_t colon = n.find(':');
    if (colon != std::string_view::npos && n.substr(colon + 1) == name) return a;
  }
  return {};
}

// Text of a string item: its t element, or the t elements of its runs (phonetic runs left out).
std::string ItemText(const pugi::xml_node& si) {
  std::string text;
  for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (LocalName(c) == "t") {
      text += c.text().get();
    } else if (LocalName(c) == "r") {
      if (pugi::xml_node t = Child(c, "t")) text += t.text().get();
    }
  }
  return text;
}

bool ParseDouble(std::string_view text, double& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string NumberText(double value) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// The folder part of a zip entry name ("xl/workbook.xml" -> "xl/").
std::string Folder(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of the part that names it.
std::string ResolveTarget(const std::string& base, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base + target;
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string piece;
  while (std::getline(in, piece, '/')) {
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string RelsPart(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

std::string ToXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

bool ValidSheetName(std::string_view name) {
  if (name.empty() || name.size() > 93) return false;  // 31 characters of up to 3 bytes
  std::size_t chars = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars > 31) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of(":\\/?*[]") == std::string_view::npos;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const char* kSheetSkeleton =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/></worksheet>";

const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char* kTypeWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* kTypeSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

}  // namespace

// The zip package of an XML workbook: every part as read, in order, and what saving needs.
struct Workbook::Package {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string workbookPart;
  std::string sharedStringsPart;  // empty when the workbook has none
  std::size_t originalStrings = 0;
  std::map<std::string, int> addedStrings;
  bool sheetsAdded = false;

  std::string* Find(const std::string& name) {
    for (auto& [n, bytes] : parts)
      if (n == name) return &bytes;
    return nullptr;
  }
  void Set(const std::string& name, std::string bytes) {
    if (std::string* p = Find(name))
      *p = std::move(bytes);
    else
      parts.emplace_back(name, std::move(bytes));
  }
  void Remove(const std::string& name) {
    std::erase_if(parts, [&](const auto& p) { return p.first == name; });
  }
};

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::Open(const fs::path& path, std::string* error) {
  std::unique_ptr<Workbook> book(new Workbook());
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    SetError(error, "The workbook " + path.string() + " does not exist.");
    return nullptr;
  }
  bool ok = EndsWithNoCase(path.string(), ".xlsx") ? book->LoadXlsx(path, error)
                                                   : book->LoadXls(path, error);
  if (!ok) return nullptr;
  if (book->m_sheets.empty()) {
    SetError(error, "The workbook " + path.string() + " holds no sheet.");
    return nullptr;
  }
  return book;
}

Sheet* Workbook::GetSheet(int index) {
  if (index < 0 || index >= SheetCount()) return nullptr;
  return m_sheets[index].get();
}

Sheet* Workbook::FindSheet(std::string_view name) {
  for (auto& s : m_sheets)
    if (s->Name() == name) return s.get();
  return nullptr;
}

bool Workbook::IsDateStyle(int style) const {
  return style >= 0 && style < static_cast<int>(m_dateStyles.size()) && m_dateStyles[style];
}

// ---- The binary format --------------------------------------------------------------------

bool Workbook::LoadXls(const fs::path& path, std::string* error) {
  m_format = Format::Xls;
  const void* handle = nullptr;
  int rc = freexl_open(path.c_str(), &handle);
  if (rc != FREEXL_OK) {
    if (handle) freexl_close(handle);
    SetError(error, "The file " + path.string() +
                        " is not a readable Excel workbook (damaged or of another format).");
    return false;
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};

  unsigned int info = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    SetError(error, "The workbook " + path.string() + " is protected by a password.");
    return false;
  }
  if (freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK)
    m_1904 = info == FREEXL_BIFF_DATEMODE_1904;
  unsigned int sheets = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) sheets = 0;
  for (unsigned int s = 0; s < sheets; ++s) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK) {
      SetError(error, "The workbook " + path.string() + " is damaged (sheet " +
                          std::to_string(s + 1) + ").");
      return false;
    }
    std::unique_ptr<Sheet> sheet(new Sheet(this, name ? name : ""));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) rows = cols = 0;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
          SetError(error, "The workbook " + path.string() + " is damaged (cell " +
                              CellRef(int(r), c) + " of sheet " + sheet->Name() + ").");
          return false;
        }
        CellValue value;
        switch (v.type) {
          case FREEXL_CELL_INT:
            value.type = CellType::Number;
            value.number = v.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            value.type = CellType::Number;
            value.number = v.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            value.type = CellType::String;
            value.text = v.value.text_value ? v.value.text_value : "";
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME: {
            // The library gives date cells as text: back to a serial of this workbook.
            DateParts p;
            const char* t = v.value.text_value ? v.value.text_value : "";
            if (v.type == FREEXL_CELL_TIME)
              std::sscanf(t, "%d:%d:%d", &p.hour, &p.minute, &p.second);
            else
              std::sscanf(t, "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
                          &p.second);
            value.type = CellType::Number;
            value.isDate = true;
            try {
              value.number = PackDate(p, m_1904);
            } catch (...) {
              value.number = 0;
            }
            break;
          }
          default:
            continue;
        }
        sheet->m_rows[int(r)].cells[c].value = std::move(value);
      }
    }
    m_sheets.push_back(std::move(sheet));
  }
  return true;
}

// ---- The XML format -----------------------------------------------------------------------

bool Workbook::LoadXlsx(const fs::path& path, std::string* error) {
  m_format = Format::Xlsx;
  const std::string damaged =
      "The file " + path.string() + " is not a readable Excel workbook (damaged or truncated).";
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) {
    SetError(error, damaged);
    return false;
  }
  struct Closer {
    unzFile z;
    ~Closer() { unzClose(z); }
  } closer{zip};
  auto package = std::make_unique<Package>();
  unsigned long long total = 0;
  for (int rc = unzGoToFirstFile(zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip)) {
    if (rc != UNZ_OK) {
      SetError(error, damaged);
      return false;
    }
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMaxPartBytes ||
        (total += info.uncompressed_size) > kMaxPackageBytes ||
        unzOpenCurrentFile(zip) != UNZ_OK) {
      SetError(error, damaged);
      return false;
    }
    std::string bytes(static_cast<std::size_t>(info.uncompressed_size), '\0');
    int got = bytes.empty() ? 0
                            : unzReadCurrentFile(zip, bytes.data(),
                                                 static_cast<unsigned>(bytes.size()));
    char extra;
    int more = unzReadCurrentFile(zip, &extra, 1);
    // Closing checks the CRC of what was read.
    if (unzCloseCurrentFile(zip) != UNZ_OK || got != static_cast<int>(bytes.size()) || more != 0) {
      SetError(error, damaged);
      return false;
    }
    package->parts.emplace_back(name, std::move(bytes));
  }

  auto parse = [&](const std::string& part, pugi::xml_document& doc) {
    std::string* bytes = package->Find(part);
    return bytes && doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default,
                                    pugi::encoding_utf8);
  };
  // The workbook part, from the package relationships.
  pugi::xml_document rels;
  if (!parse("_rels/.rels", rels)) {
    SetError(error, damaged);
    return false;
  }
  ForChildren(Child(rels, "Relationships"), "Relationship", [&](pugi::xml_node r) {
    std::string type = Attribute(r, "Type").as_string();
    if (package->workbookPart.empty() && type.ends_with("/officeDocument"))
      package->workbookPart = ResolveTarget("", Attribute(r, "Target").as_string());
  });
  pugi::xml_document wb;
  if (package->workbookPart.empty() || !parse(package->workbookPart, wb)) {
    SetError(error, damaged);
    return false;
  }
  pugi::xml_node workbook = Child(wb, "workbook");
  std::string pr = Attribute(Child(workbook, "workbookPr"), "date1904").as_string();
  m_1904 = pr == "1" || pr == "true";

  // Targets of the workbook's relationships.
  const std::string base = Folder(package->workbookPart);
  std::map<std::string, std::pair<std::string, std::string>> targets;  // id -> type, part
  pugi::xml_document wbRels;
  if (parse(RelsPart(package->workbookPart), wbRels)) {
    ForChildren(Child(wbRels, "Relationships"), "Relationship", [&](pugi::xml_node r) {
      std::string type = Attribute(r, "Type").as_string();
      std::string part = ResolveTarget(base, Attribute(r, "Target").as_string());
      targets[Attribute(r, "Id").as_string()] = {type, part};
      if (type.ends_with("/sharedStrings")) package->sharedStringsPart = part;
    });
  }

  // Shared strings.
  if (!package->sharedStringsPart.empty()) {
    pugi::xml_document sst;
    if (!parse(package->sharedStringsPart, sst)) {
      SetError(error, damaged);
      return false;
    }
    ForChildren(Child(sst, "sst"), "si",
                [&](pugi::xml_node si) { m_sharedStrings.push_back(ItemText(si)); });
    package->originalStrings = m_sharedStrings.size();
  }

  // Styles: which cell formats show dates.
  for (const auto& [id, target] : targets) {
    if (!target.first.ends_with("/styles")) continue;
    pugi::xml_document styles;
    if (!parse(target.second, styles)) break;
    pugi::xml_node sheet = Child(styles, "styleSheet");
    std::map<int, bool> custom;
    ForChildren(Child(sheet, "numFmts"), "numFmt", [&](pugi::xml_node f) {
      custom[Attribute(f, "numFmtId").as_int()] =
          IsDateFormatCode(Attribute(f, "formatCode").as_string());
    });
    ForChildren(Child(sheet, "cellXfs"), "xf", [&](pugi::xml_node xf) {
      int id = Attribute(xf, "numFmtId").as_int();
      auto c = custom.find(id);
      m_dateStyles.push_back(c != custom.end() ? c->second : IsBuiltinDateFormat(id));
    });
    break;
  }

  // Sheets, in the workbook's order (chart sheets and other kinds are left out).
  bool bad = false;
  ForChildren(Child(workbook, "sheets"), "sheet", [&](pugi::xml_node s) {
    if (bad) return;
    auto t = targets.find(Attribute(s, "id").as_string());
    if (t == targets.end() || !t->second.first.ends_with("/worksheet")) return;
    pugi::xml_document doc;
    if (!parse(t->second.second, doc)) {
      bad = true;
      return;
    }
    std::unique_ptr<Sheet> sheet(new Sheet(this, Attribute(s, "name").as_string()));
    sheet->m_part = t->second.second;
    pugi::xml_node ws = Child(doc, "worksheet");
    int nextRow = 0;
    ForChildren(Child(ws, "sheetData"), "row", [&](pugi::xml_node rowNode) {
      int r = Attribute(rowNode, "r").as_int(nextRow + 1) - 1;
      if (r < 0 || r >= 1048576) {
        bad = true;
        return;
      }
      nextRow = r + 1;
      Sheet::Row& row = sheet->m_rows[r];
      for (pugi::xml_attribute a = rowNode.first_attribute(); a; a = a.next_attribute()) {
        std::string_view n = a.name();
        if (n != "r" && n != "spans") row.attributes.emplace_back(a.name(), a.value());
      }
      int nextCol = 0;
      ForChildren(rowNode, "c", [&](pugi::xml_node c) {
        int cr = r, cc = nextCol;
        if (pugi::xml_attribute ref = Attribute(c, "r")) {
          if (!ParseCellRef(ref.value(), cr, cc) || cr != r) {
            bad = true;
            return;
          }
        }
        nextCol = cc + 1;
        Sheet::StoredCell cell;
        if (pugi::xml_attribute st = Attribute(c, "s")) cell.style = st.as_int();
        std::string t = Attribute(c, "t").as_string();
        pugi::xml_node v = Child(c, "v");
        std::string vt = v.text().get();
        if (pugi::xml_node f = Child(c, "f"); f && !Attribute(f, "t")) cell.formula = f.text().get();
        if (t == "s") {
          double number = -1;
          int index = -1;
          if (!v || !ParseDouble(vt, number) || number < 0 ||
              number >= static_cast<double>(m_sharedStrings.size()) ||
              (index = static_cast<int>(number)) != number) {
            bad = true;
            return;
          }
          cell.value = CellValue{CellType::String, 0, m_sharedStrings[index], false};
          cell.sst = index;
        } else if (t == "inlineStr") {
          cell.value = CellValue{CellType::String, 0, ItemText(Child(c, "is")), false};
        } else if (t == "str") {
          cell.value = CellValue{CellType::String, 0, vt, false};
          cell.resultType = "str";
        } else if (t == "b") {
          cell.value = CellValue{CellType::Boolean, vt == "1" ? 1.0 : 0.0, {}, false};
        } else if (t == "e") {
          cell.value = CellValue{CellType::Error, 0, vt, false};
        } else if (v) {
          double number = 0;
          if (!ParseDouble(vt, number)) {
            bad = true;
            return;
          }
          cell.value = CellValue{CellType::Number, number, {}, IsDateStyle(cell.style)};
        }
        if (cell.value.type == CellType::Empty && cell.style < 0) return;
        row.cells[cc] = std::move(cell);
      });
    });
    ForChildren(Child(ws, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
      std::string ref = Attribute(m, "ref").as_string();
      std::size_t colon = ref.find(':');
      MergeRange range;
      if (colon == std::string::npos ||
          !ParseCellRef(std::string_view(ref).substr(0, colon), range.firstRow, range.firstCol) ||
          !ParseCellRef(std::string_view(ref).substr(colon + 1), range.lastRow, range.lastCol))
        return;
      sheet->m_merges.push_back(range);
    });
    m_sheets.push_back(std::move(sheet));
  });
  if (bad) {
    SetError(error, damaged);
    return false;
  }
  m_package = std::move(package);
  return true;
}

int Workbook::AddSharedString(const std::string& text) {
  auto it = m_package->addedStrings.find(text);
  if (it != m_package->addedStrings.end()) return it->second;
  int index = static_cast<int>(m_sharedStrings.size());
  m_sharedStrings.push_back(text);
  m_package->addedStrings.emplace(text, index);
  return index;
}

Sheet* Workbook::AddSheet(std::string_view name) {
  if (ReadOnly() || !m_package || !ValidSheetName(name)) return nullptr;
  for (auto& s : m_sheets)
    if (SameNoCase(s->Name(), name)) return nullptr;
  std::set<std::string> used;
  for (auto& [part, bytes] : m_package->parts) used.insert(part);
  std::string part;
  for (int n = 1;; ++n) {
    part = Folder(m_package->workbookPart) + "worksheets/sheet" + std::to_string(n) + ".xml";
    if (!used.count(part)) break;
  }
  m_package->Set(part, kSheetSkeleton);
  std::unique_ptr<Sheet> sheet(new Sheet(this, std::string(name)));
  sheet->m_part = part;
  sheet->m_dirty = true;
  m_sheets.push_back(std::move(sheet));
  m_package->sheetsAdded = true;
  return m_sheets.back().get();
}

// The sheet's part with its cells, dimension and merged ranges written from the model; the
// rest of the part (columns, views, page set-up...) stays as it was.
std::string Workbook::SheetXml(Sheet& sheet) {
  pugi::xml_document doc;
  std::string* bytes = m_package->Find(sheet.m_part);
  if (!bytes || !doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_full,
                                 pugi::encoding_utf8))
    doc.load_string(kSheetSkeleton);
  pugi::xml_node ws = Child(doc, "worksheet");
  std::string ns;  // the prefix the part uses for its elements
  {
    std::string_view n = ws.name();
    std::size_t colon = n.find(':');
    if (colon != std::string_view::npos) ns = std::string(n.substr(0, colon + 1));
  }
  auto name = [&](const char* local) { return ns + local; };

  pugi::xml_node data = Child(ws, "sheetData");
  if (!data) data = ws.append_child(name("sheetData").c_str());
  while (data.first_child()) data.remove_child(data.first_child());
  int minRow = -1, maxRow = -1, minCol = -1, maxCol = -1;
  for (auto& [r, row] : sheet.m_rows) {
    if (row.cells.empty() && row.attributes.empty()) continue;
    pugi::xml_node rowNode = data.append_child(name("row").c_str());
    rowNode.append_attribute("r") = r + 1;
    for (auto& [n, v] : row.attributes) rowNode.append_attribute(n.c_str()) = v.c_str();
    for (auto& [c, cell] : row.cells) {
      pugi::xml_node cn = rowNode.append_child(name("c").c_str());
      cn.append_attribute("r") = CellRef(r, c).c_str();
      if (cell.style >= 0) cn.append_attribute("s") = cell.style;
      if (minRow < 0 || r < minRow) minRow = r;
      maxRow = std::max(maxRow, r);
      if (minCol < 0 || c < minCol) minCol = c;
      maxCol = std::max(maxCol, c);
      const CellValue& v = cell.value;
      if (!cell.formula.empty()) {
        if (!cell.resultType.empty()) cn.append_attribute("t") = cell.resultType.c_str();
        else if (v.type == CellType::Boolean) cn.append_attribute("t") = "b";
        else if (v.type == CellType::Error) cn.append_attribute("t") = "e";
        cn.append_child(name("f").c_str()).text() = cell.formula.c_str();
        if (v.type == CellType::String || v.type == CellType::Error)
          cn.append_child(name("v").c_str()).text() = v.text.c_str();
        else if (v.type != CellType::Empty)
          cn.append_child(name("v").c_str()).text() = NumberText(v.number).c_str();
        continue;
      }
      switch (v.type) {
        case CellType::Empty:
          break;
        case CellType::Number:
          cn.append_child(name("v").c_str()).text() = NumberText(v.number).c_str();
          break;
        case CellType::String: {
          int index = cell.sst >= 0 ? cell.sst : AddSharedString(v.text);
          cell.sst = index;
          cn.append_attribute("t") = "s";
          cn.append_child(name("v").c_str()).text() = index;
          break;
        }
        case CellType::Boolean:
          cn.append_attribute("t") = "b";
          cn.append_child(name("v").c_str()).text() = v.number != 0 ? "1" : "0";
          break;
        case CellType::Error:
          cn.append_attribute("t") = "e";
          cn.append_child(name("v").c_str()).text() = v.text.c_str();
          break;
      }
    }
  }

  // The used range.
  std::string ref = minRow < 0 ? "A1"
                               : (minRow == maxRow && minCol == maxCol
                                      ? CellRef(minRow, minCol)
                                      : CellRef(minRow, minCol) + ":" + CellRef(maxRow, maxCol));
  pugi::xml_node dim = Child(ws, "dimension");
  if (!dim) dim = ws.prepend_child(name("dimension").c_str());
  if (pugi::xml_attribute a = dim.attribute("ref"))
    a.set_value(ref.c_str());
  else
    dim.append_attribute("ref") = ref.c_str();

  // Merged ranges, in their place in the element order of a worksheet.
  pugi::xml_node merges = Child(ws, "mergeCells");
  if (sheet.m_merges.empty()) {
    if (merges) ws.remove_child(merges);
  } else {
    if (!merges) {
      pugi::xml_node after = data;
      for (const char* prior : {"sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios",
                                "autoFilter", "sortState", "dataConsolidate", "customSheetViews"})
        if (pugi::xml_node p = Child(ws, prior)) after = p;
      merges = ws.insert_child_after(name("mergeCells").c_str(), after);
    }
    while (merges.first_child()) merges.remove_child(merges.first_child());
    merges.remove_attribute("count");
    merges.append_attribute("count") = static_cast<unsigned>(sheet.m_merges.size());
    for (const MergeRange& m : sheet.m_merges)
      merges.append_child(name("mergeCell").c_str()).append_attribute("ref") =
          (CellRef(m.firstRow, m.firstCol) + ":" + CellRef(m.lastRow, m.lastCol)).c_str();
  }
  return ToXml(doc);
}

bool Workbook::Save(const fs::path& path, std::string* error) {
  if (ReadOnly() || !m_package) {
    SetError(error, "Only workbooks of the .xlsx format can be saved.");
    return false;
  }
  Package& pkg = *m_package;
  std::vector<std::pair<std::string, std::string>> changed;  // parts to replace
  bool anySheetChanged = false;
  for (auto& sheet : m_sheets)
    if (sheet->m_dirty) {
      changed.emplace_back(sheet->m_part, SheetXml(*sheet));
      anySheetChanged = true;
    }

  auto load = [&](const std::string& part, pugi::xml_document& doc) {
    std::string* bytes = pkg.Find(part);
    return bytes && doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_full,
                                    pugi::encoding_utf8);
  };
  std::vector<std::string> removed;
  pugi::xml_document types, wb, wbRels;
  bool typesChanged = false, wbChanged = false, relsChanged = false;
  const std::string relsPart = RelsPart(pkg.workbookPart);
  if (!load("[Content_Types].xml", types) || !load(pkg.workbookPart, wb)) {
    SetError(error, "The workbook's package is incomplete; it cannot be saved.");
    return false;
  }
  if (!load(relsPart, wbRels)) {
    wbRels.load_string(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
    relsChanged = true;
  }
  pugi::xml_node relRoot = Child(wbRels, "Relationships");
  auto newRelId = [&]() {
    std::set<std::string> ids;
    ForChildren(relRoot, "Relationship",
                [&](pugi::xml_node r) { ids.insert(Attribute(r, "Id").as_string()); });
    for (int n = 1;; ++n)
      if (!ids.count("rId" + std::to_string(n))) return "rId" + std::to_string(n);
  };
  auto addOverride = [&](const std::string& part, const char* type) {
    pugi::xml_node root = Child(types, "Types");
    pugi::xml_node o = root.append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type;
    typesChanged = true;
  };
  auto relTarget = [&](const std::string& part) {
    std::string base = Folder(pkg.workbookPart);
    return part.starts_with(base) ? part.substr(base.size()) : "/" + part;
  };

  // The calculation chain lists formula cells by position; after an edit Excel rebuilds it.
  if (anySheetChanged) {
    ForChildren(relRoot, "Relationship", [&](pugi::xml_node r) {
      if (std::string(Attribute(r, "Type").as_string()).ends_with("/calcChain"))
        removed.push_back(ResolveTarget(Folder(pkg.workbookPart), Attribute(r, "Target").as_string()));
    });
    for (const std::string& part : removed) {
      for (pugi::xml_node r = relRoot.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (ResolveTarget(Folder(pkg.workbookPart), Attribute(r, "Target").as_string()) == part) {
          relRoot.remove_child(r);
          relsChanged = true;
        }
        r = next;
      }
      pugi::xml_node root = Child(types, "Types");
      for (pugi::xml_node o = root.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        if (std::string(Attribute(o, "PartName").as_string()) == "/" + part) {
          root.remove_child(o);
          typesChanged = true;
        }
        o = next;
      }
    }
  }

  // New sheets: the workbook lists them, its relationships and the content types name them.
  if (pkg.sheetsAdded) {
    pugi::xml_node workbook = Child(wb, "workbook");
    pugi::xml_node sheets = Child(workbook, "sheets");
    std::set<std::string> listed;
    unsigned maxId = 0;
    ForChildren(sheets, "sheet", [&](pugi::xml_node s) {
      listed.insert(Attribute(s, "name").as_string());
      maxId = std::max(maxId, Attribute(s, "sheetId").as_uint());
    });
    std::string prefix;
    {
      std::string_view n = sheets.name();
      std::size_t colon = n.find(':');
      if (colon != std::string_view::npos) prefix = std::string(n.substr(0, colon + 1));
    }
    for (auto& sheet : m_sheets) {
      if (listed.count(sheet->Name())) continue;
      std::string id = newRelId();
      pugi::xml_node rel = relRoot.append_child("Relationship");
      rel.append_attribute("Id") = id.c_str();
      rel.append_attribute("Type") = kRelWorksheet;
      rel.append_attribute("Target") = relTarget(sheet->m_part).c_str();
      pugi::xml_node s = sheets.append_child((prefix + "sheet").c_str());
      s.append_attribute("name") = sheet->Name().c_str();
      s.append_attribute("sheetId") = ++maxId;
      if (!workbook.attribute("xmlns:r"))
        workbook.append_attribute("xmlns:r") =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
      s.append_attribute("r:id") = id.c_str();
      addOverride(sheet->m_part, kTypeWorksheet);
      relsChanged = wbChanged = true;
    }
    pkg.sheetsAdded = false;
  }

  // Texts written since the workbook was read join the shared strings.
  if (m_sharedStrings.size() > pkg.originalStrings) {
    pugi::xml_document sst;
    if (pkg.sharedStringsPart.empty()) {
      pkg.sharedStringsPart = Folder(pkg.workbookPart) + "sharedStrings.xml";
      sst.load_string(
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
      pugi::xml_node rel = relRoot.append_child("Relationship");
      rel.append_attribute("Id") = newRelId().c_str();
      rel.append_attribute("Type") = kRelSharedStrings;
      rel.append_attribute("Target") = relTarget(pkg.sharedStringsPart).c_str();
      addOverride(pkg.sharedStringsPart, kTypeSharedStrings);
      relsChanged = true;
    } else if (!load(pkg.sharedStringsPart, sst)) {
      SetError(error, "The workbook's shared strings cannot be read; it cannot be saved.");
      return false;
    }
    pugi::xml_node root = Child(sst, "sst");
    std::string prefix;
    {
      std::string_view n = root.name();
      std::size_t colon = n.find(':');
      if (colon != std::string_view::npos) prefix = std::string(n.substr(0, colon + 1));
    }
    for (std::size_t i = pkg.originalStrings; i < m_sharedStrings.size(); ++i) {
      pugi::xml_node t = root.append_child((prefix + "si").c_str()).append_child((prefix + "t").c_str());
      const std::string& text = m_sharedStrings[i];
      if (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                            std::isspace(static_cast<unsigned char>(text.back()))))
        t.append_attribute("xml:space") = "preserve";
      t.text() = text.c_str();
    }
    root.remove_attribute("uniqueCount");
    root.append_attribute("uniqueCount") = static_cast<unsigned>(m_sharedStrings.size());
    root.remove_attribute("count");
    changed.emplace_back(pkg.sharedStringsPart, ToXml(sst));
    pkg.originalStrings = m_sharedStrings.size();
    pkg.addedStrings.clear();
  }
  if (typesChanged) changed.emplace_back("[Content_Types].xml", ToXml(types));
  if (wbChanged) changed.emplace_back(pkg.workbookPart, ToXml(wb));
  if (relsChanged) changed.emplace_back(relsPart, ToXml(wbRels));

  for (auto& [part, bytes] : changed) pkg.Set(part, std::move(bytes));
  for (const std::string& part : removed) pkg.Remove(part);
  for (auto& sheet : m_sheets) sheet->m_dirty = false;

  // Write beside the target and rename over it.
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) target = fs::canonical(path, ec);
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(getpid());
  errno = 0;
  zipFile zip = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(errno));
    return false;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  zip_fileinfo info{};
  info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
  bool ok = true;
  errno = 0;
  for (auto& [part, bytes] : pkg.parts) {
    ok = zipOpenNewFileInZip64(zip, part.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         (bytes.empty() ||
          zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK) &&
         zipCloseFileInZip(zip) == ZIP_OK;
    if (!ok) break;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  int cause = ok ? 0 : errno;
  if (ok) {
    fs::rename(tmp, target, ec);
    ok = !ec;
    if (ec) cause = ec.value();
  }
  if (!ok) {
    fs::remove(tmp, ec);
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(cause));
    return false;
  }
  return true;
}

}  // namespace tarvex::excel
