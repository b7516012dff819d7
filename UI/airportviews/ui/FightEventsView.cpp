/*
 * Builds the event list's query bar, delete button and grid, and leaves the decisions to
 * FightEventsPresenter. Button clicks and grid links go to the presenter, which reads the pickers
 * and fills the grid through the form calls. CreateView has to succeed first, because the other
 * methods use the controls and the presenter without a null check.
 */
#include "airportviews/ui/FightEventsView.h"

#include <wx/stattext.h>

#include "airportviews/ui/FlightOpeners.h"

using formsupport::Follow;

namespace {

// Converts to the C convention: years count from 1900 and months from 0, so 5 March 2024 14:30
// gives tm_year 124, tm_mon 2, tm_mday 5, tm_hour 14. An invalid date comes back as an all-zero
// tm, so its tm_mday of 0 tells it from a real day.
std::tm ToTm(const wxDateTime& value) {
  std::tm tm{};
  if (!value.IsValid()) return tm;
  wxDateTime::Tm t = value.GetTm(wxDateTime::Local);
  tm.tm_year = t.year - 1900;
  tm.tm_mon = int(t.mon);
  tm.tm_mday = t.mday;
  tm.tm_hour = t.hour;
  tm.tm_min = t.min;
  tm.tm_sec = t.sec;
  return tm;
}

}  // namespace

CFightEventsView::CFightEventsView()
    : CAirportFormView("CFightEventsView", "事件列表", {797, 373}) {}

bool CFightEventsView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  m_links = DocFlightViewLinks(doc);
  m_presenter = std::make_unique<FightEventsPresenter>(*this, m_links);
  auto label = [this](const char* text, int x, int w) {
    m_layout.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(text)), x, 17, w, 8);
  };
  label("测点名称：", 7, 41);
  m_point = new wxComboBox(this, 1040, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxCB_READONLY);
  m_layout.Add(m_point, 50, 15, 100, 14);
  label("日期：", 157, 25);
  m_date = new wxDatePickerCtrl(this, 1009);
  m_layout.Add(m_date, 184, 14, 80, 14);
  label("结束时间：", 270, 41);
  m_end = new wxTimePickerCtrl(this, 1010);
  m_layout.Add(m_end, 313, 14, 70, 14);
  auto* query = new wxButton(this, 1058, wxString::FromUTF8("查询"));
  m_layout.Add(query, 390, 14, 50, 14);
  query->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnQuery(); });
  m_delete = new wxButton(this, 1027, wxString::FromUTF8("删除"));
  m_layout.Add(m_delete, 740, 32, 50, 14, {Follow::Move, Follow::Stay});
  m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_presenter->OnBnClickedBtnDelete(); });
  m_grid = new CHyperlinkGrid(this, 4072);
  m_layout.Add(m_grid, 7, 54, 783, 312, {Follow::Stretch, Follow::Stretch});
  m_grid->SetHyperlinkHandler([this](int row, int column, int link) {
    m_presenter->OnReportHyperlinkClick(row, column, link);
  });
  return true;
}

// A negative selected leaves the box with no choice, as Clear() left it. The layout is redone once
// the new entries are in.
void CFightEventsView::SetPointNames(const std::vector<std::string>& names, int selected) {
  m_point->Clear();
  for (const std::string& n : names) m_point->Append(wxString::FromUTF8(n));
  if (selected >= 0) m_point->SetSelection(selected);
  Relayout();
}

std::tm CFightEventsView::DateValue() { return ToTm(m_date->GetValue()); }
std::tm CFightEventsView::EndValue() { return ToTm(m_end->GetValue()); }

void CFightEventsView::SetPickersToNow() {
  m_date->SetValue(wxDateTime::Now());
  m_end->SetValue(wxDateTime::Now());
}

// The leading :: is needed: inside the class the plain name finds this one-argument member, not
// the free function.
void CFightEventsView::ShowFlightEventDetail(const std::string& sid) {
  ::ShowFlightEventDetail(this, sid);
}
