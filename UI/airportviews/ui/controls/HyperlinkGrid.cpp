/*
 * Shows a ReportGridModel in a wxGrid and finds the links inside its cells. Table reads texts from
 * the model on demand, while m_shownRows and m_shownCols hold the size the grid has been told of.
 * After rows are added to the model, Populate must run to bring the two together. Drawing, hit
 * testing and link rectangles share TextLayout, so a link is clickable where it is drawn. Row
 * numbers are positions in the model's records and change with sorting and removal.
 */
#include "airportviews/ui/controls/HyperlinkGrid.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace {
constexpr int kTextMargin = 3;
}

class CHyperlinkGrid::Table : public wxGridTableBase {
 public:
  explicit Table(CHyperlinkGrid* grid) : m_grid(grid) {}
  // Reports the size announced to the grid, not the model's, because wxGrid learns of changes
  // through table messages. GetValue checks against the model itself, since the two can differ
  // until Populate has run.
  int GetNumberRows() override { return m_grid->m_shownRows; }
  int GetNumberCols() override { return m_grid->m_shownCols; }
  wxString GetValue(int row, int col) override {
    const ReportGridModel& m = m_grid->m_model;
    if (row < 0 || row >= m.RowCount() || col < 0 || col >= m.ColumnCount()) return {};
    return wxString::FromUTF8(m.records[row].Text(col));
  }
  void SetValue(int, int, const wxString&) override {}
  bool IsEmptyCell(int row, int col) override { return GetValue(row, col).empty(); }
  wxString GetColLabelValue(int col) override {
    const ReportGridModel& m = m_grid->m_model;
    return col >= 0 && col < m.ColumnCount() ? wxString::FromUTF8(m.columns[col].header)
                                             : wxString();
  }

 private:
  CHyperlinkGrid* m_grid;
};

// Draws an item's text with its links blue and underlined, red text for a red item.
class CHyperlinkGrid::Renderer : public wxGridCellRenderer {
 public:
  explicit Renderer(CHyperlinkGrid* grid) : m_grid(grid) {}
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override {
    // The base class paints only the cell's background.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    const ReportGridModel& m = m_grid->m_model;
    if (row >= m.RowCount() || col >= m.ColumnCount()) return;
    const ReportItem& item = m.records[row].items[col];
    wxString text = wxString::FromUTF8(item.text);
    if (text.empty()) return;
    dc.SetFont(attr.GetFont());
    // Filled by TextLayout with the right edge of each character, measured from the start of the
    // text.
    std::vector<int> right;
    int left = rect.x + m_grid->TextLayout(dc, row, col, right);
    wxDCClipper clip(dc, rect);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxColour plain = isSelected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                : (item.red ? wxColour(255, 0, 0) : attr.GetTextColour());
    wxColour link = isSelected ? plain : (item.red ? wxColour(255, 0, 0) : wxColour(0, 0, 255));
    int h = dc.GetCharHeight();
    int y = rect.y + (rect.height - h) / 2;
    // Each run of characters in or out of a link is drawn by itself.
    int n = int(text.length());
    // Holds for each character the index of its link, or -1. Parts of a link that lie outside the
    // text are ignored, and where links overlap the later one wins.
    std::vector<int> linkOf(n, -1);
    for (std::size_t k = 0; k < item.links.size(); ++k)
      for (int i = item.links[k].start; i < item.links[k].start + item.links[k].length && i < n; ++i)
        if (i >= 0) linkOf[i] = int(k);
    wxFont font = attr.GetFont();
    wxFont underlined = font;
    underlined.SetUnderlined(true);
    for (int i = 0; i < n;) {
      // A run ends where link and plain text meet: "AB CD" with links on AB and CD gives "AB", " "
      // and "CD". Links that touch form one run, since only being in a link is compared, not which
      // one.
      int j = i;
      while (j < n && (linkOf[j] >= 0) == (linkOf[i] >= 0)) ++j;
      bool isLink = linkOf[i] >= 0;
      dc.SetFont(isLink ? underlined : font);
      dc.SetTextForeground(isLink ? link : plain);
      // A run starts at the right edge of the character before it, so the pieces stay in line with
      // what TextLayout measured.
      dc.DrawText(text.Mid(i, j - i), left + (i == 0 ? 0 : right[i - 1]), y);
      i = j;
    }
  }
  wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
    dc.SetFont(attr.GetFont());
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(grid.GetCellValue(row, col), &w, &h);
    return {w + 2 * kTextMargin, h + 4};
  }
  wxGridCellRenderer* Clone() const override { return new Renderer(m_grid); }

 private:
  CHyperlinkGrid* m_grid;
};

