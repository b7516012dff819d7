#pragma once
// The base of every view: a window inside a child frame that shows one document.
#include <wx/panel.h>

#include <string>

#include "shell/ShellDoc.h"

class CChildFrame;

class CView : public wxPanel, public IDocView {
 public:
  CView() = default;
  ~CView() override;

  // Creates the view's window in frame and attaches it to doc.
  virtual bool CreateView(CChildFrame* frame, CTarvexDoc* doc);

  CTarvexDoc* GetDocument() const { return m_pDocument; }
  CChildFrame* GetParentFrame() const;

  // The framework's first update, run once the frame and the view exist.
  virtual void OnInitialUpdate() {}
  // The view's frame gains (true) or loses (false) the activation; runs before the frame
  // shows its caption, so a view may set the caption here.
  virtual void OnActivateView(bool activate) { (void)activate; }
  // The caption of what the view shows now (a file opened into it, say); empty: its frame's
  // caption text, else the document's title. The frame asks it each time it shows a caption.
  virtual std::string Caption() const { return {}; }

  // True while the view is inside a call that runs the event loop (a page's script call) and
  // so must outlive it: the frame then stays, and the view destroys it once the call returns.
  virtual bool DeferFrameDestroy() { return false; }

  void OnDocumentUpdate() override { Refresh(); }
  void DestroyFrame() override;

 protected:
  CTarvexDoc* m_pDocument = nullptr;
};

// A view that the document keeps in one of its single-view slots; it clears the slot when it
// is destroyed.
template <CTarvexDoc::ViewSlot Slot>
class CSlotView : public CView {
 public:
  ~CSlotView() override {
    if (m_pDocument) m_pDocument->SlotViewClosed(Slot, this);
  }
};
