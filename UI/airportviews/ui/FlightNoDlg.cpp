/*
 * Edits the flight numbers linked to an event, shown as up to ten slots that each have a delete
 * button. DoModal creates the window and its controls, lets the presenter fill them, and then runs
 * the modal loop. Clicks, Enter and closing all go to the presenter, which redraws through
 * ShowSlots and ends the dialog through Close.
 */
#include "airportviews/ui/FlightNoDlg.h"

#include "airportviews/FormSupport.h"
#include "airportviews/ui/AirportForm.h"

namespace {


// One id per slot, in slot order. The click handler passes the id and not the index, so the
// presenter sees 1058 for slot 2.
constexpr int kButtonIds[FlightNoSlots::kSlots] = {1057, 1028, 1058, 1059, 1060,
                                                    1061, 1062, 1063, 1064, 1065};
// Left edges of the five columns. Slot 7 takes column 7 % 5 = 2, so it sits at x = 186 in the
// second row, y = 41.
constexpr int kSlotX[5] = {64, 125, 186, 247, 309};

}  // namespace

// Only remembers the parent. The window and its controls do not exist until DoModal, so calls that
// touch m_edit or the slots must wait for it.
CFlightNoDlg::CFlightNoDlg(wxWindow* parent) : m_parent(parent) {}

int CFlightNoDlg::DoModal() {
  CFormLayout layout(formsupport::Size{401, 138});
  // A window that cannot be created ends the call with -1, before any control is made or the
  // presenter is started.
  if (!Create(m_parent, wxID_ANY, wxString::FromUTF8("关联航班编辑"), wxDefaultPosition,
              wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX))
    return -1;
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("航班号：")), 19, 22, 44, 8);
  for (int i = 0; i < FlightNoSlots::kSlots; ++i) {
    const int x = kSlotX[i % 5];
    const int y = i < 5 ? 20 : 41;
    m_buttons[i] = new CGdipButton(this, kButtonIds[i]);
    layout.Add(m_buttons[i], x, y, 14, 14);
    m_buttons[i]->LoadNormalImage(CGdipButton::kRedCross, "PNG");
    m_buttons[i]->SetAlternateState(1);
    m_buttons[i]->Hide();
    m_buttons[i]->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
      m_presenter.OnBnClickedBtnDelete(e.GetId());
    });
    m_labels[i] = new wxStaticText(this, 1082 + i, wxString());
    m_labels[i]->SetForegroundColour(wxColour(0, 0, 255));
    layout.Add(m_labels[i], x + 16, y + 2, 35, 8);
    m_labels[i]->Hide();
  }
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("新增：")), 19, 77, 42, 8);
  m_edit = new ACEdit(this, 1066);
  m_edit->SetMaxLength(40);
  layout.Add(m_edit, 64, 75, 301, 14);
  auto* hint = new wxStaticText(this, 1046,
                                wxString::FromUTF8("新增内容，必须先新增到航班号列表中，才能保存生效。"));
  hint->SetForegroundColour(wxColour(255, 0, 0));
  layout.Add(hint, 63, 93, 261, 8);
  auto button = [this, &layout](int id, const char* text, int x) {
    auto* b = new wxButton(this, id, wxString::FromUTF8(text));
    layout.Add(b, x, 105, 50, 14);
    return b;
  };
  button(1027, "新增", 63)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_presenter.OnBnClickedBtnAddFlightNo();
  });
  button(1025, "保存", 124)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_presenter.OnBnClickedBtnSave();
  });
  button(1026, "取消", 183)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_presenter.OnBnClickedBtnCancal();
  });
  layout.FitDialog(this);
  // The event is not skipped, so the default close handling does not run and the presenter decides
  // what the close button does.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_presenter.OnClose(); });
  Bind(wxEVT_CHAR_HOOK, &CFlightNoDlg::OnCharHook, this);
  // Esc and Enter are the dialog's own (OnCharHook): no button answers them.
  SetEscapeId(wxID_NONE);
  SetAffirmativeId(wxID_NONE);
  CentreOnScreen();
  // Comes after the controls are built, because the presenter may call back into them, and before
  // ShowModal, which returns only when the dialog ends.
  m_presenter.OnInitDialog();
  return ShowModal();
}

// Sees keys before the focused control does. Enter and Esc are swallowed in every case, so Enter
// on the save button does not press it and Esc does not close the dialog.
void CFlightNoDlg::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    // One key-down of Enter is one add, and only from the new-number field; with the
    // completion list open it only closes the list.
    if (event.GetEventObject() == m_edit || FindFocus() == m_edit) {
      if (m_edit->IsListShown()) m_edit->HandleKey(WXK_RETURN);
      else m_presenter.OnBnClickedBtnAddFlightNo();
    }
    return;
  }
  if (key == WXK_ESCAPE) {
    if (m_edit->IsListShown()) m_edit->HandleKey(WXK_ESCAPE);
    return;
  }
  // Passes the other keys on; without this, typing would not reach the edit field.
  event.Skip();
}

// Slot i shows label i, and the slots left over are blanked and hidden with their buttons: three
// labels fill slots 0 to 2 and hide 3 to 9. Labels beyond the tenth are not shown.
void CFlightNoDlg::ShowSlots(const std::vector<std::string>& labels) {
  for (int i = 0; i < FlightNoSlots::kSlots; ++i) {
    const bool shown = i < int(labels.size());
    m_labels[i]->SetLabel(shown ? wxString::FromUTF8(labels[i]) : wxString());
    m_labels[i]->Show(shown);
    m_buttons[i]->Show(shown);
  }
}

void CFlightNoDlg::SetCandidates(const std::vector<std::string>& entries) {
  m_edit->Init();
  m_edit->SetMode(ACEdit::kModeNavigateOpens);
  for (const std::string& e : entries) m_edit->AddString(e);
}