CHyperlinkGrid::CHyperlinkGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size)
    : wxGrid(parent, id, pos, size, wxWANTS_CHARS | wxBORDER_SUNKEN) {
  m_table = new Table(this);
  // The grid owns the table from here on, so m_table is never deleted in this class.
  SetTable(m_table, true, wxGridSelectRows);
  EnableEditing(false);
  SetRowLabelSize(0);
  EnableDragRowSize(false);
  SetDefaultRenderer(new Renderer(this));
  // Hides the frame around the cursor cell; the selected row alone shows the focus.
  SetCellHighlightPenWidth(0);
  // Column headers drawn by the platform, with the arrow of the sorting column.
  SetUseNativeColLabels(true);
  // Mouse events over the cells go to this inner window, not to the wxGrid itself.
  GetGridWindow()->Bind(wxEVT_LEFT_DOWN, &CHyperlinkGrid::OnGridLeftDown, this);
  Bind(wxEVT_GRID_COL_SORT, &CHyperlinkGrid::OnColSort, this);
}

CHyperlinkGrid::~CHyperlinkGrid() = default;

void CHyperlinkGrid::Populate() {
  BeginBatch();
  const int cols = m_model.ColumnCount();
  // Columns are rebuilt only when their number changes. New headers, alignment or visibility with
  // the same number of columns do not set the attributes or the hiding again.
  if (cols != m_shownCols) {
    if (m_shownCols > 0) {
      wxGridTableMessage msg(m_table, wxGRIDTABLE_NOTIFY_COLS_DELETED, 0, m_shownCols);
      // The count changes before the message is processed, because Table reports it and must
      // already give the new size if the grid asks. The row messages below keep the same order.
      m_shownCols = 0;
      ProcessTableMessage(msg);
    }
    m_shownCols = cols;
    wxGridTableMessage msg(m_table, wxGRIDTABLE_NOTIFY_COLS_APPENDED, cols);
    ProcessTableMessage(msg);
    for (int c = 0; c < cols; ++c) {
      const ReportColumn& column = m_model.columns[c];
      auto* attr = new wxGridCellAttr;
      attr->SetAlignment(column.centred ? wxALIGN_CENTRE : wxALIGN_LEFT, wxALIGN_CENTRE);
      SetColAttr(c, attr);
      if (!column.visible) HideCol(c);
    }
  }
  // New rows keep the order that the user chose with a header click.
  if (m_model.SortColumn() >= 0) m_model.Sort(m_model.SortColumn(), m_model.SortAscending());
  // Only the difference is announced: going from 10 rows to 7 deletes 3 from position 7 on, and
  // going back appends 3. With equal numbers no message is sent, and the refresh at the end brings
  // in the new texts.
  const int rows = m_model.RowCount();
  if (rows < m_shownRows) {
    wxGridTableMessage msg(m_table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, m_shownRows - rows);
    m_shownRows = rows;
    ProcessTableMessage(msg);
  } else if (rows > m_shownRows) {
    int added = rows - m_shownRows;
    m_shownRows = rows;
    wxGridTableMessage msg(m_table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, added);
    ProcessTableMessage(msg);
  }
  if (m_model.SortColumn() >= 0)
    SetSortingColumn(m_model.SortColumn(), m_model.SortAscending());
  FitColumnsToContent();
  // GetFocusedRow needs a selected row, so this leaves no row focused even though the grid cursor
  // stays somewhere.
  ClearSelection();
  EndBatch();
  ForceRefresh();
}

