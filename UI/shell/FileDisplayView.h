#pragma once
// The file-list view: the view of every document the framework creates. For now it keeps its
// mode and instrument and takes the request to list an instrument; the list itself comes with
// the file-list view.
#include "platform/gui/AppMessage.h"
#include "shell/AppMessages.h"
#include "shell/View.h"

class CFileDisplayView : public CView {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override {
    if (!CView::CreateView(frame, doc)) return false;
    BindAppMessage(this, WM_OPEN_INSTRUMENT_WINDOW, [this](AppWParam, AppLParam l) {
      m_mode = 1;
      m_instrument = int(l);
      return AppResult(1);
    });
    return true;
  }

  int m_mode = 0;         // 0 free, 1 listing an instrument's disk
  int m_instrument = -1;  // index in the main frame's instrument table while m_mode is 1
};
