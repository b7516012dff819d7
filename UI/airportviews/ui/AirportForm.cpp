#include "airportviews/ui/AirportForm.h"

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/timectrl.h>

#include "platform/text/TextCodec.h"
#include "shell/FollowUps.h"

formsupport::Rect DesignRect(wxWindow* window, int x, int y, int width, int height,
                             const char* holds) {
  formsupport::Rect r = formsupport::DialogUnitsToPixels(x, y, width, height);
  // The design's dialog units come from another font and other controls: a label is as wide as
  // its text (its design box may reach under the next control, as the design's shorter text
  // did not), a button, a picker, a combo or a choice keeps its whole text, field and buttons,
  // an edit the text it is made for, a picker or a choice the height of its text (grown about
  // the design row's middle).
  const wxSize best = window->GetBestSize();
  const bool picker = dynamic_cast<wxDatePickerCtrl*>(window) || dynamic_cast<wxTimePickerCtrl*>(window);
  auto* label = dynamic_cast<wxStaticText*>(window);
  if (label && !label->GetLabel().empty()) r.right = r.left + best.GetWidth();
  if (picker || dynamic_cast<wxButton*>(window) || dynamic_cast<wxChoice*>(window))
    r.right = std::max(r.right, r.left + best.GetWidth());
  if (auto* edit = dynamic_cast<wxTextCtrl*>(window); edit && holds && *holds) {
    // Every digit of the sample as the widest digit of the font: digits need not be equally
    // wide.
    wxClientDC dc(edit);
    dc.SetFont(edit->GetFont());
    wxChar widest = '0';
    for (wxChar d = '1'; d <= '9'; ++d)
      if (dc.GetTextExtent(wxString(d)).GetWidth() > dc.GetTextExtent(wxString(widest)).GetWidth())
        widest = d;
    wxString sample = wxString::FromUTF8(holds);
    for (wxChar d = '0'; d <= '9'; ++d) sample.Replace(wxString(d), wxString(widest));
    // One character more: before the edit is first drawn the toolkit counts less of its inner
    // padding than it draws.
    const int text = dc.GetTextExtent(sample + "0").GetWidth();
    r.right = std::max(r.right, r.left + edit->GetSizeFromTextSize(text).GetWidth());
  }
  if ((picker || dynamic_cast<wxChoice*>(window)) && best.GetHeight() > r.Height()) {
    r.top = std::max(0, r.top - (best.GetHeight() - r.Height()) / 2);
    r.bottom = r.top + best.GetHeight();
  }
  return r;
}

void CFormLayout::Add(wxWindow* window, int x, int y, int width, int height,
                      formsupport::LayoutRule rule, const char* holds) {
  m_items.push_back({window, {x, y, x + width, y + height}, rule, holds ? holds : ""});
  const formsupport::Rect r = Grown(m_items.back());
  window->SetSize(r.left, r.top, r.Width(), r.Height());
}

formsupport::Rect CFormLayout::Grown(const Item& item) const {
  const formsupport::Rect& u = item.dialogUnits;
  item.window->InvalidateBestSize();  // filled, or shown, since
  formsupport::Rect r = DesignRect(item.window, u.left, u.top, u.Width(), u.Height(),
                                   item.holds.empty() ? nullptr : item.holds.c_str());
  // A control that follows the right edge grows to the left.
  const formsupport::Rect design = formsupport::DialogUnitsToPixels(u.left, u.top, u.Width(), u.Height());
  if (item.rule.horizontal == formsupport::Follow::Move && r.right > design.right) {
    r.left -= r.right - design.right;
    r.right = design.right;
  }
  return r;
}

void CFormLayout::Apply(wxSize client) const {
  const formsupport::Size size{client.GetWidth(), client.GetHeight()};
  std::vector<formsupport::Rect> design, placed;
  std::vector<bool> followsRight;
  for (const Item& item : m_items) {
    const formsupport::Rect& u = item.dialogUnits;
    formsupport::Rect d = formsupport::DialogUnitsToPixels(u.left, u.top, u.Width(), u.Height());
    const formsupport::Rect grown = Grown(item);
    // A label's design box ends with its text.
    if (dynamic_cast<wxStaticText*>(item.window)) d.right = std::min(d.right, grown.right);
    design.push_back(d);
    placed.push_back(formsupport::PlaceControl(grown, m_design, size, item.rule));
    followsRight.push_back(item.rule.horizontal == formsupport::Follow::Move);
  }
  // A gap of at most 4 dialog units between neighbours that had to move.
  formsupport::SpreadRows(design, placed, followsRight,
                          formsupport::DialogUnitsToPixels(0, 0, 4, 0).right);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const formsupport::Rect& r = placed[i];
    if (m_items[i].window->GetRect() == wxRect(r.left, r.top, r.Width(), r.Height())) continue;
    m_items[i].window->SetSize(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    m_items[i].window->Refresh();
  }
}

