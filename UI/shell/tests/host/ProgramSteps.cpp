// Steps that drive the program as a whole: menu commands and messages to the main window, real
// keys and clicks, the child frames, event loops and jobs that run inside a step, the state dump.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "HostState.h"
#include "LoopWatch.h"
#include "HostSteps.h"
#include "foundation/AppMessages.h"
#include "platform/sync/ModalWait.h"
#include "platform/testing/StateWait.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/ProgressDilaog.h"
#include "shell/ShellServices.h"
#include "shell/TarvexApp.h"

// Last: the X headers' macros (None, Status, ...) would clash with names of the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace testhost {
namespace {

// "cmd N": menu command N; a command may open a modal dialog: the script goes on inside it.
const StepRegistration menuCommand("cmd", [](Script& script, const std::string& rest) {
  wxCommandEvent event(wxEVT_MENU, WxId(std::atoi(rest.c_str())));
  event.SetEventObject(script.Frame());
  script.GoOnInside();
  RunningCommand running;
  script.Frame()->GetEventHandler()->ProcessEvent(event);
  return OwnWay();
});

// "cmdthen N M LABEL": menu command N, then (M not 0) menu command M as input that comes at
// once, then the state dumped as LABEL: all in one turn of the event loop, before anything
// that the command left to the turns after it has run (unless M's coming ran it).
const StepRegistration commandThen("cmdthen", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  int first = 0, then = 0;
  std::string label;
  args >> first >> then >> label;
  for (int id : {first, then}) {
    if (id == 0) continue;
    wxCommandEvent event(wxEVT_MENU, WxId(id));
    event.SetEventObject(script.Frame());
    RunningCommand running;
    script.Frame()->GetEventHandler()->ProcessEvent(event);
  }
  Dump(script.Frame(), label);
  return Done();
});

// "msg N W TEXT": message N with wParam W and a pointer to TEXT as lParam (the statistics
// messages: TEXT as wParam).
const StepRegistration sendMessage("msg", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  unsigned message = 0;
  long long w = 0;
  args >> message >> w;
  std::string text = RestOfLine(args);
  if (message == WM_ADD_STATISTICS_ROW || message == WM_NEW_STATISTICS_LIST)
    SendAppMessage(script.Frame(), message, reinterpret_cast<AppWParam>(&text), 0);
  else
    SendAppMessage(script.Frame(), message, AppWParam(w), reinterpret_cast<AppLParam>(&text));
  return Done();
});

// "panelayouts L1 L2 ...": the pane-layout message for each layout, one after the other in this
// one step (as the views of an open ask)
const StepRegistration paneLayouts("panelayouts", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  for (int layout = 0; args >> layout;) SendAppMessage(script.Frame(), WM_SKIN_CHANGED, AppWParam(layout), 0);
  return Done();
});

// "msgmodal N W TEXT": as msg, going on inside a modal dialog that the message opens
const StepRegistration msgModal("msgmodal", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  unsigned message = 0;
  long long w = 0;
  args >> message >> w;
  std::string text = RestOfLine(args);
  script.GoOnInside();
  SendAppMessage(script.Frame(), message, AppWParam(w), reinterpret_cast<AppLParam>(&text));
  return OwnWay();
});

// "status PANE TEXT": the status-text message for PANE
const StepRegistration statusText("status", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  int pane = 0;
  args >> pane;
  std::string text = RestOfLine(args);
  SendAppMessage(script.Frame(), WM_SET_STATUS_TEXT, pane, reinterpret_cast<AppLParam>(&text));
  return Done();
});

const StepRegistration dumpState("dump", [](Script& script, const std::string& rest) {
  Dump(script.Frame(), rest.empty() ? "dump" : rest);
  return Done();
});

const StepRegistration eventDetail("detail", [](Script& script, const std::string& rest) {
  script.Frame()->ShowEventDetailView(std::atoi(rest.c_str()));
  return Done();
});

// "close N": the N-th child frame goes
const StepRegistration closeFrame("close", [](Script&, const std::string& rest) {
  std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
  size_t n = size_t(std::atoi(rest.c_str()));
  if (n < frames.size()) frames[n]->Destroy();
  return Done();
});

// "frame N": the N-th child frame becomes the active one (its tab chosen)
const StepRegistration activateFrame("frame", [](Script& script, const std::string& rest) {
  std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
  size_t n = size_t(std::atoi(rest.c_str()));
  if (n < frames.size()) script.Frame()->ActivateChild(frames[n]);
  return Done();
});

const StepRegistration minimize("minimize", [](Script& script, const std::string&) {
  script.Frame()->Iconize(true);
  return Done();
});

// The main window closes; the script ends.
const StepRegistration exitStep("exit", [](Script& script, const std::string&) {
  script.Frame()->Close();
  return OwnWay();
});

// "crash": the host writes through a null pointer (the crash trace's own check). No core file
// is left behind.
const StepRegistration crashStep("crash", [](Script&, const std::string&) {
  rlimit none{};
  setrlimit(RLIMIT_CORE, &none);
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  return Done();
});

