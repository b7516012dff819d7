/*
 * Shows one event source as eight summary boxes above a grid of its events. The presenter fills
 * both through SetSummary and the grid calls, and receives the clicks on the delete button and the
 * grid links. From there it can come back to the form to open a flight's detail or to run the
 * flight number dialog.
 */
#include "airportviews/ui/FlightEventDetailView.h"

#include <wx/stattext.h>

#include "airportviews/ui/FlightNoDlg.h"
#include "airportviews/ui/FlightOpeners.h"

using formsupport::Follow;

CFlightEventDetailView::CFlightEventDetailView()
    : CAirportFormView("CFlightEventDetailView", "事件详情", {797, 373}) {}

bool CFlightEventDetailView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  m_links = DocFlightViewLinks(doc);
  m_presenter = std::make_unique<FlightEventDetailPresenter>(*this, m_links);
  struct Field {
    const char* label;
    int id;
  };
  // The order is shared with the texts array in SetSummary; a change in one must be made in the
  // other, or values appear under the wrong labels.
  const Field fields[8] = {{"测点名：", 1056},       {"开始时间：", 1064},     {"结束时间：", 1065},
                           {"总飞行次数：", 1060},   {"白天飞行次数：", 1061}, {"傍晚飞行次数：", 1009},
                           {"夜间飞行次数：", 1062}, {"LWECPN：", 1063}};
  for (int i = 0; i < 8; ++i) {
    // Four fields to a row, 170 units apart, with rows 24 apart. Field 5 falls in column 1 of row
    // 1: x = 7 + 170 = 177 and y = 14 + 24 = 38, with its box starting at 245.
    const int x = 7 + (i % 4) * 170;
    const int y = 14 + (i / 4) * 24;
    m_layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(fields[i].label)), x, y + 3, 68, 8);
    m_summary[i] = new wxTextCtrl(this, fields[i].id, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxTE_READONLY);
    // Wide enough for a whole time, the longest text of the summary.
    m_layout.Add(m_summary[i], x + 68, y, 94, 14, {}, "0000-00-00 00:00:00");
  }
  m_delete = new wxButton(this, 1027, wxString::FromUTF8("删除"));
  m_layout.Add(m_delete, 740, 61, 50, 14, {Follow::Move, Follow::Stay});
  m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnDelete(); });
  m_grid = new CHyperlinkGrid(this, 4072);
  m_layout.Add(m_grid, 7, 83, 783, 283, {Follow::Stretch, Follow::Stretch});
  m_grid->SetHyperlinkHandler([this](int row, int column, int link) {
    m_presenter->OnReportHyperlinkClick(row, column, link);
  });
  return true;
}

void CFlightEventDetailView::OnInitialUpdate() {
  m_presenter->OnInitialUpdate();
  m_grid->SetFocus();
}

void CFlightEventDetailView::SetSummary(const EventSummary& s) {
  // The pointers refer to members of s and are used only within this call, so no text is copied
  // here.
  const std::string* texts[8] = {&s.pointName,  &s.startTime,    &s.endTime,    &s.totalTimes,
                                 &s.dayTimes,   &s.eveningTimes, &s.nightTimes, &s.lwecpn};
  for (int i = 0; i < 8; ++i) formui::SetTextQuietly(m_summary[i], *texts[i]);
}

// Besides marking the row, this gives the grid the keyboard focus.
void CFlightEventDetailView::FocusRow(int row) {
  Focus(row);
  m_grid->SetFocus();
}

void CFlightEventDetailView::ShowFlightDetail(const std::string& fid) { ::ShowFlightDetail(this, fid); }

// Blocks until the dialog closes and drops its result, so the presenter cannot learn from this
// call whether anything was saved.
void CFlightEventDetailView::RunFlightNoDialog() {
  CFlightNoDlg dialog(nullptr);
  dialog.DoModal();
}
