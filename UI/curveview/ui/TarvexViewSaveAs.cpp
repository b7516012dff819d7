// The curve view's Save As: its recording as a WAV file, or its level channels as a saved log
// (with copies of its recordings into a new folder when it shows both).
#include "curveview/ui/TarvexView.h"
#include "platform/gui/FileDialogs.h"
#include "document/DocServices.h"
#include "document/TarvexDoc.h"
#include "import/SavedLog.h"
#include "shell/ChildFrame.h"

namespace {

// The file the view shows: its log, else its first recording.
std::string OpenFileOf(const CTarvexView& view) {
  if (!view.State().LogPath().empty()) return view.State().LogPath();
  return view.State().ShownFile();
}

// Shown for a view without anything to save (the text the command asked for had none).
constexpr const char* kNothingToSave = "没有可保存的数据";

}  // namespace

void CTarvexView::OnFileSaveAs() {
  CTarvexDoc* doc = GetDocument();
  if (doc == nullptr) return;
  // A recording another program changed is closed, never saved short.
  if (CloseChangedRecordings()) return;
  if (m_state.Kind().waveforms) {
    if (!m_state.HasRecordings() || m_state.Recordings()[0].left.samples.m_sampleCount <= 0) {
      DocMessageBox(kNothingToSave);
      return;
    }
    const auto path = tarvex::gui::ChooseSavePath(
        {this, "", "", "Saved File (*wav)|*.wav;*.WAV;*.Wav", "wav", OpenFileOf(*this), ""});
    if (!path) return;
    // What the view shows is written: its deleted ranges stay deleted.
    const RecordingChannel& first = m_state.Recordings()[0].left;
    SaveShownRecording(*path, &first.copy.Data(), first.samples, first.copy.PlacedStart());
    return;
  }
  if (!m_state.Kind().levels) {
    DocMessageBox("暂不支持此数据文件类型");
    return;
  }
  int levels = 0;
  for (const NoiseData& d : m_state.LogChannels()) levels += d.m_sampleCount > 0 ? 1 : 0;
  const int wavs = static_cast<int>(m_state.Recordings().size());
  SavedLogView saved = GetSavedLogView();
  if (levels == 0 && wavs == 0) {
    DocMessageBox(kNothingToSave);
  } else if (levels > 0 && wavs == 0) {
    // A saved log keeps the extension File Open knows it by.
    const auto path = tarvex::gui::ChooseSavePath(
        {this, "", saved.frameTitle, "Log File (*.log)|*.log;*.LOG;*.Log", "log", OpenFileOf(*this), ""});
    if (!path) return;
    SaveLogFile(*path, saved);
  } else if (levels > 0) {
    const auto folder = tarvex::gui::ChooseSaveFolder(this, OpenFileOf(*this));
    if (!folder) return;
    SaveLogToFolder(*folder, saved);
  }
}
