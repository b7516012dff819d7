#pragma once
// The file-reading dialog: shown modally while the reading thread reads; it polls the read's
// progress every 400 ms and ends with OK once the read has ended (the reading thread's end
// closes it at once). Its one button, 取消, is the default button and Escape's: pressed (a
// click, Enter or Escape) it ends the dialog with Cancel as the close box does, and the read
// is cancelled.
#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/timer.h>

class FileRead;

class CFileMessage : public wxDialog {
 public:
  enum { IDD = 185, IDC_PROGRESS = 4067, IDC_TEXT = 1014 };

  // Constructed without a parent; the starter stores the read before ShowModal.
  explicit CFileMessage(wxWindow* parent = nullptr);
  ~CFileMessage() override;

  // The read whose progress the window shows.
  void SetRead(FileRead* read) { m_pRead = read; }

  // One timer tick (public for the tests).
  void Tick();
  // Percent of the progress bar for a position and total (0 when the total is 0).
  static int ProgressPercent(long long position, long long total);

  wxGauge* GetGauge() const { return m_gauge; }
  wxStaticText* GetText() const { return m_text; }
  wxButton* GetCancelButton() const { return m_cancel; }

  // Tests can hold a read: called on the UI thread with each read that RunFileReadDialog is
  // about to start, before its reading thread starts.
  static std::function<void(FileRead&)> s_readStarting;

 private:
  FileRead* m_pRead = nullptr;
  void OnInitDialog(wxInitDialogEvent& event);
  void OnTimer(wxTimerEvent& event);
  void EndModal(int retCode) override;

  wxGauge* m_gauge = nullptr;
  wxStaticText* m_text = nullptr;
  wxButton* m_cancel = nullptr;
  wxTimer m_timer;
  std::string m_base;  // string 5125
  std::string m_shown;
};

// Runs the read on a reading thread (tarvex::readers::ReadFile), shows the file-reading dialog
// (not for code -1) and returns once the read is done. A dialog that ends with Cancel (the
// user's 取消, Enter on it, Escape or the close box; the program's end) cancels the read: it is
// never taken, even when it ended meanwhile. Closed before the read ended, it leaves the user
// interface handling events, every window but the reader's message boxes disabled, until the
// thread ends (at the reader's next look at the cancel): a message box the reader asks for is
// still answered.
void RunFileReadDialog(FileRead& read);
