#pragma once
// The report grid of the flight and flight-event views: a read-only wxGrid over a
// ReportGridModel, whose cells may hold several hyperlinks (drawn blue and underlined), with
// sorting by a click on a column header, hidden columns and red text. A click on a link calls
// the hyperlink handler with the row (a position in the model's records, which follow the
// sort), the column and the link's index in the cell.
#include <wx/grid.h>

#include <functional>

#include "airportviews/controls/ReportGridModel.h"

class CHyperlinkGrid : public wxGrid {
 public:
  using HyperlinkHandler = std::function<void(int row, int column, int link)>;

  CHyperlinkGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
  ~CHyperlinkGrid() override;

  ReportGridModel& Model() { return m_model; }
  const ReportGridModel& Model() const { return m_model; }

  // Shows the model's columns (once, after they were added) and its rows (after every change
  // of the rows), sorted as the last header click asked, each visible column as wide as its
  // header and its texts need; the focus stays on no row.
  void Populate();
  // Redraws one row after its items changed.
  void RefreshRecord(int row);
  // Removes a row from the model and the grid.
  void RemoveRecord(int row);

  // The focused row (the grid cursor's), or -1.
  int GetFocusedRow() const;
  // Focuses a row (-1: none); it is scrolled into view.
  void SetFocusedRow(int row);

  // What a click on a column header does: sorts by the column, ascending first, then turning
  // round with every further click on the same column. The focused record stays focused.
  void SortByColumn(int column);

  void SetHyperlinkHandler(HyperlinkHandler handler) { m_onHyperlink = std::move(handler); }

  // The link under a point of a cell (cell coordinates from its top-left corner), or -1.
  int HitTestLink(int row, int column, const wxPoint& inCell);
  // The rectangle of a link, in the grid window's unscrolled coordinates (empty when none).
  wxRect GetLinkRect(int row, int column, int link);

 private:
  class Table;
  class Renderer;
  friend class Renderer;

  // Left edge of the cell's text from the cell's left edge, and the right edge of each of its
  // characters from the text's left edge.
  int TextLayout(wxDC& dc, int row, int column, std::vector<int>& charRight);
  void FitColumnsToContent();
  void OnGridLeftDown(wxMouseEvent& event);
  void OnColSort(wxGridEvent& event);

  ReportGridModel m_model;
  Table* m_table = nullptr;
  int m_shownRows = 0;
  int m_shownCols = 0;
  HyperlinkHandler m_onHyperlink;
};
