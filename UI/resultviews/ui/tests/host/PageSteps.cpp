// Script step of the test host that has the page of the active result view painted afresh and
// tells where its pixels lie on the screen, for a test to read them from the X server.
#include <gdk/gdk.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <sstream>
#include <string>

#include "resultviews/ui/ResultViewUi.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/View.h"
#include "shell/tests/host/HostState.h"
#include "shell/tests/host/HostSteps.h"

namespace testhost {
namespace {

resultui::ScrolledPage* PageIn(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* page = dynamic_cast<resultui::ScrolledPage*>(child)) return page;
    if (resultui::ScrolledPage* inner = PageIn(child)) return inner;
  }
  return nullptr;
}

std::string ScreenRect(const wxRect& r) {
  std::ostringstream o;
  o << r.x << "," << r.y << "," << r.width << "," << r.height;
  return o.str();
}

// The page asked to paint, and how often it has painted since.
wxWeakRef<wxWindow> g_page;
int g_pagePaints = 0;

void CountPagePaint(wxPaintEvent& event) {
  event.Skip();  // the page paints as ever
  ++g_pagePaints;
}

// "pagepaint LABEL": the page of the active result view (the window that draws its tables and
// pictures, its controls on it) is painted afresh; once it has painted and its pixels are on
// the X server, dumps its client area on the screen (LABEL.page=X,Y,W,H), each control on it
// (LABEL.control=X,Y,W,H) and each dialog shown (LABEL.dialog=X,Y,W,H), then LABEL.end=1.
const StepRegistration pagePaint("pagepaint", [](Script& script, const std::string& rest) {
  if (!g_page) {
    CChildFrame* child = script.Frame()->GetActiveChildFrame();
    CView* view = child ? child->GetActiveView() : nullptr;
    resultui::ScrolledPage* page = view ? PageIn(view) : nullptr;
    if (!page || !page->IsShownOnScreen()) return Waiting("no result view's page on the screen");
    g_page = page;
    g_pagePaints = 0;
    page->Bind(wxEVT_PAINT, &CountPagePaint);
    page->Refresh();
    return Waiting("the page not painted yet");
  }
  if (g_pagePaints == 0) return Waiting("the page not painted yet");
  wxWindow* page = g_page.get();
  page->Unbind(wxEVT_PAINT, &CountPagePaint);
  g_page = nullptr;
  gdk_display_sync(gdk_display_get_default());
  std::ostringstream o;
  o << rest << ".page=" << ScreenRect(wxRect(page->ClientToScreen(wxPoint(0, 0)), page->GetClientSize())) << "\n";
  for (wxWindow* control : page->GetChildren())
    if (control->IsShown()) o << rest << ".control=" << ScreenRect(control->GetScreenRect()) << "\n";
  for (wxWindow* top : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog && dialog->IsShown())
      o << rest << ".dialog=" << ScreenRect(dialog->GetScreenRect()) << "\n";
  o << rest << ".end=1\n";
  Append(o.str());
  return Done();
});

}  // namespace
}  // namespace testhost
