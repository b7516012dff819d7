// The view-properties grid of the main frame: which content the grid shows for a view, and
// where an edit made in it goes.
#include <wx/msgdlg.h>

#include <exception>
#include <string>

#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "propgrid/CurveGrid.h"
#include "propgrid/DocGrid.h"
#include "propgrid/GridSource.h"
#include "resultviews/ui/EventsView.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/MySetupGrid.h"
#include "shell/View.h"
#include "foundation/ExceptionText.h"

namespace {

// The content of a view: its own when it brings one, else the curve view's or its document's.
void BuildContentOf(CView* view, GridContent& content) {
  if (!view) return;
  if (auto* source = dynamic_cast<IGridSource*>(view)) {
    source->BuildGridContent(content);
    return;
  }
  auto* curve = dynamic_cast<CTarvexView*>(view);
  if (!curve) return;
  if (curve->m_viewMode == 2 || curve->m_viewMode == 3) {
    BuildCurveContent(MakeCurveGridView(*curve), content);
  } else if (curve->m_viewMode == 5) {
    if (CTarvexDoc* doc = curve->GetDocument()) BuildDocContent(*doc, content);
  }
}

}  // namespace

void CMainFrame::UpdatePropertyGridContent(CView* view) {
  if (!m_gridPane || m_gridRebuild.IsRunning()) return;
  if (!view) {
    CChildFrame* active = GetActiveChildFrame();
    view = active ? active->GetActiveView() : nullptr;
  }
  m_gridView = view;
  m_gridRebuild.Run([view](GridContent& content) { BuildContentOf(view, content); },
                    [this](const GridContent& content) { m_gridPane->Render(content); },
                    [this](const std::string& text) { ReportException(text.c_str()); });
}

void CMainFrame::ClearPropertyGrid() {
  m_gridView = nullptr;
  if (m_gridPane) m_gridPane->Render(GridContent{});
}

AppResult CMainFrame::OnGridNotify(int code, const GridEdit& edit) {
  if (code != kGridValueChanged) return 0;
  try {
    CView* view = m_gridView;
    GridEditResult result;
    if (auto* source = dynamic_cast<IGridSource*>(view)) {
      result = source->ApplyGridEdit(edit);
    } else if (auto* curve = dynamic_cast<CTarvexView*>(view)) {
      if (curve->m_viewMode == 5) {
        CTarvexDoc* doc = curve->GetDocument();
        if (!doc) return 0;
        DocEditResult d = ApplyDocEdit(*doc, edit, &curve->m_eventMinLevel);
        if (d.clearEvents) {
          if (auto* events = dynamic_cast<CEventsView*>(doc->m_pEventsView)) events->DeleteSelectedEvents();
          doc->ClearEvents();
        }
        if (!d.message.empty())
          wxMessageBox(wxString::FromUTF8(d.message), wxString::FromUTF8(LoadStr(57344)), wxOK | wxICON_WARNING, this);
        if (d.refreshDocument) doc->UpdateAllViews(nullptr);
        result = d;
      } else if (curve->m_viewMode == 2 || curve->m_viewMode == 3) {
        CurveGridView v = MakeCurveGridView(*curve);
        result = ApplyCurveEdit(v, edit, curve->ClientBand());
        if (result.redraw == GridRedraw::Curves) curve->DrawAllCurves();
        else if (result.redraw == GridRedraw::Wave) curve->DrawWaveView();
      }
    }
    // The grid shows what was stored (a clamped or replaced value, or the rebuilt lists);
    // items whose layout stays are only given their values.
    if ((result.rebuild || result.matched) && m_gridView == view) UpdatePropertyGridContent(view);
  } catch (const std::exception& e) {
    ReportException(("OnGridNotify:" + ExceptionText(e)).c_str());
  } catch (...) {
    ReportException("error: CMainFrame::OnGridNotify()");
  }
  return 0;
}