void CHyperlinkGrid::FitColumnsToContent() {
  wxClientDC dc(GetGridWindow());
  dc.SetFont(GetDefaultCellFont());
  wxClientDC labels(GetGridColLabelWindow());
  labels.SetFont(GetLabelFont());
  // Room for the header's sort arrow at its right end, on both sides of the centred text.
  const int arrow = 2 * FromDIP(14);
  for (int c = 0; c < m_shownCols; ++c) {
    if (!IsColShown(c)) continue;
    wxCoord width = 0, height = 0;
    labels.GetTextExtent(wxString::FromUTF8(m_model.columns[c].header), &width, &height);
    // At normal scale a header 50 wide needs 50 + 6 + 28 = 84 pixels. A cell text 90 wide needs 90
    // + 6 + 2 = 98 and would decide the column's width.
    int need = width + 2 * kTextMargin + arrow;
    for (const ReportRecord& record : m_model.records) {
      dc.GetTextExtent(wxString::FromUTF8(record.Text(c)), &width, &height);
      need = std::max(need, int(width) + 2 * kTextMargin + 2);
    }
    SetColSize(c, need);
  }
}

// The record is not sorted again: it keeps its place even if the text in the sorting column
// changed.
void CHyperlinkGrid::RefreshRecord(int row) {
  if (row < 0 || row >= m_shownRows) return;
  FitColumnsToContent();
  RefreshBlock(row, 0, row, std::max(m_shownCols - 1, 0));
}

void CHyperlinkGrid::RemoveRecord(int row) {
  if (row < 0 || row >= m_model.RowCount()) return;
  m_model.RemoveRecord(row);
  BeginBatch();
  // A record added since the last Populate is not in the grid yet, so only the model loses it.
  if (row < m_shownRows) {
    wxGridTableMessage msg(m_table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, row, 1);
    --m_shownRows;
    ProcessTableMessage(msg);
  }
  EndBatch();
  ForceRefresh();
}

int CHyperlinkGrid::GetFocusedRow() const {
  int row = GetGridCursorRow();
  if (row < 0 || row >= m_model.RowCount()) return -1;
  // A cursor that no selection marks is the grid's default place, not a focused row.
  return IsInSelection(row, 0) ? row : -1;
}

void CHyperlinkGrid::SetFocusedRow(int row) {
  ClearSelection();
  if (row < 0 || row >= m_model.RowCount()) return;
  // The cursor goes to the first column that is shown, because MakeCellVisible needs a cell that
  // can be seen.
  int col = 0;
  while (col < m_shownCols - 1 && !IsColShown(col)) ++col;
  SetGridCursor(row, col);
  // Both the cursor and the selection are needed, since GetFocusedRow accepts the cursor's row
  // only when it is selected.
  SelectRow(row);
  MakeCellVisible(row, col);
}

void CHyperlinkGrid::SortByColumn(int column) {
  if (column < 0 || column >= m_model.ColumnCount()) return;
  // Another column starts ascending; the same column turns from ascending to descending and back.
  bool ascending = !(m_model.SortColumn() == column && m_model.SortAscending());
  // Sort takes the focused record's position and returns its new one, which SetFocusedRow then
  // uses.
  int focused = m_model.Sort(column, ascending, GetFocusedRow());
  SetSortingColumn(column, ascending);
  SetFocusedRow(focused);
  ForceRefresh();
}

