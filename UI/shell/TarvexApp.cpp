#include "shell/TarvexApp.h"


#include <sys/resource.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include <glib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "airportstore/DataManager.h"
#include "airportstore/SiteModel.h"
#include "foundation/AppSettings.h"
#include "foundation/StringTable.h"
#include "import/OpenDataFile.h"
#include "document/DocServices.h"
#include "platform/gui/AppMessage.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/gui/CheckBoxImages.h"
#include "platform/os/ErrorText.h"
#include "platform/os/IniStore.h"
#include "platform/os/Paths.h"
#include "platform/os/UserFile.h"
#include "shell/AboutDlg.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocTemplate.h"
#include "shell/ExitDeadline.h"
#include "shell/RecentFiles.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/ModalWindows.h"
#include "shell/ShellServices.h"
#include "shell/SingleInstance.h"
#include "shell/StartCheck.h"
#include "foundation/ExceptionText.h"
#include "platform/text/TextCodec.h"
#include "shell/ViewRegistry.h"

namespace {

// The document name of template 2's string: "Tarvexii".
std::string DocumentName() {
  std::string s = LoadStr(129);
  // "\nTarvexii\n...": the second field.
  size_t first = s.find('\n');
  size_t second = first == std::string::npos ? std::string::npos : s.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return "Tarvexii";
  return s.substr(first + 1, second - first - 1);
}

// The program speaks Chinese whatever the desktop's language: the toolkit's own texts (stock
// buttons, the property grid's messages) from wx's Chinese catalog, and GTK's (the file and
// print dialogs) through gettext. Only the messages change: numbers and character classes
// stay as the desktop has them.
void UseChineseLanguage() {
  auto* translations = new wxTranslations;
  translations->SetLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED);
  translations->AddStdCatalog();
  wxTranslations::Set(translations);
  if (!std::setlocale(LC_MESSAGES, "zh_CN.UTF-8") && !std::setlocale(LC_MESSAGES, "zh_CN.utf8")) {
    // Without a Chinese locale on the machine gettext still follows LANGUAGE, but not under
    // the plain "C" locale.
    const char* now = std::setlocale(LC_MESSAGES, nullptr);
    if (!now || std::strcmp(now, "C") == 0 || std::strcmp(now, "POSIX") == 0)
      std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  // LANGUAGE goes before the locale in gettext's choice (a desktop may set it).
  setenv("LANGUAGE", "zh_CN", 1);
}

std::function<void()>& ServiceInstaller() {
  static std::function<void()> install = [] {};
  return install;
}

// A program put together without one of its parts stops at its start and says which: a
// command or message nobody answers would otherwise do nothing, with no word.
bool StopIfMissing(const std::vector<std::string>& missing) {
  for (const std::string& m : missing) std::fprintf(stderr, "Tarvex: cannot start: %s\n", m.c_str());
  return missing.empty();
}

// Where the documents' views are shown: the main window's tabs, or the window itself before
// it has them. The pictures made ahead for the first view are of its size, not the window's
// (the tool bar, the panes and the tabs' own bar are no part of a view).
wxWindow* ViewsArea(CMainFrame* frame) {
  wxWindow* tabs = frame->GetClientWindow();
  return tabs ? tabs : frame;
}

std::string InstanceName() {
  if (const char* name = std::getenv("TARVEX_INSTANCE_NAME"); name && *name) return name;
  return tarvex::os::ProgramPath().filename().string();
}

}  // namespace

CTarvexApp::CTarvexApp() = default;
CTarvexApp::~CTarvexApp() = default;

CMainFrame* CTarvexApp::CreateMainFrame() { return new CMainFrame(); }

void CreateNewDocument() { wxGetApp().OnFileNew(); }

