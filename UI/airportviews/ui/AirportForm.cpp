#include "airportviews/ui/AirportForm.h"

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/timectrl.h>

#include "platform/text/TextCodec.h"

formsupport::Rect DesignRect(wxWindow* window, int x, int y, int width, int height) {
  formsupport::Rect r = formsupport::DialogUnitsToPixels(x, y, width, height);
  // The design's dialog units come from another font and other controls: a label keeps its
  // whole text, a picker its whole field and buttons, a choice the height of its text (grown
  // about the design row's middle).
  const wxSize best = window->GetBestSize();
  const bool picker = dynamic_cast<wxDatePickerCtrl*>(window) || dynamic_cast<wxTimePickerCtrl*>(window);
  if (picker || dynamic_cast<wxStaticText*>(window)) r.right = std::max(r.right, r.left + best.GetWidth());
  if ((picker || dynamic_cast<wxChoice*>(window)) && best.GetHeight() > r.Height()) {
    r.top = std::max(0, r.top - (best.GetHeight() - r.Height()) / 2);
    r.bottom = r.top + best.GetHeight();
  }
  return r;
}

void PlaceInDialogUnits(wxWindow* window, int x, int y, int width, int height) {
  const formsupport::Rect r = DesignRect(window, x, y, width, height);
  window->SetSize(r.left, r.top, r.Width(), r.Height());
}

void FitDialogClient(wxWindow* dialog, formsupport::Size designDialogUnits) {
  formsupport::Size size = formsupport::DialogUnitsToPixels(designDialogUnits);
  const formsupport::Size margin = formsupport::DialogUnitsToPixels(formsupport::Size{7, 7});
  for (wxWindow* child : dialog->GetChildren()) {
    const wxRect r = child->GetRect();
    size.cx = std::max(size.cx, r.GetRight() + 1 + margin.cx);
    size.cy = std::max(size.cy, r.GetBottom() + 1 + margin.cy);
  }
  dialog->SetClientSize(size.cx, size.cy);
}

void CFormLayout::Add(wxWindow* window, int x, int y, int width, int height,
                      formsupport::LayoutRule rule) {
  const formsupport::Rect r = DesignRect(window, x, y, width, height);
  window->SetSize(r.left, r.top, r.Width(), r.Height());
  m_items.push_back({window, r, rule});
}

void CFormLayout::Apply(wxSize client) const {
  formsupport::Size size{client.GetWidth(), client.GetHeight()};
  for (const Item& item : m_items) {
    formsupport::Rect r = formsupport::PlaceControl(item.design, m_design, size, item.rule);
    if (r == item.design && item.rule.horizontal == formsupport::Follow::Stay &&
        item.rule.vertical == formsupport::Follow::Stay)
      continue;
    item.window->SetSize(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    item.window->Refresh();
  }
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

void SetTextQuietly(wxTextCtrl* edit, const std::string& text) {
  edit->ChangeValue(wxString::FromUTF8(text));
}
void SetTextQuietly(wxComboBox* combo, const std::string& text) {
  combo->ChangeValue(wxString::FromUTF8(text));
}
std::string TextOf(const wxTextCtrl* edit) { return edit->GetValue().utf8_string(); }
std::string TextOf(const wxComboBox* combo) { return combo->GetValue().utf8_string(); }

void LimitGbkBytes(wxTextCtrl* edit, std::size_t maxGbkBytes) {
  edit->Bind(wxEVT_TEXT, [edit, maxGbkBytes](wxCommandEvent& e) {
    std::string text = edit->GetValue().utf8_string();
    if (tarvex::text::GbkByteLength(text) > maxGbkBytes) {
      long at = edit->GetInsertionPoint();
      edit->ChangeValue(wxString::FromUTF8(tarvex::text::Utf8TruncateToGbkBytes(text, maxGbkBytes)));
      edit->SetInsertionPoint(std::min(at, edit->GetLastPosition()));
      wxBell();
    }
    e.Skip();
  });
}

void MarkMandatory(wxStaticText* star) { star->SetForegroundColour(wxColour(255, 0, 0)); }

}  // namespace formui
