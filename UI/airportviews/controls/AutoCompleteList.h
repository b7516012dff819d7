#pragma once
// The completion list of the auto-complete edit without its window: the entries, the entries
// offered for a typed text (sorted without regard to case), the highlighted row and the first
// visible row, and the keyboard moves through them.
#include <string>
#include <vector>

class ACListModel {
 public:
  enum class Key { Up, Down, PageUp, PageDown, Home, End };
  // The most rows the popup shows at once.
  static constexpr int kMaxVisibleRows = 8;

  void AddString(const std::string& entry) { entries.push_back(entry); }
  const std::vector<std::string>& Entries() const { return entries; }
  const std::vector<std::string>& Shown() const { return shown; }

  // Offers the entries after index start that begin with the text (or contain it, with
  // matchAnywhere), whatever their case, sorted. Returns -1 and hides the list when the text
  // is empty or start lies beyond the entries; returns 1 otherwise, the list hidden when
  // nothing matched. A changed number of offered entries drops the highlight.
  int FindString(int start, const std::string& text);
  // Offers every entry, sorted.
  void ShowAll();
  void Hide();
  bool IsVisible() const { return visible; }

  // Moves the highlight by the key (wrapping at both ends), scrolls it into view and returns
  // the highlighted entry.
  std::string Navigate(Key key);
  // The highlighted entry; the first offered one when nothing is highlighted; empty when
  // nothing is offered.
  std::string GetSelectedText() const;
  // Highlights row i and scrolls it into view; -1 keeps the highlight; beyond the rows does
  // nothing.
  void SelectItem(int i);
  // Scrolls so that row i is visible; returns whether the first visible row moved.
  bool EnsureVisible(int i);
  // The offered row under a row position counted from the first visible row, or -1.
  int RowAt(int visibleRow) const;

  int Selection() const { return selection; }
  int TopRow() const { return topRow; }
  int VisibleRows() const { return visibleRows; }

  bool matchAnywhere = false;

 private:
  void Offer();

  std::vector<std::string> entries;
  std::vector<std::string> shown;
  bool visible = false;
  int selection = -1;
  int topRow = 0;
  int visibleRows = 0;
};

// The text that picking an entry puts into the edit: the entry before its first "(" (an
// entry's remark in parentheses goes).
std::string ACEntryValue(const std::string& entry);
