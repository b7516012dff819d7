// Test host steps of the monitoring-point view's map (../README.md).
#include <dlfcn.h>
#include <wx/listbox.h>
#include <wx/webview.h>

#include <functional>
#include <sstream>

#include "AirportSteps.h"
#include "airportviews/ui/MonitorPointView.h"
#include "platform/web/PageScript.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/tests/host/HostState.h"

namespace testhost {
namespace {

int g_pageMessages = 0;  // script messages that reached the map's browser

// The toolkit's web view behind the view's browser.
wxWebView* WebViewOf(CMonitorPointView& view) { return static_cast<wxWebView*>(view.GetBrowser()->Window()); }

// The event type of a page's script messages, from the toolkit's web view library that the
// browser module loaded with view's browser (the host, as the program, is not linked with it:
// it would load WebKit at every start), or null.
const wxEventTypeTag<wxWebViewEvent>* ScriptMessageEvent(CMonitorPointView& view) {
  Dl_info info{};
  // The library that holds the web view's own class (its object's table of virtual functions).
  if (!::dladdr(*reinterpret_cast<void* const*>(WebViewOf(view)), &info) || !info.dli_fname) return nullptr;
  void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  return library ? static_cast<const wxEventTypeTag<wxWebViewEvent>*>(
                       ::dlsym(library, "wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED"))
                 : nullptr;
}

CMonitorPointView* PointView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? dynamic_cast<CMonitorPointView*>(child->GetActiveView()) : nullptr;
}

// waitmap: waits until the view's readiness timer has stopped (the page is ready and has the
// client object).
const AirportViewStep waitmap("waitmap", [](Script& script, const std::string&) {
  CMonitorPointView* view = PointView(script.Frame());
  return view && !view->IsTimerRunning() ? Done() : Waiting();
});

// mapstate LABEL: the page's own account of itself (LABEL.state=JSON) and the page address.
const AirportViewStep mapstate("mapstate", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  std::string state;
  if (view) view->RunOnPage("MapState()", &state);
  Append(rest + ".state=" + state + "\n" + rest + ".url=" +
      (view && view->GetBrowser() ? view->GetBrowser()->CurrentUrl() : "") + "\n" +
      rest + ".end=1\n");
  return Done();
});

// waitmapstate TEXT: waits until the page's own account of itself (as mapstate gives it)
// holds TEXT.
const AirportViewStep waitmapstate("waitmapstate", [](Script& script, const std::string& rest) {
  CMonitorPointView* view = PointView(script.Frame());
  std::string state;
  if (view && view->RunOnPage("MapState()", &state) && state.find(rest) != std::string::npos)
    return Done();
  return Waiting(state);
});

// mappick LON LAT [add]: the page's pick of a location, as a click (or the context menu with
// "add") makes it. The callback arrives as a posted message, and the page marks the pick after
// that: waittext, waitmapstate.
const AirportViewStep mappick("mappick", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (!view) return Done();
  std::istringstream in(rest);
  std::string lon, lat, add;
  in >> lon >> lat >> add;
  view->RunOnPage("PickLocation(" + lon + "," + lat + "," +
                                (add == "add" ? "true" : "false") + ")");
  return Done();
});

// mapscript TEXT: runs TEXT on the page and dumps mapscript=RESULT.
const AirportViewStep mapscript("mapscript", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  std::string result;
  bool ok = view && view->RunOnPage(rest, &result);
  Append("mapscript=" + std::string(ok ? "ok|" : "fail|") + result + "\n");
  return Done();
});

// mapnest: a call on the view's browser itself (not through the view) while another call on it
// runs, made from the event loop that the first one runs: nest.inner=ok|RESULT or fail|ERROR
// of the second ('inner'), nest.during=1 when it came while the first ran, and
// nest.outer=ok|RESULT of the first (the page busy for a moment, then 'outer').
const AirportViewStep mapnest("mapnest", [](Script& script, const std::string&) {
  CMonitorPointView* view = PointView(script.Frame());
  if (!view || !view->GetBrowser()) return Done();
  CWebBrowser* browser = view->GetBrowser();
  static bool outerRuns = false;
  view->CallAfter([browser] {
    std::string out;
    const bool ok = browser->RunScript("'inner'", out);
    Append("nest.during=" + std::string(outerRuns ? "1" : "0") + "\nnest.inner=" + (ok ? "ok|" : "fail|") + out + "\n");
  });
  outerRuns = true;
  std::string out;
  const bool ok = browser->RunScript(
      "(function(){var t=Date.now();while(Date.now()-t<200){}return 'outer';})()", out);
  outerRuns = false;
  Append("nest.outer=" + std::string(ok ? "ok|" : "fail|") + out + "\n");
  return Done();
});