bool CTarvexApp::CheckSingleInstance() {
  std::vector<std::string> args;
  // The first instance runs in a folder of its own: a relative name is made absolute here.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i].utf8_string();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(arg, ec);
    args.push_back(ec || arg.empty() ? arg : absolute.string());
  }
  auto instance = std::make_unique<CSingleInstance>(InstanceName());
  // The start check never hands its file over: the program it checks is this one.
  const CSingleInstance::Role role =
      startcheck::Requested() ? instance->StartWithoutHandOver() : instance->Start(args);
  if (role == CSingleInstance::Role::OtherRuns)
    startcheck::Refuse("another copy of the program is running (its lock: " + instance->LockPath() + ")");
  if (role == CSingleInstance::Role::Unanswered) {
    // Two copies on one store and one settings folder would spoil both: this start ends.
    std::fprintf(stderr, "另一个正在运行的程序没有接收这次启动（它的锁：%s），本次启动结束。\n",
                 instance->LockPath().c_str());
    m_secondStatus = 1;
  }
  if (role == CSingleInstance::Role::HandedOver || role == CSingleInstance::Role::OtherRuns ||
      role == CSingleInstance::Role::Unanswered)
    return false;
  exitdeadline::UnderCleanupLock([&] { m_instance = std::move(instance); });
  return true;
}

bool CTarvexApp::InOutermostLoop() const {
  wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (active && active != GetMainLoop()) return false;
  // A loop that wx does not know (the toolkit's print dialog runs one) shows only in the depth
  // of the toolkit's dispatching: the main loop's handlers run one deeper than its start.
  return g_main_depth() <= m_mainLoopDepth + 1;
}

void CTarvexApp::RequestExit() {
  if (!m_exitRequested) {
    m_exitRequested = true;
    exitdeadline::Begin();
    // A later start runs on its own instead of handing its files to a program that ends.
    exitdeadline::UnderCleanupLock([this] {
      if (m_instance) m_instance->RefuseHandOvers();
    });
  }
  // A menu or a modal dialog (a message box, a file chooser, a print dialog, a job's progress)
  // is open, or a loop runs inside the main loop: the innermost window closes as Esc would
  // close it, and the request goes on once it has. Only with nothing open, back in the main
  // loop, does the program close as File Exit does. The exit's deadline ends it where it is
  // when that takes too long.
  const bool open = CModalWindows::AnyOpen();
  if (!open && InOutermostLoop()) {
    if (m_exitRetry) m_exitRetry->Stop();
    if (m_mainFrame)
      RunFileExit();
    else
      ExitMainLoop();
    return;
  }
  if (open) CModalWindows::CloseInnermost();
  RetryExitSoon();
}

void CTarvexApp::RetryExitSoon() {
  if (!m_exitRetry) {
    m_exitRetry = std::make_unique<wxTimer>();
    m_exitRetry->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RequestExit(); });
  }
  m_exitRetry->StartOnce(50);
}

void CTarvexApp::RunFileExit() {
  wxCommandEvent exit(wxEVT_MENU, WxId(ID_APP_EXIT));
  exit.SetEventObject(m_mainFrame);
  m_inFileExit = true;
  m_mainFrame->GetEventHandler()->ProcessEvent(exit);
  m_inFileExit = false;
}

void CTarvexApp::EndWhereItIs() {
  // File Exit runs already (a loop inside it holds it up): the last resort ends the process.
  if (m_inFileExit) return;
  // File Exit's own path: the documents, the frames and the temporary folder go now, not at
  // the next idle time of a loop that may never return.
  if (m_mainFrame) {
    RunFileExit();
    DeletePendingObjects();
  }
  if (m_mainFrame) {
    // The window did not go: asked again shortly; the last resort ends the process at the
    // latest.
    RetryExitSoon();
    return;
  }
  // The loops that are still running would return into windows that are gone: the process
  // ends here, after the program's own end.
  const int status = startcheck::ExitStatus(0);
  OnExit();
  std::fflush(nullptr);
  _exit(status);
}

int CTarvexApp::FilterEvent(wxEvent& event) {
  CModalWindows::FilterEvent(event);
  return wxApp::FilterEvent(event);
}

void CTarvexApp::SetServiceInstaller(std::function<void()> install) {
  ServiceInstaller() = install ? std::move(install) : [] {};
}

void CTarvexApp::InstallServices() { ServiceInstaller()(); }

void CTarvexApp::CreateTemplates() {
  // The views are the registry's: the program's composition root filled it before the start.
  for (viewregistry::TemplateEntry& t : viewregistry::Templates())
    m_templates.push_back(std::make_unique<CMultiDocTemplate>(t.number, t.resourceId, std::move(t.factory)));
}

