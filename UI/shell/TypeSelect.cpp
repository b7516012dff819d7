/*
 * Builds a dialog of radio buttons, one per instrument model, and remembers the choice of the
 * selected one. Each derived dialog hands the base its button table, its OK and Cancel ids and the
 * button that Preselect finds from the saved device name. A click on a button with a choice
 * updates that setting too, and Cancel does not restore it.
 */
#include "shell/TypeSelect.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include "foundation/AppSettings.h"
#include "shell/CommandIds.h"

CTypeSelectBase::CTypeSelectBase(wxWindow* parent, int dialogId, std::vector<Button> buttons,
                                 int okId, int cancelId, int preselectedId)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("仪器选择")), m_buttons(std::move(buttons)) {
  (void)dialogId;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  bool first = true;
  for (const Button& b : m_buttons) {
    // wxRB_GROUP on the first button alone puts all of them in one group, so selecting one clears
    // the others.
    auto* radio = new wxRadioButton(this, WxId(b.id), wxString::FromUTF8(b.text), wxDefaultPosition,
                                    wxDefaultSize, first ? wxRB_GROUP : 0);
    first = false;
    sizer->Add(radio, 0, wxALL, 6);
    if (b.id == preselectedId) {
      radio->SetValue(true);
      if (b.choice >= 0) m_choice = b.choice;
    }
    // b is captured by copy because the handler runs after the loop's reference is gone.
    radio->Bind(wxEVT_RADIOBUTTON, [this, b](wxCommandEvent&) {
      if (b.choice < 0) return;  // changes neither the choice nor the settings value
      m_choice = b.choice;
      GetSettings().SetDeviceName(b.text);
    });
  }
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, okId == 1 ? wxID_OK : WxId(okId), wxString::FromUTF8("确定"));
  auto* cancel = new wxButton(this, cancelId == 2 ? wxID_CANCEL : WxId(cancelId), wxString::FromUTF8("取消"));
  // Whatever their ids, the two buttons end the dialog as OK and Cancel do.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    if (e.GetId() == wxID_OK) EndModal(wxID_OK);
    else if (e.GetId() == wxID_CANCEL) EndModal(wxID_CANCEL);
    else e.Skip();
  });
  row->Add(ok, 0, wxALL, 6);
  row->Add(cancel, 0, wxALL, 6);
  sizer->Add(row, 0, wxALIGN_RIGHT);
  SetSizerAndFit(sizer);
  SetAffirmativeId(ok->GetId());
  // Esc follows the Cancel button even where its id is not wxID_CANCEL.
  SetEscapeId(cancel->GetId());
}

// An nx3580Id of 0 means that a saved NX3580 is not matched and falls back to 1015, like any
// unknown name.
static int Preselect(int plusId, int nx3580Id) {
  const std::string name = GetSettings().GetDeviceName();
  if (name == "NX3140+") return plusId;
  if (nx3580Id != 0 && name == "NX3580") return nx3580Id;
  return 1015;
}

CCTypeSelect::CCTypeSelect(wxWindow* parent)
    : CTypeSelectBase(parent, IDD, {{1015, "NX3470E", 0}, {1016, "NX3140+", 1}}, 1, 2,
                      Preselect(1016, 0)) {}

CCTypeSelect1::CCTypeSelect1(wxWindow* parent)
    : CTypeSelectBase(parent, IDD, {{1015, "NV4700", 0}, {1016, "NX3140+", 1}, {1017, "NX3580", -1}},
                      1, 2, Preselect(1016, 0)) {}

// With NX3580 saved, button 1018 is preselected and Choice returns 27 before any click.
CCTypeSelect2::CCTypeSelect2(wxWindow* parent)
    : CTypeSelectBase(parent, IDD, {{1015, "NX3140", 21}, {1016, "NX3140+", 24}, {1018, "NX3580", 27}},
                      3, 4, Preselect(1016, 1018)) {}
