// The views that the main frame opens and feeds, and what the shell asks of them.
#include "app/ProgramViews.h"

#include <wx/msgdlg.h>

#include <filesystem>
#include <stdexcept>

#include "airportviews/ui/AirPortView.h"
#include "airportviews/ui/AirportViews.h"
#include "airportviews/ui/FightEventsView.h"
#include "airportviews/ui/FlightInfoView.h"
#include "airportviews/ui/ImportFlightDlg.h"
#include "airportviews/ui/MonitorPointView.h"
#include "airportviews/ui/ReportView.h"
#include "curveview/ui/CurveViews.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "foundation/AppMessages.h"
#include "foundation/ExceptionText.h"
#include "foundation/StringTable.h"
#include "gridcontent/CurveGrid.h"
#include "gridcontent/DocGrid.h"
#include "resultviews/ui/DB31470View.h"
#include "resultviews/ui/EventDetailView.h"
#include "resultviews/ui/EventsView.h"
#include "resultviews/ui/LeqView.h"
#include "resultviews/ui/ListAnalysisView.h"
#include "resultviews/ui/OctView.h"
#include "resultviews/ui/ResultViews.h"
#include "shell/ChildFrame.h"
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
    wxMessageBox(wxString::FromUTF8(HandlerFailureText(shortName, &e)),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR, owner);
  } catch (...) {
    wxMessageBox(wxString::FromUTF8(std::string("error: CMainFrame::") + fullName + "()"),
                 wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_ERROR, owner);
  }
}

// At most one such view in the whole program: any document's view is activated, else a new
// one of template templateNumber goes into the slot of the active document.
template <class TView>
void OpenSingleView(CMainFrame& f, int templateNumber, IDocView* CTarvexDoc::*slot, const char* handler) {
  Guarded(handler, handler, &f, [&] {
    CChildFrame* active = f.GetActiveChildFrame();
    if (!active) return;
    CTarvexDoc* doc = active->GetDocument();
    if (!doc) return;
    for (CTarvexDoc* other : wxGetApp().GetDocuments()) {
      if (auto* view = dynamic_cast<CView*>(other->*slot)) {
        f.ActivateChild(view->GetParentFrame());
        return;
      }
    }
    CChildFrame* frame = f.CreateViewFrame(templateNumber, doc);
    if (!frame) return;
    if (auto* view = dynamic_cast<TView*>(frame->GetActiveView())) doc->*slot = view;
  });
}

}  // namespace

// ---- Finders ------------------------------------------------------------------------------

