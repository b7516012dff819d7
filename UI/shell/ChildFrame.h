#pragma once
// The frame of every view: a tab of the main frame's tabbed MDI client.
#include <wx/aui/aui.h>

#include <string>
#include <utility>

#include "shell/ShellDoc.h"

class CMainFrame;
class CMultiDocTemplate;
class CView;

class CChildFrame : public wxAuiMDIChildFrame {
 public:
  CChildFrame(CMultiDocTemplate* pTemplate, CTarvexDoc* doc);
  ~CChildFrame() override;

  // Creates the frame as a tab of mainFrame, not yet active, with its template's menu.
  bool Create(CMainFrame* mainFrame);

  // The view fills the frame from now on (a size change that came while the view was being
  // created has passed it by).
  void SetView(CView* view);
  // The frame shows view (a window of its own, made by tmpl) in place of the view it showed,
  // which is hidden and returned; the frame takes tmpl's menu. The tab stays where it is.
  CView* SwapView(CView* view, CMultiDocTemplate* tmpl);
  CView* GetActiveView() const { return m_view; }
  CTarvexDoc* GetDocument() const { return m_doc; }
  CMultiDocTemplate* GetTemplate() const { return m_template; }
  CMainFrame* GetMainFrame() const;

  // Destroys the views at once (so they leave their document now), then the frame; a view
  // that is inside a call which runs the event loop destroys the frame itself afterwards.
  bool Destroy() override;
  // True once the frame has begun to go (its views are gone).
  bool IsReleased() const { return m_released; }

  // Makes this frame the active child (the MDI activation).
  void ActivateFrame();

  // Activation change: runs for the frame losing and for the frame gaining activation.
  void OnMDIActivate(bool activate);
  // The tab caption: the caption text, or null to let the frame show its default caption.
  const std::string* OnGetTabCaption();
  // Sets the tab text: the caption text, else the document's title (with ":n" while the
  // document has more than one frame).
  void UpdateFrameTitle();
  // The tab's caption, set only when it changes; the tab is drawn with the next frame.
  void SetTitle(const wxString& title) override;
  // The caption text: the view's caption of what it shows, else the text set below (may be empty).
  std::string Caption() const;

  // Text that views set to name their window; empty means the document's title.
  void SetCaptionText(std::string text) { m_strCaption = std::move(text); }
  const std::string& CaptionText() const { return m_strCaption; }

 protected:
  bool TryBefore(wxEvent& event) override;
#ifdef __WXGTK__
  // The frame is a page of the tabbed client, not a window of its own: what a top-level
  // window does once it is realized (decorations, icons, the resize grip of a GtkWindow)
  // does not apply to it, and GTK would complain about each of those calls.
  void GTKHandleRealized() override { wxWindow::GTKHandleRealized(); }
#endif

 private:
  std::string m_strCaption;
  void OnSize(wxSizeEvent& event);
  void ReleaseViews();
  std::string m_shownCaption;  // the caption OnGetTabCaption gave last

  CMultiDocTemplate* m_template;
  CTarvexDoc* m_doc;
  CView* m_view = nullptr;
  bool m_routing = false;
  bool m_released = false;
  bool m_activated = false;  // activated last, not deactivated since
};
