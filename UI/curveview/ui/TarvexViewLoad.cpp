// The curve view: taking what an open read aside (instrument logs, saved logs, recordings, the
// document's data, a log fetched from an instrument's flash), its status panes, and releasing
// data.
#include <algorithm>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <wx/statusbr.h>

#include "curveview/ui/CurveViewRules.h"
#include "curveview/ui/TarvexView.h"

#include "foundation/AppMessages.h"
#include "platform/gui/AppMessage.h"
#include "curveview/ui/TarvexViewFlash.h"
#include "curveview/ui/TarvexViewSettings.h"
#include "curveview/ui/ViewGuard.h"
#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "document/TarvexDoc.h"
#include "import/ImportStrings.h"
#include "import/SavedLog.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/TarvexApp.h"

namespace {

constexpr unsigned kStrIdle = 57345;  // "就绪": the first status pane without a message

}  // namespace

void CTarvexView::StartBackgroundOverviews() {
  if (m_overviews.Empty()) return;
  const int run = ++m_overviewRun;
  m_overviews.Start(
      [this, run] {
        CallAfter([this, run] {
          if (run == m_overviewRun) viewguard::Run("OnOverviewColumnsReady", [this] { ShowOverviewColumns(); });
        });
      },
      [this, run] {
        CallAfter([this, run] {
          if (run == m_overviewRun) viewguard::Run("OnOverviewsReady", [this] { FinishOverviews(true); });
        });
      },
      wxGetApp().OverviewWorkers(BackgroundOverviews::DefaultWorkers()));
}

void CTarvexView::StopOverviews() {
  ++m_overviewRun;
  m_overviews.Clear();
  m_state.DropPendingOverviews();
}

void CTarvexView::RedrawWave() {
  if (!m_state.Kind().waveforms) return;
  // Behind another tab the exact picture is drawn when the view is shown.
  if (IsShownOnScreen())
    DrawWaveView();
  else
    m_fittedSize = wxSize();  // made for no size: drawn when painted next
}

void CTarvexView::ShowOverviewColumns() {
  if (m_overviews.Empty()) return;
  if (m_state.ShowOverviewColumns(m_overviews, ClientBand())) RedrawWave();
}

void CTarvexView::FinishOverviews(bool redraw) {
  if (m_overviews.Empty()) return;
  ++m_overviewRun;
  const bool changed = m_state.TakeOverviews(m_overviews, ClientBand(), m_sideBySide);
  m_overviews.Clear();
  if (redraw && changed) RedrawWave();
}

bool CTarvexView::CloseChangedRecordings() {
  const std::span<const CurveRecording> open = std::as_const(m_state).Recordings();
  if (std::none_of(open.begin(), open.end(), [](const CurveRecording& r) { return r.FileChanged(); })) return false;
  // No overview worker reads a recording that goes, nor is taken over for another.
  StopOverviews();
  const std::vector<std::string> closed = m_state.CloseChangedRecordings();
  std::string text;
  for (const std::string& file : closed) text += (text.empty() ? "" : "\n") + std::string(tarvex::import::kTextRecordingChanged) + file;
  m_displayBitmap.reset();
  m_curveBitmap.reset();
  if (m_state.Kind().Curves()) DrawShownCurves();
  AfterTake();
  FollowReadMessage();
  Refresh(false);
  DocMessageBox(text);
  return true;
}

void CTarvexView::BeforeTake() {
  // A log still coming from an instrument's flash is not shown over what opens now.
  if (m_flashLogRunner) m_flashLogRunner->Stop();
  CChildFrame* frame = GetParentFrame();
  // The view's window comes to the front. The active one is not activated again: its
  // activation would arrange the panes for what the view showed, and the take arranges them
  // for what it shows now.
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (frame && (!main || main->GetActiveChildFrame() != frame)) frame->ActivateFrame();
  // No overview worker reads a copy that the take lets go of.
  StopOverviews();
  m_displayBitmap.reset();
  m_curveBitmap.reset();
  m_docPicture.reset();
}

void CTarvexView::AfterTake() {
  if (CChildFrame* frame = GetParentFrame()) frame->UpdateFrameTitle();
}

std::string CTarvexView::Caption() const {
  return m_state.ShowsDocData() ? std::string() : m_state.FileCaption();
}

CurveSettings CTarvexView::StartSettings() {
  CurveSettings settings;
  ReadCurveSettings(TarvexViewSettingsPath(), settings);
  return settings;
}

