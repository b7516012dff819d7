#pragma once
// The spectrum view. For now it only takes the octave result message; the copy of the result
// and its drawing come with the result views.
#include "platform/gui/AppMessage.h"
#include "shell/AppMessages.h"
#include "shell/View.h"

class SpectrumView : public CView {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override {
    if (!CView::CreateView(frame, doc)) return false;
    BindAppMessage(this, WM_OCT_RESULT, [this](AppWParam, AppLParam) {
      ++m_resultCount;
      return AppResult(1);
    });
    return true;
  }
  int m_resultCount = 0;
};