void CFormLayout::FitDialog(wxWindow* dialog) const {
  Apply(wxSize(m_design.cx, m_design.cy));
  formsupport::Size size = m_design;
  const formsupport::Size margin = formsupport::DialogUnitsToPixels(formsupport::Size{7, 7});
  for (wxWindow* child : dialog->GetChildren()) {
    const wxRect r = child->GetRect();
    size.cx = std::max(size.cx, r.GetRight() + 1 + margin.cx);
    size.cy = std::max(size.cy, r.GetBottom() + 1 + margin.cy);
  }
  dialog->SetClientSize(size.cx, size.cy);
}

void MaintenanceButtonRow::Create(wxWindow* parent, CFormLayout& layout) {
  auto button = [&](int id, const char* label, int x) {
    auto* b = new wxButton(parent, id, wxString::FromUTF8(label));
    layout.Add(b, x, 18, 50, 14, {formsupport::Follow::Move, formsupport::Follow::Stay});
    return b;
  };
  add = button(1028, "新增", 501);
  modify = button(1029, "修改", 557);
  del = button(1027, "删除", 614);
  cancel = button(1030, "取消", 670);
  save = button(1025, "保存", 726);
}

void MaintenanceButtonRow::Enable(const formsupport::MaintenanceButtons& b) {
  add->Enable(b.add);
  modify->Enable(b.modify);
  del->Enable(b.del);
  cancel->Enable(b.cancel);
  save->Enable(b.save);
}

namespace formui {

namespace {

// The state of a limited edit: its text before the latest change. A text that grew past the
// limit is cut in the pass of follow-ups: the toolkit is still inside the change (a paste holds
// places in the text) when it tells of it. A cut still waiting goes with the edit.
struct LengthLimit : wxClientData {
  explicit LengthLimit(wxTextCtrl* e) : edit(e) {}
  void Cut();
  wxTextCtrl* edit;
  std::size_t maxLength = 0;
  std::string before;
  FollowUp cut{FollowStage::ViewsFollow, [this] { Cut(); }};
};

void LengthLimit::Cut() {
  const formsupport::LimitedText kept = formsupport::LimitInsertion(
      before, TextOf(edit), std::size_t(std::max(edit->GetInsertionPoint(), 0L)), maxLength);
  before = kept.text;
  if (!kept.cut) return;
  edit->ChangeValue(wxString::FromUTF8(kept.text));
  edit->SetInsertionPoint(long(kept.caret));
  wxBell();
}

LengthLimit* LimitOf(wxTextCtrl* edit) { return dynamic_cast<LengthLimit*>(edit->GetClientObject()); }

}  // namespace

void SetTextQuietly(wxTextCtrl* edit, const std::string& text) {
  edit->ChangeValue(wxString::FromUTF8(text));
  if (LengthLimit* limit = LimitOf(edit)) limit->before = TextOf(edit);
}
void SetTextQuietly(wxComboBox* combo, const std::string& text) {
  combo->ChangeValue(wxString::FromUTF8(text));
}
std::string TextOf(const wxTextCtrl* edit) { return edit->GetValue().utf8_string(); }
std::string TextOf(const wxComboBox* combo) { return combo->GetValue().utf8_string(); }
std::vector<std::string> EntriesOf(const wxItemContainerImmutable* box) {
  std::vector<std::string> entries;
  for (unsigned i = 0; i < box->GetCount(); ++i) entries.push_back(box->GetString(i).utf8_string());
  return entries;
}

void LimitLength(wxTextCtrl* edit, std::size_t maxLength) {
  auto* state = new LengthLimit(edit);
  state->maxLength = maxLength;
  state->before = TextOf(edit);
  edit->SetClientObject(state);
  edit->Bind(wxEVT_TEXT, [edit](wxCommandEvent& e) {
    e.Skip();
    LengthLimit* limit = LimitOf(edit);
    const std::string text = TextOf(edit);
    if (formsupport::Utf16Length(text) <= limit->maxLength) {
      limit->before = text;
      return;
    }
    limit->cut.Mark();
  });
}

void CloseOnEscape(wxDialog* dialog) {
  // The cancel command (wxID_CANCEL) ends it too, as the framework's cancel path does.
  dialog->SetEscapeId(wxID_CANCEL);
  dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& e) {
    if (e.GetKeyCode() != WXK_ESCAPE || e.HasAnyModifiers()) e.Skip();
    else if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    else dialog->Close();
  });
}

void MarkMandatory(wxStaticText* star) { star->SetForegroundColour(wxColour(255, 0, 0)); }

}  // namespace formui
