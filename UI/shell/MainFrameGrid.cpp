// The view-properties grid of the main frame: which content the grid shows for a view, and
// where an edit made in it goes.
#include <wx/msgdlg.h>

#include <algorithm>
#include <exception>
#include <string>

#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "gridcontent/GridSource.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/MySetupGrid.h"
#include "shell/View.h"
#include "foundation/ExceptionText.h"
#include "shell/ViewRegistry.h"

namespace {

// The content of a view: its own when it brings one, else what the program's views give for it.
void BuildContentOf(CView* view, GridContent& content) {
  if (!view) return;
  if (auto* source = dynamic_cast<IGridSource*>(view)) {
    source->BuildGridContent(content);
    return;
  }
  viewregistry::BuildGridContent(view, content);
}

// The docks of a pane manager, which it keeps to itself (their sizes are the user's sash
// drags, or what the panes' best sizes gave).
struct DockAccess : wxAuiManager {
  static wxAuiDockInfoArray& Docks(wxAuiManager& manager) { return manager.*(&DockAccess::m_docks); }
};

// The left or right dock that holds window; null when it is in no such dock (floating, hidden,
// not laid out yet).
wxAuiDockInfo* SideDockOf(wxAuiManager& manager, wxWindow* window) {
  wxAuiDockInfoArray& docks = DockAccess::Docks(manager);
  for (size_t i = 0; i < docks.GetCount(); ++i) {
    wxAuiDockInfo& dock = docks.Item(i);
    if (!dock.IsVertical() || dock.fixed) continue;
    for (size_t j = 0; j < dock.panes.GetCount(); ++j)
      if (dock.panes.Item(j)->window == window) return &dock;
  }
  return nullptr;
}

}  // namespace

void CMainFrame::FitGridPaneWidth(int width) {
  wxAuiDockInfo* dock = SideDockOf(m_mgr, m_gridPane);
  if (!dock || dock->size <= 0) return;
  // A dock whose width is not the one last set or seen here has been sized by the user.
  if (m_gridDockWidth > 0 && dock->size != m_gridDockWidth) return;
  m_gridDockWidth = dock->size;
  // The dock's width around the pane (its borders) stays as it is.
  const int around = std::max(0, dock->size - m_gridPane->GetSize().x);
  const int want = std::min(width + around, GetClientSize().x / 3);
  if (want <= dock->size) return;
  dock->size = want;
  m_gridDockWidth = want;
  LayOutPanes();
}

void CMainFrame::UpdatePropertyGridContent(CView* view) {
  // A fill replaces all the grid shows: of the asks made before the pass, the last one's is the
  // fill that is seen, and the only one made.
  m_gridFillView = view;
  m_gridFollow.Mark();
}

void CMainFrame::UpdatePropertyGridContentNow(CView* view) {
  UpdatePropertyGridContent(view);
  m_gridFollow.FollowNow();
}

bool CMainFrame::GridFillAsked(CView* view) const {
  return m_gridFollow.Marked() && m_gridFillView.get() == static_cast<wxWindow*>(view);
}

void CMainFrame::FillAskedPropertyGrid() { FillPropertyGrid(dynamic_cast<CView*>(m_gridFillView.get())); }

void CMainFrame::FillPropertyGrid(CView* view) {
  if (!m_gridPane || m_gridRebuild.IsRunning()) return;
  ++m_gridFills;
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
    } else {
      viewregistry::ApplyGridEdit(*this, view, edit, result);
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
