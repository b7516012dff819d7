#pragma once
// The equivalent-level statistics page: the level curve with a mouse cursor, and the table of
// basic information and statistics.
#include <optional>

#include "platform/canvas/Canvas.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/View.h"

class CLeqView : public CSlotView<&CTarvexDoc::m_pLeqView> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  // The statistics follow the document's events: the page is drawn again with them.
  void OnDocumentUpdate() override {
    SetCaption();
    if (m_page) m_page->Refresh(false);
  }

  void OnCopyGraph();
  void OnCopyText();
  tarvex::canvas::Canvas RenderPage();

 private:
  void SetCaption();

  std::optional<tarvex::canvas::Point> m_mouse;
  resultui::ScrolledPage* m_page = nullptr;
};
