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

std::function<void(FileRead&)> CFileMessage::s_readStarting;

CFileMessage::CFileMessage(wxWindow* parent)
    : wxDialog(parent, IDD, wxString::FromUTF8("文件读取"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_timer(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_text = new wxStaticText(this, IDC_TEXT, wxString::FromUTF8("文件读取中..."),
                            wxDefaultPosition, wxSize(260, -1));
  m_gauge = new wxGauge(this, IDC_PROGRESS, 100, wxDefaultPosition, wxSize(260, -1));
  // The control that takes the focus, so that keys reach the dialog at all: the default button
  // (Enter) and Escape's, by the dialogs' one rule (wx's own, and the program's
  // shell/ModalWindows.h). Its press ends the dialog with Cancel, as the close box does.
  m_cancel = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消"));
  m_cancel->SetDefault();
  SetEscapeId(wxID_CANCEL);
  sizer->Add(m_text, 0, wxALL | wxEXPAND, 10);
  sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  sizer->Add(m_cancel, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 10);
  SetSizerAndFit(sizer);
  CentreOnScreen();

  Bind(wxEVT_INIT_DIALOG, &CFileMessage::OnInitDialog, this);
  Bind(wxEVT_TIMER, &CFileMessage::OnTimer, this);
}

CFileMessage::~CFileMessage() { m_timer.Stop(); }

// The dialog holds no mouse capture: its button takes the clicks, and the modal loop keeps them
// off every other window.
void CFileMessage::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  m_cancel->SetFocus();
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

void CFileMessage::EndModal(int retCode) {
  m_timer.Stop();
  wxDialog::EndModal(retCode);
}

void RunFileReadDialog(FileRead& read) {
  if (CFileMessage::s_readStarting) CFileMessage::s_readStarting(read);
  CFileMessage* shown = nullptr;
  tarvex::gui::RunModalWork({
      .work = [&read] { tarvex::readers::ReadFile(read); },
      .showModal =
          [&] {
            if (read.StartCode() == -1) return;
            CFileMessage dlg(nullptr);
            dlg.SetRead(&read);
            shown = &dlg;
            // The user's cancel drops the read also when it ended in the same moment.
            if (dlg.ShowModal() == wxID_CANCEL) read.Cancel(true);
            shown = nullptr;
          },
      .workEnded = [&shown] { if (shown) shown->Tick(); },
      // The dialog closed before the read ended: the reader stops at its next look.
      .closedEarly = [&read] { read.Cancel(true); },
  });
}
