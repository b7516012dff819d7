// The main frame: view opening, message forwarding and the menu commands that open views. The
// views themselves are the registry's (shell/ViewRegistry.h).
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/utils.h>

#include <filesystem>
#include <stdexcept>

#include "platform/gui/FileDialogs.h"
#include "foundation/StringTable.h"
#include "platform/os/Paths.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/DocTemplate.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

CChildFrame* CMainFrame::GetActiveChildFrame() const {
  auto* frame = dynamic_cast<CChildFrame*>(GetActiveChild());
  return frame && !frame->IsReleased() ? frame : nullptr;
}

CTarvexDoc* CMainFrame::GetActiveDocument() const {
  CChildFrame* frame = GetActiveChildFrame();
  return frame ? frame->GetDocument() : nullptr;
}

CTarvexDoc* CMainFrame::FindActiveDocument() {
  if (CTarvexDoc* doc = GetActiveDocument()) return doc;
  wxGetApp().OnFileNew();
  return GetActiveDocument();
}

void CMainFrame::ActivateChild(CChildFrame* frame) {
  if (!frame) return;
  if (GetActiveChild() == frame) {
    // Already the active tab: the activation still runs, as it does for a new frame.
    frame->OnMDIActivate(true);
    return;
  }
  SetActiveChild(frame);
}

void CMainFrame::UpdateFrameTitle() {
  wxString title = wxString::FromUTF8(LoadStr(128));
  if (CTarvexDoc* doc = GetActiveDocument())
    title += " - " + wxString::FromUTF8(doc->GetTitle());
  if (GetTitle() != title) SetTitle(title);
}

void CMainFrame::ActivateInstance(const std::vector<std::string>& args) {
  ++m_activateCount;
  if (IsIconized()) Iconize(false);
  Show(true);
  Raise();
  // The last active popup (a modal dialog, for example) comes to the front as well.
  for (wxWindow* w : wxTopLevelWindows) {
    if (w != this && w->IsShown() && dynamic_cast<wxDialog*>(w)) w->Raise();
  }
  for (const std::string& file : args) wxGetApp().OpenDocumentFile(file);
}

CChildFrame* CMainFrame::CreateViewFrame(int templateNumber, CTarvexDoc* doc) {
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(templateNumber);
  if (!tmpl || !doc) return nullptr;
  CChildFrame* frame = tmpl->CreateNewFrame(doc, this);
  if (!frame) return nullptr;
  tmpl->InitialUpdateFrame(frame, doc, true);
  return frame;
}

// ---- Finders ------------------------------------------------------------------------------

void CMainFrame::FindFileListView(CFileDisplayView*& freeView, CFileDisplayView*& matchingView,
                                  AppWParam wParam, int instrument) {
  freeView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = FindActiveDocument();
  if (!doc) return;
  for (IDocView* v : doc->GetViews()) {
    auto* files = dynamic_cast<CFileDisplayView*>(v);
    if (!files) continue;
    if (files->Mode() == 0) freeView = files;
    if (wParam == 0 && files->Mode() == 1 && files->Instrument() == instrument)
      matchingView = files;
  }
}

// ---- Instrument windows -------------------------------------------------------------------

AppResult CMainFrame::OpenInstrumentWindow(unsigned message, AppWParam wParam, AppLParam lParam) {
  CFileDisplayView* freeView = nullptr;
  CFileDisplayView* matching = nullptr;
  FindFileListView(freeView, matching, wParam, int(lParam));
  CFileDisplayView* target = matching ? matching : freeView;
  if (!target) {
    // Window New: another file-list window of the active document.
    if (CTarvexDoc* doc = GetActiveDocument()) CreateViewFrame(kFileListTemplate, doc);
    FindFileListView(freeView, matching, wParam, int(lParam));
    target = freeView;
  }
  if (target) SendAppMessage(target, message, wParam, lParam);
  return 1;
}

// ---- The document's requests ---------------------------------------------------------------

void CMainFrame::ShowEventDetailView(int n) {
  viewregistry::OpenForRequest(*this, viewregistry::DocViewRequest::EventDetail, {.a = n});
}
void CMainFrame::ShowOctView(int a, int b) {
  viewregistry::OpenForRequest(*this, viewregistry::DocViewRequest::Oct, {.a = a, .b = b});
}

