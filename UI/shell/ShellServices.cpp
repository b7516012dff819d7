#include "shell/ShellServices.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <mutex>

#include "foundation/StringTable.h"
#include "platform/gui/AppMessage.h"
#include "foundation/AppMessages.h"
#include "document/EventServices.h"
#include "platform/gui/ModalWork.h"
#include "shell/ExitDeadline.h"
#include "shell/MainFrame.h"
#include "shell/ModalWindows.h"
#include "shell/ProgressDilaog.h"
#include "shell/TarvexApp.h"
#include "shell/View.h"

namespace {

CShellServices g_services;
CModalWaitDialogHost g_waitHost;

// Runs fn with the main frame on the UI thread (nothing when there is no main frame).
template <class F>
void WithFrame(F fn) {
  InvokeOnUiThread([&fn] {
    if (CMainFrame* frame = wxGetApp().GetMainFrame()) fn(*frame);
  });
}

// The sink that a modal-wait job reports to. Until the dialog is to be shown its reports are
// kept (the last percent and caption); after, each goes to the dialog's window on the UI thread;
// once the dialog has gone, reports are dropped.
class DialogSink : public tarvex::sync::ProgressSink {
 public:
  explicit DialogSink(ProgressDilaog& dialog) : m_dialog(dialog) {}
  void SetPercent(int percent) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_windowed) {
        m_percent = percent;
        return;
      }
    }
    if (AppHandle h = m_dialog.WaitForWindow()) SendAppMessage(h, WM_PROGRESS_POS, percent, 0);
  }
  void SetCaption(const std::string& caption) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_windowed) {
        m_caption = caption;
        return;
      }
    }
    std::string text = caption;
    if (AppHandle h = m_dialog.WaitForWindow())
      SendAppMessage(h, WM_PROGRESS_TEXT, reinterpret_cast<AppWParam>(&text), 0);
  }
  void Done() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
      if (!m_windowed) return;  // the dialog will not be shown
    }
    if (AppHandle h = m_dialog.WaitForWindow()) PostAppMessage(h, WM_CLOSE_WINDOW, 0, 0);
  }
  bool IsClosed() const override { return m_closed.load(); }
  void MarkClosed() { m_closed = true; }

  // UI thread: from now on reports go to the dialog, which opens with the ones kept. False
  // when the job is done already (no dialog then).
  bool StartWindow() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done) return false;
    m_windowed = true;
    m_dialog.SetStart(m_percent, m_caption);
    return true;
  }

 private:
  ProgressDilaog& m_dialog;
  std::atomic<bool> m_closed{false};
  std::mutex m_mutex;
  bool m_windowed = false;
  bool m_done = false;
  int m_percent = 0;
  std::string m_caption;
};

std::chrono::milliseconds g_showDelay{300};
// The first part of that delay, in which the UI thread waits for the job without handling
// events: a job that ends within it (most reads of a file) leaves every window as it was, with
// nothing disabled or drawn for it. Short enough to leave most of the step to the caller's
// applying the result (a step over 50 ms is seen, and a busy machine stretches the apply); the
// views that show the result follow in steps of their own after it.
constexpr std::chrono::milliseconds kQuietWait{20};

}  // namespace

void CShellServices::UpdatePropertyGridContent(IDocView* view) {
  WithFrame([view](CMainFrame& f) { f.UpdatePropertyGridContent(dynamic_cast<CView*>(view)); });
}
void CShellServices::CreateNewDocument() {
  InvokeOnUiThread([] { wxGetApp().OnFileNew(); });
}
void CShellServices::SetStatusText(int pane, const std::string& text) {
  WithFrame([&](CMainFrame& f) {
    SendAppMessage(&f, WM_SET_STATUS_TEXT, pane, reinterpret_cast<AppLParam>(&text));
  });
}

void CShellServices::PostToUiThread(std::function<void()> fn) {
  if (wxTheApp) wxTheApp->CallAfter(std::move(fn));
}

int CShellServices::MessageBox(const std::string& text, int style) {
  return MessageBoxCaption(text, LoadStr(57344), style);
}

