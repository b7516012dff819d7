/*
 * Builds the airport maintenance form and links it to an AirportPresenter in both directions:
 * button, list and text events go to the presenter, which reads and writes the controls through
 * the IAirportForm methods. CreateView has to run before OnInitialUpdate, because the presenter
 * made there works on the controls made here. Without an airport table m_presenter stays null, so
 * the handlers that use it test it first.
 */
#include "airportviews/ui/AirPortView.h"

#include "airportstore/DataManager.h"

using formsupport::Follow;

bool CAirPortView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  m_buttons.Create(this, m_layout);
  m_name = new wxTextCtrl(this, 1032);
  m_layout.Add(m_name, 289, 81, 341, 14, {Follow::Scale, Follow::Stay});
  m_describe = new wxTextCtrl(this, 1004, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE);
  m_layout.Add(m_describe, 289, 123, 340, 134, {Follow::Scale, Follow::Scale});
  m_list = new wxListBox(this, 1031);
  m_layout.Add(m_list, 7, 7, 151, 366, {Follow::Stay, Follow::Scale});
  m_layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("机场名称：")), 236, 84, 41, 8);
  m_layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("描述：")), 236, 124, 25, 8);
  // The star spans dialog units 227 to 235 and so ends one unit before the name label at 236.
  auto* star = new wxStaticText(this, 1038, "*");
  formui::MarkMandatory(star);
  m_layout.Add(star, 227, 84, 8, 8);
  formui::LimitLength(m_name, AirportPresenter::kNameLength);
  formui::LimitLength(m_describe, AirportPresenter::kDescribeLength);

  // Button events travel up to the view, where the id picks the handler, so the ids below must
  // match those in MaintenanceButtonRow::Create. The presenter is looked up at each click, which
  // lets the binding come before it exists.
  auto on = [this](int id, void (AirportPresenter::*handler)()) {
    Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) {
      if (m_presenter) (m_presenter.get()->*handler)();
    }, id);
  };
  on(1028, &AirportPresenter::OnBnClickedBtnAdd);
  on(1029, &AirportPresenter::OnBnClickedBtnModify);
  on(1027, &AirportPresenter::OnBnClickedBtnDelete);
  on(1030, &AirportPresenter::OnBnClickedBtnCancel);
  on(1025, &AirportPresenter::OnBnClickedBtnSave);
  m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    if (m_presenter) m_presenter->OnLbnSelchangeLstAirport();
  });
  // wxWidgets calls the handler bound last first, so this one runs before the one LimitLength
  // bound above; without Skip the limit would never see the change.
  m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    e.Skip();
    if (m_presenter) m_presenter->OnChangeEdtAirportname();
  });
  m_describe->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    e.Skip();
    if (m_presenter) m_presenter->OnChangeEdtDesc();
  });
  // Enter moves between the two edits and is never typed into them.
  m_name->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) m_describe->SetFocus();
    else e.Skip();
  });
  m_describe->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) m_name->SetFocus();
    else e.Skip();
  });
  return true;
}

void CAirPortView::OnInitialUpdate() {
  AirportTable* table = GetDataManager().airportTable;
  if (!table) return;  // no store: the form stays empty
  m_presenter = std::make_unique<AirportPresenter>(*this, *table);
  m_presenter->OnInitialUpdate();
}

int CAirPortView::ListCount() const { return int(m_list->GetCount()); }
void CAirPortView::InsertListItem(int pos, const std::string& text) {
  m_list->Insert(wxString::FromUTF8(text), unsigned(pos));
}
void CAirPortView::DeleteListItem(int pos) { m_list->Delete(unsigned(pos)); }
int CAirPortView::ListSelection() const { return m_list->GetSelection(); }
// An index outside the list clears the selection: with 3 entries, both -1 and 3 do. Selecting from
// code raises no wxEVT_LISTBOX, so the presenter is not called back.
void CAirPortView::SetListSelection(int pos) {
  if (pos >= 0 && pos < ListCount()) m_list->SetSelection(pos);
  else m_list->SetSelection(wxNOT_FOUND);
}
// These fills raise no wxEVT_TEXT, so they do not reach the presenter's change handlers.
void CAirPortView::ShowFields(const std::string& name, const std::string& describe) {
  formui::SetTextQuietly(m_name, name);
  formui::SetTextQuietly(m_describe, describe);
}
std::string CAirPortView::NameText() const { return formui::TextOf(m_name); }
std::string CAirPortView::DescribeText() const { return formui::TextOf(m_describe); }
void CAirPortView::EnableButtons(const formsupport::MaintenanceButtons& b) {
  m_buttons.Enable(b);
}
void CAirPortView::EnableEdits(bool on) {
  m_name->Enable(on);
  m_describe->Enable(on);
}
void CAirPortView::FocusName() { m_name->SetFocus(); }
