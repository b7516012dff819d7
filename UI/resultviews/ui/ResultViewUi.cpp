/*
 * Carries out the wx work the result views have in common, from the clipboard and message boxes to
 * list filling and a scrolling page. Texts passed as std::string are UTF-8 and are converted at
 * the wx call. For a list, SetColumns comes first, AddRow fills the columns it made, and
 * FitColumns then measures both. ScrolledPage follows the size of its view and calls its paint and
 * layout functions, either of which may be unset, with the page size.
 */
#include "resultviews/ui/ResultViewUi.h"

#include <wx/dcclient.h>
#include <wx/renderer.h>

#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>
#include <set>

#include "foundation/StringTable.h"
#include "shell/CommandIds.h"

namespace resultui {

wxBitmap ToBitmap(const tarvex::canvas::Canvas& canvas) {
  int w = canvas.Width(), h = canvas.Height();
  if (w <= 0 || h <= 0) return wxBitmap();
  // The image's pixels start uncleared, since the canvas is copied over them. The buffer has three
  // bytes a pixel: 200 by 100 takes 60000 bytes.
  wxImage image(w, h, false);
  canvas.CopyRgbAlpha({image.GetData(), std::size_t(w) * std::size_t(h) * 3});
  return wxBitmap(image);
}

bool PutText(const std::string& utf8) {
  if (!wxTheClipboard->Open()) return false;
  // The clipboard takes ownership of the data object, so it is not deleted here. Flush asks that
  // the text stay available after the program ends.
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(utf8)));
  wxTheClipboard->Flush();
  wxTheClipboard->Close();
  return true;
}

bool PutPicture(const tarvex::canvas::Canvas& canvas) {
  // The clipboard offers the picture as PNG on this desktop: without the encoder it would hand
  // out an empty picture.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!wxTheClipboard->Open()) return false;
  wxTheClipboard->SetData(new wxBitmapDataObject(ToBitmap(canvas)));
  wxTheClipboard->Flush();
  wxTheClipboard->Close();
  return true;
}

int Message(wxWindow* parent, const std::string& text, long style) {
  return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(LoadStr(128)), style, parent);
}

void ReportError(wxWindow* parent, const std::string& what) {
  Message(parent, "error: " + what, wxOK | wxICON_ERROR);
}

void SetColumns(wxListCtrl* list, const std::vector<resultviews::ColumnSpec>& columns) {
  list->DeleteAllItems();
  list->DeleteAllColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    list->InsertColumn(long(i), wxString::FromUTF8(columns[i].caption), wxLIST_FORMAT_CENTRE,
                       columns[i].width);
}

void AddRow(wxListCtrl* list, const std::vector<std::string>& texts) {
  // A row without texts is still inserted, as a blank one. Texts beyond the list's columns are
  // dropped, so the columns must be set before rows are added.
  long item = list->InsertItem(list->GetItemCount(), texts.empty() ? wxString() : wxString::FromUTF8(texts[0]));
  int columns = list->GetColumnCount();
  for (std::size_t c = 1; c < texts.size() && int(c) < columns; ++c)
    list->SetItem(item, int(c), wxString::FromUTF8(texts[c]));
}

std::vector<int> SelectedItems(wxListCtrl* list) {
  std::vector<int> out;
  // The search starts before the first row with -1 and ends when it returns -1, so the indices
  // come out ascending, and none selected gives an empty vector.
  for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    out.push_back(int(i));
  return out;
}

int FirstSelected(wxListCtrl* list) {
  // Gives -1 when no row is selected; callers must test for it before using it as an index.
  return int(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

std::vector<std::vector<std::string>> ListTexts(wxListCtrl* list) {
  std::vector<std::vector<std::string>> rows;
  int columns = list->GetColumnCount();
  for (int i = 0; i < list->GetItemCount(); ++i) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back(list->GetItemText(i, c).utf8_string());
    rows.push_back(std::move(row));
  }
  return rows;
}

void PopupCommands(wxWindow* window, const std::vector<std::pair<int, std::string>>& items) {
  wxMenu menu;
  for (const auto& [command, label] : items) menu.Append(WxId(command), wxString::FromUTF8(label));
  // PopupMenu returns only after the menu has closed, so a menu on the stack lives long enough.
  window->PopupMenu(&menu);
}

void FillFrame(wxWindow* view) {
  if (wxWindow* frame = view->GetParent()) {
    wxSize size = frame->GetClientSize();
    if (size.x > 0 && size.y > 0 && size != view->GetSize()) view->SetSize(size);
  }
}

ScrolledPage::ScrolledPage(wxWindow* view, wxSize least)
    : wxScrolledWindow(view, wxID_ANY, wxPoint(0, 0), view->GetClientSize(),
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE),
      m_view(view),
      m_least(least) {
  SetScrollRate(10, 10);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    // Shifts the origin by the scroll position, so that paint can draw in page coordinates.
    DoPrepareDC(dc);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (paint) paint(dc, PageSize());
  });
  // The handler sits on the view but captures the page, so the page must not be destroyed while
  // the view can still be resized.
  view->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    Relayout();
    e.Skip();
  });
}

