// Which cell formats of an XML workbook show dates.
#include <cstdlib>

#include "platform/excel/Package.h"

namespace tarvex::excel {

bool Workbook::Package::ReadDateStyles(const std::string& part, std::vector<bool>& dateStyles) {
  // Custom number formats by id, and the number format of each cell format in order.
  std::map<int, bool> custom;
  std::vector<int> formats;
  bool root = false;
  int block = 0, numFmtsSeen = 0, cellXfsSeen = 0;  // block: 1 numFmts, 2 cellXfs
  const bool read = Elements(part, [&](int depth, std::string_view name, const char** atts) {
    if (depth == 1) root = name == "styleSheet";
    if (!root) return;
    if (depth == 2) {
      block = name == "numFmts" && numFmtsSeen++ == 0 ? 1 : name == "cellXfs" && cellXfsSeen++ == 0 ? 2 : 0;
    } else if (depth == 3 && block == 1 && name == "numFmt") {
      if (meter->Hold(kMapNodeBytes + sizeof(*custom.begin())))
        custom[std::atoi(AttrText(XmlAttr(atts, "numFmtId")).data())] =
            IsDateFormatCode(AttrText(XmlAttr(atts, "formatCode")));
    } else if (depth == 3 && block == 2 && name == "xf") {
      if (meter->Room(formats)) formats.push_back(std::atoi(AttrText(XmlAttr(atts, "numFmtId")).data()));
    }
  });
  if (!read || !meter->Room(dateStyles, formats.size())) return false;
  for (int id : formats) {
    auto c = custom.find(id);
    dateStyles.push_back(c != custom.end() ? c->second : IsBuiltinDateFormat(id));
  }
  return true;
}

bool Workbook::IsDateStyle(int style) const {
  return style >= 0 && style < static_cast<int>(m_dateStyles.size()) && m_dateStyles[style];
}

}  // namespace tarvex::excel