bool CTarvexApp::Initialize(int& argc, wxChar** argv) {
  // Every picture is drawn with Cairo and no window uses OpenGL, but the toolkit looks for it
  // when it opens the display unless told not to, and so loads the system's GL driver (with
  // its shader compiler: tens of megabytes and a tenth of the start's work) into every start.
  // The programs the program starts (viewers, the map's browser processes) are not told.
  const bool asked = std::getenv("GDK_GL") != nullptr;
  if (!asked) ::setenv("GDK_GL", "disable", 1);
  // The user's ODBC data sources are in ~/.odbc.ini, where the user's shell puts "~" (HOME);
  // unixODBC looks in the home of the user's password entry instead, unless ODBCINI names the
  // file. Set before any thread starts; the programs the program starts are told the same.
  if (const char* home = std::getenv("HOME"); home && *home && !std::getenv("ODBCINI"))
    ::setenv("ODBCINI", (std::string(home) + "/.odbc.ini").c_str(), 0);
  const bool started = wxApp::Initialize(argc, argv);
  if (!asked) ::unsetenv("GDK_GL");
  return started;
}

bool CTarvexApp::OnInit() {
  // 1. One instance per user.
  if (!CheckSingleInstance()) {
    m_secondInstance = true;
    return true;  // OnRun ends at once
  }
  UseChineseLanguage();
  // Every modal window is known in one place, and every dialog answers Enter and Esc.
  CModalWindows::Install();
  // Check boxes (the event list's rows) are drawn from pictures the theme draws once.
  tarvex::gui::InstallCheckBoxImages();
  // The desktop's recent files are written on a worker, the file dialog's copy of them included.
  tarvex::shell::KeepToolkitRecentListsOffTheUiThread();
  // A request to end (kill, Ctrl+C in a terminal, the terminal closing) ends like File Exit:
  // documents closed, the temporary folder, the lock and the socket removed.
  exitdeadline::CatchEndSignals([] { wxGetApp().RequestExit(); });
  exitdeadline::SetEndWhereItIs([] { wxGetApp().EndWhereItIs(); });
  // A process that is still there long after the request (its UI thread blocked) ends from
  // the deadline's thread: the lock, the socket and the temporary folder go first.
  exitdeadline::SetLastResort([this] {
    if (m_instance) m_instance->RemoveOwnFiles();
    tarvex::os::RemoveTempFolder();
    // The settings' worker is not held up by the UI thread: what it has still goes to disk.
    tarvex::os::FlushIniWrites(1000);
    return startcheck::Status(exitdeadline::kLastResortStatus);
  });
  // Temporary folders that crashed runs left behind.
  tarvex::os::RemoveStaleTempFolders();
  // Each open recording or log holds its file open: the program may hold as many files as the
  // system lets it, not only the soft limit it was started with.
  if (struct rlimit files; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  // OLE, DPI awareness, GDI+ and COM have no counterpart here.

  // 7. The application's own link to the first instrument present; start-up goes on without
  // one. It follows the plug, so that it never holds the node of an instrument that went: the
  // kernel would give the instrument another node when it comes back.
  m_hidLink.Open(hidcmd::VendorId, hidcmd::ProductId, std::string());
  m_hidMonitor.Start([this](const std::string& subsystem, const std::string&) {
    if (subsystem == "hidraw") CallAfter([this] { FollowInstrumentLink(); });
  });

  // 8. Templates and the main frame. The program answers every command, message and request
  // the shell sends, or it says what is missing and stops.
  if (!StopIfMissing(viewregistry::MissingOpeners())) return false;
  CreateTemplates();
  m_mainFrame = CreateMainFrame();
  if (!m_mainFrame->LoadFrame()) {
    m_mainFrame = nullptr;
    return false;
  }
  SetTopWindow(m_mainFrame);
  AppHandle mainHandle = m_mainFrame->GetAppHandle();
  m_instance->SetActivateHandler([mainHandle](std::vector<std::string> args) {
    PostAppMessage(mainHandle, WM_ACTIVATE_INSTANCE, 0, 0,
                   std::make_shared<std::vector<std::string>>(std::move(args)));
  });
  InstallServices();
  if (!StopIfMissing(MissingServices())) {
    m_mainFrame->Destroy();
    m_mainFrame = nullptr;
    return false;
  }

  // 9. The settings file.
  GetSettings().Load();

  // 10. Dropped files open like files given on the command line.
  m_mainFrame->DragAcceptFiles(true);

  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    e.Skip();
    // Only the main loop: a nested loop (a dialog) may run inside a document's own call.
    if (!m_closedDocuments.empty() && wxEventLoopBase::GetActive() == GetMainLoop())
      m_closedDocuments.clear();
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFileNew(); }, WxId(ID_FILE_NEW));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAppAbout(); }, WxId(ID_APP_ABOUT));

  // 12. The command line: a file opens once the main loop runs (its reading shows dialogs, and
  // so does its refusal when it does not open, which opens no tab); nothing runs File New.
  if (argc > 1) {
    const std::string file = argv[1].utf8_string();
    CallAfter([this, file] { OpenDocumentFile(file); });
  } else
    OnFileNew();

  // 13. Show the main window.
  m_mainFrame->Show();
  m_mainFrame->UpdateFrameTitle();
  startcheck::Start(*this);
  // Once the window is drawn, what the first commands would otherwise make first, in pieces of
  // a few milliseconds, each run in a turn of the event loop of its own when nothing else waits
  // (run as one step they held the window 33-46 ms). Each is kept for what it was measured to
  // buy, and holds memory while the program is idle (a main window of 1468 x 701 pixels, its
  // views' area of 1261 x 673; the idle program holds some 20 MB of its own, 8 MB of it these):
  // - the spare picture (3.3 MB of memory shared with the display, of the views' area: the
  //   frame's whole client area would be 4 MB) and a canvas picture's memory (4 MB: two huge
  //   pages), which the first recording's view takes: without them its open costs the UI thread
  //   some 20-40 ms more (124 -> 147 ms of UI time for a 15-minute recording, 139 -> 168 for an
  //   hour; on a loaded machine 111 -> 152), all of it in the open the user waits for; most of
  //   it is the spare's (without it alone 111 -> 150, without the canvas memory alone
  //   111 -> 121). The spare's piece is the longest (about 15 ms of a quiet machine): the
  //   display's image is cleared as it is made, page by page, in one call;
  // - the views' preparations (the list's check boxes, the events summary's glyphs: 0.5 MB of
  //   memory and 1 MB of the fonts' files read): without them the first 噪声分析's longest step
  //   grows from about 36 to 45 ms, the list's first paint paying for it.
  std::vector<std::function<void()>> warmUps{
      [frame = m_mainFrame] { tarvex::gui::PrepareSparePicture(*ViewsArea(frame)); },
      [frame = m_mainFrame] { tarvex::gui::PrepareCanvasMemory(*ViewsArea(frame)); }};
  for (std::function<void()>& piece : viewregistry::ViewPreparations(m_mainFrame)) warmUps.push_back(std::move(piece));
  // And the views' pool: its threads are made in a piece of their own, not in the step of the
  // first view that draws (a recording's first picture would wait for seven threads to start).
  warmUps.push_back([this] { m_viewsPool.StartThreads(); });
  RunInStepsOfTheirOwn(m_mainFrame, std::move(warmUps),
                       StepOrder{StepOrder::Priority::WhenIdle, StepOrder::Start::AfterNextFrame});

  // 14. The airport data store opens the database (made on the first start) and loads its
  // dictionaries on a worker: the disk never holds the first frame. What needs the store
  // meanwhile waits for it; its outcome is told once it is known. A database that cannot be
  // opened or read is reported and the program goes on without the store.
  // The outcome is told on the UI thread before anything that waited for the store goes on.
  BeginDataStoreStart([this] { CallAfter([] { AwaitDataStoreStart(); }); },
                      [this] {
                        if (wxIsMainThread())
                          ReportDataStore();
                        else
                          CallAfter([this] { ReportDataStore(); });
                      });
  ReportUnreadableSettings();
  return true;
}

