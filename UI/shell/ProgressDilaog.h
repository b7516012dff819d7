#pragma once
// The progress dialog of the modal-wait pattern (dialog 4066): an animation, a progress bar
// that the worker moves (WM_PROGRESS_POS) and a caption that the worker can change
// (WM_PROGRESS_TEXT). The worker closes it by posting WM_CLOSE_WINDOW; the user can close it
// early with Esc or, unless the caption is "数据复制中" or "图形显示处理中", its close box.
//
// The window is shown only while DoModal runs; DoModal may run again (a loader may keep one
// dialog for all its reads), each run with a new handle. A worker reaches the window through
// its handle: WaitForWindow blocks until a run's window exists and returns its handle, or
// returns 0 once the window could not be made, Finish was called or the dialog is being
// destroyed, so a worker never waits for a window that will not come.
#include <wx/dialog.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/gui/AppMessage.h"

class wxGauge;
class wxActivityIndicator;

class ProgressDilaog : public wxDialog {
 public:
  explicit ProgressDilaog(wxWindow* parent = nullptr);
  ~ProgressDilaog() override;

  // Runs the window modally (made on the first run). Returns the end code, or -1 when the
  // window could not be made or the dialog is finished.
  int DoModal();
  // No further run: threads waiting for a window, now or later, get 0. The owner calls it
  // when a job may still report after its run (the user closed the dialog early).
  void Finish();

  // The window's handle while it exists, else 0. Any thread.
  AppHandle GetSafeHandle() const { return m_handle.load(); }
  // Waits until the window exists (its handle) or will not exist any more (0). Any thread.
  // Destroying the dialog releases the threads waiting here and lets them leave before the
  // object goes; a thread must not start waiting on a dialog that is being destroyed.
  AppHandle WaitForWindow();
  // How many threads are inside WaitForWindow now.
  int GetWaitingThreads();

  AppResult OnProgressPos(AppWParam position);
  AppResult OnProgressText(AppWParam text);
  int GetProgressPos() const;
  bool HasCloseBox() const { return m_hasCloseBox; }

  // The caption text; set it before DoModal.
  void SetCaption(std::string caption) { m_strCaption = std::move(caption); }
  const std::string& Caption() const { return m_strCaption; }
  // What a run opens with (set before DoModal): the bar's position, and the title when it
  // differs from the caption (a job that reported before its window was shown).
  void SetStart(int position, std::string title) {
    m_startPos = position;
    m_startTitle = std::move(title);
  }

  // Tests can watch what the dialog shows: called after each progress message and at the end.
  static std::function<void(const ProgressDilaog&, unsigned message)> s_observer;

 private:
  std::string m_strCaption;
  int m_startPos = 0;
  std::string m_startTitle;

  enum class WindowState { NotYet, Exists, Gone };
  bool Build();
  void SetWindowState(WindowState state);
  void Notify(unsigned message);

  wxWindow* m_parent;
  wxGauge* m_progress = nullptr;
  wxActivityIndicator* m_animate = nullptr;
  AppMessageTarget m_target;
  std::atomic<AppHandle> m_handle{0};
  bool m_built = false;
  bool m_closeRequested = false;
  bool m_hasCloseBox = true;
  std::mutex m_stateMutex;
  std::condition_variable m_stateChanged;
  WindowState m_state = WindowState::NotYet;
  int m_waitingThreads = 0;
};
