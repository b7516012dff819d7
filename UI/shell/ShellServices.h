#pragma once
// The shell's side of the core's interfaces: the main frame's services to the document and its
// readers, message boxes, and the host that shows modal-wait jobs in ProgressDilaog. Each may
// be called from a worker thread: the work is carried to the UI thread and the caller waits.
#include <string>

#include "platform/sync/ModalWait.h"
#include "shell/ShellDoc.h"

class CMainFrame;

class CShellServices : public IMainFrameServices, public IMessageBoxService {
 public:
  void UpdatePropertyGridContent(IDocView* view) override;
  void ShowEventsView() override;
  void ShowOctView(int key1, int key2) override;
  void ShowLeqView() override;
  void ShowDb31470View() override;
  void SendOpenMessage(int message, int wParam, const std::string& path) override;
  void CreateNewDocument() override;
  void SetStatusText(int pane, const std::string& text) override;

  int MessageBox(const std::string& text, int style) override;
  int MessageBoxCaption(const std::string& text, const std::string& caption, int style) override;
};

class CModalWaitDialogHost : public tarvex::sync::ModalWaitHost {
 public:
  void Run(const std::string& caption, const tarvex::sync::ModalWaitJob& job) override;
};

// Installs the services above for the process (and removes them).
void InstallShellServices();
void RemoveShellServices();
