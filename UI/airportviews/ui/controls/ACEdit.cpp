/*
 * Completes typed text from a list of entries shown in a popup under the field. OnText passes the
 * text to the popup's ACListModel, and ACListWnd::Update then makes the window follow the model.
 * Keys and clicks that choose an entry meet in HandleKey, which copies it back into the field. The
 * model decides whether the list is open, so code that opens or closes it changes the model first
 * and calls Update afterwards. The edit creates the popup and destroys it in its own destructor.
 */
#include "airportviews/ui/controls/ACEdit.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

namespace {

constexpr int kBorder = 1;

// Returns w itself when it is top-level, and null when the parent chain ends without such a
// window; both callers check for that.
wxWindow* TopLevelOf(wxWindow* w) {
  while (w && !w->IsTopLevel()) w = w->GetParent();
  return w;
}

}  // namespace

// ---- ACListWnd --------------------------------------------------------------------------

ACListWnd::ACListWnd(ACEdit* owner) : wxPopupWindow(owner, wxBORDER_SIMPLE), m_owner(owner) {
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  // The minimum of 8 also keeps HitTest from dividing by zero.
  m_rowHeight = std::max(dc.GetTextExtent("Hg").GetHeight() + 2, 8);
  Bind(wxEVT_PAINT, &ACListWnd::OnPaint, this);
  Bind(wxEVT_MOTION, &ACListWnd::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &ACListWnd::OnLeftDown, this);
  Bind(wxEVT_MOUSEWHEEL, &ACListWnd::OnWheel, this);
  m_timer.SetOwner(this);
  Bind(wxEVT_TIMER, &ACListWnd::OnTimer, this);
}

void ACListWnd::Update() {
  if (!m_model.IsVisible()) {
    m_timer.Stop();
    m_hover = -1;
    if (IsShown()) Hide();
    return;
  }
  const int rows = m_model.VisibleRows();
  wxRect edit = m_owner->GetScreenRect();
  // GetBottom is the last pixel row inside the edit, so one more is the first below it: an edit at
  // y 100 and 24 high puts the popup at 124. Five rows of 18 give a height of 92 with both
  // borders.
  SetSize(edit.x, edit.GetBottom() + 1, edit.width, rows * m_rowHeight + 2 * kBorder);
  if (!IsShown()) {
    // Noted only when the popup goes from hidden to shown. Taking it at every update would hide
    // from OnTimer a move made between two keystrokes.
    if (wxWindow* dialog = TopLevelOf(m_owner)) m_dialogRect = dialog->GetScreenRect();
    Show();
    m_timer.Start(200);
  }
  Refresh();
}

int ACListWnd::HitTest(const wxPoint& point) const {
  // A negative y needs its own test because integer division rounds towards zero: -5 / 18 is 0 and
  // would hit the first row.
  if (point.x < 0 || point.x >= GetClientSize().x || point.y < 0) return -1;
  return m_model.RowAt(point.y / m_rowHeight);
}

void ACListWnd::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.Clear();
  dc.SetFont(GetFont());
  const auto& shown = m_model.Shown();
  for (int v = 0; v < m_model.VisibleRows(); ++v) {
    // v counts the rows on the screen and r the entries: scrolled to entry 3, screen row 2 shows
    // entry 5.
    int r = m_model.TopRow() + v;
    if (r >= int(shown.size())) break;
    wxRect rect(0, v * m_rowHeight, size.x, m_rowHeight);
    bool highlighted = r == m_model.Selection() || r == m_hover;
    if (highlighted) {
      dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(rect);
    }
    dc.SetTextForeground(wxSystemSettings::GetColour(highlighted ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                 : wxSYS_COLOUR_WINDOWTEXT));
    // The 4 pixels are the 2 that Deflate takes off at each side below.
    wxString text = wxControl::Ellipsize(wxString::FromUTF8(shown[r]), dc, wxELLIPSIZE_END,
                                         rect.width - 4);
    dc.DrawLabel(text, rect.Deflate(2, 0), wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
  }
}

void ACListWnd::OnMotion(wxMouseEvent& event) {
  int row = HitTest(event.GetPosition());
  if (row != m_hover) {
    m_hover = row;
    Refresh();
  }
}

void ACListWnd::OnLeftDown(wxMouseEvent& event) {
  int row = HitTest(event.GetPosition());
  if (row < 0) {
    // A click outside the popup closes it; one inside that meets no row leaves it open.
    if (!GetClientRect().Contains(event.GetPosition())) {
      m_model.Hide();
      Update();
    }
    return;
  }
  m_model.SelectItem(row);
  // With fromPopup set, the key only leads HandleKey to its copying part, which takes the entry
  // selected above instead of moving on. HandleKey copies nothing while the model is hidden, so
  // Hide has to come after it.
  m_owner->HandleKey(WXK_DOWN, true);
  m_model.Hide();
  Update();
}

