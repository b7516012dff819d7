#pragma once
// The base of every view: a window inside a child frame that shows one document.
#include <wx/panel.h>

#include <string>
#include <utility>

#include "shell/DocViewOwner.h"
#include "shell/FollowUps.h"
#include "shell/ShellDoc.h"

class CChildFrame;

class CView : public wxPanel, public IDocView {
 public:
  CView() = default;
  ~CView() override;

  // Creates the view's window in frame and attaches it to doc.
  virtual bool CreateView(CChildFrame* frame, CTarvexDoc* doc);

  CTarvexDoc* GetDocument() const { return m_pDocument; }
  // The view leaves its document (it no longer hears its changes nor counts as its view),
  // ahead of its window going.
  void LeaveDocument();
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

  // The one way a change of the document reaches the view: it is counted at once and followed
  // in the next pass of follow-ups (shell/FollowUps.h), once for all the changes heard until
  // then, after the owner of the views has closed what the changes took away.
  void OnDocumentChange(DocChange what) override;
  // How many changes of its document the view has heard.
  int ChangesHeard() const { return m_heard; }
  void DestroyFrame() override;

 protected:
  // The view follows a change: by default it draws again after any change of what it shows
  // (the data, events, settings and figures), and keeps its picture after one of the
  // background levels or the statistics alone.
  virtual void FollowChange(DocChange what) {
    if (Touches(what, kDataEventsOrFigures)) Refresh();
  }
  static constexpr DocChange kDataEventsOrFigures =
      DocChange::Data | DocChange::Events | DocChange::Settings | DocChange::Figures;

 protected:
  CTarvexDoc* m_pDocument = nullptr;

 private:
  int m_heard = 0;
  DocChange m_toFollow = DocChange::None;  // heard and not yet followed
  FollowUp m_follow{FollowStage::ViewsFollow, [this] {
    if (!IsBeingDeleted()) FollowChange(std::exchange(m_toFollow, DocChange::None));
  }};
};

// A view that the owner of the views keeps in one of a document's single-view slots; its slot
// empties when it leaves its document.
template <ViewSlot Slot>
class CSlotView : public CView {};
