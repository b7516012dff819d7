#include "shell/ProgressDilaog.h"

#include <wx/activityindicator.h>
#include <wx/gauge.h>
#include <wx/sizer.h>

#include <algorithm>

#include "foundation/StringTable.h"
#include "foundation/AppMessages.h"
#include "shell/CommandIds.h"

std::function<void(const ProgressDilaog&, unsigned)> ProgressDilaog::s_observer;

ProgressDilaog::ProgressDilaog(wxWindow* parent) : m_strCaption(LoadStr(4069)), m_parent(parent) {}

ProgressDilaog::~ProgressDilaog() {
  m_target.Detach();
  std::unique_lock<std::mutex> lock(m_stateMutex);
  m_state = WindowState::Gone;
  m_stateChanged.notify_all();
  // A worker released here still needs the mutex on its way out of WaitForWindow: the object
  // must not go before it has left.
  m_stateChanged.wait(lock, [this] { return m_waitingThreads == 0; });
}

void ProgressDilaog::SetWindowState(WindowState state) {
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
  }
  m_stateChanged.notify_all();
}

AppHandle ProgressDilaog::WaitForWindow() {
  std::unique_lock<std::mutex> lock(m_stateMutex);
  ++m_waitingThreads;
  m_stateChanged.wait(lock, [this] { return m_state != WindowState::NotYet; });
  AppHandle handle = m_state == WindowState::Exists ? m_handle.load() : 0;
  if (--m_waitingThreads == 0) m_stateChanged.notify_all();  // the destructor may wait for it
  return handle;
}

int ProgressDilaog::GetWaitingThreads() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return m_waitingThreads;
}

void ProgressDilaog::Finish() { SetWindowState(WindowState::Gone); }

bool ProgressDilaog::Build() {
  if (!Create(m_parent, WxId(4066), wxString::FromUTF8(m_strCaption), wxDefaultPosition,
              wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX))
    return false;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_animate = new wxActivityIndicator(this, WxId(4068));
  m_progress = new wxGauge(this, WxId(4067), 100, wxDefaultPosition,
                           ConvertDialogToPixels(wxSize(177, 12)));
  m_progress->SetRange(100);
  sizer->Add(m_animate, 0, wxALIGN_CENTER | wxTOP, 12);
  sizer->Add(m_progress, 0, wxEXPAND | wxALL, 16);
  sizer->SetMinSize(ConvertDialogToPixels(wxSize(206, 50)));
  SetSizerAndFit(sizer);

  BindAppMessage(this, WM_PROGRESS_POS, [this](AppWParam w, AppLParam) { return OnProgressPos(w); });
  BindAppMessage(this, WM_PROGRESS_TEXT, [this](AppWParam w, AppLParam) { return OnProgressText(w); });
  BindAppMessage(this, WM_CLOSE_WINDOW, [this](AppWParam, AppLParam) {
    if (IsModal())
      EndModal(wxID_CANCEL);
    else
      m_closeRequested = true;  // arrived before the modal loop: end as soon as it runs
    return AppResult(1);
  });
  // Esc ends the dialog early, whatever its caption (the worker goes on and sees the close).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE && IsModal()) {
      EndModal(wxID_CANCEL);
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (!m_hasCloseBox && e.CanVeto()) {
      e.Veto();  // no close box: the window manager's close does nothing either
      return;
    }
    if (IsModal()) EndModal(wxID_CANCEL);
  });
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
    e.Skip();
    m_animate->Start();
    if (m_closeRequested) CallAfter([this] {
        if (IsModal()) EndModal(wxID_CANCEL);
      });
  });
  m_built = true;
  return true;
}

int ProgressDilaog::DoModal() {
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_state == WindowState::Gone) return -1;  // finished: no further run
  }
  if (!m_built && !Build()) {
    SetWindowState(WindowState::Gone);
    return -1;
  }
  // Every run starts as the first did: its caption (or the start title), the start position,
  // no close pending.
  // The copy and display captions have no close box: those workers cannot stop half way.
  m_hasCloseBox = m_strCaption != LoadStr(4107) && m_strCaption != LoadStr(4108);
  EnableCloseButton(m_hasCloseBox);
  SetTitle(wxString::FromUTF8(m_startTitle.empty() ? m_strCaption : m_startTitle));
  m_progress->SetValue(std::clamp(m_startPos, 0, 100));
  m_closeRequested = false;
  CentreOnParent();

  m_target.Attach(this);
  m_handle = m_target.GetHandle();
  SetWindowState(WindowState::Exists);

  int code = ShowModal();

  m_handle = 0;
  m_target.Detach();
  m_animate->Stop();
  // Ready for another run: a worker that asks for the window now waits for the next one.
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_state == WindowState::Exists) m_state = WindowState::NotYet;
  }
  Notify(WM_CLOSE_WINDOW);
  return code;
}

AppResult ProgressDilaog::OnProgressPos(AppWParam position) {
  if (m_progress) m_progress->SetValue(int(std::clamp<AppWParam>(position, 0, 100)));
  Notify(WM_PROGRESS_POS);
  return 1;
}

AppResult ProgressDilaog::OnProgressText(AppWParam text) {
  if (const auto* caption = reinterpret_cast<const std::string*>(text))
    SetTitle(wxString::FromUTF8(*caption));
  Notify(WM_PROGRESS_TEXT);
  return 1;
}

int ProgressDilaog::GetProgressPos() const { return m_progress ? m_progress->GetValue() : 0; }

void ProgressDilaog::Notify(unsigned message) {
  if (s_observer) s_observer(*this, message);
}