void CTarvexApp::ReportDataStore() {
  if (m_exiting) return;  // the program ends: nothing is told any more
  std::string storeError;
  if (!FinishDataStoreStart(storeError)) {
    std::string file = GetDataManager().StoreFileName();
    if (file.empty()) file = tarvex::os::DataFile("db/data.db").string();
    wxMessageBox(wxString::FromUTF8("无法打开数据库文件 " + file + "，机场噪声相关功能不可用。\n" +
                                    storeError),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR, m_mainFrame);
  }
}

void CTarvexApp::ReportUnreadableSettings() {
  // The profile functions read such a file as empty, so its defaults are in force: say so.
  std::string unreadable;
  for (const char* name : {"setting.ini", "init.ini"}) {
    std::filesystem::path file = tarvex::os::SettingsFolder() / name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    bool readable = std::filesystem::is_regular_file(file, ec) && access(file.c_str(), R_OK) == 0;
    if (!readable) unreadable += "\n" + file.string();
  }
  if (!unreadable.empty())
    wxMessageBox(wxString::FromUTF8("无法读取设置文件，将使用默认设置：" + unreadable),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_WARNING, m_mainFrame);
}

int CTarvexApp::OnRun() {
  if (m_secondInstance) return startcheck::ExitStatus(m_secondStatus);
  return startcheck::ExitStatus(tarvex::shell::RunMainLoopAboveTheToolkitsOwn([this] {
    m_mainLoopDepth = g_main_depth();
    return wxApp::OnRun();
  }));
}

