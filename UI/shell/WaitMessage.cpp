/*
 * Runs a modal wait dialog on one 50 ms timer, which both moves the bar and looks for the worker's
 * done flag. The flag is only polled, so SetDone may come even before DoModal.
 */
#include "shell/WaitMessage.h"

#include <wx/gauge.h>
#include <wx/sizer.h>

#include "shell/CommandIds.h"

CWaitMessage::CWaitMessage(wxWindow* parent) : m_parent(parent) {}

int CWaitMessage::DoModal() {
  if (!Create(m_parent, WxId(219), wxString::FromUTF8("操作执行中"), wxDefaultPosition,
              wxDefaultSize, wxCAPTION))
    return -1;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_progress = new wxGauge(this, WxId(4067), 100, wxDefaultPosition,
                           ConvertDialogToPixels(wxSize(271, 24)));
  sizer->Add(m_progress, 0, wxEXPAND | wxALL, 12);
  SetSizerAndFit(sizer);
  CentreOnParent();
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    int key = e.GetKeyCode();
    if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return;  // swallowed
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // A close that cannot be vetoed goes through even while the worker runs.
    if (e.CanVeto() && !m_bDone) e.Veto();
    else e.Skip();
  });
  m_timer.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
  m_timer.Start(50);
  int code = ShowModal();
  m_timer.Stop();
  return code;
}

void CWaitMessage::OnTimer() {
  ++m_counter;
  // The counter runs 0 to 50, so the bar climbs to 100 and restarts.
  if (m_counter > 50) m_counter = 0;
  if (m_progress) m_progress->SetValue(2 * m_counter);
  if (m_bDone) {
    m_timer.Stop();
    EndModal(wxID_OK);
  }
}
