/*
 * Shows two check boxes and copies their state to and from the two member flags. wxDialog runs
 * TransferDataToWindow as the dialog is initialised and TransferDataFromWindow when OK is pressed,
 * so flags set after it is shown do not reach the boxes.
 */
#include "shell/DialogLogOpenMode.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "shell/CommandIds.h"

DialogLogOpenMode::DialogLogOpenMode(wxWindow* parent)
    : wxDialog(parent, WxId(4130), wxString::FromUTF8("LOG文件打开方式")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Each check box under the question it answers.
  auto* openText = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("查询包含匹配的wav文件，是否打开？"));
  m_openCheck = new wxCheckBox(this, WxId(1004), wxString::FromUTF8("打开"));
  auto* dontShowText = new wxStaticText(
      this, wxID_ANY, wxString::FromUTF8("始终使用此方式打开log文件，以后不再显示此对话框。"));
  m_dontShowCheck = new wxCheckBox(this, WxId(1005), wxString::FromUTF8("不再显示"));
  sizer->Add(openText, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  sizer->Add(m_openCheck, 0, wxALL, 8);
  sizer->Add(dontShowText, 0, wxLEFT | wxRIGHT, 8);
  sizer->Add(m_dontShowCheck, 0, wxALL, 8);
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("确定"));
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
  // Realize puts the buttons in the platform's order, so it runs after both have been added.
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
}

bool DialogLogOpenMode::TransferDataToWindow() {
  m_openCheck->SetValue(m_open);
  m_dontShowCheck->SetValue(m_dontShow);
  return true;
}

// Returning true lets OK close the dialog; false would keep it open.
bool DialogLogOpenMode::TransferDataFromWindow() {
  m_open = m_openCheck->GetValue();
  m_dontShow = m_dontShowCheck->GetValue();
  return true;
}
