// Editing an XML workbook's package (new sheets, new shared strings) and saving it.
#include <minizip/ioapi.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "platform/excel/Package.h"
#include "platform/excel/WorkbookInternal.h"
#include "platform/os/ErrorText.h"
#include "platform/os/FileReplace.h"
#include "platform/text/TextCodec.h"

namespace fs = std::filesystem;

namespace tarvex::excel {

namespace {

using tarvex::text::EqualsNoCase;

// Element names are compared without their namespace prefix ("x:row" is "row").
std::string_view LocalName(const pugi::xml_node& node) {
  // The view points into the document's own memory, so it may be used only while the node lives
  // and keeps its name. A null node has an empty name, which comes back empty.
  std::string_view name = node.name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children only and returns the first match. With no match the result is a null
// node, on which pugixml calls do nothing and return further null nodes, so lookups can be chained
// and tested at the end.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name) return c;
  return {};
}

// The next sibling is read after f returns, so f must not remove the node it is given. Callers
// that delete collect what they need first, as Save does for the calculation chain.
template <typename F>
void ForChildren(const pugi::xml_node& node, std::string_view name, F&& f) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name) f(c);
}

// An attribute by its local name ("r:id" is found as "id" with prefix r).
pugi::xml_attribute Attribute(const pugi::xml_node& node, std::string_view name) {
  // An unprefixed match wins wherever it stands: on an element with both "r:id" and "id", asking
  // for "id" gives the plain one. Prefixed names are tried only in the second pass.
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

// Without a precision, to_chars gives the shortest text that reads back as the same double and
// ignores the locale, so 0.1 becomes "0.1" and never "0,1". It writes no terminating zero, hence
// the string is built from the two pointers.
std::string NumberText(double value) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// Raw format adds no indentation or line breaks, so no white space gets between elements that had
// none.
std::string ToXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Takes UTF-8 and applies Excel's rules for a sheet name. An apostrophe is refused only at either
// end; inside the name it is allowed.
bool ValidSheetName(std::string_view name) {
  if (name.empty() || name.size() > 93) return false;  // 31 characters of up to 3 bytes
  std::size_t chars = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted. "é" is C3 A9: C3 counts, A9
  // masked with C0 gives 80 and does not, so the two bytes make one character.
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars > 31) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of(":\\/?*[]") == std::string_view::npos;
}

// A new sheet starts as this text, and SheetXml later fills its empty sheetData and corrects the
// dimension. The elements stand in the order the worksheet schema requires.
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

// The zip writer's output: the descriptor of the replacement's new file (its opaque), never a
// name; the other file functions are the library's own, on the stream opened here.
voidpf OpenSavingDescriptor(voidpf opaque, const void*, int) {
  // The zip library closes the stream when it finishes, and the descriptor with it. Working on a
  // duplicate leaves the replacement's own descriptor open for the commit that follows.
  const int fd = ::dup(*static_cast<const int*>(opaque));
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, "wb");
  // The stream owns the duplicate only if fdopen succeeded; otherwise it has to be closed here or
  // it would leak.
  if (!stream) ::close(fd);
  return stream;
}

}  // namespace

// Returns the position of the text in the shared strings, which is what a cell stores. Equal texts
// added between two saves share one entry. Entries must only ever be appended: with 10 strings
// present a new text gets 10, and Save writes it at that same place in the part.
int Workbook::AddSharedString(const std::string& text) {
  auto it = m_package->addedStrings.find(text);
  if (it != m_package->addedStrings.end()) return it->second;
  int index = static_cast<int>(m_sharedStrings.size());
  m_sharedStrings.push_back(text);
  m_package->addedStrings.emplace(text, index);
  return index;
}

