#pragma once
// The equivalent-level statistics page: the level curve with a mouse cursor, and the table of
// basic information and statistics.
#include <wx/bitmap.h>

#include <optional>

#include "platform/canvas/Canvas.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/View.h"

class CLeqView : public CSlotView<CTarvexDoc::ViewSlot::Leq> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  // The statistics follow the document's events: the page is drawn again with them.
  void OnDocumentUpdate() override {
    SetCaption();
    m_picture.reset();
    if (m_page) m_page->Refresh(false);
  }

  void OnCopyGraph();
  void OnCopyText();
  tarvex::canvas::Canvas RenderPage();

 private:
  void SetCaption();

  std::optional<tarvex::canvas::Point> m_mouse;
  // The page as last drawn, for the page size it was drawn at: the paints that a layout brings
  // (several in a row) show it again instead of drawing and converting the page each time.
  // Dropped when the document or the mouse changes what the page shows. Painted as it is, with
  // no conversion to a bitmap of the toolkit's.
  std::optional<tarvex::canvas::Canvas> m_picture;
  resultui::ScrolledPage* m_page = nullptr;
};
