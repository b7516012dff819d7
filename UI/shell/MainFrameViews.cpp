// The main frame: view opening, message forwarding and the menu commands that open views.
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/utils.h>

#include <filesystem>
#include <stdexcept>

#include "airportviews/ui/AirPortView.h"
#include "platform/gui/FileDialogs.h"
#include "airportviews/ui/FightEventsView.h"
#include "airportviews/ui/FlightInfoView.h"
#include "airportviews/ui/ImportFlightDlg.h"
#include "airportviews/ui/MonitorPointView.h"
#include "airportviews/ui/ReportView.h"
#include "curveview/ui/TarvexView.h"
#include "foundation/StringTable.h"
#include "platform/os/Paths.h"
#include "resultviews/ui/SpectrumView.h"
#include "resultviews/ui/DB31470View.h"
#include "resultviews/ui/EventDetailView.h"
#include "resultviews/ui/EventsView.h"
#include "resultviews/ui/LeqView.h"
#include "resultviews/ui/ListAnalysisView.h"
#include "resultviews/ui/OctView.h"
#include "shell/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/DocTemplate.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

namespace {

std::string PathAt(AppLParam l) {
  const auto* p = reinterpret_cast<const std::string*>(l);
  return p ? *p : std::string();
}

template <class F>
void Guarded(const char* shortName, const char* fullName, wxWindow* owner, F f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::string what = e.what() && *e.what() ? e.what() : "Unknown exception";
    wxMessageBox(wxString::FromUTF8(std::string(shortName) + ":" + what),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR, owner);
  } catch (...) {
    wxMessageBox(wxString::FromUTF8(std::string("error: CMainFrame::") + fullName + "()"),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR, owner);
  }
}

}  // namespace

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

void CMainFrame::FindCurveView(CTarvexView*& anyView, CTarvexView*& matchingView, int kind,
                               const std::string& path) {
  anyView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = FindActiveDocument();
  if (!doc) return;
  for (IDocView* v : doc->GetViews()) {
    auto* curve = dynamic_cast<CTarvexView*>(v);
    if (!curve) continue;
    anyView = curve;
    if (kind == 1 && curve->m_viewMode == 2 && curve->m_logPath == path) matchingView = curve;
    if (kind == 2 && curve->m_viewMode == 3 && curve->m_wavFiles.size() == 1 &&
        curve->m_wavFiles.front() == path)
      matchingView = curve;
  }
}

void CMainFrame::FindStatisticsView(CListAnalysisView*& freeView,
                                    CListAnalysisView*& matchingView, const std::string& key) {
  freeView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = FindActiveDocument();
  if (!doc) return;
  for (IDocView* v : doc->GetViews()) {
    auto* list = dynamic_cast<CListAnalysisView*>(v);
    if (!list) continue;
    if (list->m_key.empty()) freeView = list;
    if (list->m_key == key) matchingView = list;
  }
}

void CMainFrame::FindFileListView(CFileDisplayView*& freeView, CFileDisplayView*& matchingView,
                                  AppWParam wParam, int instrument) {
  freeView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = FindActiveDocument();
  if (!doc) return;
  for (IDocView* v : doc->GetViews()) {
    auto* files = dynamic_cast<CFileDisplayView*>(v);
    if (!files) continue;
    if (files->m_mode == 0) freeView = files;
    if (wParam == 0 && files->m_mode == 1 && files->m_instrument == instrument)
      matchingView = files;
  }
}

// ---- Forwarders ---------------------------------------------------------------------------

AppResult CMainFrame::ForwardToCurveView(unsigned message, AppWParam wParam, AppLParam lParam) {
  int kind = (message == WM_OPEN_DOC_DATA || message == WM_OPEN_LOG_FILE) ? 1 : 2;
  std::string path = PathAt(lParam);
  // With no document, the document is made with a curve view as its window: a file list made
  // first would give way to the curve view at once.
  CTarvexDoc* fresh = nullptr;
  if (!GetActiveDocument()) {
    fresh = wxGetApp().OnFileNew(1);
    if (!fresh) return 1;
  }
  CTarvexView* anyView = nullptr;
  CTarvexView* matching = nullptr;
  FindCurveView(anyView, matching, kind, path);

  auto arrange = [this, message] {
    if (message == WM_OPEN_DOC_DATA) {
      OnArrangePanes(PANE_LAYOUT_PROPERTIES_QUIET);
    } else {
      OnArrangePanes(PANE_LAYOUT_PROPERTIES);
    }
  };

  // A log the user opens may be one this program saved: the saved-log road tries that first
  // and reads an instrument log otherwise, in a new view and in one already open alike.
  const unsigned sent = (message == WM_OPEN_LOG_FILE && wParam == -1) ? WM_OPEN_SAVED_LOG : message;
  if (fresh && anyView) {
    CChildFrame* frame = anyView->GetParentFrame();
    arrange();
    if (SendAppMessage(anyView, sent, wParam, lParam) == 0 && anyView->m_viewMode == 0) {
      // A file that the view refused leaves no empty window named after it: the document
      // keeps the file list that File New gives it.
      CreateViewFrame(2, fresh);
      if (frame) frame->Destroy();
    }
    if (message == WM_OPEN_WAV_FILE) UpdatePropertyGridContent(nullptr);
    return 1;
  }
  if (CTarvexView* target = matching ? matching : anyView) {
    SendAppMessage(target, sent, wParam, lParam);
    arrange();
    return 1;
  }

  CTarvexDoc* doc = FindActiveDocument();
  if (!doc) return 1;
  CChildFrame* previous = GetActiveChildFrame();
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(1);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, this) : nullptr;
  if (!frame) return 1;
  wxGetApp().GetTemplate(2)->InitialUpdateFrame(frame, doc, false);
  auto* view = dynamic_cast<CTarvexView*>(frame->GetActiveView());
  ActivateChild(frame);
  arrange();
  bool shown = true;
  if (view) {
    // A file that the view refused (its loader has said why) leaves no empty window named
    // after it: the new window goes and the one that was active stays.
    shown = SendAppMessage(view, sent, wParam, lParam) != 0 || view->m_viewMode != 0;
  }
  if (!shown) {
    frame->Destroy();
    if (previous && previous != frame) ActivateChild(previous);
  } else if (previous && previous != frame &&
             dynamic_cast<CFileDisplayView*>(previous->GetActiveView())) {
    // The new curve view takes the place of the file-list window that was active. Any other
    // window (a result view, an unsaved report) stays open.
    previous->Destroy();
  }
  if (message == WM_OPEN_WAV_FILE) UpdatePropertyGridContent(nullptr);
  return 1;
}

