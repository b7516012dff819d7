/*
 * Draws the band-level picture for the two keys and blends the mouse readout over it. Each paint
 * renders the whole picture anew and keeps the axis that comes out of it in m_axis, which the
 * motion handler hands to the readout. The readout lives in a separate overlay of the layout's
 * size, so a resize drops it. The copy commands start again from the document and leave the
 * readout out.
 */
#include "resultviews/ui/OctView.h"

#include <wx/dcclient.h>
#include <wx/menu.h>

#include <algorithm>

#include "foundation/StringTable.h"
#include "platform/gui/CanvasPaint.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocViewOwner.h"
#include "foundation/ExceptionText.h"

namespace cv = tarvex::canvas;

COctView::~COctView() {
  // The owner keeps the view as a spectrum view, by that face of it: it leaves by it.
  if (m_pDocument) GetDocViewOwner().ViewLeft(*m_pDocument, static_cast<IOctView*>(this));
}

bool COctView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &COctView::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    wxSize c = GetClientSize();
    m_layout = octview::MakeLayout(c.x, c.y);
    m_overlay.reset();
    Refresh();
    e.Skip();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (!m_pDocument) return;
    // Drawn into a local canvas first: when DrawReadout returns false or throws, m_overlay keeps
    // the previous readout.
    cv::Canvas overlay(m_layout.width, m_layout.height, 0);
    try {
      if (octview::DrawReadout(overlay, *m_pDocument, Keys(), m_layout, m_axis, e.GetX(), e.GetY()))
        m_overlay = std::move(overlay);
    } catch (...) {
    }
    Refresh(false);
  });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
    wxMenu menu;
    menu.Append(WxId(32841), wxString::FromUTF8("复制图形"));
    menu.Append(WxId(32842), wxString::FromUTF8("复制数据"));
    menu.Append(WxId(32844), wxString::FromUTF8(LoadStr(m_grid ? 5097 : 5096)));
    PopupMenu(&menu);
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyGraph(); }, WxId(32841));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyData(); }, WxId(32842));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnToggleGrid(); }, WxId(32844));
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.SetText(wxString::FromUTF8(LoadStr(m_grid ? 5097 : 5096)));
  }, WxId(32844));
  return true;
}

void COctView::OnInitialUpdate() {
  resultui::FillFrame(this);
  // The layout is computed here as well as on resize, since FillFrame leaves a view that already
  // has the right size alone.
  wxSize c = GetClientSize();
  m_layout = octview::MakeLayout(c.x, c.y);
  SetCaption();
  Refresh();
}

void COctView::FollowChange(DocChange what) {
  if (!Touches(what, kDataEventsOrFigures)) return;
  SetCaption();
  Refresh();
}

void COctView::SetCaption() {
  if (!m_pDocument) return;
  if (CChildFrame* frame = GetParentFrame()) {
    frame->SetCaptionText(octview::Caption(*m_pDocument, Keys()));
    frame->UpdateFrameTitle();
  }
}

// Needs a document; both callers test m_pDocument first. It also renews m_axis, so that the
// readout matches the picture drawn last.
cv::Canvas COctView::RenderPicture() {
  cv::Canvas canvas(m_layout.width, m_layout.height);
  m_axis = octview::Draw(canvas, *m_pDocument, Keys(), m_layout, m_grid);
  return canvas;
}

void COctView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  if (!m_pDocument) return;
  if (m_keyA == -1 && m_keyB == -1) return;
  try {
    // The keys can be set after the view was created, as ShowOctView does, so the caption is made
    // again at each paint.
    SetCaption();
    cv::Canvas picture = RenderPicture();
    if (m_overlay) picture.Blit(0, 0, *m_overlay, cv::BlitMode::Blend);
    tarvex::gui::PaintCanvas(dc, picture);
  } catch (const std::exception& e) {
    resultui::Message(this, ExceptionText(e));
  }
}

void COctView::OnToggleGrid() {
  m_grid = !m_grid;
  Refresh(false);
}

void COctView::OnCopyGraph() {
  if (!m_pDocument) return;
  cv::Canvas picture = RenderPicture();
  wxSize c = GetClientSize();
  // The copy is cut to the window: a 400 by 300 picture in a 300 by 350 window gives 300 by 300.
  // The canvas is at least 1 by 1, even for an empty window.
  int w = std::min(c.x, picture.Width()), h = std::min(c.y, picture.Height());
  cv::Canvas cut(std::max(w, 1), std::max(h, 1));
  cut.Blit(0, 0, picture, {0, 0, w, h});
  resultui::PutPicture(cut);
}

void COctView::OnCopyData() {
  if (m_pDocument) resultui::PutText(octview::CopyData(*m_pDocument, Keys()));
}
