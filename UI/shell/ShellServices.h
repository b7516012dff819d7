#pragma once
// The shell's side of the core's interfaces: the main frame's services to the document and its
// readers, message boxes, and the host that shows modal-wait jobs in ProgressDilaog. Each may
// be called from a worker thread: the work is carried to the UI thread and the caller waits.
#include <chrono>
#include <string>
#include <vector>

#include "platform/sync/ModalWait.h"
#include "shell/ShellDoc.h"

class CMainFrame;

class CShellServices : public IMainFrameServices, public IMessageBoxService {
 public:
  void UpdatePropertyGridContent(IDocView* view) override;
  void CreateNewDocument() override;
  void SetStatusText(int pane, const std::string& text) override;
  void PostToUiThread(std::function<void()> fn) override;

  int MessageBox(const std::string& text, int style) override;
  int MessageBoxCaption(const std::string& text, const std::string& caption, int style) override;
  void PostMessageBox(const std::string& text, int style) override;
};

// A job's progress dialog is shown only once the job has run for ShowDelay (a quick read shows
// no window, and costs none): until then the windows take no input, the busy cursor shows, and
// the job's reports are kept; the dialog then opens with the last of them.
class CModalWaitDialogHost : public tarvex::sync::ModalWaitHost {
 public:
  void Run(const std::string& caption, const tarvex::sync::ModalWaitJob& job) override;

  // 300 ms unless set (tests that watch the dialog from a job's first report set 0).
  static void SetShowDelay(std::chrono::milliseconds delay);
  static std::chrono::milliseconds ShowDelay();
};

// Installs the services above for the process (and removes them).
void InstallShellServices();
void RemoveShellServices();
// Each service the core asks of the user interface that is still its silent default, by name;
// empty once the composition root has installed them all.
std::vector<std::string> MissingServices();
