/*
 * Ties a view's window to its document: CreateView registers the view, LeaveDocument or the
 * destructor removes it, and the changes heard meanwhile are merged for one later follow-up.
 */
#include "shell/View.h"

#include <utility>

#include "shell/ChildFrame.h"

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

bool CView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE))
    return false;
  m_pDocument = doc;
  if (doc) doc->AddView(this);
  return true;
}

void CView::LeaveDocument() {
  if (m_pDocument) m_pDocument->RemoveView(this);
  // Cleared so that the destructor does not remove the view a second time.
  m_pDocument = nullptr;
}

CChildFrame* CView::GetParentFrame() const { return dynamic_cast<CChildFrame*>(GetParent()); }

void CView::OnDocumentChange(DocChange what) {
  ++m_heard;
  m_toFollow = m_toFollow | what;
  m_follow.Mark();
}

void CView::DestroyFrame() {
  if (CChildFrame* frame = GetParentFrame()) frame->Destroy();
}
