// The composition root: the view libraries register their views, and the answers that need
// more than one of them are given here.
#include "app/ProgramViews.h"

#include <wx/msgdlg.h>

#include "airportviews/ui/AirportViews.h"
#include "curveview/ui/CurveViews.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "document/ui/ChangType.h"
#include "foundation/StringTable.h"
#include "gridcontent/CurveGrid.h"
#include "gridcontent/DocGrid.h"
#include "resultviews/ui/ResultViews.h"
#include "shell/MainFrame.h"
#include "shell/ShellServices.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

namespace {

// ---- The view-properties grid of a curve view ---------------------------------------------
// The curve view's own content, or its document's; an edit of the document's may clear the
// events, and with them the events list's selection.

bool BuildGridContent(CView* view, GridContent& content) {
  auto* curve = dynamic_cast<CTarvexView*>(view);
  if (!curve) return false;
  if (curve->State().Kind().documentInput) {
    if (CTarvexDoc* doc = curve->GetDocument()) BuildDocContent(*doc, curve->DocRange(), content);
  } else {
    BuildCurveContent(curve->State(), content);
  }
  return true;
}

bool ApplyGridEdit(CMainFrame& f, CView* view, const GridEdit& edit, GridEditResult& result) {
  auto* curve = dynamic_cast<CTarvexView*>(view);
  if (!curve) return false;
  if (curve->State().Kind().documentInput) {
    CTarvexDoc* doc = curve->GetDocument();
    if (!doc) return false;
    DocEditResult d = ApplyDocEdit(*doc, edit);
    if (d.eventMinLevel) curve->State().FollowEventThreshold(*d.eventMinLevel);
    if (d.lineStep) curve->SetDocLineStep(*d.lineStep);
    if (!d.message.empty())
      wxMessageBox(wxString::FromUTF8(d.message), wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_WARNING, &f);
    result = d;
  } else if (curve->State().Kind().Curves()) {
    // The view draws what the edit changed when the state signals it.
    result = ApplyCurveEdit(curve->State(), edit, curve->ClientBand());
  }
  return true;
}

}  // namespace

void RegisterProgramViews() {
  RegisterShellViews();
  RegisterCurveViews();
  RegisterResultViews();
  RegisterAirportViews();
  viewregistry::AddViewHooks({.gridContent = BuildGridContent, .gridEdit = ApplyGridEdit});
  CTarvexApp::SetServiceInstaller([] {
    InstallShellServices();
    InstallDocumentDialogs();
  });
}
