/*
 * Builds the grid's item list, turns it into text lines, converts colours and runs a guarded
 * rebuild. Items are appended to one vector and linked to their parents by caption text alone. The
 * reference an append returns holds only until the next append. GridRebuild::Run fills a fresh
 * list, renders it even after a failed build, and reports the failure last.
 */
#include "gridcontent/GridContent.h"
#include "foundation/ExceptionText.h"

#include <cstdio>
#include <exception>
#include <sstream>

GridItem& GridContent::AddCategory(const std::string& caption, bool expanded) {
  GridItem item;
  item.kind = GridKind::Category;
  SplitPrompt(caption, item.caption, item.description);
  item.expanded = expanded;
  items.push_back(std::move(item));
  // The local item has been moved from, so the reference must be to the stored one.
  return items.back();
}

GridItem& GridContent::AddItem(const std::string& parent, GridKind kind, const std::string& caption) {
  GridItem item;
  item.kind = kind;
  item.parent = parent;
  SplitPrompt(caption, item.caption, item.description);
  items.push_back(std::move(item));
  return items.back();
}

// The pointer leads into the items vector and is no longer valid once an append moves the items.
const GridItem* GridContent::Find(const std::string& caption) const {
  for (const GridItem& item : items)
    if (item.caption == caption) return &item;
  return nullptr;
}

namespace {

const char* KindName(GridKind kind) {
  switch (kind) {
    case GridKind::Category: return "category";
    case GridKind::Text: return "text";
    case GridKind::Choice: return "choice";
    case GridKind::Option: return "option";
    case GridKind::Number: return "number";
    case GridKind::Double: return "double";
    case GridKind::Colour: return "colour";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace

std::string DescribeItem(const GridItem& item, bool withDescription) {
  std::ostringstream out;
  out << KindName(item.kind) << "|" << item.parent << "|" << item.caption << "|";
  switch (item.kind) {
    case GridKind::Category: out << (item.expanded ? "expanded" : ""); break;
    case GridKind::Text:
    case GridKind::Choice: out << item.text; break;
    case GridKind::Option:
    case GridKind::Number: out << item.number; break;
    case GridKind::Double: out << item.real; break;
    case GridKind::Colour: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%06X", unsigned(item.colour));
      out << hex;
      break;
    }
  }
  out << "|";
  for (size_t i = 0; i < item.choices.size(); ++i) {
    out << (i ? "," : "") << item.choices[i].caption;
    // An Option's value is printed as a number, so its choices need their data beside them to show
    // which one is meant.
    if (item.kind == GridKind::Option) out << "=" << item.choices[i].data;
  }
  if (item.kind == GridKind::Number && item.limited) out << "[" << item.min << ".." << item.max << "]";
  if (withDescription) out << "|" << item.description;
  return out.str();
}

std::vector<std::string> DescribeContent(const GridContent& content, bool withDescription) {
  std::vector<std::string> lines;
  for (const GridItem& item : content.items) lines.push_back(DescribeItem(item, withDescription));
  return lines;
}

GridColour ArgbToColorRef(std::uint32_t argb) {
  // Red and blue swap places: 0x80112233 becomes 0x00332211.
  const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return r | g << 8 | b << 16;
}

std::uint32_t ColorRefToArgb(GridColour colour, std::uint32_t oldArgb) {
  const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  // With an old value of 0x80000000, the colour 0x00332211 gives 0x80112233.
  return (oldArgb & 0xFF000000u) | r << 16 | g << 8 | b;
}

void SplitPrompt(const std::string& text, std::string& caption, std::string& description) {
  // Only the first line break splits; later ones stay in the description. The caption is written
  // before text is read again, so the two must not be the same string.
  const std::size_t br = text.find('\n');
  if (br == std::string::npos) {
    caption = text;
    description.clear();
  } else {
    caption = text.substr(0, br);
    description = text.substr(br + 1);
  }
}

bool GridRebuild::Run(const std::function<void(GridContent&)>& build,
                      const std::function<void(const GridContent&)>& render,
                      const std::function<void(const std::string&)>& report) {
  if (m_running) return false;
  // The destructor clears the flag on every way out of the block, also when render throws.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  };
  // Declared outside the guarded block so that the text outlives the guard.
  std::string failure;
  {
    Guard guard(m_running);
    GridContent content;
    try {
      build(content);
    } catch (const std::exception& e) {
      failure = "UpdatePropertyGridContent:" + ExceptionText(e);
    } catch (...) {
      failure = "error: CMainFrame::UpdatePropertyGridContent()";
      std::printf("%s\n", failure.c_str());
      std::fflush(stdout);
    }
    // What was built before a failure is shown all the same.
    render(content);
  }
  // Told once the guard is down, so that a rebuild asked for meanwhile is not refused.
  if (!failure.empty() && report) report(failure);
  // True means that the rebuild ran, even if building failed on the way.
  return true;
}
