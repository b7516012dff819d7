#include "shell/ViewRegistry.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "foundation/AppMessages.h"
#include "foundation/ExceptionText.h"
#include "foundation/StringTable.h"
#include "shell/BaseView.h"
#include "shell/ChildFrame.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"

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

Registry& Added() {
  static Registry registry;
  return registry;
}

template <class Key, class Value>
void AddOnce(std::map<Key, Value>& map, Key key, Value value, const char* what) {
  if (!map.emplace(key, std::move(value)).second)
    throw std::logic_error(std::string(what) + " " + std::to_string(int(key)) + " has an opener already");
}

template <class Key, class Value>
std::vector<Key> KeysOf(const std::map<Key, Value>& map) {
  std::vector<Key> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

}  // namespace

void AddTemplate(int number, int resourceId, CMultiDocTemplate::ViewFactory factory) {
  Added().templates.push_back({number, resourceId, std::move(factory)});
}

std::vector<TemplateEntry> Templates() {
  std::vector<TemplateEntry> sorted = Added().templates;
  if (sorted.empty())
    throw std::logic_error("no document templates: the program registers its views before it starts");
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TemplateEntry& a, const TemplateEntry& b) { return a.number < b.number; });
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i].number != int(i) + 1)
      throw std::logic_error("document template " + std::to_string(i + 1) +
                             (sorted[i].number < int(i) + 1 ? " registered twice" : " not registered"));
  return sorted;
}

void AddMessageOpener(unsigned message, MessageOpener opener) {
  AddOnce(Added().messages, message, std::move(opener), "message");
}

std::vector<unsigned> OpenedMessages() { return KeysOf(Added().messages); }

AppResult OpenForMessage(CMainFrame& frame, unsigned message, AppWParam wParam, AppLParam lParam) {
  auto it = Added().messages.find(message);
  return it == Added().messages.end() ? 1 : it->second(frame, message, wParam, lParam);
}

void AddCommandOpener(int command, const char* handler, CommandOpener opener) {
  AddOnce(Added().commands, command, std::make_pair(handler, std::move(opener)), "command");
}

std::vector<int> OpenedCommands() { return KeysOf(Added().commands); }

void RunCommand(CMainFrame& frame, int command) {
  auto it = Added().commands.find(command);
  if (it == Added().commands.end()) return;
  const auto& [handler, opener] = it->second;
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
  AddOnce(Added().requests, request, std::move(opener), "view request");
}

void OpenForRequest(CMainFrame& frame, DocViewRequest request, const DocViewArgs& args) {
  auto it = Added().requests.find(request);
  if (it != Added().requests.end()) it->second(frame, args);
}

void AddViewHooks(ViewHooks hooks) { Added().hooks.push_back(std::move(hooks)); }

void ViewActivated(CMainFrame& frame, CView* view) {
  for (const ViewHooks& h : Added().hooks)
    if (h.activated && h.activated(frame, view)) return;
}

void ViewResized(CView* view) {
  for (const ViewHooks& h : Added().hooks)
    if (h.resized && h.resized(view)) return;
}

void BuildGridContent(CView* view, GridContent& content) {
  for (const ViewHooks& h : Added().hooks)
    if (h.gridContent && h.gridContent(view, content)) return;
}

void ApplyGridEdit(CMainFrame& frame, CView* view, const GridEdit& edit, GridEditResult& result) {
  for (const ViewHooks& h : Added().hooks)
    if (h.gridEdit && h.gridEdit(frame, view, edit, result)) return;
}

bool ShowsFileRead(CChildFrame& child, const std::string& file, std::string& seen) {
  CView* view = child.GetActiveView();
  for (const ViewHooks& h : Added().hooks) {
    if (!h.showsFileRead) continue;
    if (std::optional<bool> shown = h.showsFileRead(child, view, file, seen)) return *shown;
  }
  seen = "active view shows no file (" + child.Caption() + ")";
  return false;
}

}  // namespace viewregistry

void RegisterShellViews() {
  viewregistry::AddTemplate(kFileListTemplate, 129, [] { return new CFileDisplayView(); });  // the registered one
  viewregistry::AddTemplate(kSpareFileListTemplate, 128, [] { return new CFileDisplayView(); });  // never used
  viewregistry::AddTemplate(kBaseViewTemplate, 129, [] { return new CBaseView(); });
  // A file list shows the instrument pane.
  viewregistry::AddViewHooks({.activated = [](CMainFrame& main, CView* view) {
    if (!dynamic_cast<CFileDisplayView*>(view)) return false;
    SendAppMessage(&main, WM_SKIN_CHANGED, PANE_LAYOUT_INSTRUMENTS, 0);
    return true;
  }});
}