void CProgramViews::FindCurveView(CMainFrame& f, CTarvexView*& anyView, CTarvexView*& matchingView,
                                  int kind, const std::string& path) {
  anyView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = f.FindActiveDocument();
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

void CProgramViews::FindStatisticsView(CMainFrame& f, CListAnalysisView*& freeView,
                                       CListAnalysisView*& matchingView, const std::string& key) {
  freeView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = f.FindActiveDocument();
  if (!doc) return;
  for (IDocView* v : doc->GetViews()) {
    auto* list = dynamic_cast<CListAnalysisView*>(v);
    if (!list) continue;
    if (list->m_key.empty()) freeView = list;
    if (list->m_key == key) matchingView = list;
  }
}

// ---- Forwarders ---------------------------------------------------------------------------

AppResult CProgramViews::ForwardToCurveView(CMainFrame& f, unsigned message, AppWParam wParam,
                                            AppLParam lParam) {
  int kind = (message == WM_OPEN_DOC_DATA || message == WM_OPEN_LOG_FILE) ? 1 : 2;
  std::string path = PathAt(lParam);
  // With no document, the document is made with a curve view as its window: a file list made
  // first would give way to the curve view at once.
  CTarvexDoc* fresh = nullptr;
  if (!f.GetActiveDocument()) {
    fresh = wxGetApp().OnFileNew(1);
    if (!fresh) return 1;
  }
  CTarvexView* anyView = nullptr;
  CTarvexView* matching = nullptr;
  FindCurveView(f, anyView, matching, kind, path);

  auto arrange = [&f, message] {
    if (message == WM_OPEN_DOC_DATA) {
      f.OnArrangePanes(PANE_LAYOUT_PROPERTIES_QUIET);
    } else {
      f.OnArrangePanes(PANE_LAYOUT_PROPERTIES);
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
      f.CreateViewFrame(2, fresh);
      if (frame) frame->Destroy();
    }
    if (message == WM_OPEN_WAV_FILE) f.UpdatePropertyGridContentLater();
    return 1;
  }
  if (CTarvexView* target = matching ? matching : anyView) {
    SendAppMessage(target, sent, wParam, lParam);
    arrange();
    return 1;
  }

  CTarvexDoc* doc = f.FindActiveDocument();
  if (!doc) return 1;
  CChildFrame* previous = f.GetActiveChildFrame();
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(1);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, &f) : nullptr;
  if (!frame) return 1;
  wxGetApp().GetTemplate(2)->InitialUpdateFrame(frame, doc, false);
  auto* view = dynamic_cast<CTarvexView*>(frame->GetActiveView());
  f.ActivateChild(frame);
  arrange();
  bool shown = true;
  if (view) {
    // A file that the view refused (its loader has said why) leaves no empty window named
    // after it: the new window goes and the one that was active stays.
    shown = SendAppMessage(view, sent, wParam, lParam) != 0 || view->m_viewMode != 0;
  }
  if (!shown) {
    frame->Destroy();
    if (previous && previous != frame) f.ActivateChild(previous);
  } else if (previous && previous != frame &&
             dynamic_cast<CFileDisplayView*>(previous->GetActiveView())) {
    // The new curve view takes the place of the file-list window that was active. Any other
    // window (a result view, an unsaved report) stays open.
    previous->Destroy();
  }
  if (message == WM_OPEN_WAV_FILE) f.UpdatePropertyGridContentLater();
  return 1;
}

AppResult CProgramViews::ForwardToStatisticsView(CMainFrame& f, unsigned message, AppWParam wParam,
                                                 AppLParam lParam) {
  const auto* key = reinterpret_cast<const std::string*>(wParam);
  CListAnalysisView* freeView = nullptr;
  CListAnalysisView* matching = nullptr;
  FindStatisticsView(f, freeView, matching, key ? *key : std::string());
  if (CListAnalysisView* target = matching ? matching : freeView) {
    SendAppMessage(target, message, wParam, lParam);
    f.OnArrangePanes(PANE_LAYOUT_NONE);
    return 1;
  }
  CTarvexDoc* doc = f.FindActiveDocument();
  CChildFrame* frame = doc ? f.CreateViewFrame(3, doc) : nullptr;
  if (!frame) return 1;
  f.OnArrangePanes(PANE_LAYOUT_NONE);
  if (auto* view = dynamic_cast<CListAnalysisView*>(frame->GetActiveView()))
    SendAppMessage(view, message, wParam, lParam);
  return 1;
}

AppResult CProgramViews::ForwardToSpectrumView(CMainFrame& f, unsigned message, AppWParam wParam,
                                               AppLParam lParam) {
  CTarvexDoc* doc = f.FindActiveDocument();
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(4);
  CChildFrame* frame = (doc && tmpl) ? tmpl->CreateNewFrame(doc, &f) : nullptr;
  if (!frame) return 1;
  tmpl->InitialUpdateFrame(frame, doc, false);
  if (CView* view = frame->GetActiveView()) SendAppMessage(view, message, wParam, lParam);
  f.ActivateChild(frame);
  f.Pane(CMainFrame::kPaneInstruments).Hide();
  f.ShowZoomToolbar(false);
  f.ShowPane(CMainFrame::kPaneProperties, true);
  return 1;
}

// ---- Single views -------------------------------------------------------------------------