void CTarvexView::TakeRead(CurveRead read) {
  std::visit(
      [this](auto&& taken) {
        using Read = std::decay_t<decltype(taken)>;
        if constexpr (std::is_same_v<Read, CurveLogRead>) TakeLogRead(std::move(taken));
        if constexpr (std::is_same_v<Read, CurveRecordingRead>) TakeRecordingRead(std::move(taken));
        if constexpr (std::is_same_v<Read, CurveFetchRead>) TakeFetchRead(taken);
        if constexpr (std::is_same_v<Read, CurveDocRead>) ShowDocData(taken.mode);
      },
      read);
}

void CTarvexView::TakeFetchRead(const CurveFetchRead& read) {
  // Fetched from the instrument's flash and taken whole once every page is read. A view that
  // shows a file keeps showing it meanwhile (a fetch that fails leaves it so); an empty one
  // waits for the log under its name.
  if (m_flashLogRunner) m_flashLogRunner->Stop();
  if (m_state.Kind().empty) {
    BeforeTake();
    m_state.BeginFetch(read.path, GetFileNameFromPath(read.path));
    AfterTake();
    Refresh(false);
  }
  ReadInstrumentFile(read.path, read.instrument);
}

void CTarvexView::TakeLogRead(CurveLogRead read) {
  BeforeTake();
  m_state.TakeLog(read.path, GetFileNameFromPath(read.path), std::move(read.slots), std::move(read.recordings),
                  read.instrument, read.savedLog, read.settings);
  AfterTake();
  ArrangeFrameBeforePicture(PANE_LAYOUT_PROPERTIES);
  m_state.ShowLogAfresh(ClientBand(), m_sideBySide);
  FittedNow();  // the columns and the picture are made for this size now
  DrawAllCurves();
}

void CTarvexView::ArrangeFrameBeforePicture(int paneLayout) {
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main) return;
  // The panes take their places now, not once the step is over: the picture is made for the
  // size the view keeps (the caller fits it to that size; the size this gives it is not
  // followed again).
  SendAppMessage(main, WM_SKIN_CHANGED, paneLayout, 0);
  main->ApplyPaneLayout();
  // The grid of a view behind another tab is not this view's.
  if (main->GetActiveChildFrame() == GetParentFrame()) main->UpdatePropertyGridContentNow(this);
}

std::string CTarvexView::RecordingRateText() const {
  // Without a recording the pane says nothing (never the rate of a recording shown before).
  if (m_state.ShowsDocData()) return std::string();
  if (m_state.HasRecordings() && m_state.Recordings().front().left.samples.m_sampleCount > 0)
    return CMainFrame::FormatSampleRate(m_state.GetFirstChannelRate());
  return std::string();
}

void CTarvexView::FollowReadMessage() {
  // A read's message in the first pane tells of what the active view shows only while it shows
  // it: once the document's data took the place of the recording or log read (or the recording
  // was closed for its file changed), the pane is idle again. Any other message stays.
  using namespace tarvex::import;
  CMainFrame* main = wxGetApp().GetMainFrame();
  wxStatusBar* bar = main ? main->GetStatusBar() : nullptr;
  if (!bar || bar->GetFieldsCount() == 0 || main->GetActiveChildFrame() != GetParentFrame()) return;
  const std::string text = bar->GetStatusText(0).utf8_string();
  if ((text == LoadStr(kStrWaveReadOk) && !m_state.HasRecordings()) ||
      (text == LoadStr(kStrLogReadOk) && !m_state.Kind().levels))
    SetStatus(0, LoadStr(kStrIdle));
}

void CTarvexView::WriteStatusPanes() {
  SetStatus(2, m_state.TimeAxisText());
  SetStatus(3, RecordingRateText());
}

void CTarvexView::ShowStatusPanes() {
  // The panes tell what the active view shows; a view behind another leaves them alone. A
  // pane is written only when its text changes (each write restarts the status countdown).
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main || main->GetActiveChildFrame() != GetParentFrame()) return;
  wxStatusBar* bar = main->GetStatusBar();
  const std::string texts[2] = {m_state.TimeAxisText(), RecordingRateText()};
  for (int pane : {2, 3}) {
    const std::string& text = texts[pane - 2];
    if (!bar || pane >= bar->GetFieldsCount() || bar->GetStatusText(pane).utf8_string() != text)
      SetStatus(pane, text);
  }
}

