/*
 * Decides which entries a completion list offers and which of them are highlighted and in view.
 * FindString and ShowAll refill shown from entries and then call Offer, which sorts it and brings
 * the row numbers back into range. Navigate and SelectItem move the highlight and scroll through
 * EnsureVisible. The highlight and the top row are positions in the sorted shown, not in entries.
 */
#include "airportviews/controls/AutoCompleteList.h"

#include <algorithm>

#include "foundation/StringUtil.h"

namespace {

bool LessNoCase(const std::string& a, const std::string& b) {
  return StringUtil::ToUpper(a) < StringUtil::ToUpper(b);
}

}  // namespace

// A blank before the parenthesis stays: "AB (x)" gives "AB " with its trailing blank.
std::string ACEntryValue(const std::string& entry) {
  std::size_t cut = entry.find('(');
  return cut == std::string::npos ? entry : entry.substr(0, cut);
}

int ACListModel::FindString(int start, const std::string& text) {
  if (text.empty() || start >= int(entries.size())) {
    Hide();
    return -1;
  }
  // The old count is kept for the comparison below, because the highlight is a row number and not
  // tied to an entry.
  std::size_t before = shown.size();
  shown.clear();
  std::string key = StringUtil::ToUpper(text);
  // start itself is excluded, so -1 searches from the first entry.
  for (int i = std::max(start + 1, 0); i < int(entries.size()); ++i) {
    std::string upper = StringUtil::ToUpper(entries[i]);
    // rfind with position 0 can match only at the beginning, which makes it a prefix test.
    bool match = matchAnywhere ? upper.find(key) != std::string::npos : upper.rfind(key, 0) == 0;
    if (match) shown.push_back(entries[i]);
  }
  if (shown.empty()) {
    Hide();
    return 1;
  }
  if (shown.size() != before) selection = -1;
  Offer();
  return 1;
}

void ACListModel::ShowAll() {
  shown = entries;
  if (!shown.empty()) Offer();
}

void ACListModel::Offer() {
  std::stable_sort(shown.begin(), shown.end(), LessNoCase);
  visible = true;
  visibleRows = std::min(int(shown.size()), kMaxVisibleRows);
  int n = int(shown.size());
  // Keeps the last page full: with 20 entries, 8 rows and topRow 15, the top goes back to 12.
  if (topRow + visibleRows > n) topRow = std::max(n - visibleRows, 0);
  if (selection >= n) selection = -1;
}

void ACListModel::Hide() {
  visible = false;
  selection = -1;
  topRow = 0;
}

// Page moves stop at the ends, while single steps run past them and wrap. Without a highlight
// (-1), Down gives row 0 and Up gives the last row.
std::string ACListModel::Navigate(Key key) {
  const int n = int(shown.size());
  const int v = visibleRows;
  int s = selection;
  switch (key) {
    case Key::PageUp: s = std::max(s - v, 0); break;
    case Key::Home: s = 0; break;
    case Key::PageDown: s = std::min(s + v, n - 1); break;
    case Key::End: s = n - 1; break;
    case Key::Up: s = s - 1; break;
    case Key::Down: s = s + 1; break;
  }
  if (s < 0) s = n - 1;
  if (s >= n) s = 0;
  selection = s;
  EnsureVisible(selection);
  return GetSelectedText();
}

std::string ACListModel::GetSelectedText() const {
  if (shown.empty()) return {};
  if (selection < 0 || selection >= int(shown.size())) return shown.front();
  return shown[selection];
}

void ACListModel::SelectItem(int i) {
  if (i >= int(shown.size())) return;
  if (i == -1) {
    EnsureVisible(selection);
    return;
  }
  selection = i;
  EnsureVisible(i);
}

bool ACListModel::EnsureVisible(int i) {
  const int n = int(shown.size());
  if (i < 0 || i >= n || visibleRows <= 0) return false;
  int top = topRow;
  // Scrolls no further than needed: with 8 rows from top 0, row 10 makes the top 3.
  if (i >= top + visibleRows) top = std::min(i - visibleRows + 1, n - visibleRows);
  else if (i < top) top = i;
  top = std::max(top, 0);
  bool moved = top != topRow;
  topRow = top;
  return moved;
}

int ACListModel::RowAt(int visibleRow) const {
  int r = topRow + visibleRow;
  return visibleRow >= 0 && visibleRow < visibleRows && r < int(shown.size()) ? r : -1;
}