void CProgramViews::OnAirPort(CMainFrame& f) {
  OpenSingleView<CAirPortView>(f, 12, &CTarvexDoc::m_pAirportView, "OnAirPort");
}
void CProgramViews::OnMonitorPoint(CMainFrame& f) {
  OpenSingleView<CMonitorPointView>(f, 13, &CTarvexDoc::m_pMonitorPointView, "OnMonitorPoint");
}
void CProgramViews::OnFlightInfo(CMainFrame& f) {
  OpenSingleView<CFlightInfoView>(f, 16, &CTarvexDoc::m_pFlightInfoView, "OnFlightInfo");
}
void CProgramViews::OnFlightEvents(CMainFrame& f) {
  OpenSingleView<CFightEventsView>(f, 14, &CTarvexDoc::m_pFightEventsView, "OnFlightEvents");
}
void CProgramViews::OnReportInfo(CMainFrame& f) {
  OpenSingleView<CReportView>(f, 18, &CTarvexDoc::m_pReportView, "OnReportInfo");
}

void CProgramViews::OnImportFlight(CMainFrame& f) {
  Guarded("OnImportFlight", "OnImportFlight", &f, [&] {
    CImportFlightDlg dialog(nullptr);
    dialog.DoModal();
  });
}

void CProgramViews::OnShowEvent(CMainFrame& f) {
  Guarded("OnShowEvent", "OnShowEvent", &f, [&] {
    CChildFrame* active = f.GetActiveChildFrame();
    CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
    if (!doc || !doc->m_eventsAnalysed) return;
    if (auto* view = dynamic_cast<CView*>(doc->m_pEventsView)) {
      f.ActivateChild(view->GetParentFrame());
      return;
    }
    CChildFrame* frame = f.CreateViewFrame(6, doc);
    if (!frame) return;
    if (auto* view = dynamic_cast<CEventsView*>(frame->GetActiveView())) doc->m_pEventsView = view;
  });
}

void CProgramViews::ShowEventDetailView(CMainFrame& f, int n) {
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc || !doc->m_eventsAnalysed) return;
  if (n < 0 || n >= int(doc->m_eventDetailViews.size()))
    throw std::out_of_range("ShowEventDetailView: event index outside the detail-view list");
  if (auto* view = dynamic_cast<CView*>(doc->m_eventDetailViews[n])) {
    f.ActivateChild(view->GetParentFrame());
    return;
  }
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(7);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, &f) : nullptr;
  if (!frame) return;
  tmpl->InitialUpdateFrame(frame, doc, true);
  if (auto* view = dynamic_cast<CEventDetailView*>(frame->GetActiveView())) {
    view->m_eventIndex = n;
    doc->m_eventDetailViews[n] = view;
    tmpl->InitialUpdateFrame(frame, doc, true);  // the view now fills itself for event n
  }
}

void CProgramViews::ShowLeqView(CMainFrame& f) {
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc) return;
  if (auto* view = dynamic_cast<CView*>(doc->m_pLeqView)) {
    f.ActivateChild(view->GetParentFrame());
    return;
  }
  CChildFrame* frame = f.CreateViewFrame(9, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<CLeqView*>(frame->GetActiveView())) doc->m_pLeqView = view;
}

void CProgramViews::ShowOctView(CMainFrame& f, int a, int b) {
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc) return;
  int index = doc->FindCOctView(a, b);
  if (index >= 0) {
    if (auto* view = dynamic_cast<CView*>(doc->m_octViews[index])) {
      f.ActivateChild(view->GetParentFrame());
      return;
    }
  }
  CChildFrame* frame = f.CreateViewFrame(8, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<COctView*>(frame->GetActiveView())) {
    view->m_keyA = a;
    view->m_keyB = b;
    doc->m_octViews.push_back(view);
  }
}

void CProgramViews::OpenDb31470View(CMainFrame& f, CTarvexDoc* doc) {
  if (!doc) return;
  if (auto* view = dynamic_cast<CView*>(doc->m_pDb31470View)) {
    f.ActivateChild(view->GetParentFrame());
    return;
  }
  CChildFrame* frame = f.CreateViewFrame(10, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<CDB31470View*>(frame->GetActiveView())) doc->m_pDb31470View = view;
}

// ---- Child frames -------------------------------------------------------------------------

