#include "shell/ChildFrame.h"

#include "foundation/StringTable.h"
#include "foundation/AppMessages.h"
#include "shell/DocTemplate.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/ShellMenus.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"
#include "platform/gui/AppMessage.h"

CChildFrame::CChildFrame(CMultiDocTemplate* pTemplate, CTarvexDoc* doc)
    : m_template(pTemplate), m_doc(doc) {}

CChildFrame::~CChildFrame() { ReleaseViews(); }

void CChildFrame::ReleaseViews() {
  if (m_released) return;
  m_released = true;
  // Views go first, while their document still exists; then the application may close the
  // document when this was its last view.
  if (CMainFrame* main = GetMainFrame()) {
    if (m_view && main->GetGridView() == m_view) main->ClearPropertyGrid();
  }
  DestroyChildren();
  m_view = nullptr;
  wxGetApp().OnFrameDestroyed(this, m_doc);
}

bool CChildFrame::Destroy() {
  if (!m_released && m_view && m_view->DeferFrameDestroy()) return true;
  CMainFrame* main = GetMainFrame();
  ReleaseViews();
  bool destroyed = wxAuiMDIChildFrame::Destroy();
  if (main) main->UpdateFrameTitle();
  return destroyed;
}

bool CChildFrame::Create(CMainFrame* mainFrame) {
  wxString title = m_doc ? wxString::FromUTF8(m_doc->GetTitle()) : wxString();
  // wxMINIMIZE: the frame is not activated on creation; InitialUpdateFrame activates it once
  // its view exists.
  if (!wxAuiMDIChildFrame::Create(mainFrame, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_FRAME_STYLE | wxMINIMIZE))
    return false;
  wxGetApp().OnFrameCreated(this);
  SetMenuBar(CreateMenuBar(m_template ? m_template->GetResourceId() : 129));
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    // The tabs select their page again whenever another tab goes: the frame that is active
    // already is not activated a second time (its panes, grid and layout are in place).
    if (e.GetActive() != m_activated) OnMDIActivate(e.GetActive());
    e.Skip();
  });
  Bind(wxEVT_SIZE, &CChildFrame::OnSize, this);
  return true;
}

CMainFrame* CChildFrame::GetMainFrame() const {
  return dynamic_cast<CMainFrame*>(GetMDIParentFrame());
}

void CChildFrame::ActivateFrame() {
  if (CMainFrame* main = GetMainFrame()) main->ActivateChild(this);
}

void CChildFrame::OnMDIActivate(bool activate) {
  // Apart from the view's own step, the same steps run for the frame losing and the frame
  // gaining activation.
  m_activated = activate;
  CMainFrame* main = GetMainFrame();
  if (!main) return;
  CView* view = GetActiveView();
  // The panes belong to the active view: cleared before the view gaining activation writes
  // its own.
  main->ClearStatusPanes();
  if (view) view->OnActivateView(activate);
  UpdateFrameTitle();

  viewregistry::ViewActivated(*main, view);
  main->UpdatePropertyGridContent(view);
  main->UpdateFrameTitle();
}

std::string CChildFrame::Caption() const {
  std::string shown = m_view ? m_view->Caption() : std::string();
  return shown.empty() ? m_strCaption : shown;
}

const std::string* CChildFrame::OnGetTabCaption() {
  m_shownCaption = Caption();
  if (m_shownCaption.empty()) return nullptr;
  SetTitle(wxString::FromUTF8(m_shownCaption));
  return &m_shownCaption;
}

void CChildFrame::SetTitle(const wxString& title) {
  if (title == GetTitle()) return;
  CMainFrame* main = GetMainFrame();
  m_title = title;
  if (!main || !main->SetTabCaption(this, title)) wxAuiMDIChildFrame::SetTitle(title);
}

void CChildFrame::UpdateFrameTitle() {
  if (OnGetTabCaption()) return;
  if (!m_doc) return;
  std::string title = m_doc->GetTitle();
  std::vector<CChildFrame*> frames = wxGetApp().GetFramesOf(m_doc);
  if (frames.size() > 1) {
    for (size_t i = 0; i < frames.size(); ++i)
      if (frames[i] == this) title.append(1, ':').append(std::to_string(i + 1));
  }
  SetTitle(wxString::FromUTF8(title));
}

bool CChildFrame::TryBefore(wxEvent& event) {
  // Command routing: the frame's view sees commands first, as in the program's framework.
  if (!m_routing && m_view &&
      (event.GetEventType() == wxEVT_MENU || event.GetEventType() == wxEVT_UPDATE_UI)) {
    m_routing = true;
    bool handled = m_view->GetEventHandler()->ProcessEventLocally(event);
    m_routing = false;
    if (handled) return true;
  }
  return wxAuiMDIChildFrame::TryBefore(event);
}

void CChildFrame::SetView(CView* view) {
  m_view = view;
  if (m_view) m_view->SetSize(GetClientSize());
}

CView* CChildFrame::SwapView(CView* view, CMultiDocTemplate* tmpl) {
  CView* before = m_view;
  if (view == before) return before;
  if (tmpl && (!m_template || m_template->GetResourceId() != tmpl->GetResourceId()))
    SetMenuBar(CreateMenuBar(tmpl->GetResourceId()));
  m_template = tmpl;
  if (before) before->Hide();
  SetView(view);
  if (view) view->Show();
  return before;
}

void CChildFrame::OnSize(wxSizeEvent& event) {
  event.Skip();
  // A view always fills the frame.
  if (m_view) {
    m_view->SetSize(GetClientSize());
    viewregistry::ViewResized(m_view);
  }
}
