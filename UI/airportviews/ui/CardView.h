#pragma once
// A column of cards: a list whose items are drawn 44 pixels high, blue when selected and white
// otherwise, each with two lines taken from its comma-separated text (SplitCardText). Used for
// the saved reports of the daily report view.
#include <wx/vlbox.h>

#include <string>
#include <vector>

class CardView : public wxVListBox {
 public:
  static constexpr int kItemHeight = 44;

  CardView(wxWindow* parent, wxWindowID id);

  // Appends an item with that text at the end of the list.
  void AddItem(const std::string& text);
  void DeleteAllItems();
  int GetItemCount() const { return int(m_items.size()); }
  const std::string& GetItemText(int index) const { return m_items.at(std::size_t(index)); }
  // The first selected item, -1 when none is.
  int GetNextSelected() const { return GetSelection(); }
  // Item 0 selected and focused, the list scrolled to its top.
  void SelectFirst();

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
  wxCoord OnMeasureItem(size_t n) const override;

 private:
  std::vector<std::string> m_items;
};
