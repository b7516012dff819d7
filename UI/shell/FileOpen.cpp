// File Open of the main window: the file dialog, and where each kind of file goes. Files named
// on the command line, handed over by a second start or dropped on the window go the same way.
#include <algorithm>
#include <cctype>

#include <wx/filedlg.h>

#include "import/OpenDataFile.h"
#include "platform/gui/FileDialogs.h"
#include "import/ui/FileMessage.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/RecentFiles.h"
#include "shell/TarvexApp.h"
#include "shell/TypeSelect.h"
#include "shell/ViewRegistry.h"
#include "platform/text/TextCodec.h"

namespace {

// The instrument dialogs and the file-reading dialog of a data file's open.
class DataOpenUi : public IDataOpenUi {
 public:
  explicit DataOpenUi(wxWindow* parent) : m_parent(parent) {}
  bool ChooseTextInstrument(int& choice) override {
    CCTypeSelect select(m_parent);
    if (select.ShowModal() != wxID_OK) return false;
    choice = select.Choice();
    return true;
  }
  bool ChooseNxInstrument(int& code) override {
    CCTypeSelect2 select(m_parent);
    if (select.ShowModal() != wxID_OK) return false;
    code = select.Choice();
    return true;
  }
  void RunFileRead(FileRead& read) override { RunFileReadDialog(read); }

 private:
  wxWindow* m_parent;
};

}  // namespace

// The file types of the dialog: first every kind of file that File Open reads (the saved logs
// and recordings, the instruments' data files, their text exports and the workbooks), then
// the saved files alone, then every file. GTK matches patterns with case, so every usual
// spelling of each extension is listed: names match without case, as they did where the
// program began.
const char* const CMainFrame::kOpenFilter =
    "数据文件 (*.log;*.wav;*.NX;*.txt;*.xls;*.xlsx)|*.log;*.LOG;*.Log;*.wav;*.WAV;*.Wav;*.NX;*.nx;*.Nx;"
    "*.txt;*.TXT;*.Txt;*.xls;*.XLS;*.Xls;*.xlsx;*.XLSX;*.Xlsx|"
    "Saved File (*.log;*.wav;*.NX);|*.log;*.LOG;*.Log;*.wav;*.WAV;*.Wav;*.NX;*.nx;*.Nx|"
    "所有文件 (*.*)|*";

void CMainFrame::OnFileOpen() {
  std::string chosen;
  // The toolkit's chooser takes long to tear down: closed, it is destroyed when the program is
  // next idle (while a log is read, say), not in the step that opens the file.
  auto* dialog = new wxFileDialog(this, wxString::FromUTF8("打开"), wxString(), wxString(),
                                  wxString::FromUTF8(kOpenFilter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  CTarvexDoc* open = GetActiveDocument();
  if (tarvex::gui::ShowFileDialog(*dialog, open ? open->GetPathName() : std::string()) == wxID_OK)
    chosen = dialog->GetPath().utf8_string();
  dialog->Destroy();
  if (!chosen.empty()) OpenMeasurementFile(chosen);
  UpdatePropertyGridContentLater();
}

bool CMainFrame::OpenMeasurementFile(const std::string& path, tarvex::shell::HeldContent held) {
  using tarvex::shell::HeldContent;
  using tarvex::text::EndsWithNoCase;
  const bool byName = held == HeldContent::Other;
  // A file enters the desktop's recently used files once it is read, here alone: the curve
  // view answers an open message with 1 when it took the file and 0 when it refused it (after
  // saying why); a data file's read answers for itself.
  // The file dialogs start in its folder from then on, as after a file chosen in one (a file
  // named on the command line or by the desktop included).
  const auto recentWhenRead = [&path](bool read) {
    if (!read) return;
    tarvex::shell::AddToRecentFiles(path);
    tarvex::gui::RememberDialogFolder(path);
  };
  if (held == HeldContent::LevelLog || (byName && EndsWithNoCase(path, "LOG"))) {
    recentWhenRead(SendAppMessage(this, WM_OPEN_LOG_FILE, -1, reinterpret_cast<AppLParam>(&path)) != 0);
    return true;
  }
  if (held == HeldContent::Recording || (byName && EndsWithNoCase(path, "WAV"))) {
    int choice = -1;
    {
      CCTypeSelect1 select(this);
      if (select.ShowModal() == wxID_OK) choice = select.Choice();
    }
    if (choice >= 0) {
      // The second kind opens in the curve view; the document's own read of that kind reads
      // nothing, so it is not run and the document keeps what it holds.
      recentWhenRead(SendAppMessage(this, choice == 0 ? WM_OPEN_WAV_FILE : WM_OPEN_WAV_FILE_ALT, -1,
                                    reinterpret_cast<AppLParam>(&path)) != 0);
    }
    UpdatePropertyGridContentLater();
    return true;
  }
  // Every other file is read into the active document (a new one when there is none).
  CTarvexDoc* doc = FindActiveDocument();
  if (!doc) return false;
  DataOpenUi ui(this);
  const bool read = OpenDataFile(*doc, path, ui);
  recentWhenRead(read);
  if (!read) return true;
  // The active tab shows the data (a file list gives its tab to a curve view); after a run log,
  // each recording of the run opens in a document of its own (one that does not open is
  // refused with its reason and leaves no tab), once: a recording that a tab shows already
  // (the run log read again) is not opened a second time.
  SendAppMessage(this, WM_OPEN_DOC_DATA, -1, reinterpret_cast<AppLParam>(&path));
  for (const std::string& recording : RunRecordingsToOpen(*doc))
    if (!viewregistry::AnyViewShowsRecording(recording)) wxGetApp().OpenInNewDocument(WM_OPEN_WAV_FILE, -1, recording);
  return true;
}
