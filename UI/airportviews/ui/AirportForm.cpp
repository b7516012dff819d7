#include "airportviews/ui/AirportForm.h"

#include "platform/text/TextCodec.h"

void CFormLayout::Add(wxWindow* window, int x, int y, int width, int height,
                      formsupport::LayoutRule rule) {
  formsupport::Rect r = formsupport::DialogUnitsToPixels(x, y, width, height);
  // A label keeps its whole text: the design's dialog units come from another font.
  if (auto* label = dynamic_cast<wxStaticText*>(window))
    r.right = std::max(r.right, r.left + label->GetBestSize().GetWidth());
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