void CTarvexApp::FollowInstrumentLink() { m_hidLink.FollowPlug(hidcmd::VendorId, hidcmd::ProductId); }

int CTarvexApp::OnExit() {
  // The store's start ends before what it writes goes.
  m_exiting = true;
  AwaitDataStoreStart();
  // The application's link closes with the program.
  m_hidMonitor.Stop();
  m_hidLink.Close();
  m_exitRetry.reset();
  exitdeadline::SetEndWhereItIs(nullptr);
  CModalWindows::Uninstall();
  RemoveShellServices();
  exitdeadline::UnderCleanupLock([this] { m_instance.reset(); });
  m_documents.clear();
  m_closedDocuments.clear();
  // A file opened just before the end is in the recent files all the same.
  tarvex::shell::FinishRecentFileWrites();
  // The settings the views and dialogs changed (the last of them as the documents closed just
  // now) are written on a worker: on disk before the process ends.
  tarvex::os::FlushIniWrites();
  return wxApp::OnExit();
}

bool CTarvexApp::OnExceptionInMainLoop() {
  std::string text;
  try {
    throw;
  } catch (const std::exception& e) {
    text = ExceptionText(e);
  } catch (...) {
    text = "Unknown exception";
  }
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR,
               m_mainFrame);
  return true;
}

void CTarvexApp::OnAppAbout() {
  CAboutDlg dlg(m_mainFrame);
  dlg.ShowModal();
}

CTarvexDoc* CTarvexApp::NewDocument(const std::string& title, const std::string& path, int templateNumber) {
  if (!m_mainFrame) return nullptr;
  m_documents.push_back(std::make_unique<CTarvexDoc>());
  CTarvexDoc* doc = m_documents.back().get();
  if (path.empty())
    doc->SetTitle(title);
  else
    doc->SetPathName(path);  // titled with the file's name
  CMultiDocTemplate* tmpl = GetTemplate(templateNumber);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, m_mainFrame) : nullptr;
  if (!frame) {
    m_documents.pop_back();
    return nullptr;
  }
  tmpl->InitialUpdateFrame(frame, doc, true);
  return doc;
}

CTarvexDoc* CTarvexApp::OnFileNew(int templateNumber) {
  return NewDocument(DocumentName() + std::to_string(++m_untitledCount), std::string(), templateNumber);
}

bool CTarvexApp::IsMeasurementFileName(const std::string& path) {
  using tarvex::text::EndsWithNoCase;
  return EndsWithNoCase(path, ".log") || EndsWithNoCase(path, ".wav") || DataFileKindOf(path) != DataFileKind::Other;
}

