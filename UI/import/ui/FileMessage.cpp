#include "import/ui/FileMessage.h"

#include <wx/sizer.h>

#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "import/Readers.h"
#include "platform/gui/ModalWork.h"

namespace {
constexpr unsigned IDS_IMPORT_READING = 5125;  // "文件读取中"
}  // namespace

CFileMessage::CFileMessage(wxWindow* parent)
    : wxDialog(parent, IDD, wxString::FromUTF8("文件读取"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_timer(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_text = new wxStaticText(this, IDC_TEXT, wxString::FromUTF8("文件读取中..."),
                            wxDefaultPosition, wxSize(260, -1));
  m_gauge = new wxGauge(this, IDC_PROGRESS, 100, wxDefaultPosition, wxSize(260, -1));
  sizer->Add(m_text, 0, wxALL | wxEXPAND, 10);
  sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  SetSizerAndFit(sizer);
  CentreOnScreen();

  Bind(wxEVT_INIT_DIALOG, &CFileMessage::OnInitDialog, this);
  Bind(wxEVT_TIMER, &CFileMessage::OnTimer, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFileMessage::OnCaptureLost, this);
  Bind(wxEVT_CHAR_HOOK, &CFileMessage::OnCharHook, this);
}

CFileMessage::~CFileMessage() {
  m_timer.Stop();
  ReleaseCapture();
}

void CFileMessage::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  // The mouse is captured once the window is on screen (a hidden window cannot take it), and
  // not while a message box of the read has disabled it: the box needs the pointer.
  CallAfter([this] {
    if (IsShown() && IsModal() && IsEnabled() && !HasCapture()) CaptureMouse();
  });
  m_base = LoadStr(IDS_IMPORT_READING);
  m_shown = m_base;
  m_gauge->SetRange(100);
  m_gauge->SetValue(1);
  m_timer.Start(400);
}

int CFileMessage::ProgressPercent(long long position, long long total) {
  if (total == 0) return 0;
  return static_cast<int>(position * 100 / total);
}

void CFileMessage::Tick() {
  if (m_shown == m_base + ".......") {
    m_shown = m_base + ".";
  } else {
    m_shown += ".";
  }
  m_text->SetLabel(wxString::FromUTF8(m_shown));
  if (!m_pRead) return;
  int percent = ProgressPercent(m_pRead->ProgressPos(), m_pRead->ProgressTotal());
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  m_gauge->SetValue(percent);
  if (m_pRead->Ended()) {
    m_timer.Stop();
    if (IsModal()) EndModal(wxID_OK);
  }
}

void CFileMessage::OnTimer(wxTimerEvent&) { Tick(); }

void CFileMessage::OnCaptureLost(wxMouseCaptureLostEvent&) {}

// Escape ends the dialog like Cancel, although it has no Cancel button; the starter goes on
// waiting for the read to end.
void CFileMessage::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
    EndModal(wxID_CANCEL);
    return;
  }
  event.Skip();
}

void CFileMessage::ReleaseCapture() {
  if (HasCapture()) ReleaseMouse();
}

void CFileMessage::EndModal(int retCode) {
  m_timer.Stop();
  ReleaseCapture();
  wxDialog::EndModal(retCode);
}

void RunFileReadDialog(FileRead& read) {
  CFileMessage* shown = nullptr;
  tarvex::gui::RunModalWork({
      .work = [&read] { tarvex::readers::ReadFile(read); },
      .showModal =
          [&] {
            if (read.StartCode() == -1) return;
            CFileMessage dlg(nullptr);
            dlg.SetRead(&read);
            shown = &dlg;
            dlg.ShowModal();
            shown = nullptr;
          },
      .workEnded = [&shown] { if (shown) shown->Tick(); },
      // The dialog closed before the read ended (the program is asked to end): the reader
      // stops at its next look.
      .closedEarly = [&read] { read.Cancel(true); },
  });
}
