// The curve view's openers: the messages that open a log, a recording or the document's data
// in the active tab (its curve view, or a new one in a file list's place), read aside first.
#include "curveview/ui/CurveViews.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include "curveview/ui/CurveRead.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/DocTemplate.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

namespace {

std::string PathAt(AppLParam l) {
  const auto* p = reinterpret_cast<const std::string*>(l);
  return p ? *p : std::string();
}

// Where an open shows its file: the curve view that takes it, or the place where a new one is
// put. At most one is set; none: a new document, whose window is a curve view.
struct OpenTarget {
  CTarvexView* view = nullptr;     // a curve view that takes the file
  CChildFrame* listTab = nullptr;  // a tab whose file list a new curve view replaces
  CTarvexDoc* newTabOf = nullptr;  // a document that gets a new tab with a curve view
};

// The one rule of where a file opens: in the active tab. A curve view there takes it; a file
// list there gives its tab to a new curve view. Over any other view of the document (a result
// view, a report) the document's curve view takes it, the one that shows that file first, and
// comes to the front; a document without one gets a new tab. With no document, one is made.
OpenTarget TargetOf(CMainFrame& f, unsigned message, const std::string& path) {
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc) return {};
  CView* shown = active->GetActiveView();
  if (auto* curve = dynamic_cast<CTarvexView*>(shown)) return {.view = curve};
  if (dynamic_cast<CFileDisplayView*>(shown)) return {.listTab = active};
  CTarvexView* any = nullptr;
  CTarvexView* matching = nullptr;
  const bool recording = message == WM_OPEN_WAV_FILE || message == WM_OPEN_WAV_FILE_ALT;
  for (IDocView* v : doc->GetViews()) {
    auto* curve = dynamic_cast<CTarvexView*>(v);
    if (!curve) continue;
    any = curve;
    if (recording ? curve->State().ShowsRecordingOf(path) : curve->State().ShowsLogOf(path)) matching = curve;
  }
  if (CTarvexView* view = matching ? matching : any) return {.view = view};
  return {.newTabOf = doc};
}

// The open messages end here: each becomes its reader, run aside. Nothing when the file was
// refused (its reader has said why). settings: those of the view that is to show the file.
std::optional<CurveRead> ReadAside(unsigned message, AppWParam wParam, const std::string& path,
                                   const CurveSettings& settings) {
  const int instrument = int(wParam);
  switch (message) {
    case WM_OPEN_LOG_FILE:
      return ReadInstrumentLog(path, instrument, false);
    case WM_OPEN_SAVED_LOG:
      return ReadSavedLog(path, instrument, settings);
    case WM_OPEN_WAV_FILE:
      return ReadRecording(path, instrument, false);
    case WM_OPEN_WAV_FILE_ALT:
      return ReadRecording(path, instrument, true);
    case WM_OPEN_DOC_DATA:
      return CurveRead(CurveDocRead{CurveContent::kDocData});
    case WM_OPEN_DOC_DATA_ALT:
      return CurveRead(CurveDocRead{CurveContent::kDocDataAlt});
    default:
      return std::nullopt;
  }
}

// The new curve view of the document in the file list's tab: the list is hidden and goes once
// the step is over, and the tab keeps its place (no tab is added or removed, so the tab bar is
// not laid out again).
CTarvexView* ReplaceFileList(CMainFrame& f, CChildFrame& tab) {
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(kCurveTemplate);
  CTarvexDoc* doc = tab.GetDocument();
  if (!tmpl || !doc) return nullptr;
  CView* made = nullptr;
  CView* list = nullptr;
  {
    // Its tab and the status panes are drawn once, with the window's next frame.
    wxWindowUpdateLocker frozen(&f);
    made = tmpl->CreateViewIn(&tab, doc);
    if (!made) return nullptr;
    list = tab.SwapView(made, tmpl);
    made->OnInitialUpdate();
  }
  // The focus leaves the hidden list for the tab, as it does for a tab selected.
  tab.SetFocus();
  f.ActivateChild(&tab);
  // The list leaves the document now, and its window goes once the step is over.
  if (list) {
    list->LeaveDocument();
    f.CallAfter([gone = wxWeakRef<wxWindow>(list)] {
      if (gone) gone->Destroy();
    });
  }
  tab.UpdateFrameTitle();
  return dynamic_cast<CTarvexView*>(made);
}

