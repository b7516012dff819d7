// The program as the gui tests start it: the application itself, plus a script runner, a
// state dump and a message-box hook driven by TARVEX_TEST_* variables (see ../README.md).
// Only this executable reads them; the program that users run has none of this.
#include <sys/resource.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CrashTrace.h"
#include "HostState.h"
#include "LoopWatch.h"
#include "ScriptRunner.h"
#include "app/ProgramViews.h"
#include "import/ui/FileMessage.h"
#include "platform/hid/SimInstrument.h"
#include "platform/os/Paths.h"
#include "platform/testing/StateWait.h"
#include "shell/MainFrame.h"
#include "shell/ModalWindows.h"
#include "shell/ShellServices.h"
#include "shell/TarvexApp.h"
#include "shell/WaitMessage.h"

namespace {

using namespace testhost;

// Keeps the file dialog that is shown, and writes the title of every other dialog shown to the
// dump as "modal=TITLE": not a message box (the hook below writes those) nor the window of a
// job's wait (shown or not as the job takes its time); always installed.
class FileDialogHook : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    auto* file = dynamic_cast<wxFileDialog*>(dialog);
    auto* folder = dynamic_cast<wxDirDialog*>(dialog);
    if (file) {
      g_fileDialog = file;
      ++g_fileDialogShows;
    }
    if (folder) g_dirDialog = folder;
    const bool waitWindow = dynamic_cast<CWaitMessage*>(dialog) || dynamic_cast<CFileMessage*>(dialog);
    if (!file && !folder && !waitWindow && !dynamic_cast<wxMessageDialogBase*>(dialog) && !g_dialogLoops.count(dialog))
      Append("modal=" + dialog->GetTitle().utf8_string() + "\n");
    // Shown again (a file dialog tells twice), or a new dialog where an answered box was.
    g_dialogLoops[dialog] = DialogLoops{wxEventLoopBase::GetActive(), nullptr};
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog == g_fileDialog) g_fileDialog = nullptr;
    if (dialog == g_dirDialog) g_dirDialog = nullptr;
    g_dialogLoops.erase(dialog);
  }
};

std::unique_ptr<ScriptRunner> g_runner;

// Writes the text of message boxes to the dump; answers them with OK without showing them,
// or (shown) leaves them to the test's real keys.
class MessageBoxHook : public wxModalDialogHook {
 public:
  explicit MessageBoxHook(bool shown) : m_shown(shown) {}

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (!box) return wxID_NONE;
    std::string text = box->GetMessage().utf8_string();
    for (char& c : text)
      if (c == '\n') c = ' ';
    Append("msgbox=" + text + "\n" + "msgboxcaption=" + dialog->GetTitle().utf8_string() + "\n");
    ++g_messageBoxes;
    if (m_shown) return wxID_NONE;
    // The box is not shown: the program's list of open windows must not keep it.
    CModalWindows::Forget(dialog);
    return wxID_OK;
  }

 private:
  bool m_shown;
};

std::unique_ptr<MessageBoxHook> g_messageBoxHook;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A main frame whose creation fails half way, after its bars and panes exist.
class CFailingMainFrame : public CMainFrame {
 protected:
  bool OnCreate() override {
    CMainFrame::OnCreate();
    throw std::runtime_error("creation stopped by the test host");
  }
};

