#include "airportviews/ui/CardView.h"

#include <wx/dc.h>

#include "airportviews/ReportViewRules.h"

CardView::CardView(wxWindow* parent, wxWindowID id)
    : wxVListBox(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN) {
  SetBackgroundColour(*wxWHITE);
}

void CardView::AddItem(const std::string& text) {
  m_items.push_back(text);
  SetItemCount(m_items.size());
  Refresh();
}

void CardView::DeleteAllItems() {
  m_items.clear();
  SetItemCount(0);
  Refresh();
}

void CardView::SelectFirst() {
  if (m_items.empty()) return;
  SetSelection(0);
  ScrollToRow(0);
}

wxCoord CardView::OnMeasureItem(size_t) const { return kItemHeight; }

// The card is the whole item; nothing else is drawn behind it.
void CardView::OnDrawBackground(wxDC&, const wxRect&, size_t) const {}

void CardView::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
  if (n >= m_items.size()) return;
  const bool selected = IsSelected(n);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(rect);
  dc.SetBrush(wxBrush(selected ? wxColour(0, 120, 215) : *wxWHITE));
  dc.DrawRectangle(rect.x + 1, rect.y, rect.width - 1, 42);
  dc.SetTextForeground(selected ? *wxWHITE : *wxBLACK);
  dc.SetFont(GetFont());
  const CardLines lines = SplitCardText(m_items[n]);
  // Each line fits the card as it is drawn (the font may be wider than the rule's 28
  // characters allow for).
  const int room = rect.width - 10 - 4;
  const auto measure = [&dc](const std::string& text) { return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth(); };
  dc.DrawText(wxString::FromUTF8(FitCardLine(lines.first, room, measure)), rect.x + 10, rect.y + 6);
  dc.DrawText(wxString::FromUTF8(FitCardLine(lines.second, room, measure)), rect.x + 10, rect.y + 21);
}