wxSize ScrolledPage::PageSize() const {
  wxSize client = m_view->GetClientSize();
  // Each direction is taken by itself: a view of 800 by 400 with a least size of 1000 by 300 gives
  // a page of 1000 by 400, which scrolls sideways only.
  return wxSize(std::max(client.x, m_least.x), std::max(client.y, m_least.y));
}

void ScrolledPage::SetLeastSize(wxSize least) {
  m_least = least;
  Relayout();
}

void ScrolledPage::Relayout() {
  // The window and its virtual size are set before layout runs, because Place converts through the
  // scroll position that they determine.
  SetSize(m_view->GetClientSize());
  SetVirtualSize(PageSize());
  if (layout) layout(PageSize());
  Refresh();
}

void ScrolledPage::Place(wxWindow* control, int x, int y, int width, int height) {
  // Child windows are positioned relative to the visible area: scrolled down by 50 pixels, a
  // control at page y 200 goes to 150.
  control->SetSize(wxRect(CalcScrolledPosition(wxPoint(x, y)), wxSize(width, height)));
}

void HeaderFollowsScrolling(wxListCtrl* list) {
  // The list's own windows are its cells and its header: when one of them is drawn at another
  // horizontal position than before, the others are drawn again too.
  auto last = std::make_shared<int>(0);
  for (wxWindow* part : list->GetChildren())
    part->Bind(wxEVT_PAINT, [list, part, last](wxPaintEvent& e) {
      // Without Skip the part's own painting would not run.
      e.Skip();
      int x = 0, y = 0;
      list->GetViewStart(&x, &y);
      // This ends the chain: the parts refreshed below paint at the position already stored and
      // refresh nothing further.
      if (x == *last) return;
      *last = x;
      for (wxWindow* other : list->GetChildren())
        if (other != part) other->Refresh();
    });
}

int WidestText(wxWindow* window, const std::vector<wxString>& texts) {
  // The digits are measured once and the widest stands for every digit: texts that differ only
  // in their digits then share one shape, and each distinct shape is measured once.
  wxChar widestDigit = '0';
  int digitWidth = -1;
  for (wxChar d = '0'; d <= '9'; ++d) {
    int w = window->GetTextExtent(wxString(d)).x;
    if (w > digitWidth) digitWidth = w, widestDigit = d;
  }
  std::set<wxString> shapes;
  int widest = 0;
  for (const wxString& text : texts) {
    wxString shape = text;
    for (auto it = shape.begin(); it != shape.end(); ++it)
      if (*it >= '0' && *it <= '9') *it = widestDigit;
    // With 0 as the widest digit, "12.5" and "98.7" both become "00.0", and the second is not
    // measured again.
    if (shapes.insert(shape).second) widest = std::max(widest, window->GetTextExtent(shape).x);
  }
  return widest;
}

void FitColumns(wxListCtrl* list) {
  const int rows = list->GetItemCount();
  constexpr int kLook = 100;
  std::vector<wxString> texts;
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    list->GetColumn(c, column);
    // Room for the header's sort arrow and margins, and the cells' margins.
    int width = list->GetTextExtent(column.GetText()).x + 24;
    texts.clear();
    for (int r = 0; r < rows; ++r) {
      // Jumps over the middle rows: with 250 rows, r goes from 99 to 150, so 200 rows are read. Up
      // to 200 rows, all are read. The jump lands past kLook, so it happens once per column.
      if (r == kLook && rows > 2 * kLook) r = rows - kLook;
      texts.push_back(list->GetItemText(r, c));
    }
    if (!texts.empty()) width = std::max(width, WidestText(list, texts) + 16);
    if (c == 0 && list->HasCheckBoxes())
      width += wxRendererNative::Get().GetCheckBoxSize(list).x + 8;
    if (width > list->GetColumnWidth(c)) list->SetColumnWidth(c, width);
  }
}

}  // namespace resultui
