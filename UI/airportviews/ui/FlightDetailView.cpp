/*
 * Shows one flight in read-only fields above a grid. CreateView builds the controls and the
 * presenter, then OnInitialUpdate lets the presenter load the flight and push its texts back
 * through SetTypeNames and SetFields. When the window is already open, RefreshContent takes the
 * same presenter through a refresh instead.
 */
#include "airportviews/ui/FlightDetailView.h"
#include "foundation/ExceptionText.h"

#include <wx/stattext.h>

using formsupport::Follow;

namespace {
constexpr const char* kTimeSample = "0000-00-00 00:00:00";
}

CFlightDetailView::CFlightDetailView()
    : CAirportFormView("CFlightDetailView", "航班详情", {797, 373}) {}

bool CFlightDetailView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  m_links = DocFlightViewLinks(doc);
  // Made before the delete handler is bound, because that handler uses m_presenter without a null
  // check.
  m_presenter = std::make_unique<FlightDetailPresenter>(*this, m_links);
  auto label = [this](const char* text, int x, int y, int w) {
    m_layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(text)), x, y, w, 8);
  };
  // Every field is wide enough for a whole time, the longest text it shows.
  auto edit = [this](int id, int x, int y) {
    auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_layout.Add(e, x, y, 78, 14, {}, kTimeSample);
    return e;
  };
  label("类型：", 7, 17, 25);
  m_type = new wxComboBox(this, 1052, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxCB_READONLY);
  // The box only displays the flight's type: SetFields picks the entry and the user cannot change
  // it.
  m_type->Disable();
  m_layout.Add(m_type, 53, 14, 78, 14);
  label("航班号：", 135, 17, 41);
  // The index given to each box here must match the text SetFields writes to it, for instance 0
  // for the flight number and 3 for the landing time.
  m_fields[0] = edit(1055, 181, 14);
  label("起飞时间：", 264, 17, 41);
  m_fields[1] = edit(1004, 310, 14);
  label("起飞跑道：", 393, 17, 41);
  m_fields[2] = edit(1005, 439, 14);
  label("落地时间：", 7, 45, 41);
  m_fields[3] = edit(1006, 53, 42);
  label("落地跑道：", 135, 45, 41);
  m_fields[4] = edit(1007, 181, 42);
  label("机型：", 264, 44, 41);
  m_fields[5] = edit(1008, 310, 41);
  label("事件列表", 7, 70, 33);
  m_delete = new wxButton(this, 1027, wxString::FromUTF8("删除"));
  m_layout.Add(m_delete, 740, 61, 50, 14, {Follow::Move, Follow::Stay});
  // Hidden, but it still has to exist, because EnableDelete uses m_delete without a null check.
  m_delete->Hide();
  m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnDelete(); });
  m_grid = new CHyperlinkGrid(this, 4072);
  m_layout.Add(m_grid, 7, 83, 783, 283, {Follow::Stretch, Follow::Stretch});
  return true;
}

// Reports a failed first load in a message box and lets no exception out to the caller. The window
// stays open with whatever was filled before the failure.
void CFlightDetailView::OnInitialUpdate() {
  try {
    m_presenter->OnInitialUpdate();
  } catch (const std::exception& e) {
    ShowMessageBox(msgkind::Error, "OnInitialUpdate:" + ExceptionText(e));
  } catch (...) {
    ShowMessageBox(msgkind::Error, "error: CFlightDetailView::OnInitialUpdate()");
  }
}

// Clearing the list also drops the selection, so SetFields has to run afterwards to show the
// flight's type.
void CFlightDetailView::SetTypeNames(const std::vector<std::string>& names) {
  m_type->Clear();
  for (const std::string& n : names) m_type->Append(wxString::FromUTF8(n));
  Relayout();
}

void CFlightDetailView::SetFields(const flighttext::FlightFields& f, const std::string& typeText) {
  formui::SetTextQuietly(m_fields[0], f.flightNo);
  formui::SetTextQuietly(m_fields[1], f.takeoffTime);
  formui::SetTextQuietly(m_fields[2], f.takeoffRunway);
  formui::SetTextQuietly(m_fields[3], f.landingTime);
  formui::SetTextQuietly(m_fields[4], f.landingRunway);
  formui::SetTextQuietly(m_fields[5], f.aircraft);
  // The match is case-sensitive. A type that is not in the list clears the selection, so the type
  // of the flight shown before does not linger.
  int at = m_type->FindString(wxString::FromUTF8(typeText), true);
  if (at != wxNOT_FOUND) m_type->SetSelection(at);
  else m_type->SetSelection(wxNOT_FOUND);
}
