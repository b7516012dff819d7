#pragma once
// The event detail view of one event (a window for now; its content comes with the result
// views). It leaves the document's detail-view list when it is destroyed.
#include "shell/View.h"

class CEventDetailView : public CView {
 public:
  ~CEventDetailView() override {
    if (!m_pDocument) return;
    for (IDocView*& v : m_pDocument->m_eventDetailViews)
      if (v == this) v = nullptr;
  }
  int m_eventIndex = -1;
};
