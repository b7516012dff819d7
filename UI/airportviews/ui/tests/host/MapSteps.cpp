// Test host steps of the monitoring-point view's map (../README.md).
#include <wx/webview.h>

#include <sstream>

#include "AirportSteps.h"
#include "airportviews/ui/MonitorPointView.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"

namespace {

CMonitorPointView* PointView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? dynamic_cast<CMonitorPointView*>(child->GetActiveView()) : nullptr;
}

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
      (view && view->GetWebView() ? view->GetWebView()->GetCurrentURL().utf8_string() : "") + "\n" +
      rest + ".end=1\n");
});

// mappick LON LAT [add]: the page's pick of a location, as a click (or the context menu with
// "add") makes it. The callback arrives as a posted message: wait a little before looking.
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

}  // namespace
