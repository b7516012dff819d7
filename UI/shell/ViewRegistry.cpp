/*
 * Holds one process-wide table of document templates, openers and view hooks, and answers the
 * shell's questions from it. Openers are found by key, a message, a command or a document request,
 * and at most one runs. Hook sets have no key: they are asked in the order they were added until
 * one claims the view. MissingOpeners compares the table with fixed lists of what the shell sends.
 * Nothing locks the table, so adding must be over before another thread reads it.
 */
#include "shell/ViewRegistry.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "foundation/AppMessages.h"
#include "foundation/ExceptionText.h"
#include "foundation/StringTable.h"
#include "shell/CommandIds.h"
#include "shell/BaseView.h"
#include "shell/ChildFrame.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

namespace viewregistry {
namespace {

// What the composition root added before the start; read only afterwards.
struct Registry {
  std::vector<TemplateEntry> templates;
  std::map<unsigned, MessageOpener> messages;
  std::map<int, std::pair<const char*, CommandOpener>> commands;
  std::map<DocViewRequest, RequestOpener> requests;
  std::vector<ViewHooks> hooks;
};

// The static is built on the first call, so registering works whatever the order in which the
// program's other static objects are constructed.
Registry& Store() {
  static Registry registry;
  return registry;
}

// emplace leaves an existing entry as it was, so a second opener for a key throws and the first
// stays in force. The cast to int lets DocViewRequest keys be printed like the numeric ids.
template <class Key, class Value>
void AddOnce(std::map<Key, Value>& map, Key key, Value value, const char* what) {
  if (!map.emplace(key, std::move(value)).second)
    throw std::logic_error(std::string(what) + " " + std::to_string(int(key)) + " has an opener already");
}

// The keys come in the map's ascending order, not in the order they were added.
template <class Key, class Value>
std::vector<Key> KeysOf(const std::map<Key, Value>& map) {
  std::vector<Key> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

}  // namespace

void AddTemplate(int number, int resourceId, CMultiDocTemplate::ViewFactory factory) {
  Store().templates.push_back({number, resourceId, std::move(factory)});
}

std::vector<TemplateEntry> Templates() {
  // Sorts a copy, so the store keeps the order of registration.
  std::vector<TemplateEntry> sorted = Store().templates;
  if (sorted.empty())
    throw std::logic_error("no document templates: the program registers its views before it starts");
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TemplateEntry& a, const TemplateEntry& b) { return a.number < b.number; });
  // Once sorted, entry i must carry number i + 1. With 1 and 3 added, i = 1 finds 3 where 2 is due
  // and throws "document template 2 not registered".
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i].number != int(i) + 1)
      throw std::logic_error("document template " + std::to_string(i + 1) +
                             (sorted[i].number < int(i) + 1 ? " registered twice" : " not registered"));
  return sorted;
}

void AddMessageOpener(unsigned message, MessageOpener opener) {
  AddOnce(Store().messages, message, std::move(opener), "message");
}

std::vector<unsigned> OpenedMessages() { return KeysOf(Store().messages); }

AppResult OpenForMessage(CMainFrame& frame, unsigned message, AppWParam wParam, AppLParam lParam) {
  auto it = Store().messages.find(message);
  return it == Store().messages.end() ? 1 : it->second(frame, message, wParam, lParam);
}

// Only the pointer to the handler's name is kept, so the text must live as long as the registry,
// as a string literal does.
void AddCommandOpener(int command, const char* handler, CommandOpener opener) {
  AddOnce(Store().commands, command, std::make_pair(handler, std::move(opener)), "command");
}

std::vector<int> OpenedCommands() { return KeysOf(Store().commands); }

void RunCommand(CMainFrame& frame, int command) {
  auto it = Store().commands.find(command);
  if (it == Store().commands.end()) return;
  const auto& [handler, opener] = it->second;
  // An opener's failure ends here in a message box instead of reaching the caller. What is not a
  // std::exception carries no text to show, so the second catch can name only the handler.
  try {
    opener(frame);
  } catch (const std::exception& e) {
    wxMessageBox(wxString::FromUTF8(HandlerFailureText(handler, &e)), wxString::FromUTF8(LoadStr(57344)),
                 wxOK | wxICON_ERROR, &frame);
  } catch (...) {
    wxMessageBox(wxString::FromUTF8(std::string("error: CMainFrame::") + handler + "()"),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR, &frame);
  }
}

void AddRequestOpener(DocViewRequest request, RequestOpener opener) {
  AddOnce(Store().requests, request, std::move(opener), "view request");
}

void OpenForRequest(CMainFrame& frame, DocViewRequest request, const DocViewArgs& args) {
  auto it = Store().requests.find(request);
  if (it != Store().requests.end()) it->second(frame, args);
}

const std::vector<unsigned>& ShellMessages() {
  // An id listed here must get an opener from some library, or MissingOpeners reports it. Leaving
  // one out does not stop its opener from working; it only goes unchecked.
  static const std::vector<unsigned> messages = {
      WM_OPEN_WAV_FILE, WM_OPEN_LOG_FILE, WM_OPEN_DOC_DATA, WM_OPEN_WAV_FILE_ALT,
      WM_ADD_STATISTICS_ROW, WM_NEW_STATISTICS_LIST, WM_OCT_RESULT};
  return messages;
}

const std::vector<int>& ShellCommands() {
  static const std::vector<int> commands = {ID_AIRPORT, ID_MONITOR_POINT, ID_FLIGHT_INFO, ID_FLIGHT_EVENTS,
                                            ID_REPORT_INFO, ID_IMPORT_FLIGHT, ID_SHOW_EVENT};
  return commands;
}

