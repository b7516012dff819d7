#pragma once
// The wait dialog (dialog 219 "操作执行中"): a progress bar that runs by itself until the worker
// sets m_bDone. The user cannot end it (no system menu, no buttons, Esc and Enter swallowed).
// Use: construct it, start the worker with a pointer to it, DoModal, then join the worker.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>

class wxGauge;

class CWaitMessage : public wxDialog {
 public:
  explicit CWaitMessage(wxWindow* parent = nullptr);
  int DoModal();

  // Set by the worker when it has finished; the next timer tick (50 ms) ends the dialog.
  std::atomic<bool> m_bDone{false};

  int GetTickCounter() const { return m_counter; }

 private:
  void OnTimer();
  wxWindow* m_parent;
  wxGauge* m_progress = nullptr;
  wxTimer m_timer;
  int m_counter = 0;
};
