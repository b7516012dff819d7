#include "shell/DocTemplate.h"

#include <wx/wupdlock.h>

#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "shell/View.h"

CChildFrame* CMultiDocTemplate::CreateNewFrame(CTarvexDoc* doc, CMainFrame* mainFrame) {
  if (!mainFrame) return nullptr;
  // The new window's tab, its view and the status panes each draw the main window at once
  // when set up; frozen, it is drawn once, in its next frame.
  wxWindowUpdateLocker frozen(mainFrame);
  auto* frame = new CChildFrame(this, doc);
  if (!frame->Create(mainFrame)) {
    delete frame;
    return nullptr;
  }
  CView* view = CreateViewIn(frame, doc);
  if (!view) {
    frame->Destroy();
    return nullptr;
  }
  frame->SetView(view);
  // Frames of one document are told apart as "title:1", "title:2".
  for (CChildFrame* f : wxGetApp().GetFramesOf(doc)) f->UpdateFrameTitle();
  return frame;
}

CView* CMultiDocTemplate::CreateViewIn(CChildFrame* frame, CTarvexDoc* doc) {
  CView* view = m_viewFactory ? m_viewFactory() : nullptr;
  if (view && view->CreateView(frame, doc)) return view;
  delete view;
  return nullptr;
}

void CMultiDocTemplate::InitialUpdateFrame(CChildFrame* frame, CTarvexDoc*, bool makeVisible) {
  if (!frame) return;
  wxWindowUpdateLocker frozen;
  if (CMainFrame* main = wxGetApp().GetMainFrame()) frozen.Lock(main);
  if (CView* view = frame->GetActiveView()) view->OnInitialUpdate();
  if (makeVisible) frame->ActivateFrame();
}