// The curve view that target names, made where it says (a new document, a new tab, the file
// list's tab). Null when it could not be made.
CTarvexView* PlaceCurveView(CMainFrame& f, const OpenTarget& target) {
  if (target.view) return target.view;
  if (target.listTab) return ReplaceFileList(f, *target.listTab);
  CChildFrame* frame = nullptr;
  if (target.newTabOf) {
    frame = f.CreateViewFrame(kCurveTemplate, target.newTabOf);
  } else if (CTarvexDoc* doc = wxGetApp().OnFileNew(kCurveTemplate)) {
    // A new document is made with a curve view as its window (a file list made first would
    // give way to the curve view at once).
    std::vector<CChildFrame*> frames = wxGetApp().GetFramesOf(doc);
    frame = frames.empty() ? nullptr : frames.front();
  }
  return frame ? dynamic_cast<CTarvexView*>(frame->GetActiveView()) : nullptr;
}

// A refused file leaves the tab with the keyboard's focus: the file dialog before the read and
// its boxes took it, and with nothing holding it now, the window that held it takes it back
// (else the active tab's view, the one the user was at).
void KeepFocus(CMainFrame& f, wxWindow* held) {
  if (wxWindow::FindFocus()) return;
  CChildFrame* active = f.GetActiveChildFrame();
  wxWindow* back = held ? held : active ? active->GetActiveView() : nullptr;
  if (back) back->SetFocus();
}

// The one road of a file opened into a curve view: the target is chosen (TargetOf), the file is
// read aside for it, and only a read that succeeded is put where the target says and taken
// there, in one step. A refused file leaves every tab as it was: the same view, its focus and
// its selection (no view was made, swapped in or brought forward). The answer: 1 when the file
// was taken (or is being fetched from an instrument), 0 when it was refused.
AppResult ForwardToCurveView(CMainFrame& f, unsigned message, AppWParam wParam, AppLParam lParam) {
  const std::string path = PathAt(lParam);
  // A log the user opens may be one this program saved: the saved-log road tries that first
  // and reads an instrument log otherwise, in a new view and in one already open alike.
  const unsigned sent = (message == WM_OPEN_LOG_FILE && wParam == -1) ? WM_OPEN_SAVED_LOG : message;
  // The file is read against the settings of the view that is to show it (a saved log's lines
  // over them): the target's, or a new view's.
  const OpenTarget before = TargetOf(f, message, path);
  const CurveSettings settings = before.view ? before.view->State().Settings() : CTarvexView::StartSettings();
  const wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
  std::optional<CurveRead> read = ReadAside(sent, wParam, path, settings);
  if (!read) {
    KeepFocus(f, focus);
    return 0;
  }
  // A recording on an instrument comes by a message of its own once fetched.
  if (std::holds_alternative<CurveFetchedElsewhere>(*read)) return 1;
  // The read's questions and progress windows ran the event loop: the target is chosen again,
  // so that a window that went meanwhile is never used (the same one, as a rule).
  CTarvexView* shown = PlaceCurveView(f, TargetOf(f, message, path));
  if (!shown) return 0;
  shown->TakeRead(std::move(*read));
  // The view that took the file is in front (a result view may have been the active one).
  if (CChildFrame* frame = shown->GetParentFrame(); frame && f.GetActiveChildFrame() != frame) f.ActivateChild(frame);
  f.RequestPaneLayout(message == WM_OPEN_DOC_DATA ? PANE_LAYOUT_PROPERTIES_QUIET : PANE_LAYOUT_PROPERTIES);
  if (message == WM_OPEN_WAV_FILE) f.UpdatePropertyGridContentLater();
  return 1;
}