SavedLogView CTarvexView::GetSavedLogView() {
  SavedLogView v;
  if (CChildFrame* frame = GetParentFrame()) v.frameTitle = frame->GetTitle().utf8_string();
  std::array<const NoiseData*, 8> channels{};
  // The channels are written as shown, with the view's edits.
  for (std::size_t i = 0; i < 8; ++i) {
    const CurveLogSlot& slot = m_state.LogSlots()[i];
    channels[i] = &slot.channel;
    if (slot.channel.m_sampleCount > 0) {
      v.shown[i] = &slot.copy.Data();
      // The rows carry the times they were recorded at; the last shown channel's are written.
      const NoiseViewData* copy = &slot.copy;
      v.recordedRow = [copy](std::int64_t a) { return copy->RecordedRow(a); };
    }
  }
  v.logSlots = SavedLogChannels(channels);
  v.settings = m_state.Settings();
  for (const NoiseViewData& copy : m_state.LogCopies()) v.dataDeleted = v.dataDeleted || copy.TimeAxisMode() == 1;
  for (const CurveRecording& r : m_state.Recordings())
    v.wavs.push_back({&r.left.samples, r.file, &r.left.copy.Data(), r.left.copy.PlacedStart()});
  return v;
}

void CTarvexView::TakeRecordingRead(CurveRecordingRead read) {
  BeforeTake();
  m_state.TakeRecording(GetFileNameFromPath(read.path), std::move(read.recording), read.instrument);
  AfterTake();
  // The open re-ran the frame's activation while the view was still empty, which closed the
  // properties and the bars; a shown recording has them as a shown log does, in their places
  // before its columns are made for the size the view keeps.
  ArrangeFrameBeforePicture(PANE_LAYOUT_PROPERTIES);
  m_state.ShowRecordingAfresh(ClientBand(), read.levelMeter, m_overviews);
  // The overview workers read the exact picture from now on. The first picture from part of
  // the samples is made in a step of its own, unless the exact one came first.
  StartBackgroundOverviews();
  FittedNow();  // the columns and the picture are made for this size now
  if (!m_state.OverviewsPending()) {
    DrawWaveView();
    return;
  }
  // The picture follows in steps of its own, each a part of it, before the window's next
  // frame: its axes and bands (the columns are still to come), then the first picture read and
  // drawn with its curves. Meanwhile the window has an empty picture of its size (a paint that
  // found none would draw the whole of it in the paint's step). The axes' step finds nothing
  // to do once the view has begun a picture of its own since (a new size, the exact picture).
  BandRect r;
  NewCurveBitmap(r);
  ShowPicture();
  std::vector<std::function<void()>> steps;
  steps.push_back([this, picture = m_picturesBegun] {
    viewguard::Run("WavePicture", [this, picture] {
      if (picture == m_picturesBegun && m_state.Kind().waveforms) DrawWaveView();
    });
  });
  steps.push_back([this] {
    viewguard::Run("FirstPicture", [this] {
      if (!m_state.OverviewsPending() || !m_state.Kind().waveforms) return;
      if (m_state.BuildFirstPictures(ClientBand(), m_sideBySide)) RedrawWave();
    });
  });
  RunInStepsOfTheirOwn(this, std::move(steps), StepOrder{});
}

void CTarvexView::ShowDocData(CurveContent mode) {
  // Nothing of the files shown before stays behind the document's records: the log slots,
  // the recordings with their overview files, the events.
  BeforeTake();
  m_state.ShowDocument(mode);
  AfterTake();
  FollowReadMessage();
  Refresh(false);
}

void CTarvexView::ReadInstrumentFile(const std::string& path, int index) {
  if (!m_flashLogRunner) m_flashLogRunner = std::make_unique<FlashLogDownloadRunner>(*this);
  m_flashLogRunner->Start(path, index);
}

bool CTarvexView::ShowFlashLogData(const std::string& path, std::array<NoiseData, 8> channels, int instrument) {
  // The log read whole from the instrument's flash: shown as one read from its disk.
  std::optional<CurveRead> read = ReadLoadedLog(path, std::move(channels), instrument, false);
  if (!read) return false;
  TakeRead(std::move(*read));
  return true;
}

void CTarvexView::FreeLogData() {
  try {
    m_state.FreeLogData();
  } catch (const std::exception& e) {
    ReportFailure("FreeLogData", &e);
  }
}

void CTarvexView::FreeWaveData() {
  try {
    StopOverviews();
    m_state.FreeWaveData();
  } catch (const std::exception& e) {
    ReportFailure("FreeWaveData", &e);
  }
}

void CTarvexView::FreeEventData() { m_state.FreeEventData(); }