// "open N": double click on item N of the active file list
const StepRegistration openItem("open", [](Script& script, const std::string& rest) {
  CChildFrame* active = script.Frame()->GetActiveChildFrame();
  if (auto* files = dynamic_cast<CFileDisplayView*>(active ? active->GetActiveView() : nullptr))
    files->OpenItem(std::atol(rest.c_str()));
  return Done();
});

// "mkfile PATH": an empty file at PATH
const StepRegistration mkfile("mkfile", [](Script&, const std::string& rest) {
  std::ofstream(rest, std::ios::binary);
  return Done();
});

// Whether keys typed now go to a shown window of the program: the window with the X focus, or,
// with the focus following the pointer, the window under it. The tests' X servers run no window
// manager: when a dialog closes, the focus comes back to the window below it a moment later, and
// a key sent meanwhile would go nowhere.
bool KeysGoToTheProgram() {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(gdk)) return true;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == PointerRoot) {
    Window root = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &focus, &x, &y, &wx, &wy, &mask);
  }
  // Up from the focus to a window the program made.
  while (focus != None) {
    if (GdkWindow* ours = gdk_x11_window_lookup_for_display(gdk, focus)) return gdk_window_is_viewable(ours);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    focus = parent == root ? None : parent;
  }
  return false;
}

// A real key through the X server, to the window that has the focus, once a window of the
// program has it: "key enter", "key esc", "key text TEXT", or "key [ctrl+|shift+|alt+]NAME" (a
// letter, delete, insert, back, up or down).
const StepRegistration realKey(
    "key",
    [](Script&, const std::string& rest) {
      if (!KeysGoToTheProgram()) return Waiting("keys go to no shown window of the program; " + GtkWindowStates());
      if (rest == "enter" || rest == "esc" || rest.rfind("text ", 0) == 0) {
        wxUIActionSimulator sim;
        if (rest == "enter") sim.Char(WXK_RETURN);
        else if (rest == "esc") sim.Char(WXK_ESCAPE);
        else sim.Text(rest.substr(5).c_str());
        return Done();
      }
      std::string name = rest;
      int modifiers = wxMOD_NONE;
      for (const auto& [prefix, flag] :
           {std::pair<std::string, int>{"ctrl+", wxMOD_CONTROL}, {"shift+", wxMOD_SHIFT}, {"alt+", wxMOD_ALT}})
        if (name.rfind(prefix, 0) == 0) {
          modifiers |= flag;
          name.erase(0, prefix.size());
        }
      // A letter as typed without Shift (the simulator adds Shift for capitals).
      int code = name.size() == 1 ? std::tolower(static_cast<unsigned char>(name[0])) : 0;
      if (name == "delete") code = WXK_DELETE;
      if (name == "insert") code = WXK_INSERT;
      if (name == "back") code = WXK_BACK;
      if (name == "up") code = WXK_UP;
      if (name == "down") code = WXK_DOWN;
      if (name == "f1") code = WXK_F1;
      wxUIActionSimulator().Char(code, modifiers);
      return Done();
    },
    StepInput::kReal);

// "focustext LABEL": the whole text of the text field that has the focus.
const StepRegistration focusText("focustext", [](Script&, const std::string& rest) {
  auto* text = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
  Append(rest + ".focustext=" + (text ? text->GetValue().utf8_string() : std::string("<none>")) + "\n");
  return Done();
});

// "realclick LABEL": once a button labelled LABEL is shown on the screen and enabled in the
// main window, a real click on it through the X server
const StepRegistration realClick(
    "realclick",
    [](Script& script, const std::string& rest) {
      wxButton* button = nullptr;
      std::function<void(wxWindow*)> find = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
          if (auto* b = dynamic_cast<wxButton*>(child);
              b && !button && b->GetLabel().utf8_string() == rest && b->IsShownOnScreen() && b->IsEnabled())
            button = b;
          find(child);
        }
      };
      find(script.Frame());
      if (!button) return Waiting();
      RealClick(button, button->GetClientRect());
      return Done();
    },
    StepInput::kReal);

// "realtool LABEL": once a tool labelled LABEL (its tooltip's text) of the main window's
// toolbars is shown on the screen and enabled, a real click on it through the X server
const StepRegistration realTool(
    "realtool",
    [](Script& script, const std::string& rest) {
      CMainFrame* frame = script.Frame();
      for (wxAuiToolBar* bar : {frame->GetStandardBar(), frame->GetZoomBar(), frame->GetPlayBar()}) {
        if (bar == nullptr) continue;
        for (size_t i = 0; i < bar->GetToolCount(); ++i) {
          wxAuiToolBarItem* tool = bar->FindToolByIndex(int(i));
          if (tool == nullptr || tool->GetLabel().utf8_string() != rest) continue;
          if (!bar->IsShownOnScreen()) return Waiting("the toolbar of " + rest + " not on the screen");
          if (!bar->GetToolEnabled(tool->GetId())) return Waiting("the tool " + rest + " disabled");
          RealClick(bar, bar->GetToolRect(tool->GetId()));
          return Done();
        }
      }
      return Waiting("no tool " + rest);
    },
    StepInput::kReal);

