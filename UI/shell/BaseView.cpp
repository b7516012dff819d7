#include "shell/BaseView.h"

#include <wx/dcclient.h>

CBaseView::~CBaseView() {
  if (m_pDocument && m_pDocument->m_pBaseView == this) m_pDocument->m_pBaseView = nullptr;
}

bool CBaseView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });  // draws nothing
  return true;
}
