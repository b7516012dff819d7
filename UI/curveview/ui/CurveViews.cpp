// The curve view's openers: the messages that open a log, a recording or the document's data
// in the active document's curve view, or in a new one.
#include "curveview/ui/CurveViews.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <wx/wupdlock.h>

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

// The active document's curve view of path (kind 1 a log, 2 a recording) and any curve view.
void FindCurveView(CMainFrame& f, CTarvexView*& anyView, CTarvexView*& matchingView, int kind,
                   const std::string& path) {
  anyView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = f.FindActiveDocument();
  if (!doc) return;
  for (IDocView* v : doc->GetViews()) {
    auto* curve = dynamic_cast<CTarvexView*>(v);
    if (!curve) continue;
    anyView = curve;
    if (kind == 1 && curve->State().ShowsLogOf(path)) matchingView = curve;
    if (kind == 2 && curve->State().ShowsRecordingOf(path)) matchingView = curve;
  }
}

// The open messages end here: each becomes the view's typed opener. False when the view
// refused the file.
bool OpenIn(CTarvexView& view, unsigned message, AppWParam wParam, const std::string& path) {
  const int instrument = int(wParam);
  switch (message) {
    case WM_OPEN_LOG_FILE:
      return view.OpenLog(path, instrument);
    case WM_OPEN_SAVED_LOG:
      return view.OpenSavedLog(path, instrument);
    case WM_OPEN_WAV_FILE:
      return view.OpenRecording(path, instrument, false);
    case WM_OPEN_WAV_FILE_ALT:
      return view.OpenRecording(path, instrument, true);
    case WM_OPEN_DOC_DATA:
      view.ShowDocData(CurveContent::kDocData);
      return true;
    case WM_OPEN_DOC_DATA_ALT:
      view.ShowDocData(CurveContent::kDocDataAlt);
      return true;
    default:
      return false;
  }
}

AppResult ForwardToCurveView(CMainFrame& f, unsigned message, AppWParam wParam, AppLParam lParam) {
  int kind = (message == WM_OPEN_DOC_DATA || message == WM_OPEN_LOG_FILE) ? 1 : 2;
  std::string path = PathAt(lParam);
  // With no document, the document is made with a curve view as its window: a file list made
  // first would give way to the curve view at once.
  CTarvexDoc* fresh = nullptr;
  if (!f.GetActiveDocument()) {
    fresh = wxGetApp().OnFileNew(kCurveTemplate);
    if (!fresh) return 0;
  }
  CTarvexView* anyView = nullptr;
  CTarvexView* matching = nullptr;
  FindCurveView(f, anyView, matching, kind, path);

  auto arrange = [&f, message] {
    if (message == WM_OPEN_DOC_DATA) {
      f.RequestPaneLayout(PANE_LAYOUT_PROPERTIES_QUIET);
    } else {
      f.RequestPaneLayout(PANE_LAYOUT_PROPERTIES);
    }
  };

  // A log the user opens may be one this program saved: the saved-log road tries that first
  // and reads an instrument log otherwise, in a new view and in one already open alike.
  const unsigned sent = (message == WM_OPEN_LOG_FILE && wParam == -1) ? WM_OPEN_SAVED_LOG : message;
  // The answer: 1 when the view took the file, 0 when it refused it (its loader has said why).
  if (fresh && anyView) {
    CChildFrame* frame = anyView->GetParentFrame();
    arrange();
    const bool took = OpenIn(*anyView, sent, wParam, path);
    if (!took && anyView->State().Kind().empty) {
      // A file that the view refused leaves no empty window named after it: the document
      // keeps the file list that File New gives it.
      f.CreateViewFrame(kFileListTemplate, fresh);
      if (frame) frame->Destroy();
    }
    if (message == WM_OPEN_WAV_FILE) f.UpdatePropertyGridContentLater();
    return took ? 1 : 0;
  }
  if (CTarvexView* target = matching ? matching : anyView) {
    // The view that took the file comes to the front (a result view may be the active one).
    const bool took = OpenIn(*target, sent, wParam, path);
    if (took || !target->State().Kind().empty)
      if (CChildFrame* frame = target->GetParentFrame()) f.ActivateChild(frame);
    arrange();
    return took ? 1 : 0;
  }

  CTarvexDoc* doc = f.FindActiveDocument();
  if (!doc) return 0;
  CChildFrame* previous = f.GetActiveChildFrame();
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(kCurveTemplate);
  if (!tmpl) return 0;
  // The new curve view takes the tab of the file-list window that was active: the list is
  // hidden and goes once the file is shown, and the tab keeps its place (no tab is added or
  // removed, so the tab bar is not laid out again). Any other window (a result view, an
  // unsaved report) stays, and the view opens in a tab of its own.
  if (previous && previous->GetDocument() == doc && dynamic_cast<CFileDisplayView*>(previous->GetActiveView())) {
    CView* made = nullptr;
    CView* list = nullptr;
    {
      // Its tab and the status panes are drawn once, with the window's next frame.
      wxWindowUpdateLocker frozen(&f);
      made = tmpl->CreateViewIn(previous, doc);
      if (!made) return 0;
      list = previous->SwapView(made, tmpl);
      made->OnInitialUpdate();
    }
    // The focus leaves the hidden list for the tab, as it does for a tab selected.
    previous->SetFocus();
    auto* view = dynamic_cast<CTarvexView*>(made);
    f.ActivateChild(previous);
    arrange();
    const bool took = view && OpenIn(*view, sent, wParam, path);
    if (!took && (!view || view->State().Kind().empty)) {
      // Refused (its loader has said why): the list comes back in its tab, and the view goes.
      previous->SwapView(list, wxGetApp().GetTemplate(kFileListTemplate));
      if (f.GetGridView() == made) f.ClearPropertyGrid();
      made->Destroy();
      f.ActivateChild(previous);
      return 0;
    }
    // The list leaves the document now, and its window goes once the step is over.
    if (auto* files = dynamic_cast<CView*>(list)) {
      files->LeaveDocument();
      f.CallAfter([gone = wxWeakRef<wxWindow>(files)] {
        if (gone) gone->Destroy();
      });
    }
    previous->UpdateFrameTitle();
    if (message == WM_OPEN_WAV_FILE) f.UpdatePropertyGridContentLater();
    return took ? 1 : 0;
  }

  CChildFrame* frame = tmpl->CreateNewFrame(doc, &f);
  if (!frame) return 0;
  wxGetApp().GetTemplate(kFileListTemplate)->InitialUpdateFrame(frame, doc, false);
  auto* view = dynamic_cast<CTarvexView*>(frame->GetActiveView());
  f.ActivateChild(frame);
  arrange();
  bool shown = true, took = false;
  if (view) {
    // A file that the view refused (its loader has said why) leaves no empty window named
    // after it: the new window goes and the one that was active stays.
    took = OpenIn(*view, sent, wParam, path);
    shown = took || !view->State().Kind().empty;
  }
  wxWeakRef<CChildFrame> before(previous);
  if (!shown) {
    frame->Destroy();
    if (before && before.get() != frame) f.ActivateChild(before.get());
  }
  if (message == WM_OPEN_WAV_FILE) f.UpdatePropertyGridContentLater();
  return took ? 1 : 0;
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
  viewregistry::AddViewHooks({.activated = CurveViewActivated, .showsFileRead = ShowsFileRead});
}