// "nestedloop glib|wx MS": an event loop of the host's own runs inside this step until MS have
// passed: GLib's own (no loop of wx), or a loop of wx that is no dialog's; the script goes on
// inside it; "nestedloop.returned=1" once it has returned
const StepRegistration nestedLoop("nestedloop", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  std::string kind;
  int ms = 0;
  args >> kind >> ms;
  script.GoOnInside();
  if (kind == "wx") {
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(ms);
    loop.Run();
  } else {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // the loop's only way out
    g_timeout_add(
        guint(ms), [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  }
  Append("nestedloop.returned=1\n");
  return OwnWay();
});

// "block MS": the UI thread is busy for MS without running any event loop ("block.started=1"
// as it begins)
const StepRegistration blockUiThread("block", [](Script&, const std::string& rest) {
  Append("block.started=1\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
  return Done();
});

// "allow MS": the next step may keep the UI thread away from its event loop MS milliseconds
// longer than the watchdog's limit (a step that blocks it on purpose)
const StepRegistration allowStep("allow", [](Script&, const std::string& rest) {
  AllowNextStep(std::atoll(rest.c_str()));
  return Done();
});

// "longjob MS": a modal-wait job that runs until its progress dialog is closed (or MS have
// passed); the script goes on inside the dialog; "longjob.closed=0|1" at its end
const StepRegistration longJob("longjob", [](Script& script, const std::string& rest) {
  const int ms = std::atoi(rest.c_str());
  script.GoOnInside();
  bool closed = false;
  tarvex::sync::RunModalWait("log数据文件读取中", [ms, &closed](tarvex::sync::ProgressSink& sink) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!sink.IsClosed() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    closed = sink.IsClosed();
  });
  Append("longjob.closed=" + std::to_string(int(closed)) + "\n");
  return OwnWay();
});

// "progress": a modal-wait job that moves the progress dialog and changes its caption; each
// progress message is dumped as progress.N=POS|CAPTION|CLOSEBOX.
const StepRegistration progressJob("progress", [](Script&, const std::string&) {
  // The dialog is watched from the job's first report: shown at once.
  const auto delay = CModalWaitDialogHost::ShowDelay();
  CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(0));
  ProgressDilaog::s_observer = [](const ProgressDilaog& dlg, unsigned message) {
    std::ostringstream out;
    out << "progress." << message << "=" << dlg.GetProgressPos() << "|" << dlg.GetTitle().utf8_string() << "|"
        << (dlg.HasCloseBox() ? 1 : 0) << "\n";
    Append(out.str());
  };
  tarvex::sync::RunModalWait("log数据文件读取中", [](tarvex::sync::ProgressSink& sink) {
    for (int p = 0; p <= 100; p += 25) {
      sink.SetPercent(p);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (p == 50) sink.SetCaption("数据处理中");
    }
    // A loader's status text from its worker thread, through the document's interface.
    GetMainFrameServices().SetStatusText(3, "fs=44kHz");
  });
  ProgressDilaog::s_observer = nullptr;
  CModalWaitDialogHost::SetShowDelay(delay);
  Append("progress.done=1\n");
  return Done();
});

// "holdjob": the next modal-wait job is slower than its user: its first report of progress
// waits until its progress window has been closed (or the state deadline has passed), as a
// long analysis still at its start would be.
class HoldingHost : public tarvex::sync::ModalWaitHost {
 public:
  void Run(const std::string& caption, const tarvex::sync::ModalWaitJob& job) override {
    tarvex::sync::SetModalWaitHost(m_previous);  // one job only
    struct HoldingSink : tarvex::sync::ProgressSink {
      explicit HoldingSink(tarvex::sync::ProgressSink& inner) : inner(inner) {}
      void SetPercent(int percent) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateDeadlineMs);
        while (!held && !inner.IsClosed() && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = true;
        inner.SetPercent(percent);
      }
      void SetCaption(const std::string& text) override { inner.SetCaption(text); }
      void Done() override {}  // the host's own sink is told
      bool IsClosed() const override { return inner.IsClosed(); }
      tarvex::sync::ProgressSink& inner;
      bool held = false;
    };
    m_previous->Run(caption, [&job](tarvex::sync::ProgressSink& sink) {
      HoldingSink holding(sink);
      job(holding);
    });
  }
  tarvex::sync::ModalWaitHost* m_previous = nullptr;
};

const StepRegistration holdJob("holdjob", [](Script&, const std::string&) {
  static HoldingHost host;
  host.m_previous = tarvex::sync::SetModalWaitHost(&host);
  return Done();
});

}  // namespace
}  // namespace testhost
