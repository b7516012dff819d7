/*
 * Shows a modal dialog with one choice for the airport and one for the monitoring point, and
 * leaves the decisions to a ChooseMonitorPointPresenter. The constructor does the whole setup in
 * order: controls, presenter, event bindings, first fill, then the final size. The presenter fills
 * and reads the choices through the form methods, while the save button and a change of airport
 * call back into it.
 */
#include "airportviews/ui/ChooseMonitorPointDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <stdexcept>

#include "airportstore/DataManager.h"
#include "airportstore/SiteModel.h"
#include "airportviews/FormSupport.h"
#include "airportviews/ui/AirportForm.h"

namespace {

// Selects the entry of a remembered name: an equal one before one that begins with it.
bool SelectNamed(wxChoice* choice, const std::string& text) {
  // The entries are copied in the order of the choice, so the index found is valid for it. With no
  // match the selection stays as it was and the caller gets false.
  const int found = formsupport::MatchEntry(formui::EntriesOf(choice), text);
  if (found >= 0) choice->SetSelection(found);
  return found >= 0;
}

// With nothing selected the index is wxNOT_FOUND, which GetString must not be given; the result is
// then an empty string.
std::string Selected(const wxChoice* choice) {
  int n = choice->GetSelection();
  return n == wxNOT_FOUND ? std::string() : choice->GetString(unsigned(n)).utf8_string();
}

}  // namespace

ChooseMonitorPointDlg::ChooseMonitorPointDlg(wxWindow* parent)
    : wxDialog(parent, 202, wxString::FromUTF8("选择测点")) {
  CFormLayout layout(formsupport::Size{259, 130});
  m_airports = new wxChoice(this, 1039);
  layout.Add(m_airports, 113, 36, 94, 14);
  m_points = new wxChoice(this, 1040);
  layout.Add(m_points, 112, 68, 94, 14);
  auto* save = new wxButton(this, 1025, wxString::FromUTF8("保存"));
  layout.Add(save, 111, 109, 50, 14);
  save->SetDefault();
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("机场名：")), 57, 39, 33, 8);
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("测点名称：")), 57, 71, 41, 8);
  formui::CloseOnEscape(this);

  DataManager& dm = GetDataManager();
  // Without a correlation manager there is no presenter: both choices stay empty and the save
  // button does nothing, but Esc still closes the dialog.
  if (dm.correlationManager)
    m_presenter = std::make_unique<ChooseMonitorPointPresenter>(*this, *dm.correlationManager,
                                                                GetSiteModel());
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_presenter) m_presenter->OnBnClickedBtnSave();
  });
  // Only a choice made by the user raises this event. SelectAirport and SelectAirportNamed do not,
  // so they leave the list of points as it is.
  m_airports->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (m_presenter) m_presenter->OnCbnSelchangeCbAirport();
  });
  if (m_presenter) m_presenter->OnInitDialog();
  layout.FitDialog(this);  // once the choices hold their entries
  CentreOnParent();
}

void ChooseMonitorPointDlg::ClearAirports() { m_airports->Clear(); }
void ChooseMonitorPointDlg::AppendAirport(const std::string& n) { m_airports->Append(wxString::FromUTF8(n)); }
int ChooseMonitorPointDlg::AirportCount() const { return int(m_airports->GetCount()); }
void ChooseMonitorPointDlg::SelectAirport(int i) { m_airports->SetSelection(i); }
bool ChooseMonitorPointDlg::SelectAirportNamed(const std::string& t) {
  return SelectNamed(m_airports, t);
}
std::string ChooseMonitorPointDlg::SelectedAirport() const { return Selected(m_airports); }
void ChooseMonitorPointDlg::ClearPoints() { m_points->Clear(); }
void ChooseMonitorPointDlg::AppendPoint(const std::string& n) { m_points->Append(wxString::FromUTF8(n)); }
int ChooseMonitorPointDlg::PointCount() const { return int(m_points->GetCount()); }
void ChooseMonitorPointDlg::SelectPoint(int i) { m_points->SetSelection(i); }
bool ChooseMonitorPointDlg::SelectPointNamed(const std::string& t) {
  return SelectNamed(m_points, t);
}
std::string ChooseMonitorPointDlg::SelectedPoint() const { return Selected(m_points); }
// EndModal needs a running modal loop, so this must not be called during OnInitDialog, which runs
// inside the constructor.
void ChooseMonitorPointDlg::EndDialog() { EndModal(wxID_CANCEL); }

void RunChooseMonitorPointDlg() {
  // Before the application object exists the dialog has no parent. ShowModal blocks until the
  // dialog is closed, so it can live on the stack; its result is not used.
  ChooseMonitorPointDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  dlg.ShowModal();
}