int CShellServices::MessageBoxCaption(const std::string& text, const std::string& caption,
                                      int style) {
  int result = mb::IDOK;
  const bool fromWorker = !IsUiThread();
  InvokeOnUiThread([&] {
    long wxStyle = 0;
    switch (style & 0x0F) {
      case mb::OKCANCEL: wxStyle = wxOK | wxCANCEL; break;
      case mb::YESNO: wxStyle = wxYES_NO; break;
      case 0x03: wxStyle = wxYES_NO | wxCANCEL; break;
      default: wxStyle = wxOK; break;
    }
    switch (style & 0xF0) {
      case mb::ICONERROR: wxStyle |= wxICON_ERROR; break;
      case mb::ICONQUESTION: wxStyle |= wxICON_QUESTION; break;
      case mb::ICONWARNING: wxStyle |= wxICON_WARNING; break;
      case mb::ICONINFORMATION: wxStyle |= wxICON_INFORMATION; break;
      default: wxStyle |= wxICON_WARNING; break;  // the framework's default box has one
    }
    // The box belongs to the innermost modal window shown (a read's or a job's progress window
    // while a worker asks): the desktop keeps it on top of that window, where the user sees it.
    // No window holds the pointer while it is up (a progress window takes it to keep clicks
    // from the windows behind), and the dialog under a worker's box (its progress window) is
    // disabled, so that it does not take the pointer back: the box can be answered. Once it
    // is, the focus is where it was.
    wxDialog* dialog = nullptr;
    for (wxDialog* shown : CModalWindows::Dialogs())
      if (shown->IsShown() && shown->GetHandle() != nullptr) dialog = shown;
    wxWindow* owner = dialog ? dialog : wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (wxWindow* holder = wxWindow::GetCapture()) holder->ReleaseMouse();
    const bool disable = fromWorker && dialog != nullptr && dialog->IsEnabled();
    wxWeakRef<wxWindow> focus = disable ? wxWindow::FindFocus() : nullptr;
    if (disable) dialog->Disable();
    int answer = wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption.empty() ? LoadStr(57344) : caption),
                              wxStyle, owner);
    if (disable) {
      dialog->Enable();
      if (focus) focus->SetFocus();
    }
    switch (answer) {
      case wxCANCEL: result = mb::IDCANCEL; break;
      case wxYES: result = mb::IDYES; break;
      case wxNO: result = mb::IDNO; break;
      default: result = mb::IDOK; break;
    }
  });
  return result;
}

void CShellServices::PostMessageBox(const std::string& text, int style) {
  // The box is shown when the UI thread next handles its events; the text travels with it.
  if (wxTheApp) wxTheApp->CallAfter([this, text, style] { MessageBox(text, style); });
}

void CModalWaitDialogHost::Run(const std::string& caption,
                               const tarvex::sync::ModalWaitJob& job) {
  if (!IsUiThread() || !wxTheApp) {
    // Only the UI thread shows windows: elsewhere the job runs here, without a display.
    tarvex::sync::NullProgressSink sink;
    job(sink);
    sink.Done();
    return;
  }
  ProgressDilaog dialog(wxTheApp->GetTopWindow());
  dialog.SetCaption(caption);
  DialogSink sink(dialog);
  const bool showAtOnce = g_showDelay.count() <= 0;
  if (showAtOnce) sink.StartWindow();  // every report goes to the window
  wxGUIEventLoop* delay = nullptr;     // the wait before the window, while it runs
  const auto showAt = std::chrono::steady_clock::now() + g_showDelay;
  tarvex::gui::RunModalWork({
      .work =
          [&job, &sink] {
            job(sink);
            sink.Done();  // closes the dialog
          },
      .showModal =
          [&] {
            if (!showAtOnce) {
              // A quick job ends here, with no window shown. The wait ends at the delay, or at
              // once when the program is asked to end (the window then shows, and closing it
              // tells the job to stop). A tick that comes while another loop runs inside this
              // one (a message box of the job) cannot end it: the next one does.
              wxBusyCursor wait;
              wxGUIEventLoop loop;
              wxTimer tick;
              tick.Bind(wxEVT_TIMER, [&loop, showAt](wxTimerEvent&) {
                if ((std::chrono::steady_clock::now() >= showAt || exitdeadline::Begun()) && loop.IsRunning())
                  loop.Exit();
              });
              tick.Start(int(std::min<std::chrono::milliseconds::rep>(g_showDelay.count(), 20)));
              delay = &loop;
              loop.Run();
              delay = nullptr;
            }
            if (showAtOnce || sink.StartWindow())
              dialog.DoModal();  // -1 when it could not be created: the job still runs to its end
            dialog.Finish();     // the job's later reports find no window
            sink.MarkClosed();
          },
      // A job that ends within the delay ends its wait at once.
      .workEnded =
          [&delay] {
            if (delay && delay->IsRunning()) delay->Exit();
          },
      .closedEarly = {},
      // A job that ends within the first moments (most reads of a file) is waited for without
      // handling events, so that its caller shows the result in the next drawing of the
      // windows instead of after all the drawing that could be done meanwhile.
      .quietWait = showAtOnce ? std::chrono::milliseconds(0) : std::min(kQuietWait, g_showDelay),
  });
}

void CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds delay) { g_showDelay = delay; }
std::chrono::milliseconds CModalWaitDialogHost::ShowDelay() { return g_showDelay; }

void InstallShellServices() {
  SetMainFrameServices(&g_services);
  SetMessageBoxService(&g_services);
  tarvex::sync::SetModalWaitHost(&g_waitHost);
}

std::vector<std::string> MissingServices() {
  std::vector<std::string> missing;
  if (!MainFrameServicesInstalled()) missing.push_back("no main frame services (IMainFrameServices)");
  if (!MessageBoxServiceInstalled()) missing.push_back("no message box service (IMessageBoxService)");
  if (!AnalysisTypeDialogInstalled()) missing.push_back("no analysis type dialog (IAnalysisTypeDialog)");
  if (!tarvex::sync::GetModalWaitHost()) missing.push_back("no modal wait host (ModalWaitHost)");
  return missing;
}

void RemoveShellServices() {
  tarvex::sync::SetModalWaitHost(nullptr);
  SetMainFrameServices(nullptr);
  SetMessageBoxService(nullptr);
}
