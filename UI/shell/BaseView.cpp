/*
 * Creates a view that paints nothing but still constructs the wxPaintDC each paint event needs.
 */
#include "shell/BaseView.h"

#include <wx/dcclient.h>

bool CBaseView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });  // draws nothing
  return true;
}
