#pragma once
// The equivalent-level statistics page: the level curve with a mouse cursor, and the table of
// basic information and statistics.
#include <wx/bitmap.h>

#include <optional>

#include "platform/canvas/Canvas.h"
#include "platform/gui/CanvasPaint.h"
#include "resultviews/LeqPage.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/View.h"

class CLeqView : public CSlotView<ViewSlot::Leq> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  // The statistics follow the document's events: the page is drawn again with them.
  void FollowChange(DocChange what) override {
    if (!Touches(what, kDataEventsOrFigures | DocChange::Leq)) return;
    SetCaption();
    m_picture.Drop();
    if (m_page) m_page->Refresh(false);
  }

  void OnCopyGraph();
  void OnCopyText();
  tarvex::canvas::Canvas RenderPage();

 private:
  void SetCaption();

  // The page as last drawn, for the page size it was drawn at: the paints that a layout brings
  // (several in a row) show it again instead of drawing the page each time, and a mouse move
  // redraws only the cursor's areas. Dropped when the document changes what the page shows.
  leqview::PagePicture m_picture;
  // The window's picture: a paint copies only the area to be painted into it.
  tarvex::gui::WindowPicture m_windowPicture;
  resultui::ScrolledPage* m_page = nullptr;
};