// Returns null for a read-only workbook, an invalid name or one already used in any letter case.
// The workbook keeps ownership; the pointer stays good when more sheets are added, because the
// list holds pointers and not the sheets themselves.
Sheet* Workbook::AddSheet(std::string_view name) {
  if (ReadOnly() || !m_package || !ValidSheetName(name)) return nullptr;
  for (auto& s : m_sheets)
    if (EqualsNoCase(s->Name(), name)) return nullptr;
  std::set<std::string> used;
  for (const Package::Part& p : m_package->parts) used.insert(p.name);
  std::string part;
  // Takes the lowest free number. With the workbook in "xl/" and sheet1.xml and sheet3.xml
  // present, the new part is "xl/worksheets/sheet2.xml".
  for (int n = 1;; ++n) {
    part = Folder(m_package->workbookPart) + "worksheets/sheet" + std::to_string(n) + ".xml";
    if (!used.count(part)) break;
  }
  // The part goes into the package at once, so the next call sees its name as taken and SheetXml
  // has a document to load. Listing it in the workbook is left to Save, which sheetsAdded tells to
  // do so.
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
  // Besides producing text this changes the model: string cells not yet shared are moved to the
  // shared strings. Save therefore has to call it before it writes that part.
  pugi::xml_document doc;
  std::string bytes;
  if (!m_package->Read(sheet.m_part, bytes) ||
      !doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full, pugi::encoding_utf8))
    doc.load_string(kSheetSkeleton);
  pugi::xml_node ws = Child(doc, "worksheet");
  std::string ns;  // the prefix the part uses for its elements
  {
    std::string_view n = ws.name();
    std::size_t colon = n.find(':');
    // The colon is kept, so ns is "x:" or empty and can be put straight before a local name. An
    // element added without the part's prefix could fall outside the worksheet namespace and not
    // be recognised.
    if (colon != std::string_view::npos) ns = std::string(n.substr(0, colon + 1));
  }
  auto name = [&](const char* local) { return ns + local; };

  pugi::xml_node data = Child(ws, "sheetData");
  if (!data) data = ws.append_child(name("sheetData").c_str());
  while (data.first_child()) data.remove_child(data.first_child());
  // -1 means no cell seen yet. Only cells move these bounds, including empty ones that carry just
  // a style; a row with attributes alone does not.
  int minRow = -1, maxRow = -1, minCol = -1, maxCol = -1;
  for (auto& [r, row] : sheet.m_rows) {
    // A row without cells is still written if it has attributes, or those attributes would be
    // lost.
    if (row.cells.empty() && row.attributes.empty()) continue;
    pugi::xml_node rowNode = data.append_child(name("row").c_str());
    // Rows and columns count from 0 in the model and rows from 1 in the file, so row 0 is written
    // as "1".
    rowNode.append_attribute("r") = r + 1;
    for (auto& [n, v] : row.attributes) rowNode.append_attribute(n.c_str()) = v.c_str();
    // Nothing is sorted here: cells go out in the order the row holds them, so the row must
    // already be in column order.
    for (Sheet::StoredCell& cell : row.cells) {
      const int c = cell.col;
      pugi::xml_node cn = rowNode.append_child(name("c").c_str());
      cn.append_attribute("r") = CellRef(r, c).c_str();
      if (cell.style >= 0) cn.append_attribute("s") = cell.style;
      if (minRow < 0 || r < minRow) minRow = r;
      maxRow = std::max(maxRow, r);
      if (minCol < 0 || c < minCol) minCol = c;
      maxCol = std::max(maxCol, c);
      const std::string text(sheet.TextOf(cell));
      // A negative index means no formula. An index beyond the list is treated the same way, and
      // the cell is then written as a plain value.
      if (cell.formula >= 0 && std::size_t(cell.formula) < sheet.m_formulas.size()) {
        const Sheet::Formula& formula = sheet.m_formulas[std::size_t(cell.formula)];
        if (!formula.resultType.empty()) cn.append_attribute("t") = formula.resultType.c_str();
        else if (cell.type == CellType::Boolean) cn.append_attribute("t") = "b";
        else if (cell.type == CellType::Error) cn.append_attribute("t") = "e";
        cn.append_child(name("f").c_str()).text() = formula.text.c_str();
        // The last result is stored beside the formula. Text goes into v as it is, not as a shared
        // string index, so formula cells never pass through AddSharedString.
        if (cell.type == CellType::String || cell.type == CellType::Error)
          cn.append_child(name("v").c_str()).text() = text.c_str();
        else if (cell.type != CellType::Empty)
          cn.append_child(name("v").c_str()).text() = NumberText(cell.number).c_str();
        // The switch below would add a second v, and for some types a second t attribute.
        continue;
      }
      switch (cell.type) {
        case CellType::Empty:
          break;
        case CellType::Number:
          cn.append_child(name("v").c_str()).text() = NumberText(cell.number).c_str();
          break;
        case CellType::String: {
          // What cell.text means depends on the shared flag: when set, it is already the index in
          // the shared strings. Otherwise the text is added and the cell switched over, so a later
          // save reuses the index instead of adding the text again.
          int index = cell.shared ? cell.text : AddSharedString(text);
          cell.text = index;
          cell.shared = true;
          cn.append_attribute("t") = "s";
          cn.append_child(name("v").c_str()).text() = index;
          break;
        }
        case CellType::Boolean:
          cn.append_attribute("t") = "b";
          cn.append_child(name("v").c_str()).text() = cell.number != 0 ? "1" : "0";
          break;
        case CellType::Error:
          cn.append_attribute("t") = "e";
          cn.append_child(name("v").c_str()).text() = text.c_str();
          break;
      }
    }
  }

  // The used range.
  std::string ref = minRow < 0 ? "A1"
                               : (minRow == maxRow && minCol == maxCol
                                      ? CellRef(minRow, minCol)
                                      : CellRef(minRow, minCol) + ":" + CellRef(maxRow, maxCol));
  // Cells from row 2, column 1 to row 4, column 2 give "B3:C5"; a single cell gives "B3" without a
  // colon, and a sheet without cells "A1".
  pugi::xml_node dim = Child(ws, "dimension");
  if (!dim) dim = ws.prepend_child(name("dimension").c_str());
  if (pugi::xml_attribute a = dim.attribute("ref"))
    a.set_value(ref.c_str());
  else
    dim.append_attribute("ref") = ref.c_str();

  // Merged ranges, in their place in the element order of a worksheet.
  pugi::xml_node merges = Child(ws, "mergeCells");
  // The schema wants at least one range inside mergeCells, so with none left the whole element
  // goes.
  if (sheet.m_merges.empty()) {
    if (merges) ws.remove_child(merges);
  } else {
    if (!merges) {
      // The names are listed in schema order and the last one present wins. A sheet with
      // sheetProtection and autoFilter gets mergeCells after autoFilter; one with neither gets it
      // right after sheetData.
      pugi::xml_node after = data;
      for (const char* prior : {"sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios",
                                "autoFilter", "sortState", "dataConsolidate", "customSheetViews"})
        if (pugi::xml_node p = Child(ws, prior)) after = p;
      merges = ws.insert_child_after(name("mergeCells").c_str(), after);
    }
    while (merges.first_child()) merges.remove_child(merges.first_child());
    // append_attribute does not replace an existing attribute, so the old count is removed first
    // to avoid having two.
    merges.remove_attribute("count");
    merges.append_attribute("count") = static_cast<unsigned>(sheet.m_merges.size());
    for (const MergeRange& m : sheet.m_merges)
      merges.append_child(name("mergeCell").c_str()).append_attribute("ref") =
          (CellRef(m.firstRow, m.firstCol) + ":" + CellRef(m.lastRow, m.lastCol)).c_str();
  }
  return ToXml(doc);
}

