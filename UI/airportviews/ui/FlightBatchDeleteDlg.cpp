/*
 * Collects an airport and a start and end time, and lets FlightBatchDeletePresenter carry out the
 * deletion. The constructor builds the controls, creates the presenter if there is a flight
 * manager, lets it initialise the form, and fits the window last. The presenter then reads the
 * choices back through the form's getters.
 */
#include "airportviews/ui/FlightBatchDeleteDlg.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "airportstore/DataManager.h"
#include "airportstore/SiteModel.h"
#include "airportviews/ui/AirportForm.h"

namespace {
// Joins the day of one picker with the time of the other. GetMonth() counts from 0, so March
// arrives as 2 and leaves as 3.
PickedTime Picked(const wxDatePickerCtrl* date, const wxTimePickerCtrl* time) {
  wxDateTime d = date->GetValue();
  int h = 0, m = 0, s = 0;
  time->GetTime(&h, &m, &s);
  return {d.GetYear(), int(d.GetMonth()) + 1, d.GetDay(), h, m, s};
}
}  // namespace

CFlightBatchDeleteDlg::CFlightBatchDeleteDlg(wxWindow* parent)
    : wxDialog(parent, 221, wxString::FromUTF8("未关联航班批量删除")) {
  CFormLayout layout(formsupport::Size{233, 102});
  auto* del = new wxButton(this, 1027, wxString::FromUTF8("删除"));
  layout.Add(del, 166, 81, 50, 14);
  del->SetDefault();
  m_airports = new wxChoice(this, 1039);
  layout.Add(m_airports, 73, 7, 144, 14);
  m_startDate = new wxDatePickerCtrl(this, 1102);
  layout.Add(m_startDate, 73, 30, 72, 15);
  m_startTime = new wxTimePickerCtrl(this, 1103);
  layout.Add(m_startTime, 149, 30, 68, 15);
  m_endDate = new wxDatePickerCtrl(this, 1010);
  layout.Add(m_endDate, 73, 55, 71, 15);
  m_endTime = new wxTimePickerCtrl(this, 1104);
  layout.Add(m_endTime, 149, 56, 68, 13);
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("机场名")), 7, 8, 57, 8);
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("开始时间")), 7, 33, 57, 8);
  layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("结束时间")), 7, 57, 57, 8);
  formui::CloseOnEscape(this);

  // Without a flight manager the presenter stays null: the dialog still opens, but the delete
  // button does nothing.
  if (FlightInfoManager* flights = GetDataManager().flightInfoManager)
    m_presenter = std::make_unique<FlightBatchDeletePresenter>(*this, *flights, GetSiteModel());
  del->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!m_presenter) return;
    m_presenter->OnBnClickedBtnDelete();
  });
  // Runs after all the controls exist, since the presenter may call back into the form. During
  // construction such calls reach this class's overrides, not those of a derived class.
  if (m_presenter) m_presenter->OnInitDialog();
  layout.FitDialog(this);  // once the choices hold their entries
  CentreOnParent();
}

void CFlightBatchDeleteDlg::ClearAirports() { m_airports->Clear(); }
void CFlightBatchDeleteDlg::AppendAirport(const std::string& n) { m_airports->Append(wxString::FromUTF8(n)); }
int CFlightBatchDeleteDlg::AirportCount() const { return int(m_airports->GetCount()); }
void CFlightBatchDeleteDlg::SelectAirport(int i) { m_airports->SetSelection(i); }
// No choice gives an empty string; the check also keeps -1 from being cast to a huge unsigned
// index.
std::string CFlightBatchDeleteDlg::SelectedAirport() const {
  int n = m_airports->GetSelection();
  return n == wxNOT_FOUND ? std::string() : m_airports->GetString(unsigned(n)).utf8_string();
}
PickedTime CFlightBatchDeleteDlg::Start() const { return Picked(m_startDate, m_startTime); }
PickedTime CFlightBatchDeleteDlg::End() const { return Picked(m_endDate, m_endTime); }
// One reading of the clock serves all four pickers, so start and end begin as the same moment.
void CFlightBatchDeleteDlg::SetPickersToNow() {
  wxDateTime now = wxDateTime::Now();
  m_startDate->SetValue(now);
  m_endDate->SetValue(now);
  m_startTime->SetValue(now);
  m_endTime->SetValue(now);
}
// The modal result is wxID_CANCEL whether or not flights were deleted, so it cannot tell the two
// apart.
void CFlightBatchDeleteDlg::EndDialog() { EndModal(wxID_CANCEL); }