// Measures with the font that dc has, so the caller must set the cell's font first. A cell outside
// the model gives 0 and no edges.
int CHyperlinkGrid::TextLayout(wxDC& dc, int row, int column, std::vector<int>& charRight) {
  charRight.clear();
  const ReportGridModel& m = m_model;
  if (row < 0 || row >= m.RowCount() || column < 0 || column >= m.ColumnCount()) return 0;
  wxString text = wxString::FromUTF8(m.records[row].items[column].text);
  wxArrayInt widths;
  // The widths are running totals: three characters of 7 pixels give 7, 14, 21, and the last is
  // the width of the text.
  if (!text.empty()) dc.GetPartialTextExtents(text, widths);
  charRight.assign(widths.begin(), widths.end());
  int width = charRight.empty() ? 0 : charRight.back();
  int cellWidth = GetColSize(column);
  // A text 40 wide in a cell of 100 starts at 30. One wider than the cell starts at 0, so its
  // beginning stays visible.
  if (m.columns[column].centred) return std::max((cellWidth - width) / 2, 0);
  return kTextMargin;
}

int CHyperlinkGrid::HitTestLink(int row, int column, const wxPoint& inCell) {
  if (row < 0 || row >= m_model.RowCount() || column < 0 || column >= m_model.ColumnCount())
    return -1;
  const ReportItem& item = m_model.records[row].items[column];
  if (item.links.empty()) return -1;
  wxClientDC dc(GetGridWindow());
  dc.SetFont(GetOrCreateCellAttrPtr(row, column)->GetFont());
  std::vector<int> right;
  int left = TextLayout(dc, row, column, right);
  int h = dc.GetCharHeight();
  // The text is centred vertically as in Draw: in a row of 24 with characters 16 high, only y from
  // 4 to 19 can hit a link.
  int top = (GetRowSize(row) - h) / 2;
  if (inCell.y < top || inCell.y >= top + h) return -1;
  return HitTestHyperlink(item.links, right, inCell.x - left);
}

wxRect CHyperlinkGrid::GetLinkRect(int row, int column, int link) {
  if (row < 0 || row >= m_model.RowCount() || column < 0 || column >= m_model.ColumnCount())
    return {};
  const ReportItem& item = m_model.records[row].items[column];
  if (link < 0 || link >= int(item.links.size())) return {};
  wxClientDC dc(GetGridWindow());
  dc.SetFont(GetOrCreateCellAttrPtr(row, column)->GetFont());
  std::vector<int> right;
  int left = TextLayout(dc, row, column, right);
  const HyperlinkSpan& s = item.links[link];
  // A link that reaches past the end of the text has no edges to look up.
  if (s.start + s.length > int(right.size())) return {};
  // With right edges 7, 14, 21, 28, 35, a link of 2 characters from position 3 spans 21 to 35.
  int x0 = s.start == 0 ? 0 : right[s.start - 1];
  int x1 = right[s.start + s.length - 1];
  wxRect cell = CellToRect(row, column);
  int h = dc.GetCharHeight();
  return {cell.x + left + x0, cell.y + (cell.height - h) / 2, x1 - x0, h};
}

void CHyperlinkGrid::OnGridLeftDown(wxMouseEvent& event) {
  // Lets the grid go on with its own handling, such as selecting the row.
  event.Skip();
  wxPoint pos = CalcGridWindowUnscrolledPosition(event.GetPosition(), m_gridWin);
  int row = YToRow(pos.y);
  int col = XToCol(pos.x);
  if (row < 0 || col < 0 || row >= m_model.RowCount()) return;
  // Both points are unscrolled, so their difference is the place within the cell that HitTestLink
  // expects.
  int link = HitTestLink(row, col, pos - CellToRect(row, col).GetTopLeft());
  if (link >= 0 && m_onHyperlink) {
    // The handler may open another view or a modal dialog: it runs after the click.
    CallAfter([this, row, col, link] {
      // Tested again because the handler may have been taken away between the click and this call.
      if (m_onHyperlink) m_onHyperlink(row, col, link);
    });
  }
}

void CHyperlinkGrid::OnColSort(wxGridEvent& event) { SortByColumn(event.GetCol()); }