void CMainFrame::OpenResultView(CTarvexDoc& doc, ViewSlot slot) {
  switch (slot) {
    case ViewSlot::Events:
      viewregistry::RunCommand(*this, ID_SHOW_EVENT);
      break;
    case ViewSlot::Leq:
      viewregistry::OpenForRequest(*this, viewregistry::DocViewRequest::Leq, {.doc = &doc});
      break;
    case ViewSlot::Db31470:
      viewregistry::OpenForRequest(*this, viewregistry::DocViewRequest::Db31470, {.doc = &doc});
      break;
    default:
      break;
  }
}

// ---- Settings and help --------------------------------------------------------------------

void CMainFrame::OnLogOpenMode() {
  DialogLogOpenMode dlg(this);
  dlg.SetChoices(m_openWav != 0, m_skipDialog != 0);
  if (dlg.ShowModal() == wxID_OK) ChooseLogOpenMode(dlg.Open(), dlg.DontShow());
}

namespace {

// Reports a viewer start that failed (no xdg-open, or no program for the file) when it ends.
class ViewerProcess : public wxProcess {
 public:
  ViewerProcess(wxWindow* owner, std::string path) : m_owner(owner), m_path(std::move(path)) {}
  void OnTerminate(int, int status) override {
    if (status != 0) ReportViewerFailure(m_owner, m_path);
    delete this;
  }
  static void ReportViewerFailure(wxWindow* owner, const std::string& path) {
    wxMessageBox(wxString::FromUTF8("无法打开文件 " + path + "：没有可以打开它的程序。"),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR,
                 wxGetApp().GetMainFrame() == owner ? owner : nullptr);
  }

 private:
  wxWindow* m_owner;
  std::string m_path;
};

}  // namespace

void CMainFrame::ShowPrivateFile(const char* name) {
  std::filesystem::path file = tarvex::os::ProgramFolder() / name;
  std::string path = file.string();
  if (!std::filesystem::exists(file)) {
    wxMessageBox(wxString::FromUTF8("找不到文件 " + path), wxString::FromUTF8(LoadStr(57344)),
                 wxOK | wxICON_ERROR, this);
    return;
  }
  // An argument vector, never a shell command line.
  const char* argv[] = {"xdg-open", path.c_str(), nullptr};
  auto* process = new ViewerProcess(this, path);
  if (wxExecute(argv, wxEXEC_ASYNC, process) <= 0) {
    // wx has reported nothing and will not call the process back.
    delete process;
    ViewerProcess::ReportViewerFailure(this, path);
  }
}

bool CMainFrame::CanSaveInPlace(const CTarvexDoc* doc) const {
  if (!doc) return false;
  const std::string& path = doc->GetPathName();
  return path.empty() || m_writtenFiles.count(path) != 0;
}

void CMainFrame::OnFileSave(bool askForName) {
  CTarvexDoc* doc = GetActiveDocument();
  if (!doc) return;
  // The document serialises nothing: saving over a file that the program did not write (one
  // given on the command line, say) would only empty it.
  if (!askForName && !CanSaveInPlace(doc)) return;
  std::string path = doc->GetPathName();
  if (askForName || path.empty()) {
    const auto chosen = tarvex::gui::ChooseSavePath(
        {this, "", path.empty() ? doc->GetTitle() : std::filesystem::path(path).filename().string(),
         std::string(wxFileSelectorDefaultWildcardStr), "", path, ""});
    if (!chosen) return;
    path = *chosen;
  }
  if (!doc->OnSaveDocument(path)) return;  // the document has told the user
  m_writtenFiles.insert(path);
  doc->SetPathName(path);
  for (CChildFrame* frame : wxGetApp().GetFramesOf(doc)) frame->UpdateFrameTitle();
  UpdateFrameTitle();
}

// Both are pages of the program's own files, opened in the desktop's browser.
void CMainFrame::OnReadme() { ShowPrivateFile("Readme.html"); }
void CMainFrame::OnHelpFile() { ShowPrivateFile("help/index.html"); }
