#pragma once
// The statistics list view. For now it keeps its list key and counts the rows it is given;
// the report grid with its twenty columns comes with the result views.
#include <string>

#include "platform/gui/AppMessage.h"
#include "shell/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/View.h"

class CListAnalysisView : public CView {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override {
    if (!CView::CreateView(frame, doc)) return false;
    BindAppMessage(this, WM_ADD_STATISTICS_ROW, [this](AppWParam, AppLParam) {
      ++m_rowCount;
      return AppResult(1);
    });
    BindAppMessage(this, WM_NEW_STATISTICS_LIST, [this](AppWParam w, AppLParam) {
      const auto* key = reinterpret_cast<const std::string*>(w);
      m_key = key ? *key : std::string();
      if (CChildFrame* f = GetParentFrame()) {
        f->m_strCaption = m_key;
        f->ActivateFrame();
        f->UpdateFrameTitle();
      }
      m_rowCount = 1;
      return AppResult(1);
    });
    return true;
  }

  std::string m_key;  // empty while the view is free
  int m_rowCount = 0;
};
