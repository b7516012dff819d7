/*
 * Shows a text in a popup that is built once, then refitted and moved for each new text.
 */
#include "curveview/ui/EventTip.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

EventTip::EventTip(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
  m_label = new wxStaticText(this, wxID_ANY, wxString());
  m_label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_label, 0, wxALL, 4);
  SetSizer(sizer);
}

void EventTip::ShowAt(const wxString& text, const wxPoint& screen) {
  m_label->SetLabel(text);
  // Fitted before Position, which needs the popup's new size to keep it on the screen.
  GetSizer()->Fit(this);
  Position(screen, wxSize(0, 0));
  if (!IsShown()) Show();
}

void EventTip::HideTip() {
  if (IsShown()) Hide();
}
