// The curve view's Save As: its recording as a WAV file, or its level channels as a saved log
// (with copies of its recordings into a new folder when it shows both).
#include <cctype>
#include <filesystem>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "curveview/ui/TarvexView.h"
#include "platform/gui/FileDialogs.h"
#include "document/DocServices.h"
#include "document/TarvexDoc.h"
#include "import/SavedLog.h"
#include "shell/ChildFrame.h"

namespace {

bool EndsWithWav(const std::string& path) {
  if (path.size() <= 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".WAV";
}

// The file the view shows: its log, else its first recording.
std::string OpenFileOf(const CTarvexView& view) {
  if (!view.m_logPath.empty()) return view.m_logPath;
  return view.m_wavFiles.empty() ? std::string() : view.m_wavFiles.front();
}

// Shown for a view without anything to save (the text the command asked for had none).
constexpr const char* kNothingToSave = "没有可保存的数据";

// A saved log's path as File Open takes it back: a name without an extension gets ".log".
// False when that makes the name of a file already there and the user keeps it (the file
// dialog asked only about the name typed).
bool SavedLogPath(std::string& path) {
  const std::filesystem::path p(path);
  if (!p.extension().empty()) return true;
  path += ".log";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  return DocMessageBox(path + " 已存在，要替换它吗？", mb::YESNO | mb::ICONQUESTION) == mb::IDYES;
}

}  // namespace

void CTarvexView::OnFileSaveAs() {
  CTarvexDoc* doc = GetDocument();
  if (doc == nullptr) return;
  if (m_viewMode == 3) {
    if (m_wavLeft.empty() || m_wavLeft[0].m_sampleCount <= 0) {
      DocMessageBox(kNothingToSave);
      return;
    }
    wxFileDialog dialog(this, wxString(), wxString(), wxString(),
                        "Saved File (*wav)|*.wav;*.WAV;*.Wav",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (tarvex::gui::ShowFileDialog(dialog, OpenFileOf(*this)) != wxID_OK) return;
    std::string path = dialog.GetPath().utf8_string();
    if (!EndsWithWav(path)) path += ".wav";
    // What the view shows is written: its deleted ranges stay deleted.
    const NoiseDataCore* shown = m_viewLeft.empty() ? nullptr : &m_viewLeft[0].m_data;
    SaveShownRecording(path, shown, m_wavLeft[0]);
    return;
  }
  if (m_viewMode != 2) {
    DocMessageBox("暂不支持此数据文件类型");
    return;
  }
  int levels = 0;
  for (const NoiseData& d : m_logData) levels += d.m_sampleCount > 0 ? 1 : 0;
  const int wavs = static_cast<int>(m_wavLeft.size());
  SavedLogView saved = GetSavedLogView();
  if (levels == 0 && wavs == 0) {
    DocMessageBox(kNothingToSave);
  } else if (levels > 0 && wavs == 0) {
    wxFileDialog dialog(this, wxString(), wxString(), wxString::FromUTF8(saved.frameTitle),
                        "Log File (*.log)|*.log;*.LOG;*.Log", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (tarvex::gui::ShowFileDialog(dialog, OpenFileOf(*this)) != wxID_OK) return;
    std::string path = dialog.GetPath().utf8_string();
    if (!SavedLogPath(path)) return;
    doc->SaveLogFile(path, saved);
  } else if (levels > 0) {
    wxDirDialog dialog(this, wxString(), wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (tarvex::gui::ShowDirDialog(dialog, OpenFileOf(*this)) != wxID_OK) return;
    doc->SaveLogToFolder(dialog.GetPath().utf8_string(), saved);
  }
}
