// Test host steps of the monitoring-point view's map (../README.md).
#include <wx/listbox.h>
#include <wx/webview.h>

#include <sstream>

#include "AirportSteps.h"
#include "airportviews/ui/MonitorPointView.h"
#include "platform/web/PageScript.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"

namespace {

int g_pageMessages = 0;  // script messages that reached the map's browser

// The toolkit's web view behind the view's browser.
wxWebView* WebViewOf(CMonitorPointView& view) { return static_cast<wxWebView*>(view.GetBrowser()->Window()); }

CMonitorPointView* PointView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? dynamic_cast<CMonitorPointView*>(child->GetActiveView()) : nullptr;
}

AirportBusyRegistration inCall([](CMainFrame* frame) {
  CMonitorPointView* view = PointView(frame);
  return view && view->InScriptCall();
});

// waitmap: waits until the view's readiness timer has stopped (the page is ready and has the
// client object).
AirportWaitRegistration waitmap("waitmap", [](CMainFrame* frame, const std::string&) {
  CMonitorPointView* view = PointView(frame);
  return view && !view->IsTimerRunning();
});

// mapstate LABEL: the page's own account of itself (LABEL.state=JSON) and the page address.
AirportStepRegistration mapstate("mapstate", [](CMainFrame* frame, const std::string& rest,
                                                const AirportStepOut& out) {
  CMonitorPointView* view = PointView(frame);
  std::string state;
  if (view) view->GetPage().RunExpression("MapState()", &state);
  out(rest + ".state=" + state + "\n" + rest + ".url=" +
      (view && view->GetBrowser() ? view->GetBrowser()->CurrentUrl() : "") + "\n" +
      rest + ".end=1\n");
});

// waitmapstate TEXT: waits until the page's own account of itself (as mapstate gives it)
// holds TEXT.
AirportWaitRegistration waitmapstate("waitmapstate", [](CMainFrame* frame, const std::string& rest) {
  CMonitorPointView* view = PointView(frame);
  std::string state;
  return view && view->GetPage().RunExpression("MapState()", &state) && state.find(rest) != std::string::npos;
});

// mappick LON LAT [add]: the page's pick of a location, as a click (or the context menu with
// "add") makes it. The callback arrives as a posted message, and the page marks the pick after
// that: waittext, waitmapstate.
AirportStepRegistration mappick("mappick", [](CMainFrame* frame, const std::string& rest,
                                              const AirportStepOut&) {
  CMonitorPointView* view = PointView(frame);
  if (!view) return;
  std::istringstream in(rest);
  std::string lon, lat, add;
  in >> lon >> lat >> add;
  view->GetPage().RunExpression("PickLocation(" + lon + "," + lat + "," +
                                (add == "add" ? "true" : "false") + ")");
});

// mapscript TEXT: runs TEXT on the page and dumps mapscript=RESULT.
AirportStepRegistration mapscript("mapscript", [](CMainFrame* frame, const std::string& rest,
                                                  const AirportStepOut& out) {
  CMonitorPointView* view = PointView(frame);
  std::string result;
  bool ok = view && view->GetPage().RunExpression(rest, &result);
  out("mapscript=" + std::string(ok ? "ok|" : "fail|") + result + "\n");
});

// mapslow MS: each page function that the program calls takes MS milliseconds more (the page
// is busy meanwhile).
AirportStepRegistration mapslow("mapslow", [](CMainFrame* frame, const std::string& rest,
                                              const AirportStepOut&) {
  CMonitorPointView* view = PointView(frame);
  if (!view) return;
  for (const char* name : {"IsWebLoag", "GetSearchCoordinate", "AddMark", "ClearAllMark"})
    view->GetPage().RunExpression(
        "(function(n,ms){var f=window[n];window[n]=function(){var t=Date.now();"
        "while(Date.now()-t<ms){}return f.apply(this,arguments);};})('" + std::string(name) +
        "'," + std::to_string(std::stoi(rest)) + ")");
});

// Runs the user's selection of entry N of list ID of the view, after posting ACTION to come in
// the event loop that the selection's first call on the page runs. LABEL.during=1 tells that
// ACTION came while the call ran.
void SelectWithActionDuringCall(CMonitorPointView* view, const std::string& rest,
                                const char* label, const AirportStepOut& out,
                                std::function<void()> action) {
  std::istringstream in(rest);
  int id = 0, n = 0;
  in >> id >> n;
  auto* list = dynamic_cast<wxListBox*>(view->FindWindow(id));
  if (!list) return;
  std::string name = label;
  view->CallAfter([view, name, out, action] {
    out(name + ".during=" + (view->InScriptCall() ? "1" : "0") + "\n");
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
AirportStepRegistration closeincall("closeincall", [](CMainFrame* frame, const std::string& rest,
                                                      const AirportStepOut& out) {
  CMonitorPointView* view = PointView(frame);
  if (!view) return;
  CChildFrame* child = view->GetParentFrame();
  SelectWithActionDuringCall(view, rest, "closeincall", out, [child] { child->Close(); });
});

// exitincall ID N: the main window is closed (File Exit) while the user's selection of entry
// N of list ID calls the page.
AirportStepRegistration exitincall("exitincall", [](CMainFrame* frame, const std::string& rest,
                                                    const AirportStepOut& out) {
  CMonitorPointView* view = PointView(frame);
  if (!view) return;
  SelectWithActionDuringCall(view, rest, "exitincall", out, [frame] { frame->Close(); });
});

// clickincall ID N BUTTON: button BUTTON of the view is pressed while the user's selection of
// entry N of list ID calls the page.
AirportStepRegistration clickincall("clickincall", [](CMainFrame* frame, const std::string& rest,
                                                      const AirportStepOut& out) {
  CMonitorPointView* view = PointView(frame);
  if (!view) return;
  std::istringstream in(rest);
  int id = 0, n = 0, button = 0;
  in >> id >> n >> button;
  SelectWithActionDuringCall(view, rest, "clickincall", out, [view, button] {
    wxCommandEvent e(wxEVT_BUTTON, button);
    if (wxWindow* b = view->FindWindow(button)) {
      e.SetEventObject(b);
      b->GetEventHandler()->ProcessEvent(e);
    }
  });
});

// mapforeign: the browser shows a page that is not the program's, which calls back as the map
// page does: SetMoinitorPointLoc(1, 2). waitforeign waits until its message has arrived.
AirportStepRegistration mapforeign("mapforeign", [](CMainFrame* frame, const std::string&,
                                                    const AirportStepOut&) {
  CMonitorPointView* view = PointView(frame);
  if (!view || !view->GetBrowser()) return;
  g_pageMessages = 0;
  WebViewOf(*view)->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [](wxWebViewEvent& e) {
    ++g_pageMessages;
    e.Skip();
  });
  WebViewOf(*view)->SetPage(
      "<html><body><script>setInterval(function(){var h=window.webkit.messageHandlers."
      "tarvexClient;h.postMessage('SetMoinitorPointLoc\\u001f1\\u001f2');},100);"
      "</script></body></html>",
      "");
});
AirportWaitRegistration waitforeign("waitforeign", [](CMainFrame*, const std::string&) {
  return g_pageMessages > 0;
});

// mapreload: the browser loads the program's map page again.
AirportStepRegistration mapreload("mapreload", [](CMainFrame* frame, const std::string&,
                                                  const AirportStepOut&) {
  CMonitorPointView* view = PointView(frame);
  if (view && view->GetBrowser()) view->GetBrowser()->LoadUrl(tarvex::web::GetMapPageUrl());
});

}  // namespace
