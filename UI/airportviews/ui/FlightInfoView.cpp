/*
 * Builds the flight list with its airport and type filters, its buttons and its grid, and passes
 * most actions straight to FlightInfoPresenter. Batch deletion and import differ: the view runs
 * their dialogs itself and tells the presenter afterwards. CreateView must come first, then
 * OnInitialUpdate, which lets the presenter set up the form and then starts listening to store
 * changes.
 */
#include "airportviews/ui/FlightInfoView.h"

#include <wx/stattext.h>

#include "airportviews/ui/FlightBatchDeleteDlg.h"
#include "airportviews/ui/FlightOpeners.h"
#include "airportviews/ui/ImportFlightDlg.h"

using formsupport::Follow;

CFlightInfoView::CFlightInfoView()
    : CAirportFormView("CFlightInfoView", "航班列表", {797, 373}) {}

bool CFlightInfoView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  m_links = DocFlightViewLinks(doc);
  // The presenter has to exist before a button or link can fire, since the handlers below use it
  // without a null check.
  m_presenter = std::make_unique<FlightInfoPresenter>(*this, m_links);
  auto label = [this](const char* text, int x, int y, int w, int h) {
    m_layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(text)), x, y, w, h);
  };
  // Returns the button so that the caller can bind its click at once. Only the delete button is
  // also kept in a member, because EnableDelete needs it later.
  auto button = [this](int id, const char* text, int x, int y, formsupport::LayoutRule rule = {}) {
    auto* b = new wxButton(this, id, wxString::FromUTF8(text));
    m_layout.Add(b, x, y, 50, 14, rule);
    return b;
  };
  label("机场名：", 10, 17, 47, 8);
  m_airport = new wxComboBox(this, 1039, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                             wxCB_READONLY);
  m_layout.Add(m_airport, 52, 15, 94, 14);
  label("类型：", 151, 17, 33, 8);
  m_type = new wxComboBox(this, 1052, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxCB_READONLY);
  m_layout.Add(m_type, 190, 15, 94, 14);
  button(1029, "未关联航班", 295, 14)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_presenter->OnBnClickedBtnNotrelation();
  });
  button(1051, "查询", 349, 14)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    m_presenter->OnBnClickedBtnSearch();
  });
  // The batch deletion is a dialog of its own that this form does not offer yet.
  button(1101, "批量删除", 631, 32, {Follow::Move, Follow::Stay})
      ->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBtnBatchDelete(); });
  m_delete = button(1027, "删除", 686, 32, {Follow::Move, Follow::Stay});
  m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnDelete(); });
  button(1049, "导入航班", 740, 32, {Follow::Move, Follow::Stay})
      ->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBtnImport(); });
  m_grid = new CHyperlinkGrid(this, 4072);
  // The grid ends at 7 + 783 = 790 across and 54 + 312 = 366 down, which leaves 7 units to the
  // edges of the 797 by 373 form.
  m_layout.Add(m_grid, 7, 54, 783, 312, {Follow::Stretch, Follow::Stretch});
  m_grid->SetHyperlinkHandler([this](int row, int column, int link) {
    m_presenter->OnReportHyperlinkClick(row, column, link);
  });
  return true;
}

// The subscription comes second, so this callback cannot reach the presenter before its initial
// update has returned.
void CFlightInfoView::OnInitialUpdate() {
  m_presenter->OnInitialUpdate();
  m_storeChanges = store::ListenToStoreChanges(
      [this](unsigned changes) { m_presenter->OnStoreChanged(changes); });
}

// A negative selected means no airport is chosen, and AirportText then has no entry to report.
void CFlightInfoView::SetAirportNames(const std::vector<std::string>& names, int selected) {
  m_airport->Clear();
  for (const std::string& n : names) m_airport->Append(wxString::FromUTF8(n));
  if (selected >= 0) m_airport->SetSelection(selected);
  Relayout();
}

void CFlightInfoView::SetTypeNames(const std::vector<std::string>& names, int selected) {
  m_type->Clear();
  for (const std::string& n : names) m_type->Append(wxString::FromUTF8(n));
  if (selected >= 0) m_type->SetSelection(selected);
  Relayout();
}

// The :: selects the free function that opens the window; without it the name would find this
// member.
void CFlightInfoView::ShowFlightDetail(const std::string& fid) { ::ShowFlightDetail(this, fid); }

void CFlightInfoView::ShowFlightEventDetail(const std::string& sid, const std::string& eid) {
  ::ShowFlightEventDetail(this, sid, eid);
}

// The presenter is told after the dialog closes in whatever way, and the Deleted flag says whether
// something happened. Both answers are read while dlg is still alive, since they come from the
// presenter it owns.
void CFlightInfoView::OnBnClickedBtnBatchDelete() {
  Guard("OnBnClickedBtnBatchDelete", [&] {
    CFlightBatchDeleteDlg dlg(this);
    dlg.ShowModal();
    m_presenter->AfterBatchDelete(dlg.Deleted(), dlg.AirportName());
  });
}

// AfterImport runs after a cancelled import too, because the dialog's result is not looked at.
void CFlightInfoView::OnBnClickedBtnImport() {
  Guard("OnBnClickedBtnImport", [&] {
    CImportFlightDlg dialog(nullptr);
    dialog.DoModal();
    m_presenter->AfterImport();
  });
}
