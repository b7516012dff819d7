#pragma once
// A document template: the view class and the resources (menu 128 or 129) that a child frame
// gets when the template makes a frame for a document. Every template uses CTarvexDoc and
// CChildFrame; the application keeps eighteen of them, addressed by number.
#include <functional>

#include "shell/ShellDoc.h"

class CChildFrame;
class CMainFrame;
class CView;

// The numbers of the shell's own templates; each view library names the numbers of its own.
constexpr int kFileListTemplate = 2;        // the file-list view: File New's and the instruments'
constexpr int kSpareFileListTemplate = 5;   // a second file-list template that nothing opens
constexpr int kBaseViewTemplate = 11;

class CMultiDocTemplate {
 public:
  using ViewFactory = std::function<CView*()>;

  CMultiDocTemplate(int number, int resourceId, ViewFactory viewFactory)
      : m_number(number), m_resourceId(resourceId), m_viewFactory(std::move(viewFactory)) {}

  int GetNumber() const { return m_number; }
  int GetResourceId() const { return m_resourceId; }

  // A new child frame of the main frame with a new view of doc; not yet activated. Null when
  // the frame or the view cannot be created.
  CChildFrame* CreateNewFrame(CTarvexDoc* doc, CMainFrame* mainFrame);
  // A new view of doc in frame (the frame does not show it yet); null when it cannot be made.
  CView* CreateViewIn(CChildFrame* frame, CTarvexDoc* doc);
  // The frame's initial update: the view's OnInitialUpdate; with makeVisible the frame becomes
  // the active child.
  void InitialUpdateFrame(CChildFrame* frame, CTarvexDoc* doc, bool makeVisible = true);

 private:
  int m_number;
  int m_resourceId;
  ViewFactory m_viewFactory;
};