void ACListWnd::OnWheel(wxMouseEvent& event) {
  int n = int(m_model.Shown().size());
  // The target is the entry just outside the view: with 5 rows from entry 2 on, it is 1 for a turn
  // up and 7 for a turn down. At either end of the list it falls out of range and nothing moves.
  int target = event.GetWheelRotation() > 0 ? m_model.TopRow() - 1
                                            : m_model.TopRow() + m_model.VisibleRows();
  if (target >= 0 && target < n) {
    m_model.EnsureVisible(target);
    Refresh();
  }
}

void ACListWnd::OnTimer(wxTimerEvent&) {
  // Moving the dialog closes the list.
  wxWindow* dialog = TopLevelOf(m_owner);
  // The whole rectangle is compared, so resizing the dialog closes the list too.
  if (dialog && dialog->GetScreenRect() != m_dialogRect) {
    m_model.Hide();
    Update();
  }
}

// ---- ACEdit -----------------------------------------------------------------------------

ACEdit::ACEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
               long style)
    : wxTextCtrl(parent, id, wxString(), pos, size, style | wxTE_PROCESS_ENTER) {
  Bind(wxEVT_TEXT, &ACEdit::OnText, this);
  Bind(wxEVT_KEY_DOWN, &ACEdit::OnKeyDown, this);
  Bind(wxEVT_KILL_FOCUS, &ACEdit::OnKillFocus, this);
}

ACEdit::~ACEdit() {
  if (m_list) m_list->Destroy();
}

void ACEdit::Init() {
  if (!m_list) m_list = new ACListWnd(this);
}

void ACEdit::SetMode(int bits) {
  if (!m_list) Init();
  // Only the exact value 16 gains the list bit; other values are kept as given, and without that
  // bit OnText does no search.
  m_mode = bits == kModeNavigateOpens ? (kModeNavigateOpens | kModeList) : bits;
}

void ACEdit::AddString(const std::string& entry) {
  // Without a popup the entry is dropped, so Init or SetMode must have run before.
  if (m_list) m_list->Model().AddString(entry);
}

void ACEdit::OnText(wxCommandEvent& event) {
  event.Skip();
  if (!m_list || m_busy || !(m_mode & kModeList)) return;
  m_list->Model().FindString(-1, GetValue().utf8_string());
  m_list->Update();
}

bool ACEdit::HandleKey(int key, bool fromPopup) {
  if (!m_list) return false;
  ACListModel& model = m_list->Model();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
    bool wasShown = m_list->IsShown();
    model.Hide();
    m_list->Update();
    return wasShown;
  }
  ACListModel::Key nav;
  switch (key) {
    case WXK_UP: nav = ACListModel::Key::Up; break;
    case WXK_DOWN: nav = ACListModel::Key::Down; break;
    case WXK_PAGEUP: nav = ACListModel::Key::PageUp; break;
    case WXK_PAGEDOWN: nav = ACListModel::Key::PageDown; break;
    case WXK_HOME: nav = ACListModel::Key::Home; break;
    case WXK_END: nav = ACListModel::Key::End; break;
    default: return false;
  }
  // With this mode bit a navigation key on a closed list opens it with all entries, but only from
  // an empty field. The key counts as used either way.
  if (!model.IsVisible() && (m_mode & kModeNavigateOpens)) {
    if (GetValue().empty()) {
      model.ShowAll();
      m_list->Update();
    }
    return true;
  }
  if (!model.IsVisible() || !(m_mode & kModeList)) return false;
  // OnText ignores text events while this is set, so copying an entry into the field cannot start
  // a new search.
  m_busy = true;
  std::string text = fromPopup ? model.GetSelectedText() : model.Navigate(nav);
  text = ACEntryValue(text);
  model.SelectItem(-1);
  ChangeValue(wxString::FromUTF8(text));
  SetInsertionPointEnd();
  // ChangeValue resets the control's modified flag, although the user did change the text.
  MarkDirty();
  m_list->Refresh();
  m_busy = false;
  return true;
}

void ACEdit::OnKeyDown(wxKeyEvent& event) {
  int key = event.GetKeyCode();
  // Navigation keys are handled inside the condition below. When HandleKey refuses one, Skip
  // passes it on and the field moves its caret as usual.
  bool navigation = key == WXK_UP || key == WXK_DOWN || key == WXK_PAGEUP ||
                    key == WXK_PAGEDOWN || key == WXK_HOME || key == WXK_END;
  bool closing = key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE;
  // Return and Escape are the list's only while it is open; otherwise they go on to the
  // dialog.
  if ((closing && IsListShown()) || (navigation && HandleKey(key))) {
    if (closing) HandleKey(key);
    return;
  }
  event.Skip();
}

void ACEdit::OnKillFocus(wxFocusEvent& event) {
  event.Skip();
  if (m_list && m_list->IsShown()) {
    m_list->Model().Hide();
    m_list->Update();
  }
}
