#include "resultviews/ui/LeqView.h"

#include <wx/dcclient.h>

#include "resultviews/LeqPage.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"

bool CLeqView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CSlotView::CreateView(frame, doc)) return false;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CLeqView::OnPaint, this);
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    m_mouse = tarvex::canvas::Point{e.GetX(), e.GetY()};
    Refresh(false);
    Update();
    e.Skip();
  });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
    resultui::PopupCommands(this, {{32838, "复制图形"}, {32860, "复制文本"}});
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyGraph(); }, WxId(32838));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyText(); }, WxId(32860));
  return true;
}

void CLeqView::OnInitialUpdate() {
  resultui::FillFrame(this);
  SetCaption();
}

void CLeqView::SetCaption() {
  if (!m_pDocument) return;
  if (CChildFrame* frame = GetParentFrame()) {
    frame->m_strCaption = leqview::Caption(*m_pDocument);
    frame->UpdateFrameTitle();
  }
}

tarvex::canvas::Canvas CLeqView::RenderPage() {
  wxSize c = GetClientSize();
  tarvex::canvas::Rect page = leqview::PageRect(c.x, c.y);
  tarvex::canvas::Canvas canvas(page.right, page.bottom);
  leqview::DrawStatistics(canvas, *m_pDocument, m_mouse);
  return canvas;
}

void CLeqView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  if (!m_pDocument || !m_pDocument->m_readDoneEvent.IsSet()) return;
  dc.DrawBitmap(resultui::ToBitmap(RenderPage()), 0, 0);
}

void CLeqView::OnCopyGraph() {
  if (m_pDocument) resultui::PutPicture(RenderPage());
}

void CLeqView::OnCopyText() {
  if (m_pDocument) resultui::PutText(leqview::CopyText(*m_pDocument));
}