AppResult CMainFrame::ForwardToStatisticsView(unsigned message, AppWParam wParam,
                                              AppLParam lParam) {
  const auto* key = reinterpret_cast<const std::string*>(wParam);
  CListAnalysisView* freeView = nullptr;
  CListAnalysisView* matching = nullptr;
  FindStatisticsView(freeView, matching, key ? *key : std::string());
  if (CListAnalysisView* target = matching ? matching : freeView) {
    SendAppMessage(target, message, wParam, lParam);
    OnArrangePanes(PANE_LAYOUT_NONE);
    return 1;
  }
  CTarvexDoc* doc = FindActiveDocument();
  CChildFrame* frame = doc ? CreateViewFrame(3, doc) : nullptr;
  if (!frame) return 1;
  OnArrangePanes(PANE_LAYOUT_NONE);
  if (auto* view = dynamic_cast<CListAnalysisView*>(frame->GetActiveView()))
    SendAppMessage(view, message, wParam, lParam);
  return 1;
}

AppResult CMainFrame::ForwardToSpectrumView(unsigned message, AppWParam wParam,
                                            AppLParam lParam) {
  CTarvexDoc* doc = FindActiveDocument();
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(4);
  CChildFrame* frame = (doc && tmpl) ? tmpl->CreateNewFrame(doc, this) : nullptr;
  if (!frame) return 1;
  tmpl->InitialUpdateFrame(frame, doc, false);
  if (CView* view = frame->GetActiveView()) SendAppMessage(view, message, wParam, lParam);
  ActivateChild(frame);
  Pane(kPaneInstruments).Hide();
  ShowZoomToolbar(false);
  ShowPane(kPaneProperties, true);
  return 1;
}

AppResult CMainFrame::OpenInstrumentWindow(unsigned message, AppWParam wParam, AppLParam lParam) {
  CFileDisplayView* freeView = nullptr;
  CFileDisplayView* matching = nullptr;
  FindFileListView(freeView, matching, wParam, int(lParam));
  CFileDisplayView* target = matching ? matching : freeView;
  if (!target) {
    // Window New: another file-list window of the active document.
    if (CTarvexDoc* doc = GetActiveDocument()) CreateViewFrame(2, doc);
    FindFileListView(freeView, matching, wParam, int(lParam));
    target = freeView;
  }
  if (target) SendAppMessage(target, message, wParam, lParam);
  return 1;
}

// ---- Single views -------------------------------------------------------------------------

template <class TView>
void CMainFrame::OpenSingleView(int templateNumber, IDocView* CTarvexDoc::*slot,
                                const char* handler) {
  Guarded(handler, handler, this, [&] {
    CChildFrame* active = GetActiveChildFrame();
    if (!active) return;
    CTarvexDoc* doc = active->GetDocument();
    if (!doc) return;
    // At most one such view in the whole program: any document's view is activated.
    for (CTarvexDoc* other : wxGetApp().GetDocuments()) {
      if (auto* view = dynamic_cast<CView*>(other->*slot)) {
        ActivateChild(view->GetParentFrame());
        return;
      }
    }
    CChildFrame* frame = CreateViewFrame(templateNumber, doc);
    if (!frame) return;
    if (auto* view = dynamic_cast<TView*>(frame->GetActiveView())) doc->*slot = view;
  });
}

