// The index of an XML workbook's package: its workbook part, date system and worksheets.
#include "platform/excel/Package.h"

#include <sstream>

namespace tarvex::excel {

// Keeps the trailing slash, so a relative target can be appended directly: "xl/workbook.xml" gives
// "xl/", and a part at the root gives "".
std::string Folder(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A target with a leading slash counts from the package root and loses only that slash; its dots
// are not resolved. Anything else is joined to base and normalised: "xl/" with "../a/./b.xml"
// gives "a/b.xml".
std::string ResolveTarget(const std::string& base, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base + target;
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string piece;
  while (std::getline(in, piece, '/')) {
    if (piece == "..") {
      // A ".." with nothing left to remove is dropped, so the path cannot climb above the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// Relationships sit in a "_rels" folder beside their part: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
std::string RelsPart(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

// The workbook part, named by the package's relationships ("" when there is none).
std::string Workbook::Package::FindWorkbookPart() {
  std::string found;
  bool root = false;
  const bool read = Elements("_rels/.rels", [&](int depth, std::string_view name, const char** atts) {
    if (depth == 1) root = name == "Relationships";
    if (depth != 2 || !root || name != "Relationship" || !found.empty()) return;
    // Only the end of the type URI is compared, because the transitional and strict forms of the
    // format use different prefixes. The first match with a non-empty path wins.
    if (AttrText(XmlAttr(atts, "Type")).ends_with("/officeDocument")) {
      const std::string_view target = AttrText(XmlAttr(atts, "Target"));
      if (Keep(target)) found = ResolveTarget("", std::string(target));
    }
  });
  // A failed read discards even a part already found.
  return read ? found : std::string();
}

// Returns false without a workbook part, when that part cannot be read, or once the meter has
// stopped; index may then be partly filled.
bool Workbook::Package::ReadIndex(Index& index) {
  if (workbookPart.empty()) return false;
  // The workbook part: its date system and its worksheets (name, relationship id) in order.
  std::vector<std::pair<std::string, std::string>> listed;
  bool root = false, inSheets = false, prSeen = false;
  int sheetsSeen = 0;
  if (!Elements(workbookPart, [&](int depth, std::string_view name, const char** atts) {
        if (depth == 1) root = name == "workbook";
        if (!root) return;
        if (depth == 2) {
          // Only the first "sheets" element counts. Any other element at this depth resets the
          // flag, so its children are not taken for sheets.
          inSheets = name == "sheets" && sheetsSeen++ == 0;
          if (name == "workbookPr" && !prSeen) {
            prSeen = true;
            const std::string_view pr = AttrText(XmlAttr(atts, "date1904"));
            index.date1904 = pr == "1" || pr == "true";
          }
        } else if (depth == 3 && inSheets && name == "sheet") {
          const std::string_view sheetName = AttrText(XmlAttr(atts, "name")), id = AttrText(XmlAttr(atts, "id"));
          if (meter->Room(listed) && Keep(sheetName) && Keep(id)) listed.emplace_back(sheetName, id);
        }
      }))
    return false;

  // Targets of the workbook's relationships (none when they cannot be read).
  const std::string base = Folder(workbookPart);
  const std::string rels = RelsPart(workbookPart);
  root = false;
  if (Find(rels) && !Elements(rels, [&](int depth, std::string_view name, const char** atts) {
        if (depth == 1) root = name == "Relationships";
        if (depth != 2 || !root || name != "Relationship") return;
        const std::string_view type = AttrText(XmlAttr(atts, "Type")), target = AttrText(XmlAttr(atts, "Target")),
                               id = AttrText(XmlAttr(atts, "Id"));
        if (!meter->Hold(kMapNodeBytes + sizeof(*index.targets.begin())) || !Keep(type) || !Keep(id) ||
            !Keep(target))
          return;
        std::string part = ResolveTarget(base, std::string(target));
        // Copy the path here, before the next line moves it away. With duplicates, the last entry
        // wins in both places.
        if (type.ends_with("/sharedStrings")) sharedStringsPart = part;
        index.targets[std::string(id)] = {std::string(type), std::move(part)};
      })) {
    // A stopped meter fails the whole index. Otherwise the partial results are dropped, and the
    // workbook is indexed with no worksheets.
    if (meter->Stopped()) return false;
    index.targets.clear();
    sharedStringsPart.clear();
  }
  // Worksheets, in the workbook's order (chart sheets and other kinds are left out).
  for (auto& [name, id] : listed) {
    auto t = index.targets.find(id);
    if (t == index.targets.end() || !t->second.first.ends_with("/worksheet")) continue;
    // The path is copied, not moved, because two listed sheets may share one relationship id.
    if (!meter->Room(index.sheets) || !Keep(t->second.second)) return false;
    index.sheets.emplace_back(std::move(name), t->second.second);
  }
  return !meter->Stopped();
}

}  // namespace tarvex::excel
