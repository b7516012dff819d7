/*
 * Builds the dialog that asks for the analysis method and offers it to the document code as a
 * service. The service opens the dialog modally; opening preselects the second item, and OK stores
 * the selected index before closing, so the service can read it afterwards. Cancel stores nothing.
 */
#include "document/ui/ChangType.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "document/EventServices.h"
#include "document/EventText.h"
#include "foundation/StringTable.h"

namespace {

wxString Text(unsigned id) { return wxString::FromUTF8(LoadStr(id)); }

}  // namespace

CChangType::CChangType(wxWindow* parent)
    : wxDialog(parent, IDD, Text(IDS_CHANGTYPE_CAPTION), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  // 212 by 115 dialog units.
  SetClientSize(ConvertDialogToPixels(wxSize(212, 115)));
  // Windows created with this dialog as parent are deleted with it, and SetSizer hands over the
  // sizers, so nothing here is freed by hand.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_STATIC, Text(IDS_CHANGTYPE_LABEL)), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  wxArrayString items;
  items.Add(Text(IDS_CHANGTYPE_PRECISE));
  items.Add(Text(IDS_CHANGTYPE_SIMPLE));
  // Without wxCB_READONLY the user can type into the box, which OnOK has to allow for.
  m_combo = new wxComboBox(this, IDC_COMBO, wxEmptyString, wxDefaultPosition,
                           ConvertDialogToPixels(wxSize(100, -1)), items, wxCB_DROPDOWN);
  row->Add(m_combo, 1, wxALIGN_CENTER_VERTICAL);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, Text(IDS_CHANGTYPE_OK));
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, Text(IDS_CHANGTYPE_CANCEL)));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddStretchSpacer();
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
  sizer->AddStretchSpacer();
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizer(sizer);
  Layout();
  CentreOnParent();

  Bind(wxEVT_INIT_DIALOG, &CChangType::OnInitDialog, this);
  Bind(wxEVT_BUTTON, &CChangType::OnOK, this, wxID_OK);
}

void CChangType::OnInitDialog(wxInitDialogEvent& event) {
  // Lets the default handling of the event run as well.
  event.Skip();
  m_combo->SetSelection(1);
}

void CChangType::OnOK(wxCommandEvent&) {
  // Text typed into the box instead of choosing an item leaves no selection (-1).
  int selection = m_combo->GetSelection();
  // The box may still report the item chosen earlier after its text was edited, so the text is
  // compared too.
  if (selection != wxNOT_FOUND && m_combo->GetValue() != m_combo->GetString(selection)) {
    selection = wxNOT_FOUND;
  }
  m_type = selection;
  // EndModal is valid only while ShowModal runs; otherwise the return code is set and the dialog
  // hidden by hand.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

namespace {

class WxAnalysisTypeDialog : public IAnalysisTypeDialog {
 public:
  // Returns false on cancel and leaves index untouched. True does not promise a listed method:
  // index is -1 when text was typed.
  bool ChooseAnalysisType(int& index) override {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    CChangType dialog(parent);
    if (dialog.ShowModal() != wxID_OK) return false;
    index = dialog.Type();
    return true;
  }
};

}  // namespace

void InstallDocumentDialogs() {
  // Static because only its address is handed over, so it must outlive this call.
  static WxAnalysisTypeDialog dialog;
  SetAnalysisTypeDialog(&dialog);
}
