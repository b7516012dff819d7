/*
 * Asks for one number and gives it back only when it lies in range. wxWidgets fills the field
 * through TransferDataToWindow as the dialog opens, and on OK calls Validate, then
 * TransferDataFromWindow. Both of these parse the field with ParseValue, so the text that was
 * accepted is the text that is stored.
 */
#include "curveview/ui/DialogSetEventData.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/DocServices.h"
#include "shell/CommandIds.h"

namespace {

// The value of the text when it is a number in 10..200 (blanks after it allowed).
bool ParseValue(const std::string& text, float& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ') ++end;
  // The range test is negated so that NaN, which strtod reads from "nan", fails it too. "20 "
  // passes, while "20dB" stops at the d and is refused.
  if (*end != '\0' || !(v >= 10.0 && v <= 200.0)) return false;
  // Written only once the text has passed, so a refused entry leaves the caller's value as it was.
  value = static_cast<float>(v);
  return true;
}

}  // namespace

DialogSetEventData::DialogSetEventData(wxWindow* parent)
    : wxDialog(parent, WxId(167), wxString::FromUTF8("事件数据新值")) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("事件数据新值:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_edit = new wxTextCtrl(this, WxId(1003), wxEmptyString, wxDefaultPosition, wxSize(120, -1));
  row->Add(m_edit, 1);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(row, 0, wxALL | wxEXPAND, 10);
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("确定")));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
}

bool DialogSetEventData::TransferDataToWindow() {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(m_value));
  m_edit->SetValue(text);
  return true;
}

bool DialogSetEventData::Validate() {
  float v = 0.0f;
  if (ParseValue(m_edit->GetValue().utf8_string(), v)) return true;
  DocMessageBox("请输入一个介于 10 和 200 之间的数。", mb::ICONWARNING);
  m_edit->SetFocus();
  m_edit->SelectAll();
  return false;
}

bool DialogSetEventData::TransferDataFromWindow() { return ParseValue(m_edit->GetValue().utf8_string(), m_value); }
