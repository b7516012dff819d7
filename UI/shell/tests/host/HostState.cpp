/*
 * Keeps the state that the host's steps and hooks share, and answers questions about the windows
 * open at this moment. The lookups hold nothing between calls: each walks wx's or GTK's list of
 * top-level windows afresh, since a dialog can come or go between two steps. Whether a dialog can
 * be pressed is judged from g_dialogLoops, and a press that comes too early is queued again until
 * it can. Results go out as text through Append, which needs SetDumpPath first.
 */
#include "HostState.h"

#include <cxxabi.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/print.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "curveview/ui/TarvexView.h"
#include "platform/hid/SimInstrument.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/ModalWindows.h"
#include "shell/View.h"

namespace testhost {

namespace {
std::string g_dumpPath;
int g_runningCommands = 0;
}  // namespace

int g_messageBoxes = 0;
std::shared_ptr<hid::SimBackend> g_simBackend;
std::vector<std::pair<std::shared_ptr<hid::SimInstrument>, std::string>> g_simInstruments;
std::mutex g_heardLock;
std::vector<float> g_heard;
wxFileDialog* g_fileDialog = nullptr;
wxDirDialog* g_dirDialog = nullptr;
int g_fileDialogShows = 0;
std::map<wxDialog*, DialogLoops> g_dialogLoops;

bool TakesInputNow(wxWindow* window) {
  // A window whose top-level parent is no dialog looks up a null key. Without an entry in the map,
  // a window counts as taking input.
  const auto it = g_dialogLoops.find(dynamic_cast<wxDialog*>(wxGetTopLevelParent(window)));
  return it == g_dialogLoops.end() ||
         (wxEventLoopBase::GetActive() == it->second.own && g_main_depth() == it->second.ownDepth);
}

void PressWhenItTakesInput(wxWindow* button) {
  // The weak reference matters because the button may be destroyed before the queued call runs.
  wxTheApp->CallAfter([weak = wxWeakRef<wxWindow>(button)] {
    wxWindow* target = weak.get();
    if (!target) return;  // its dialog has gone meanwhile
    // Queued again rather than waited for here, so that the loop can turn and the dialog's own
    // loop can become the active one.
    if (!TakesInputNow(target)) return PressWhenItTakesInput(target);
    wxCommandEvent e(wxEVT_BUTTON, target->GetId());
    e.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(e);
  });
}

std::string DialogLoopState(wxDialog* dialog) {
  std::string text = std::string("modal ") + (dialog->IsModal() ? "1" : "0") + ", shown " + (dialog->IsShown() ? "1" : "0");
  const auto it = g_dialogLoops.find(dialog);
  if (it == g_dialogLoops.end() || !it->second.own) return text + ", its loop not started";
  return text + ", its loop " + (wxEventLoopBase::GetActive() == it->second.own ? "active" : "not active") +
         ", depth " + std::to_string(g_main_depth()) + " of " + std::to_string(it->second.ownDepth);
}

void SetDumpPath(const std::string& path) { g_dumpPath = path; }

void Append(const std::string& text) {
  if (g_dumpPath.empty()) return;
  // Opened and closed on each call, so the text is in the file when Append returns.
  std::ofstream out(g_dumpPath, std::ios::app);
  out << text;
}

// A count, not a flag: a command can start while another still runs in a modal loop, and the end
// of the inner one must not hide the outer.
RunningCommand::RunningCommand() { ++g_runningCommands; }
RunningCommand::~RunningCommand() { --g_runningCommands; }
int RunningCommand::Count() { return g_runningCommands; }

namespace {
std::string ClassName(const void* object, const std::type_info& type) {
  if (!object) return "none";
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below, which does nothing on null.
  // If demangling fails, the raw name is given.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type.name();
  std::free(name);
  return result;
}
}  // namespace

// The null test comes first because typeid of a dereferenced null pointer throws.
std::string ViewClass(CView* view) { return view ? ClassName(view, typeid(*view)) : "none"; }

CTarvexView* ActiveCurveView(CMainFrame* frame) {
  CChildFrame* active = frame->GetActiveChildFrame();
  return active ? dynamic_cast<CTarvexView*>(active->GetActiveView()) : nullptr;
}

wxDialog* ModalDialog() {
  // With nested modal dialogs this gives the first in the list's order, which need not be the
  // innermost.
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return d;
  return nullptr;
}

wxTopLevelWindow* FlashProgressWindow() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxGenericProgressDialog*>(w); d && d->IsShown()) return d;
  return nullptr;
}

bool PreviewShown() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* preview = dynamic_cast<wxPreviewFrame*>(w); preview && preview->IsShown()) return true;
  return false;
}

bool JobRunsUnseen(CMainFrame* frame) {
  if (!frame->IsShown() || frame->IsEnabled() || CModalWindows::AnyOpen()) return false;
  // The main window is in this list too, but was found disabled above, so only another window can
  // end the search here.
  for (wxWindow* w : wxTopLevelWindows)
    if (w->IsShown() && w->IsEnabled()) return false;
  return true;
}

void RealClick(wxWindow* window, const wxRect& rect) {
  wxUIActionSimulator input;
  // For a rect at (10,20) of size 40x16 this is client point (30,28). The move must come first, as
  // the click lands wherever the pointer is.
  input.MouseMove(window->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
  input.MouseClick();
}

int Coordinate(const std::string& text, int extent) {
  // atof stops at the '%', and the result is cut to a whole pixel: "50%" of 201 gives 100.
  if (!text.empty() && text.back() == '%') return int(std::atof(text.c_str()) * extent / 100.0);
  return std::atoi(text.c_str());
}

std::string RestOfLine(std::istream& args) {
  std::string text;
  std::getline(args, text);
  // Only one space goes, the separator that reading a number leaves behind; further ones belong to
  // the text.
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

// Empty parts in the middle are kept, a trailing one is not: "a||b" gives three parts, "a|" one,
// and an empty text none.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

std::string GtkDialogTitles() {
  std::string titles;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
      titles += (titles.empty() ? "" : "|") + std::string(title ? title : "");
    }
  // Frees the list's cells only; the windows still belong to GTK.
  g_list_free(all);
  return titles;
}

GtkWindow* ActiveGtkDialog() {
  // Should several dialogs match, the last in the list wins.
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_window_is_active(GTK_WINDOW(w->data)))
      found = GTK_WINDOW(w->data);
  g_list_free(all);
  return found;
}

std::string GtkWindowStates() {
  std::string states;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    states += std::string(states.empty() ? "" : "; ") + "\"" + (title ? title : "") + "\" " +
              G_OBJECT_TYPE_NAME(w->data) + (gtk_widget_get_visible(GTK_WIDGET(w->data)) ? " shown" : "") +
              (gtk_window_is_active(GTK_WINDOW(w->data)) ? " active" : "") +
              (gtk_window_has_toplevel_focus(GTK_WINDOW(w->data)) ? " focus" : "");
  }
  g_list_free(all);
  return states;
}

}  // namespace testhost