class CTestHostApp : public CTarvexApp {
 public:
  // A loop becomes the active one (a new one, or one that another ran inside has ended): the
  // first new loop after a dialog was shown is the dialog's own (TakesInputNow).
  void OnEventLoopEnter(wxEventLoopBase* loop) override {
    for (auto& [dialog, loops] : g_dialogLoops)
      if (!loops.own && loop != loops.outer) {
        loops.own = loop;
        loops.ownDepth = g_main_depth() + 1;  // its handlers run one deeper than its start
      }
    CTarvexApp::OnEventLoopEnter(loop);
  }
  // A loop taken for a dialog's own that ends while the dialog is still shown was another's,
  // entered between the dialog's showing and its own loop (a job's wait posted just then):
  // the next new loop is the dialog's.
  void OnEventLoopExit(wxEventLoopBase* loop) override {
    for (auto& [dialog, loops] : g_dialogLoops)
      if (loops.own == loop) loops.own = nullptr;
    CTarvexApp::OnEventLoopExit(loop);
  }
  // TARVEX_TEST_OVERVIEW_WORKERS=N: a recording's overview on N workers (the side-by-side build
  // measured against one worker in the same program).
  unsigned OverviewWorkers(unsigned viewsChoice) const override {
    const char* n = Env("TARVEX_TEST_OVERVIEW_WORKERS");
    return n && std::atoi(n) > 0 ? unsigned(std::atoi(n)) : viewsChoice;
  }
  bool OnInit() override {
    if (const char* dump = Env("TARVEX_TEST_DUMP")) SetDumpPath(dump);
    // From here on a UI thread that does not come back to its event loop for 2 s ends the
    // program as a failure, with its stack (LoopWatch.h).
    StartLoopWatch(Env("TARVEX_TEST_DUMP"));
    // The toolkit's own checks that fail are told in the dump and on standard error (its
    // default would show a window that no step answers).
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      const std::string text = (file + ":" + std::to_string(line) + " " + func + ": " + cond + " " + msg).utf8_string();
      Append("assert=" + text + "\n");
      std::fprintf(stderr, "wx assert: %s\n", text.c_str());
    });
    // The host keeps the user's files (settings, database) beside itself, where each test puts
    // them in a program folder of its own, never in the tester's home.
    tarvex::os::SetProgramFolder(tarvex::os::ProgramPath().parent_path());
    // What the program and its libraries print from here on (GTK's complaints among it).
    if (const char* errors = Env("TARVEX_TEST_STDERR")) std::freopen(errors, "w", stderr);
    // A full disk: no file of the program grows past the limit, a write beyond it fails.
    if (const char* bytes = Env("TARVEX_TEST_FILE_LIMIT")) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(std::atoll(bytes));
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Kept for the whole run: the hook list of wx is gone by the time statics are destroyed.
    (new FileDialogHook)->Register();
    // Before anything can show a box.
    if (const char* mode = Env("TARVEX_TEST_MESSAGE_BOX"); mode && (std::string(mode) == "ok" || std::string(mode) == "shown")) {
      g_messageBoxHook = std::make_unique<MessageBoxHook>(std::string(mode) == "shown");
      g_messageBoxHook->Register();
    }
    // A simulated instrument in place of the USB bus: its disk is the folder, its flash holds
    // the folder's files in name order.
    if (const char* folders = Env("TARVEX_TEST_SIM_INSTRUMENT")) {
      g_simBackend = std::make_shared<hid::SimBackend>();
      int n = 0;
      for (const auto& folder : Split(folders, ':')) {
        char number[16];
        std::snprintf(number, sizeof number, "SIM%04d", ++n);
        // FOLDER/number, when it exists, holds another number.
        std::string own;
        if (std::ifstream given(std::filesystem::path(folder) / "number"); given) std::getline(given, own);
        auto instrument = std::make_shared<hid::SimInstrument>(own.empty() ? std::string(number) : own);
        // FOLDER/disk and FOLDER/flash when they exist, else FOLDER for both.
        std::filesystem::path disk = folder, flash = folder;
        if (std::filesystem::is_directory(disk / "disk")) disk /= "disk", flash /= "flash";
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(flash, ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
          std::ifstream in(f, std::ios::binary);
          instrument->AddFile({std::istreambuf_iterator<char>(in), {}});
        }
        if (const char* us = Env("TARVEX_TEST_SIM_REPORT_DELAY_US")) instrument->SetReportDelay(std::atoi(us));
        std::string path = g_simBackend->Plug(instrument, disk.string());
        g_simInstruments.emplace_back(instrument, path);
      }
      hid::SetBackend(g_simBackend);
    }
    if (!CTarvexApp::OnInit()) return false;
    CMainFrame* frame = GetMainFrame();
    if (!frame) return true;  // a second start that handed over
    if (const char* ms = Env("TARVEX_TEST_STATUS_TICK_MS")) frame->SetStatusTimerPeriod(std::atoi(ms));
    if (Env("TARVEX_TEST_PROGRESS_AT_ONCE")) CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(0));
    if (const char* script = Env("TARVEX_TEST_SCRIPT")) {
      std::vector<std::string> steps = Split(script, ';');
      // The script starts once the main window is on the screen and the test has made its
      // files (this file exists).
      if (const char* go = Env("TARVEX_TEST_GO")) steps.insert(steps.begin(), std::string("waitfile ") + go);
      steps.insert(steps.begin(), "waitshown");
      g_runner = std::make_unique<ScriptRunner>(frame, std::move(steps));
      g_runner->Start(1);
    }
    if (const char* ms = Env("TARVEX_TEST_EXIT_AFTER_MS")) {
      int delay = std::atoi(ms);
      m_exitTimer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Close(true); });
      m_exitTimer.StartOnce(delay > 0 ? delay : 1);
    }
    return true;
  }

  int OnExit() override {
    // The main loop has ended: the shutdown is not watched (the test's own deadline is).
    StopLoopWatch();
    m_exitTimer.Stop();
    g_runner.reset();
    if (g_messageBoxHook) {
      g_messageBoxHook->Unregister();
      g_messageBoxHook.reset();
    }
    int code = CTarvexApp::OnExit();
    // The simulated devices the program still holds once it has shut down (a reader that has
    // just handed its reply over lets go a moment later).
    if (g_simBackend) {
      auto open = [] {
        int n = 0;
        for (const auto& instrument : g_simInstruments) n += g_simBackend->OpenDevices(instrument.second);
        return n;
      };
      WaitFor([&] { return open() == 0; });
      Append("exit.simopen=" + std::to_string(open()) + "\n");
    }
    return code;
  }

  // Every button that is pressed is dumped as "button=LABEL" (the label without mnemonics).
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_BUTTON)
      if (auto* button = dynamic_cast<wxButton*>(event.GetEventObject())) {
        Append("button=" + wxStripMenuCodes(button->GetLabel()).utf8_string() + "\n");
      }
    return CTarvexApp::FilterEvent(event);
  }

  // Called as the main frame goes, before its temporary folder is removed: what is still open.
  void OnMainFrameDestroyed(CMainFrame* frame) override {
    if (frame == GetMainFrame())
      Append("shutdown.frames=" + std::to_string(GetFrames().size()) + "\n" +
             "shutdown.docs=" + std::to_string(GetDocuments().size()) + "\n");
    CTarvexApp::OnMainFrameDestroyed(frame);
  }

 protected:
  CMainFrame* CreateMainFrame() override {
    if (Env("TARVEX_TEST_FAIL_FRAME_CREATE")) return new CFailingMainFrame();
    return CTarvexApp::CreateMainFrame();
  }

 private:
  wxTimer m_exitTimer;
};

}  // namespace

// What wxIMPLEMENT_APP(CTarvexApp) gives the program, with the test host's application object.
wxIMPLEMENT_WX_THEME_SUPPORT
wxIMPLEMENT_WXWIN_MAIN
CTarvexApp& wxGetApp() { return *static_cast<CTarvexApp*>(wxApp::GetInstance()); }
static wxAppConsole* CreateTestHostApp() {
  // First of all: a crash from here on tells its stack.
  testhost::InstallCrashTrace();
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "TarvexTestHost");
  // The program's views, registered as the program's main registers them.
  RegisterProgramViews();
  return new CTestHostApp;
}
static wxAppInitializer g_testHostInitializer(CreateTestHostApp);