CTarvexDoc* CTarvexApp::OpenDocumentFile(const std::string& path) {
  // A file handed over (the command line, a second start, a drop) opens by what it holds: the
  // desktop gives the program's types to files by their first bytes, whatever their names.
  // A log or a recording opens as File Open opens one, in a curve view of the active document
  // (a new one when there is none); a run's header opens its log; a data file or a workbook
  // opens by its name. A file that does not open (gone, no right to read it, a folder, a pipe
  // or a device) is refused with its cause, as File Open refuses it, and so is a file that is
  // none of the program's: nothing opens, no empty window.
  using tarvex::shell::HeldContent;
  if (const int error = tarvex::os::UserFileError(path); error != 0) {
    DocMessageBox(tarvex::os::CannotOpenText(path, error));
    return nullptr;
  }
  std::string file = path;
  HeldContent held = tarvex::shell::HeldContentOf(path);
  if (held == HeldContent::RunHeader) {
    file = tarvex::shell::LogOfRunHeader(path);
    if (file.empty()) {
      DocMessageBox("无法打开文件:" + path +
                    "（它是一次测量的头文件，不含声级数据；请打开与它同时写下的测量记录 .log，"
                    "它的文件夹中没有这样的文件）");
      return nullptr;
    }
    held = HeldContent::LevelLog;
  }
  if (held == HeldContent::RunLog) {
    // The program knows a run log by its name, LOG_*.NX, as the instrument names it.
    if (!IsRunLogName(path) || DataFileKindOf(path) != DataFileKind::Nx) {
      DocMessageBox("无法打开文件:" + path +
                    "（它是一份运行记录，本程序按名称 LOG_*.NX 读取运行记录；请把它改名为 LOG_名称.NX 后再打开）");
      return nullptr;
    }
    held = HeldContent::Other;
  }
  if (held == HeldContent::Other && !IsMeasurementFileName(file)) {
    DocMessageBox("无法打开文件:" + path + "（它不是本程序读取的文件：声级计的测量记录、录音、数据文件或工作簿）");
    return nullptr;
  }
  if (m_mainFrame != nullptr) {
    // The window is drawn before the read starts, so that its tab and the read's progress
    // show while a large file is read.
    m_mainFrame->Update();
    if (m_mainFrame->OpenMeasurementFile(file, held)) {
      // The property grid shows the opened view's settings, as after File > Open.
      m_mainFrame->UpdatePropertyGridContentLater();
      return m_mainFrame->GetActiveDocument();
    }
  }
  return nullptr;
}

bool CTarvexApp::OpenInNewDocument(unsigned message, int wParam, const std::string& path) {
  CTarvexDoc* doc = OnFileNew();
  if (!doc) return false;
  // The view that opens the file takes the place of the new document's file list.
  if (SendAppMessage(m_mainFrame, message, wParam, reinterpret_cast<AppLParam>(&path)) != 0) return true;
  CloseDocument(doc);
  return false;
}

void CTarvexApp::CloseDocument(CTarvexDoc* doc) {
  for (CChildFrame* frame : GetFramesOf(doc)) frame->Destroy();
}

CMultiDocTemplate* CTarvexApp::GetTemplate(int number) const {
  if (number < 1 || number > int(m_templates.size())) return nullptr;
  return m_templates[number - 1].get();
}

std::vector<CTarvexDoc*> CTarvexApp::GetDocuments() const {
  std::vector<CTarvexDoc*> docs;
  for (const auto& d : m_documents) docs.push_back(d.get());
  return docs;
}

std::vector<CChildFrame*> CTarvexApp::GetFramesOf(const CTarvexDoc* doc) const {
  std::vector<CChildFrame*> frames;
  for (CChildFrame* f : m_frames)
    if (f->GetDocument() == doc) frames.push_back(f);
  return frames;
}

void CTarvexApp::OnMainFrameDestroyed(CMainFrame* frame) {
  if (m_mainFrame != frame) return;
  m_mainFrame = nullptr;
  // The program has no window from here on: a later start runs with its own at once.
  exitdeadline::UnderCleanupLock([this] { m_instance.reset(); });
}

void CTarvexApp::OnFrameCreated(CChildFrame* frame) { m_frames.push_back(frame); }

void CTarvexApp::OnFrameDestroyed(CChildFrame* frame, CTarvexDoc* doc) {
  m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
  if (doc && doc->GetViews().empty()) {
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [doc](const auto& d) { return d.get() == doc; });
    if (it != m_documents.end()) {
      // The document may be the caller (it closed its own last view): it is closed now and
      // deleted once the main loop is idle again, never under its own feet.
      m_closedDocuments.push_back(std::move(*it));
      m_documents.erase(it);
    }
  } else if (doc) {
    for (CChildFrame* f : GetFramesOf(doc)) f->UpdateFrameTitle();
  }
  if (m_mainFrame) m_mainFrame->UpdateFrameTitle();
}
