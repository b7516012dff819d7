#include "resultviews/ui/LeqView.h"

#include <wx/dcclient.h>

#include "platform/gui/CanvasPaint.h"
#include "resultviews/LeqPage.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"

bool CLeqView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CSlotView::CreateView(frame, doc)) return false;
  // The page is at least 580 x 360; a smaller view scrolls.
  m_page = new resultui::ScrolledPage(this, wxSize(580, 360));
  m_page->paint = [this](wxDC& dc, wxSize) {
    if (!m_pDocument || !m_pDocument->ReadDoneEvent().IsSet()) return;
    const wxSize size = m_page->PageSize();
    const auto page = leqview::PageRect(size.x, size.y);
    if (!m_picture || m_picture->Width() != page.right || m_picture->Height() != page.bottom)
      m_picture = RenderPage();
    tarvex::gui::PaintCanvas(dc, *m_picture);
  };
  m_page->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    const wxPoint p = m_page->PagePoint(e.GetPosition());
    m_mouse = tarvex::canvas::Point{p.x, p.y};
    m_picture.reset();
    m_page->Refresh(false);
    m_page->Update();
    e.Skip();
  });
  m_page->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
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
    frame->SetCaptionText(leqview::Caption(*m_pDocument));
    frame->UpdateFrameTitle();
  }
}

tarvex::canvas::Canvas CLeqView::RenderPage() {
  wxSize c = m_page ? m_page->PageSize() : GetClientSize();
  tarvex::canvas::Rect page = leqview::PageRect(c.x, c.y);
  tarvex::canvas::Canvas canvas(page.right, page.bottom);
  leqview::DrawStatistics(canvas, *m_pDocument, m_mouse);
  return canvas;
}

void CLeqView::OnCopyGraph() {
  if (m_pDocument) resultui::PutPicture(RenderPage());
}

void CLeqView::OnCopyText() {
  if (m_pDocument) resultui::PutText(leqview::CopyText(*m_pDocument));
}
