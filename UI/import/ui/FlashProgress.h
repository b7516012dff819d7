#pragma once
// The progress window of a download from an instrument's flash: a caption, a bar and 取消.
// 取消 (or the window's close box) closes the window at once and tells the owner, after the
// handler that is running has returned; it never waits for the next reply of the instrument,
// which may never come.
#include <wx/event.h>
#include <wx/progdlg.h>
#include <wx/weakref.h>

#include <functional>
#include <string>

class wxWindow;

// A handler of its own, so that a cancel still on its way is dropped with the window's owner.
class FlashProgress : public wxEvtHandler {
 public:
  FlashProgress() = default;
  ~FlashProgress() override { Close(); }
  FlashProgress(const FlashProgress&) = delete;
  FlashProgress& operator=(const FlashProgress&) = delete;

  // Shows the window over parent. onCancel runs once on the UI thread when the user breaks the
  // download off; the window has closed by then.
  void Open(wxWindow* parent, const std::string& title, const std::string& message,
            std::function<void()> onCancel);
  // Moves the bar (0..99 while the download runs).
  void Update(int percent);
  void Close();
  bool IsOpen() const { return m_dialog != nullptr; }
  // The user broke the download off since the window opened (the owner may not have heard yet).
  bool WasCancelled() const { return m_cancelled; }

 private:
  void OnCancelButton(wxCommandEvent& e);
  void OnCloseBox(wxCloseEvent& e);
  void Cancel();

  // Cleared by itself should the window go with its parent first (the program ending).
  wxWeakRef<wxProgressDialog> m_dialog;
  std::function<void()> m_onCancel;
  bool m_cancelled = false;
};
