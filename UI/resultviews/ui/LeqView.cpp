/*
 * Draws a statistics page whose read-out follows the mouse, and copies it as a picture or as text.
 * Paints and mouse moves share m_picture, which keeps the drawn page and the mouse position in
 * page coordinates; window coordinates are converted on the way in and out. A document change
 * drops the picture, so the next paint draws it again. Copying the graph draws a separate canvas.
 */
#include "resultviews/ui/LeqView.h"

#include <wx/dcclient.h>
#include <wx/region.h>

#include <vector>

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
    if (!m_pDocument) return;
    const wxSize size = m_page->PageSize();
    const auto page = leqview::PageRect(size.x, size.y);
    const tarvex::canvas::Canvas& picture = m_picture.Show(*m_pDocument, page.right, page.bottom);
    // The area to paint, in page coordinates (the DC's, scrolled).
    wxRegion update = m_page->GetUpdateRegion();
    // Scrolled down by 100, the window's point (0, 0) is page point (0, 100), so an update area at
    // y 20 moves to y 120 and fits the picture's coordinates.
    const wxPoint origin = m_page->PagePoint(wxPoint(0, 0));
    update.Offset(origin.x, origin.y);
    m_windowPicture.Paint(dc, picture, update);
  };
  m_page->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    e.Skip();
    if (!m_pDocument) return;
    const wxPoint p = m_page->PagePoint(e.GetPosition());
    // Only the areas the cursor leaves and takes are painted; nothing when its read-out stays.
    const std::vector<tarvex::canvas::Rect> changed =
        m_picture.MoveMouse(*m_pDocument, tarvex::canvas::Point{p.x, p.y});
    // The way back: the changed areas are in page coordinates and RefreshRect wants window ones.
    // The false leaves the background unerased, which avoids flicker.
    for (const tarvex::canvas::Rect& r : changed)
      m_page->RefreshRect(wxRect(m_page->CalcScrolledPosition(wxPoint(r.left, r.top)), wxSize(r.Width(), r.Height())),
                          false);
    // Paints at once instead of waiting for the event queue, so the read-out keeps up with the
    // mouse.
    if (!changed.empty()) m_page->Update();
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
  // The mouse position comes from m_picture, so the copy carries the cursor where the screen has
  // it.
  leqview::DrawStatistics(canvas, *m_pDocument, m_picture.Mouse());
  return canvas;
}

void CLeqView::OnCopyGraph() {
  if (m_pDocument) resultui::PutPicture(RenderPage());
}

void CLeqView::OnCopyText() {
  if (m_pDocument) resultui::PutText(leqview::CopyText(*m_pDocument));
}