void CProgramViews::OnViewActivated(CMainFrame& main, CView* view) {
  if (auto* curve = dynamic_cast<CTarvexView*>(view)) {
    int layout = (curve->m_viewMode == 0 || curve->m_viewMode == 1) ? PANE_LAYOUT_INSTRUMENTS
                                                                     : PANE_LAYOUT_PROPERTIES;
    SendAppMessage(&main, WM_SKIN_CHANGED, layout, 0);
    // Both panes tell what this view shows now, never what the view before it showed.
    std::string axis = curve->TimeAxisText();
    SendAppMessage(&main, WM_SET_STATUS_TEXT, 2, reinterpret_cast<AppLParam>(&axis));
    std::string fs = curve->RecordingRateText();
    SendAppMessage(&main, WM_SET_STATUS_TEXT, 3, reinterpret_cast<AppLParam>(&fs));
  } else if (dynamic_cast<CListAnalysisView*>(view)) {
    SendAppMessage(&main, WM_SKIN_CHANGED, PANE_LAYOUT_NONE, 0);
  } else if (dynamic_cast<CFileDisplayView*>(view)) {
    SendAppMessage(&main, WM_SKIN_CHANGED, PANE_LAYOUT_INSTRUMENTS, 0);
  }
}

void CProgramViews::OnViewResized(CView* view) {
  // A statistics list always fills the frame and draws itself anew.
  if (dynamic_cast<CListAnalysisView*>(view)) view->Refresh();
}

// ---- The view-properties grid -------------------------------------------------------------

bool CProgramViews::BuildGridContent(CView* view, GridContent& content) {
  // The curve view's content, or its document's.
  auto* curve = dynamic_cast<CTarvexView*>(view);
  if (!curve) return false;
  if (curve->m_viewMode == 2 || curve->m_viewMode == 3) {
    BuildCurveContent(MakeCurveGridView(*curve), content);
  } else if (curve->m_viewMode == 5) {
    if (CTarvexDoc* doc = curve->GetDocument()) BuildDocContent(*doc, content);
  }
  return true;
}

bool CProgramViews::ApplyGridEdit(CMainFrame& f, CView* view, const GridEdit& edit, GridEditResult& result) {
  auto* curve = dynamic_cast<CTarvexView*>(view);
  if (!curve) return false;
  if (curve->m_viewMode == 5) {
    CTarvexDoc* doc = curve->GetDocument();
    if (!doc) return false;
    DocEditResult d = ApplyDocEdit(*doc, edit, &curve->m_eventMinLevel);
    if (!d.message.empty())
      wxMessageBox(wxString::FromUTF8(d.message), wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_WARNING, &f);
    if (d.refreshDocument) doc->UpdateAllViews(nullptr);
    result = d;
  } else if (curve->m_viewMode == 2 || curve->m_viewMode == 3) {
    CurveGridView v = MakeCurveGridView(*curve);
    result = ApplyCurveEdit(v, edit, curve->ClientBand());
    if (result.redraw == GridRedraw::Curves) curve->DrawAllCurves();
    else if (result.redraw == GridRedraw::Wave) curve->DrawWaveView();
  }
  return true;
}

// ---- The start check ----------------------------------------------------------------------

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

}  // namespace

bool CProgramViews::ShowsFileRead(CChildFrame& child, const std::string& file, std::string& seen) {
  auto* view = dynamic_cast<CTarvexView*>(child.GetActiveView());
  CTarvexDoc* doc = child.GetDocument();
  const std::string caption = child.Caption();
  if (!view || !doc) {
    seen = "active view is not a curve view (" + caption + ")";
    return false;
  }
  int levels = 0;
  for (const auto& slot : view->m_logView) levels += slot.StoreCount() > 0 ? 1 : 0;
  const int recordings = view->GetChannelCount();
  const bool ofFile = SameFile(view->m_logPath, file) || SameFile(doc->GetPathName(), file) ||
                      view->FindChannelByFileName(std::filesystem::path(file).filename().string()) >= 0;
  seen = "curve view \"" + caption + "\" with " + std::to_string(levels) + " level channels and " +
         std::to_string(recordings) + " recordings";
  return doc->m_readDone && ofFile && levels + recordings != 0;
}

// ---- Registration -------------------------------------------------------------------------

void RegisterProgramViews() {
  RegisterShellViews();
  RegisterCurveViews();
  RegisterResultViews();
  RegisterAirportViews();
  viewregistry::Install(std::make_unique<CProgramViews>());
}
