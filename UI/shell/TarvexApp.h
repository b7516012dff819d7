#pragma once
// The application object: start-up, the eighteen document templates, the documents and their
// frames, the single-instance guard and the about box.
#include <wx/app.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/HidOperate.h"
#include "platform/hid/Hotplug.h"
#include "platform/sync/SideBySidePool.h"
#include "shell/DocTemplate.h"
#include "shell/ShellDoc.h"

class CChildFrame;
class CMainFrame;
class CMultiDocTemplate;
class CSingleInstance;
class wxTimer;

class CTarvexApp : public wxApp {
 public:
  CTarvexApp();
  ~CTarvexApp() override;

  // The toolkit's start: it is told that the program draws without OpenGL.
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;  // the start-up sequence
  int OnRun() override;
  int OnExit() override;   // the end of the shut-down sequence
  // An exception that a handler let pass is shown and the program goes on, as the framework
  // of the original program did.
  bool OnExceptionInMainLoop() override;

  // True for the instance that runs; a start that handed its command line over gets false.
  bool CheckSingleInstance();
  // Ends the program as File Exit does: open menus and modal dialogs (a job's progress and the
  // toolkit's print dialogs among them) are closed first, innermost first, as Esc closes them.
  // What is still open when the close time of the exit's deadline has passed (a dialog that
  // does not close, a loop that the program does not know) ends where it is, as File Exit does.
  void RequestExit();
  // Every event passes here first: the open menus are tracked.
  int FilterEvent(wxEvent& event) override;
  void OnAppAbout();

  // File New: a new document ("Tarvexii" and a running number) in a file-list view, or in the
  // view of another template (a curve view for a file that opens in one).
  CTarvexDoc* OnFileNew(int templateNumber = kFileListTemplate);
  // A file named on the command line, handed over by a second start or dropped on the window:
  // a log, a recording or a data file is read as File Open reads it, and refused with its cause
  // (null returned) when it does not open; any other name gets a document (named after it) in a
  // file-list view, which reads nothing from it.
  CTarvexDoc* OpenDocumentFile(const std::string& path);
  // A log, a recording or a data file by its name: one that File Open reads.
  static bool IsMeasurementFileName(const std::string& path);
  // Closes every frame of doc (and with the last one the document).
  void CloseDocument(CTarvexDoc* doc);
  // A new document that shows path, opened by an open message (WM_OPEN_WAV_FILE, ...) to the
  // main window. A file that its view refuses (its reader has said why) leaves no document and
  // no window: false.
  bool OpenInNewDocument(unsigned message, int wParam, const std::string& path);

  // Template number 1..18, or null.
  CMultiDocTemplate* GetTemplate(int number) const;
  std::vector<CTarvexDoc*> GetDocuments() const;
  std::vector<CChildFrame*> GetFramesOf(const CTarvexDoc* doc) const;
  std::vector<CChildFrame*> GetFrames() const { return m_frames; }
  CMainFrame* GetMainFrame() const { return m_mainFrame; }
  // The application's own link to the first instrument present (nothing is sent on it).
  const CHidOperate& GetHidLink() const { return m_hidLink; }

  // The composition root's part of the start, run once the main frame is there: it installs
  // the services that the core asks of the user interface (the shell's, the dialogs of the
  // document's). Set before the application starts.
  static void SetServiceInstaller(std::function<void()> install);
  // Runs the installer set above (the start runs it once the main frame is there).
  static void InstallServices();

  // Called by child frames.
  void OnFrameCreated(CChildFrame* frame);
  void OnFrameDestroyed(CChildFrame* frame, CTarvexDoc* doc);
  // The main frame's destructor, before the frame removes its temporary folder: the
  // single-instance lock and socket go with the window.
  virtual void OnMainFrameDestroyed(CMainFrame* frame);

  // How many workers build a recording's overview side by side, given the views' own choice
  // (the program takes it as it is).
  virtual unsigned OverviewWorkers(unsigned viewsChoice) const { return viewsChoice; }

  // The pool that the views' redraw steps share their work out to. Those steps all run on the
  // UI thread, one at a time, so the views share one pool; its threads are started once the
  // main window is drawn, never inside a step that opens a view.
  tarvex::sync::SideBySidePool& ViewsPool() { return m_viewsPool; }

 protected:
  // The main frame that OnInit loads.
  virtual CMainFrame* CreateMainFrame();

 private:
  void CreateTemplates();
  void ReportUnreadableSettings();
  // The outcome of the store's start, on the UI thread once it has finished: the message of a
  // store that did not open (none once the program ends).
  void ReportDataStore();
  bool m_exiting = false;
  // After a plug or unplug: the link lets go of an instrument that went and, holding none,
  // takes the first one present.
  void FollowInstrumentLink();
  CTarvexDoc* NewDocument(const std::string& title, const std::string& path, int templateNumber = kFileListTemplate);
  // True in the main loop's own handlers, false inside any loop that runs within it.
  bool InOutermostLoop() const;
  void RetryExitSoon();
  void RunFileExit();
  // The exit's close time has passed inside a loop that does not end: File Exit's path runs now
  // and the process ends here (nothing while File Exit itself runs).
  void EndWhereItIs();

  std::vector<std::unique_ptr<CMultiDocTemplate>> m_templates;
  std::vector<std::unique_ptr<CTarvexDoc>> m_documents;
  // Closed documents, deleted when the main loop is idle.
  std::vector<std::unique_ptr<CTarvexDoc>> m_closedDocuments;
  std::vector<CChildFrame*> m_frames;
  int m_untitledCount = 0;
  CMainFrame* m_mainFrame = nullptr;
  // Made before any view and gone after the last one (the frames go before the application).
  tarvex::sync::SideBySidePool m_viewsPool{tarvex::sync::SideBySidePool::HelperThreads()};
  std::unique_ptr<CSingleInstance> m_instance;
  CHidOperate m_hidLink;
  hid::HotplugMonitor m_hidMonitor;
  std::unique_ptr<wxTimer> m_exitRetry;
  bool m_secondInstance = false;
  int m_secondStatus = 0;  // the exit status of a start that does not run (1: not taken)
  bool m_exitRequested = false;
  bool m_inFileExit = false;
  // The toolkit's dispatch depth where the main loop starts (it runs inside a toolkit level of
  // its own: RunMainLoopAboveTheToolkitsOwn).
  int m_mainLoopDepth = 0;
};

wxDECLARE_APP(CTarvexApp);

// Runs the application's File New command (called by the document after opening files).
void CreateNewDocument();
