#include "import/ui/FlashProgress.h"

#include <algorithm>

void FlashProgress::Open(wxWindow* parent, const std::string& title, const std::string& message,
                         std::function<void()> onCancel) {
  Close();
  m_cancelled = false;
  m_onCancel = std::move(onCancel);
  m_dialog = new wxProgressDialog(wxString::FromUTF8(title), wxString::FromUTF8(message), 100, parent,
                                  wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
  // The window's own handling of 取消 would only grey the button and wait for the next
  // Update; here 取消 ends the download, which closes the window.
  m_dialog->Bind(wxEVT_BUTTON, &FlashProgress::OnCancelButton, this, wxID_CANCEL);
  m_dialog->Bind(wxEVT_CLOSE_WINDOW, &FlashProgress::OnCloseBox, this);
}

void FlashProgress::OnCancelButton(wxCommandEvent&) { Cancel(); }

void FlashProgress::OnCloseBox(wxCloseEvent& e) {
  if (e.CanVeto()) e.Veto();
  Cancel();
}

void FlashProgress::Cancel() {
  if (!m_dialog) return;
  m_cancelled = true;
  // The click may arrive while Update yields inside a reply's handler: the owner hears of it
  // once that handler has returned. The window goes at once.
  Close();
  if (auto onCancel = std::move(m_onCancel)) {
    m_onCancel = nullptr;
    CallAfter(onCancel);
  }
}

void FlashProgress::Update(int percent) {
  if (m_dialog) m_dialog->Update(std::clamp(percent, 0, 99));
}

void FlashProgress::Close() {
  if (!m_dialog) return;
  wxProgressDialog* dialog = m_dialog;
  m_dialog = nullptr;
  dialog->Unbind(wxEVT_BUTTON, &FlashProgress::OnCancelButton, this, wxID_CANCEL);
  dialog->Unbind(wxEVT_CLOSE_WINDOW, &FlashProgress::OnCloseBox, this);
  dialog->Destroy();
}