void CMainFrame::OnAirPort() { OpenSingleView<CAirPortView>(12, &CTarvexDoc::m_pAirportView, "OnAirPort"); }
void CMainFrame::OnMonitorPoint() {
  OpenSingleView<CMonitorPointView>(13, &CTarvexDoc::m_pMonitorPointView, "OnMonitorPoint");
}
void CMainFrame::OnFlightInfo() {
  OpenSingleView<CFlightInfoView>(16, &CTarvexDoc::m_pFlightInfoView, "OnFlightInfo");
}
void CMainFrame::OnFlightEvents() {
  OpenSingleView<CFightEventsView>(14, &CTarvexDoc::m_pFightEventsView, "OnFlightEvents");
}
void CMainFrame::OnReportInfo() {
  OpenSingleView<CReportView>(18, &CTarvexDoc::m_pReportView, "OnReportInfo");
}

void CMainFrame::OnImportFlight() {
  Guarded("OnImportFlight", "OnImportFlight", this, [&] {
    CImportFlightDlg dialog(nullptr);
    dialog.DoModal();
  });
}

void CMainFrame::OnShowEvent() {
  Guarded("OnShowEvent", "OnShowEvent", this, [&] {
    CChildFrame* active = GetActiveChildFrame();
    CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
    if (!doc || !doc->m_eventsAnalysed) return;
    if (auto* view = dynamic_cast<CView*>(doc->m_pEventsView)) {
      ActivateChild(view->GetParentFrame());
      return;
    }
    CChildFrame* frame = CreateViewFrame(6, doc);
    if (!frame) return;
    if (auto* view = dynamic_cast<CEventsView*>(frame->GetActiveView())) doc->m_pEventsView = view;
  });
}

void CMainFrame::ShowEventDetailView(int n) {
  CChildFrame* active = GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc || !doc->m_eventsAnalysed) return;
  if (n < 0 || n >= int(doc->m_eventDetailViews.size()))
    throw std::out_of_range("ShowEventDetailView: event index outside the detail-view list");
  if (auto* view = dynamic_cast<CView*>(doc->m_eventDetailViews[n])) {
    ActivateChild(view->GetParentFrame());
    return;
  }
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(7);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, this) : nullptr;
  if (!frame) return;
  tmpl->InitialUpdateFrame(frame, doc, true);
  if (auto* view = dynamic_cast<CEventDetailView*>(frame->GetActiveView())) {
    view->m_eventIndex = n;
    doc->m_eventDetailViews[n] = view;
    tmpl->InitialUpdateFrame(frame, doc, true);  // the view now fills itself for event n
  }
}

void CMainFrame::ShowLeqView() {
  CChildFrame* active = GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc) return;
  if (auto* view = dynamic_cast<CView*>(doc->m_pLeqView)) {
    ActivateChild(view->GetParentFrame());
    return;
  }
  CChildFrame* frame = CreateViewFrame(9, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<CLeqView*>(frame->GetActiveView())) doc->m_pLeqView = view;
}

void CMainFrame::ShowOctView(int a, int b) {
  CChildFrame* active = GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc) return;
  int index = doc->FindCOctView(a, b);
  if (index >= 0) {
    if (auto* view = dynamic_cast<CView*>(doc->m_octViews[index])) {
      ActivateChild(view->GetParentFrame());
      return;
    }
  }
  CChildFrame* frame = CreateViewFrame(8, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<COctView*>(frame->GetActiveView())) {
    view->m_keyA = a;
    view->m_keyB = b;
    doc->m_octViews.push_back(view);
  }
}

void CMainFrame::ShowDb31470View() {
  // After an evaluation (a command, or an event added by hand in the curve view): an open
  // DB31/470 view shows the new figures through the document's update; none is opened here,
  // so that editing in the curve view keeps its tab.
}

void CMainFrame::OpenDb31470View(CTarvexDoc* doc) {
  if (!doc) return;
  if (auto* view = dynamic_cast<CView*>(doc->m_pDb31470View)) {
    ActivateChild(view->GetParentFrame());
    return;
  }
  CChildFrame* frame = CreateViewFrame(10, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<CDB31470View*>(frame->GetActiveView())) doc->m_pDb31470View = view;
}

// ---- Settings and help --------------------------------------------------------------------

void CMainFrame::OnLogOpenMode() {
  DialogLogOpenMode dlg(this);
  dlg.m_open = m_openWav != 0;
  dlg.m_dontShow = m_skipDialog != 0;
  if (dlg.ShowModal() == wxID_OK) {
    m_openWav = dlg.m_open ? 1 : 0;
    m_skipDialog = dlg.m_dontShow ? 1 : 0;
  }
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
         std::string(wxFileSelectorDefaultWildcardStr), "", path});
    if (!chosen) return;
    path = *chosen;
  }
  if (!doc->OnSaveDocument(path)) return;  // the document has told the user
  m_writtenFiles.insert(path);
  doc->SetPathName(path);
  for (CChildFrame* frame : wxGetApp().GetFramesOf(doc)) frame->UpdateFrameTitle();
  UpdateFrameTitle();
}

void CMainFrame::OnReadme() { ShowPrivateFile("Readme.txt"); }
void CMainFrame::OnHelpFile() { ShowPrivateFile("TarvexAnalysis.chm"); }