// Works in two stages. First the model's changes are turned into new XML for the affected parts
// and put into the package in memory; then the whole package is written out as a zip, with
// untouched parts copied without recompression.
bool Workbook::Save(const fs::path& path, std::string* error) {
  if (ReadOnly() || !m_package) {
    SetError(error, "只能保存 .xlsx 格式的工作簿");
    return false;
  }
  Package& pkg = *m_package;
  std::vector<std::pair<std::string, std::string>> changed;  // parts to replace
  bool anySheetChanged = false;
  // Sheets come first because SheetXml can lengthen m_sharedStrings, and the shared strings step
  // below compares that length with what the part already holds.
  for (auto& sheet : m_sheets)
    if (sheet->m_dirty) {
      changed.emplace_back(sheet->m_part, SheetXml(*sheet));
      anySheetChanged = true;
    }

  auto load = [&](const std::string& part, pugi::xml_document& doc) {
    std::string bytes;
    // parse_full keeps the declaration, comments and processing instructions, which pugixml drops
    // by default and which would then be missing from the rewritten part.
    return pkg.Read(part, bytes) &&
           doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full, pugi::encoding_utf8);
  };
  std::vector<std::string> removed;
  pugi::xml_document types, wb, wbRels;
  bool typesChanged = false, wbChanged = false, relsChanged = false;
  const std::string relsPart = RelsPart(pkg.workbookPart);
  if (!load("[Content_Types].xml", types) || !load(pkg.workbookPart, wb)) {
    SetError(error, "工作簿的文件包不完整，无法保存");
    return false;
  }
  if (!load(relsPart, wbRels)) {
    wbRels.load_string(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
    relsChanged = true;
  }
  pugi::xml_node relRoot = Child(wbRels, "Relationships");
  // Gives the lowest free id: with rId1 and rId3 in use, rId2. The ids are collected again on each
  // call, so an id must be on its relationship before the next one is asked for.
  auto newRelId = [&]() {
    std::set<std::string> ids;
    ForChildren(relRoot, "Relationship",
                [&](pugi::xml_node r) { ids.insert(Attribute(r, "Id").as_string()); });
    for (int n = 1;; ++n)
      if (!ids.count("rId" + std::to_string(n))) return "rId" + std::to_string(n);
  };
  // Adds without looking for an existing entry, so it is for parts new to the package. Content
  // types name parts with a leading slash, which the package's own names lack.
  auto addOverride = [&](const std::string& part, const char* type) {
    pugi::xml_node root = Child(types, "Types");
    pugi::xml_node o = root.append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type;
    typesChanged = true;
  };
  // A target is relative to the workbook's folder. With "xl/" as the folder,
  // "xl/worksheets/sheet2.xml" becomes "worksheets/sheet2.xml"; a part elsewhere gets an absolute
  // name with a leading slash.
  auto relTarget = [&](const std::string& part) {
    std::string base = Folder(pkg.workbookPart);
    return part.starts_with(base) ? part.substr(base.size()) : "/" + part;
  };

  // The calculation chain lists formula cells by position; after an edit Excel rebuilds it.
  if (anySheetChanged) {
    ForChildren(relRoot, "Relationship", [&](pugi::xml_node r) {
      // Only the end of the type is compared, because the transitional and strict forms of the
      // format use different addresses before it.
      if (std::string(Attribute(r, "Type").as_string()).ends_with("/calcChain"))
        removed.push_back(ResolveTarget(Folder(pkg.workbookPart), Attribute(r, "Target").as_string()));
    });
    for (const std::string& part : removed) {
      for (pugi::xml_node r = relRoot.first_child(); r;) {
        // The next sibling is fetched first, since a removed node can no longer be asked for it.
        pugi::xml_node next = r.next_sibling();
        // Targets are compared after resolving, so different spellings of the same part match.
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
      // Sheet ids must be unique but may have gaps, so new ones continue from the largest: after 1
      // and 5 comes 6. Counting the sheets would give 3 and could collide in other cases.
      maxId = std::max(maxId, Attribute(s, "sheetId").as_uint());
    });
    std::string prefix;
    {
      std::string_view n = sheets.name();
      std::size_t colon = n.find(':');
      if (colon != std::string_view::npos) prefix = std::string(n.substr(0, colon + 1));
    }
    for (auto& sheet : m_sheets) {
      // The name decides whether a sheet is already in the workbook part; only the others get a
      // relationship, an entry and a content type.
      if (listed.count(sheet->Name())) continue;
      std::string id = newRelId();
      pugi::xml_node rel = relRoot.append_child("Relationship");
      rel.append_attribute("Id") = id.c_str();
      rel.append_attribute("Type") = kRelWorksheet;
      rel.append_attribute("Target") = relTarget(sheet->m_part).c_str();
      pugi::xml_node s = sheets.append_child((prefix + "sheet").c_str());
      s.append_attribute("name") = sheet->Name().c_str();
      s.append_attribute("sheetId") = ++maxId;
      // The r:id attribute below needs its prefix declared, and a workbook part may not declare it
      // under that name.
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
      SetError(error, "无法读取工作簿的共享字符串，无法保存");
      return false;
    }
    pugi::xml_node root = Child(sst, "sst");
    std::string prefix;
    {
      std::string_view n = root.name();
      std::size_t colon = n.find(':');
      if (colon != std::string_view::npos) prefix = std::string(n.substr(0, colon + 1));
    }
    // Cells refer to these entries by position, so they are appended in list order. With
    // originalStrings 10 and 12 strings in all, entries 10 and 11 are added.
    for (std::size_t i = pkg.originalStrings; i < m_sharedStrings.size(); ++i) {
      pugi::xml_node t = root.append_child((prefix + "si").c_str()).append_child((prefix + "t").c_str());
      const std::string text(m_sharedStrings[i]);
      // Without xml:space a reader may trim white space at the ends of the text. The casts matter
      // because isspace is undefined for negative values, which UTF-8 bytes can be as plain char.
      if (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                            std::isspace(static_cast<unsigned char>(text.back()))))
        t.append_attribute("xml:space") = "preserve";
      t.text() = text.c_str();
    }
    root.remove_attribute("uniqueCount");
    root.append_attribute("uniqueCount") = static_cast<unsigned>(m_sharedStrings.size());
    // count is the number of references from all cells, which is not known here. It is optional,
    // so it is dropped rather than left stale.
    root.remove_attribute("count");
    changed.emplace_back(pkg.sharedStringsPart, ToXml(sst));
    pkg.originalStrings = m_sharedStrings.size();
    pkg.addedStrings.clear();
  }
  if (typesChanged) changed.emplace_back("[Content_Types].xml", ToXml(types));
  if (wbChanged) changed.emplace_back(pkg.workbookPart, ToXml(wb));
  if (relsChanged) changed.emplace_back(relsPart, ToXml(wbRels));

  // The package's parts are replaced only here, after the last check that can refuse the save.
  for (auto& [part, bytes] : changed) pkg.Set(part, std::move(bytes));
  for (const std::string& part : removed) pkg.Remove(part);
  // The flag means that the package lacks the sheet's edits, not that the disk does. If writing
  // fails below, the package still holds them and the next save writes them.
  for (auto& sheet : m_sheets) sheet->m_dirty = false;

  // Written into the replacement's new file beside the target (the one the user's own link
  // names), which is renamed over it once complete and keeps its permissions.
  tarvex::os::FileReplacement out;
  if (!out.Open(path.string())) {
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(errno));
    return false;
  }
  int outFd = out.Fd();
  zlib_filefunc64_def io{};
  // This fills in every function and clears opaque, so the two overrides must come after it.
  fill_fopen64_filefunc(&io);
  io.zopen64_file = OpenSavingDescriptor;
  io.opaque = &outFd;
  // Cleared so that a failure is not reported with the error of some earlier call.
  errno = 0;
  zipFile zip = zipOpen2_64(out.Target().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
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
  // tm_year counts from 1900, so 124 becomes 2024. Months count from 0 in both structures and are
  // copied as they are.
  info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
  bool ok = true;
  errno = 0;
  for (const Package::Part& part : pkg.parts) {
    const std::string& bytes = part.bytes;
    // The library must know before the data whether the entry needs 64-bit sizes. 0xffffffff
    // itself counts as too large, because zip uses that value to mark them.
    const int zip64 = part.size >= 0xffffffffull ? 1 : 0;
    // A part as read is copied in its compressed form, from the file it was read from.
    auto write = [&](const char* data, std::size_t size) {
      return zipWriteInFileInZip(zip, data, static_cast<unsigned>(size)) == ZIP_OK;
    };
    // For a raw part the library stores the bytes as given, so the method must be the one they
    // were packed with. Parts set in memory are deflated here.
    ok = zipOpenNewFileInZip2_64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 part.raw ? part.method : Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                 part.raw ? 1 : 0, zip64) == ZIP_OK;
    if (ok && part.raw) {
      errno = 0;
      ok = Package::ReadPacked(part, write);
      // The file read changed since, or cannot be read.
      if (!ok && errno == 0) errno = EIO;
    } else if (ok && !bytes.empty()) {
      ok = write(bytes.data(), bytes.size());
    }
    // For a raw entry the library has seen only packed bytes, so the original size and checksum
    // have to be supplied.
    ok = ok && (part.raw ? zipCloseFileInZipRaw64(zip, part.size, part.crc) : zipCloseFileInZip(zip)) == ZIP_OK;
    if (!ok) break;
  }
  // Called even after a failure, because it also closes the stream and frees the writer; ok stands
  // last so that it cannot skip the call. It writes the zip's directory, so its own failure counts
  // too.
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  int cause = ok ? 0 : errno;
  if (ok) {
    ok = out.Commit();
    if (!ok) cause = errno;
  }
  if (!ok) {
    // The error was kept in cause beforehand, as the clean-up may change errno.
    out.Abandon();
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(cause));
    return false;
  }
  return true;
}

}  // namespace tarvex::excel
