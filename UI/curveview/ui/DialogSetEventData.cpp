#include "curveview/ui/DialogSetEventData.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include "shell/CommandIds.h"

DialogSetEventData::DialogSetEventData(wxWindow* parent)
    : wxDialog(parent, WxId(167), wxString::FromUTF8("事件数据新值")) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("事件数据新值:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  wxFloatingPointValidator<float> validator(3, &m_value, wxNUM_VAL_NO_TRAILING_ZEROES);
  validator.SetRange(10.0f, 200.0f);
  row->Add(new wxTextCtrl(this, WxId(1003), wxEmptyString, wxDefaultPosition, wxSize(120, -1), 0, validator), 1);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(row, 0, wxALL | wxEXPAND, 10);
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("确定")));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
}