// A curve view that gains the activation arranges the panes for what it shows and writes the
// time axis and the first recording's rate into the status panes.
bool CurveViewActivated(CMainFrame& main, CView* view) {
  auto* curve = dynamic_cast<CTarvexView*>(view);
  if (!curve) return false;
  int layout = curve->State().Kind().empty ? PANE_LAYOUT_INSTRUMENTS
                                                                : PANE_LAYOUT_PROPERTIES;
  SendAppMessage(&main, WM_SKIN_CHANGED, layout, 0);
  // Both panes tell what this view shows now, never what the view before it showed.
  curve->WriteStatusPanes();
  return true;
}

// A clock time (s since 1970) as the user reads it: the local date and time, with the
// milliseconds where it does not fall on a whole second.
std::string ClockText(double t) {
  const double whole = std::floor(t);
  const auto tt = static_cast<std::time_t>(whole);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  std::string text = buf;
  const int ms = static_cast<int>(std::lround((t - whole) * 1000.0));
  if (ms > 0 && ms < 1000) {
    std::snprintf(buf, sizeof buf, ".%03d", ms);
    text += buf;
  }
  return text;
}

// A length in seconds, to the millisecond and no further than it needs.
std::string SecondsText(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", seconds);
  std::string text = buf;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

// What the start check prints of a curve view's picture beyond its channels: the time window
// its axis shows, and each recording with where it lies in time.
std::string TimesShown(const CurveViewState& state) {
  std::string text = "\ntime shown: ";
  if (auto window = state.TimeWindowShown())
    text += ClockText(window->start) + ", " + SecondsText(window->seconds);
  else
    text += "none";
  for (const auto& [file, span] : state.RecordingSpansShown())
    text += "\nrecording: " + file + ", " + SecondsText(span.seconds) + " from " + ClockText(span.start);
  return text;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

// The start check: the active curve view shows file (its log, its document's file or one of
// its recordings) with the document's data read; then seen adds a line for the time window
// the picture shows and one for each recording with where it lies. The check waits for a
// curve view, so any other active view is answered here too.
std::optional<bool> ShowsFileRead(CChildFrame& child, CView* active, const std::string& file, std::string& seen) {
  auto* view = dynamic_cast<CTarvexView*>(active);
  CTarvexDoc* doc = child.GetDocument();
  const std::string caption = child.Caption();
  if (!view || !doc) {
    seen = "active view is not a curve view (" + caption + ")";
    return false;
  }
  const int levels = view->State().LevelChannelCount();
  const int recordings = view->State().GetChannelCount();
  const bool ofFile = SameFile(view->State().LogPath(), file) || SameFile(doc->GetPathName(), file) ||
                      view->State().FindChannelByFileName(std::filesystem::path(file).filename().string()) >= 0;
  seen = "curve view \"" + caption + "\" with " + std::to_string(levels) + " level channels and " +
         std::to_string(recordings) + " recordings";
  const bool shown = doc->ReadDone() && ofFile && levels + recordings != 0;
  if (shown) seen += TimesShown(view->State());
  return shown;
}

}  // namespace

void RegisterCurveViews() {
  viewregistry::AddTemplate(kCurveTemplate, 128, [] { return new CTarvexView(); });
  for (unsigned m : {WM_OPEN_DOC_DATA, WM_OPEN_LOG_FILE, WM_OPEN_WAV_FILE_ALT, WM_OPEN_WAV_FILE})
    viewregistry::AddMessageOpener(m, ForwardToCurveView);
  viewregistry::AddViewHooks({.activated = CurveViewActivated,
                              .showsFileRead = ShowsFileRead,
                              .showsRecording = [](CView* view, const std::string& path) {
                                auto* curve = dynamic_cast<CTarvexView*>(view);
                                return curve && curve->State().ShowsRecordingOf(path);
                              }});
}