const std::vector<DocViewRequest>& ShellRequests() {
  static const std::vector<DocViewRequest> requests = {DocViewRequest::EventDetail, DocViewRequest::Leq,
                                                       DocViewRequest::Oct, DocViewRequest::Db31470};
  return requests;
}

std::vector<std::string> MissingOpeners(const Added& added) {
  std::vector<std::string> missing;
  std::vector<int> numbers = added.templates;
  std::sort(numbers.begin(), numbers.end());
  if (numbers.empty()) missing.push_back("no document template");
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Neighbours in the sorted list show repeats and gaps. For 1, 3, 3 the second entry exceeds 1
    // + 1 and gives "document template 2 not registered", and the third equals the one before it
    // and gives "document template 3 registered twice". The first entry is measured against 1.
    if (i > 0 && numbers[i] == numbers[i - 1])
      missing.push_back("document template " + std::to_string(numbers[i]) + " registered twice");
    else if (numbers[i] > (i == 0 ? 1 : numbers[i - 1] + 1))
      missing.push_back("document template " + std::to_string(i == 0 ? 1 : numbers[i - 1] + 1) + " not registered");
  }
  auto has = [](const auto& all, auto one) { return std::find(all.begin(), all.end(), one) != all.end(); };
  for (unsigned m : ShellMessages())
    if (!has(added.messages, m)) missing.push_back("no opener for message " + std::to_string(m));
  for (int c : ShellCommands())
    if (!has(added.commands, c)) missing.push_back("no opener for command " + std::to_string(c));
  for (DocViewRequest r : ShellRequests())
    if (!has(added.requests, r)) missing.push_back("no opener for document request " + std::to_string(int(r)));
  return missing;
}

std::vector<std::string> MissingOpeners() {
  // The template numbers are read from the store directly, because Templates() would throw on the
  // very faults this check has to list.
  Added added{{}, OpenedMessages(), OpenedCommands(), KeysOf(Store().requests)};
  for (const TemplateEntry& t : Store().templates) added.templates.push_back(t.number);
  return MissingOpeners(added);
}

void AddViewHooks(ViewHooks hooks) { Store().hooks.push_back(std::move(hooks)); }

void ViewActivated(CMainFrame& frame, CView* view) {
  // An empty hook is skipped, since calling an empty std::function throws. True ends the search,
  // so a hook must return it only for its own library's views, or the libraries added later are
  // never asked.
  for (const ViewHooks& h : Store().hooks)
    if (h.activated && h.activated(frame, view)) return;
}

std::vector<std::function<void()>> ViewPreparations(wxWindow* mainWindow) {
  std::vector<std::function<void()>> pieces;
  // Unlike the other hooks, these are gathered from all libraries. Each closure holds its own copy
  // of the piece but only a pointer to the window, which must still exist when the closure runs.
  for (const ViewHooks& h : Store().hooks)
    for (const auto& piece : h.prepare) pieces.push_back([piece, mainWindow] { piece(mainWindow); });
  return pieces;
}

void ViewResized(CView* view) {
  for (const ViewHooks& h : Store().hooks)
    if (h.resized && h.resized(view)) return;
}

void BuildGridContent(CView* view, GridContent& content) {
  for (const ViewHooks& h : Store().hooks)
    if (h.gridContent && h.gridContent(view, content)) return;
}

void ApplyGridEdit(CMainFrame& frame, CView* view, const GridEdit& edit, GridEditResult& result) {
  for (const ViewHooks& h : Store().hooks)
    if (h.gridEdit && h.gridEdit(frame, view, edit, result)) return;
}

bool AnyViewShowsRecording(const std::string& path) {
  for (CChildFrame* frame : wxGetApp().GetFrames())
    for (const ViewHooks& h : Store().hooks)
      if (h.showsRecording && h.showsRecording(frame->GetActiveView(), path)) return true;
  return false;
}

bool ShowsFileRead(CChildFrame& child, const std::string& file, std::string& seen) {
  CView* view = child.GetActiveView();
  for (const ViewHooks& h : Store().hooks) {
    if (!h.showsFileRead) continue;
    // The test is whether there is an answer, not whether it is true: a library that returns false
    // has claimed the view and ends the search, and the text it left in seen stands.
    if (std::optional<bool> shown = h.showsFileRead(child, view, file, seen)) return *shown;
  }
  seen = "active view shows no file (" + child.Caption() + ")";
  return false;
}

}  // namespace viewregistry

// Must run once only: a second call would add the same template numbers again, and Templates()
// would throw.
void RegisterShellViews() {
  viewregistry::AddTemplate(kFileListTemplate, 129, [] { return new CFileDisplayView(); });  // the registered one
  viewregistry::AddTemplate(kSpareFileListTemplate, 128, [] { return new CFileDisplayView(); });  // never used
  viewregistry::AddTemplate(kBaseViewTemplate, 129, [] { return new CBaseView(); });
  // A file list shows the instrument pane.
  viewregistry::AddViewHooks({.activated = [](CMainFrame& main, CView* view) {
    // The cast also accepts classes derived from CFileDisplayView, and gives null for a null view,
    // which is then left to the other hooks.
    if (!dynamic_cast<CFileDisplayView*>(view)) return false;
    SendAppMessage(&main, WM_SKIN_CHANGED, PANE_LAYOUT_INSTRUMENTS, 0);
    return true;
  }});
}
