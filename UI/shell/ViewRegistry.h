#pragma once
// The views as the shell knows them: through this registry only. The program's composition
// root (UI/app) has it filled before the application starts: each view library adds, from its
// own Register…Views(), its document templates, the openers of its views (the main frame's
// messages, the menu commands and the document's requests that open or feed them) and what the
// frames ask of its views. The shell names no view of a view library.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/AppMessage.h"
#include "shell/DocTemplate.h"
#include "shell/ShellDoc.h"

class CChildFrame;
class CMainFrame;
class CView;
class wxWindow;
struct GridContent;
struct GridEdit;
struct GridEditResult;

namespace viewregistry {

struct TemplateEntry {
  int number = 0;
  int resourceId = 0;
  CMultiDocTemplate::ViewFactory factory;
};

// Adds document template number (1..) with its menu resource and view.
void AddTemplate(int number, int resourceId, CMultiDocTemplate::ViewFactory factory);
// Every template added, by number. Throws std::logic_error when none was added or a number is
// missing or added twice.
std::vector<TemplateEntry> Templates();

// ---- Openers ------------------------------------------------------------------------------

// A program's message to the main frame that opens or feeds a view. An opener of a file
// answers 0 when the file did not open (its view refused it), else 1. Throws std::logic_error
// when the message has an opener already.
using MessageOpener = std::function<AppResult(CMainFrame&, unsigned message, AppWParam, AppLParam)>;
void AddMessageOpener(unsigned message, MessageOpener opener);
// The messages that have an opener (the main frame binds them), and the answer to one: its
// opener's, or 1 when it has none.
std::vector<unsigned> OpenedMessages();
AppResult OpenForMessage(CMainFrame& frame, unsigned message, AppWParam wParam, AppLParam lParam);

// A menu command that opens a view or a view library's dialog, by the name of its handler. An
// exception that leaves the opener is shown in a message box that names the handler. Throws
// std::logic_error when the command has an opener already.
using CommandOpener = std::function<void(CMainFrame&)>;
void AddCommandOpener(int command, const char* handler, CommandOpener opener);
// The commands that have an opener (the main frame binds them), and a run of one (nothing
// when it has none).
std::vector<int> OpenedCommands();
void RunCommand(CMainFrame& frame, int command);

// The document's requests that open a view or bring it forward (the main frame's services to
// the document): event n's detail, the Leq view, the spectrum bars of keys a and b, the DB31/470
// view of doc.
enum class DocViewRequest { EventDetail, Leq, Oct, Db31470 };
struct DocViewArgs {
  CTarvexDoc* doc = nullptr;  // Leq, Db31470: the document; the others: the active document's
  int a = 0;                  // EventDetail: the event; Oct: the first key
  int b = 0;                  // Oct: the second key
};
// Throws std::logic_error when the request has an opener already.
using RequestOpener = std::function<void(CMainFrame&, const DocViewArgs&)>;
void AddRequestOpener(DocViewRequest request, RequestOpener opener);
// Runs the request's opener (nothing when it has none).
void OpenForRequest(CMainFrame& frame, DocViewRequest request, const DocViewArgs& args);

// ---- The start's check ----------------------------------------------------------------------

// What the shell sends that only a view library answers: the main frame's messages that open
// or feed a view, the menu commands that open one, and every document request.
const std::vector<unsigned>& ShellMessages();
const std::vector<int>& ShellCommands();
const std::vector<DocViewRequest>& ShellRequests();

// What was added, as the check sees it.
struct Added {
  std::vector<int> templates;  // the template numbers, as added
  std::vector<unsigned> messages;
  std::vector<int> commands;
  std::vector<DocViewRequest> requests;
};
// Each part the shell sends to and nobody answers, and each fault of the templates' numbering
// (1.. without a gap, each once), one line each; empty when the program is whole.
std::vector<std::string> MissingOpeners(const Added& added);
// The same for what the composition root added.
std::vector<std::string> MissingOpeners();

// ---- What the frames ask of a view --------------------------------------------------------

// A view library's answers for its own views: each hook answers false (or nothing) for a view
// that is not one of them, and the next library's is asked. A hook may be left empty.
struct ViewHooks {
  // The view of a child frame gained the activation (after the frame's own steps).
  std::function<bool(CMainFrame&, CView*)> activated{};
  // The view's frame was resized.
  std::function<bool(CView*)> resized{};
  // The view-properties grid of a view that is no grid source itself: true for a view of the
  // library's, whose content may then stay empty (and whose edit may change nothing).
  std::function<bool(CView*, GridContent&)> gridContent{};
  std::function<bool(CMainFrame&, CView*, const GridEdit&, GridEditResult&)> gridEdit{};
  // The start check: whether the active view of child shows file with its data read (seen
  // says what it shows); nothing for a view that is not the library's.
  std::function<std::optional<bool>(CChildFrame& child, CView*, const std::string& file, std::string& seen)>
      showsFileRead{};
  // Whether the view shows the recording read from path on its own (a run's recording opened
  // in its document); false for a view that is not the library's.
  std::function<bool(CView*, const std::string& path)> showsRecording{};
  // Once the main window has drawn its first frame: what the first paint of the library's views
  // would otherwise load (the theme's images, fonts), done ahead on the UI thread, each piece
  // in a step of the event loop of its own (a few milliseconds each). Every library's is run.
  std::vector<std::function<void(wxWindow* mainWindow)>> prepare{};
};
void AddViewHooks(ViewHooks hooks);

// The hooks asked in the order they were added; the first that answers is taken.
void ViewActivated(CMainFrame& frame, CView* view);
void ViewResized(CView* view);
void BuildGridContent(CView* view, GridContent& content);
void ApplyGridEdit(CMainFrame& frame, CView* view, const GridEdit& edit, GridEditResult& result);
// False, with seen naming the active view, when no hook answers for it.
bool ShowsFileRead(CChildFrame& child, const std::string& file, std::string& seen);
// Whether the view of any tab shows the recording read from path on its own.
bool AnyViewShowsRecording(const std::string& path);
// Every library's pieces of preparation for mainWindow, in the order they were added.
std::vector<std::function<void()>> ViewPreparations(wxWindow* mainWindow);

}  // namespace viewregistry

// The shell's own views (the file list, the plain view): their templates and what they answer.
void RegisterShellViews();