// mapslow MS: each page function that the program calls takes MS milliseconds more (the page
// is busy meanwhile).
const AirportViewStep mapslow("mapslow", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (!view) return Done();
  for (const char* name : {"IsWebLoag", "GetSearchCoordinate", "AddMark", "ClearAllMark"})
    view->RunOnPage(
        "(function(n,ms){var f=window[n];window[n]=function(){var t=Date.now();"
        "while(Date.now()-t<ms){}return f.apply(this,arguments);};})('" + std::string(name) +
        "'," + std::to_string(std::stoi(rest)) + ")");
  return Done();
});

// Runs the user's selection of entry N of list ID of the view, after posting ACTION to come in
// the event loop that the selection's first call on the page runs. LABEL.during=1 tells that
// ACTION came while the call ran.
void SelectWithActionDuringCall(CMonitorPointView* view, const std::string& rest,
                                const char* label, std::function<void()> action) {
  std::istringstream in(rest);
  int id = 0, n = 0;
  in >> id >> n;
  auto* list = dynamic_cast<wxListBox*>(view->FindWindow(id));
  if (!list) return;
  std::string name = label;
  view->CallAfter([view, name, action] {
    Append(name + ".during=" + (view->InScriptCall() ? "1" : "0") + "\n");
    action();
  });
  list->SetSelection(n);
  wxCommandEvent e(wxEVT_LISTBOX, id);
  e.SetEventObject(list);
  e.SetInt(n);
  list->GetEventHandler()->ProcessEvent(e);
}

// closeincall ID N: the view's frame is closed (as by its tab's close button) while the user's
// selection of entry N of list ID calls the page.
const AirportViewStep closeincall("closeincall", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (!view) return Done();
  CChildFrame* child = view->GetParentFrame();
  SelectWithActionDuringCall(view, rest, "closeincall", [child] { child->Close(); });
  return Done();
});

// exitincall ID N: the main window is closed (File Exit) while the user's selection of entry
// N of list ID calls the page.
const AirportViewStep exitincall("exitincall", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (!view) return Done();
  SelectWithActionDuringCall(view, rest, "exitincall", [frame] { frame->Close(); });
  return Done();
});

// clickincall ID N BUTTON: button BUTTON of the view is pressed while the user's selection of
// entry N of list ID calls the page.
const AirportViewStep clickincall("clickincall", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (!view) return Done();
  std::istringstream in(rest);
  int id = 0, n = 0, button = 0;
  in >> id >> n >> button;
  SelectWithActionDuringCall(view, rest, "clickincall", [view, button] {
    wxCommandEvent e(wxEVT_BUTTON, button);
    if (wxWindow* b = view->FindWindow(button)) {
      e.SetEventObject(b);
      b->GetEventHandler()->ProcessEvent(e);
    }
  });
  return Done();
});

// mapforeign: the browser shows a page that is not the program's, which calls back as the map
// page does: SetMoinitorPointLoc(1, 2). waitforeign waits until its message has arrived.
const AirportViewStep mapforeign("mapforeign", [](Script& script, const std::string&) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (!view || !view->GetBrowser()) return Done();
  const wxEventTypeTag<wxWebViewEvent>* messageEvent = ScriptMessageEvent(*view);
  if (!messageEvent) return Waiting("no script message event type in the web view's library");
  g_pageMessages = 0;
  WebViewOf(*view)->Bind(*messageEvent, [](wxWebViewEvent& e) {
    ++g_pageMessages;
    e.Skip();
  });
  WebViewOf(*view)->SetPage(
      "<html><body><script>setInterval(function(){var h=window.webkit.messageHandlers."
      "tarvexClient;h.postMessage('SetMoinitorPointLoc\\u001f1\\u001f2');},100);"
      "</script></body></html>",
      "");
  return Done();
});
const AirportViewStep waitforeign("waitforeign", [](Script&, const std::string&) {
  return g_pageMessages > 0 ? Done() : Waiting();
});

// mapreload: the browser loads the program's map page again.
const AirportViewStep mapreload("mapreload", [](Script& script, const std::string&) {
  CMainFrame* frame = script.Frame();
  CMonitorPointView* view = PointView(frame);
  if (view && view->GetBrowser()) view->GetBrowser()->LoadUrl(tarvex::web::GetMapPageUrl());
  return Done();
});

}  // namespace
}  // namespace testhost
