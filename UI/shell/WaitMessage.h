#pragma once
// The wait dialog (dialog 219 "操作执行中"): a progress bar that runs by itself until the worker
// calls SetDone. The user cannot end it (no system menu, no buttons, Esc and Enter swallowed).
// Use: construct it, start the worker with a pointer to it, DoModal, then join the worker.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>

class wxGauge;

class CWaitMessage : public wxDialog {
 public:
  explicit CWaitMessage(wxWindow* parent = nullptr);
  int DoModal();

  // Called by the worker when it has finished (any thread); the next timer tick (50 ms) ends
  // the dialog.
  void SetDone() { m_bDone = true; }

  int GetTickCounter() const { return m_counter; }

 private:
  std::atomic<bool> m_bDone{false};
  void OnTimer();
  wxWindow* m_parent;
  wxGauge* m_progress = nullptr;
  wxTimer m_timer;
  int m_counter = 0;
};
