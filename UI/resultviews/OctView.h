#pragma once
// The spectrum-bar view of an event or a sample (a window for now; its content comes with the
// result views). Two keys tell what it shows; it leaves the document's list when destroyed.
#include <algorithm>

#include "shell/View.h"

class COctView : public CView, public IOctView {
 public:
  ~COctView() override {
    if (!m_pDocument) return;
    auto& list = m_pDocument->m_octViews;
    list.erase(std::remove(list.begin(), list.end(), static_cast<IOctView*>(this)), list.end());
  }
  int GetKey1() const override { return m_keyA; }
  int GetKey2() const override { return m_keyB; }
  void OnDocumentUpdate() override { CView::OnDocumentUpdate(); }
  void DestroyFrame() override { CView::DestroyFrame(); }
  int m_keyA = -1;
  int m_keyB = -1;
};
