// The curve view: taking opened measurements (instrument logs, saved logs, recordings), the
// recordings that match a log, the display copies' first column data, and releasing data.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/statusbr.h>

#include "curveview/ui/CurveViewRules.h"
#include "curveview/ui/TarvexView.h"

#include "foundation/AppMessages.h"
#include "platform/gui/AppMessage.h"
#include "curveview/ui/TarvexViewFlash.h"
#include "curveview/ui/ViewGuard.h"
#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "document/TarvexDoc.h"
#include "import/ImportStrings.h"
#include "import/RecordingMatch.h"
#include "import/SavedLog.h"
#include "import/WavFileLoader.h"
#include "import/ui/InstrumentPane.h"
#include "platform/os/FindFiles.h"
#include "platform/sync/ModalWait.h"
#include "shell/ChildFrame.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/TarvexApp.h"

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

std::vector<CurveRecording> CTarvexView::RecordingsForLog(const std::string& path,
                                                          std::span<const CurveLogSlot> slots, int instrument) {
  int first = -1;
  for (int i = 0; i < int(slots.size()) && first < 0; ++i)
    if (slots[std::size_t(i)].channel.m_sampleCount > 0) first = i;
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (first < 0 || !main) return {};
  if (!main->SkipsLogOpenDialog()) {
    DialogLogOpenMode dialog(nullptr);
    dialog.SetChoices(main->OpensLogRecordings(), false);
    dialog.ShowModal();
    main->ChooseLogOpenMode(dialog.Open(), dialog.DontShow());
  }
  if (!main->OpensLogRecordings()) return {};
  return ReadLogRecordings(FindMatchingWavFiles(slots[std::size_t(first)].channel, path), slots, instrument);
}

bool CTarvexView::OpenLog(const std::string& path, int instrument) { return OpenLogRequest(path, instrument, false); }

bool CTarvexView::OpenLogRequest(const std::string& path, int instrument, bool savedLog) {
  WavFileLoader loader;
  int high = instrument, low = 0;
  // The log is read aside; the view takes it only once it is read whole, and shows what it
  // showed when it cannot be read.
  std::array<NoiseData, 8> channels;
  if (!loader.LoadInstrumentLog(path, channels.data(), &high, &low, instrument)) {
    if (instrument >= 0) {
      // Fetched from the instrument's flash and taken whole once every page is read. A view
      // that shows a file keeps showing it meanwhile (a fetch that fails leaves it so); an
      // empty one waits for the log under its name.
      if (m_flashLogRunner) m_flashLogRunner->Stop();
      if (m_state.Kind().empty) {
        BeforeTake();
        m_state.BeginFetch(path, GetFileNameFromPath(path));
        AfterTake();
        Refresh(false);
      }
      ReadInstrumentFile(path, instrument);
      return true;
    }
    return false;
  }
  return ShowLoadedLog(path, std::move(channels), instrument, savedLog);
}

bool CTarvexView::ShowLoadedLog(const std::string& path, std::array<NoiseData, 8> channels, int instrument,
                                bool savedLog, const CurveSettings* settings, bool fileCut) {
  std::array<CurveLogSlot, 8> slots;
  if (!CurveViewState::MakeLogSlots(std::move(channels), slots)) {
    DocMessageBox("分配窗口虚拟内存失败");
    return false;
  }
  // A file whose rows have a cut in them shows their times relative, as after a deletion
  // here, and absolute times are not offered.
  if (fileCut)
    for (CurveLogSlot& slot : slots) slot.copy.SetTimeAxisMode(1);
  // The recordings found for the log are read aside as well.
  std::vector<CurveRecording> recordings = RecordingsForLog(path, slots, instrument);

  BeforeTake();
  m_state.TakeLog(path, GetFileNameFromPath(path), std::move(slots), std::move(recordings), instrument, savedLog,
                  settings ? std::optional<CurveSettings>(*settings) : std::nullopt);
  AfterTake();
  ArrangeFrameBeforePicture(PANE_LAYOUT_PROPERTIES);
  m_state.ShowLogAfresh(ClientBand(), m_sideBySide);
  FittedNow();  // the columns and the picture are made for this size now
  DrawAllCurves();
  return true;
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

bool CTarvexView::OpenSavedLog(const std::string& path, int instrument) {
  // The saved log is read aside with its settings; the view takes both only once it is read
  // whole, and shows what it showed when it cannot be read.
  SavedLogRead read = ::OpenSavedLog(path, m_state.Settings());
  if (read.result == kSavedLogNotSavedLog) {
    // No saved log: the file is read as an instrument log.
    return OpenLogRequest(path, instrument, true);
  }
  if (read.result != kSavedLogRead) return false;
  return ShowLoadedLog(path, std::move(read.slots), instrument, true, &read.settings, read.deleted);
}

bool CTarvexView::OpenRecording(const std::string& path, int instrument, bool levelMeterLoader) {
  // The file is read before anything of the view changes: a recording the loader refuses
  // (its box has said why) leaves the view showing what it showed.
  NoiseData left;
  NoiseData right;
  WavFileLoader loader;
  const bool ok = levelMeterLoader ? loader.Load2(path, &left, &right, instrument) : loader.Load(path, &left, &right, instrument);
  if (!ok) {
    if (instrument >= 0) {
      // Fetched whole over the instrument's USB link; the copy then opens as a recording.
      if (CPanePropertyGrid* pane = CPanePropertyGrid::Get()) pane->ReadInstrumentRecording(path, instrument);
      return true;
    }
    return false;
  }
  // Its display copies are made aside too: a copy that cannot be made leaves the view as it was.
  std::vector<CurveRecording> opened(1);
  opened[0].file = path;
  opened[0].left.samples = std::move(left);
  if (right.m_sampleCount > 0) opened[0].right.emplace().samples = std::move(right);
  if (opened[0].right) opened[0].right->copy.SetFileChannel(2);  // maps the file copy of the first channel
  for (int c = 0; c < 2; ++c)
    if (RecordingChannel* channel = opened[0].Channel(c); channel && !channel->copy.SetData(channel->samples)) {
      DocMessageBox("分配窗口虚拟内存失败");
      return false;
    }
  BeforeTake();
  m_state.TakeRecording(GetFileNameFromPath(path), std::move(opened), instrument);
  AfterTake();
  // The open re-ran the frame's activation while the view was still empty, which closed the
  // properties and the bars; a shown recording has them as a shown log does, in their places
  // before its columns are made for the size the view keeps.
  ArrangeFrameBeforePicture(PANE_LAYOUT_PROPERTIES);
  m_state.ShowRecordingAfresh(ClientBand(), levelMeterLoader, m_overviews);
  // The overview workers read the exact picture from now on. The first picture from part of
  // the samples is made in a step of its own, unless the exact one came first.
  StartBackgroundOverviews();
  FittedNow();  // the columns and the picture are made for this size now
  if (!m_state.OverviewsPending()) {
    DrawWaveView();
    return true;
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
  return true;
}

void CTarvexView::ShowDocData(CurveContent mode) {
  // Nothing of the files shown before stays behind the document's records: the log slots,
  // the recordings with their overview files, the events.
  BeforeTake();
  m_state.ShowDocument(mode);
  AfterTake();
  Refresh(false);
}

std::vector<CurveRecording> CTarvexView::ReadLogRecordings(const std::vector<std::string>& files,
                                                           std::span<const CurveLogSlot> logSlots, int instrumentIndex) {
  int logSlot = -1;
  for (int i = 0; i < int(logSlots.size()) && logSlot < 0; ++i)
    if (logSlots[std::size_t(i)].channel.m_sampleCount > 0) logSlot = i;
  const size_t n = files.size();
  if (n == 0) return {};
  // The recordings are read aside and taken whole: a file that fails leaves none open.
  std::vector<CurveRecording> opened(n);
  for (size_t i = 0; i < n; ++i) {
    opened[i].file = files[i];
    opened[i].right.emplace();
  }
  // Each recording is read by the loader that its own header calls for.
  auto loadOne = [&opened, instrumentIndex](size_t i) {
    WavFileLoader loader;
    CurveRecording& r = opened[i];
    if (IsLevelMeterRecording(r.file))
      return loader.Load2(r.file, &r.left.samples, &r.right->samples, instrumentIndex);
    return loader.Load(r.file, &r.left.samples, &r.right->samples, instrumentIndex);
  };
  bool failed = false;
  if (n < 5) {
    for (size_t i = 0; i < n && !failed; ++i) failed = !loadOne(i);
  } else {
    // One progress dialog: each file's own load reports into it.
    tarvex::sync::RunModalWait(LoadStr(4176), [&](tarvex::sync::ProgressSink& sink) {
      sink.SetCaption(LoadStr(4176));
      for (size_t i = 0; i < n && !failed; ++i) {
        tarvex::sync::NestedProgressRange range(int(i * 100 / n), int((i + 1) * 100 / n));
        failed = !loadOne(i);
        if (!failed) sink.SetPercent(int(i * 100 / n));
      }
    });
  }
  if (failed) {
    for (CurveRecording& r : opened) {
      r.left.samples.ClearSamples();
      r.right->samples.ClearSamples();
    }
    DocMessageBox(LoadStr(4026));
    return {};
  }
  const bool anyRight = std::any_of(opened.begin(), opened.end(),
                                    [](const CurveRecording& r) { return r.right->samples.m_sampleCount > 0; });
  if (!anyRight)
    for (CurveRecording& r : opened) r.right.reset();
  auto logs = [&logSlots](int slot) -> const NoiseData& { return logSlots[std::size_t(slot)].channel; };
  // The recordings take the log's offset before their copies are made, so that the copies
  // (and the times they tell) start from it.
  if (logSlot >= 0 && opened[0].left.samples.m_startTime == logs(logSlot).m_startTime) {
    const float offset = logs(logSlot).m_offset;
    ForEachChannel(opened, [offset](RecordingChannel& c, size_t, int) { c.samples.m_offset = offset; });
  }
  // Recordings saved beside a log that kept its cut tell, through it, when their samples
  // behind each seam were recorded.
  if (logSlot >= 0)
    ForEachChannel(opened, [&](RecordingChannel& c, size_t, int) { NoiseViewData::TakeFileCut(c.samples, logs(logSlot)); });
  // The copies are made in place, the first channels first: the second channel's copies are
  // marked channel 2 before they are made, so that each maps the file copy its first channel
  // made rather than copying the file again.
  ForEachChannel(opened, [&](RecordingChannel& c, size_t, int channel) {
    if (channel == 1) c.copy.SetFileChannel(2);
    NoiseViewData::ClipWaveToLogRange(c.copy, c.samples, logSlots);
  });
  return opened;
}

std::vector<std::string> CTarvexView::FindMatchingWavFiles(const NoiseData& logChannel, const std::string& logPath) {
  const size_t cut = logPath.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string(".") : logPath.substr(0, cut + 1);
  std::vector<tarvex::os::FoundFile> files = tarvex::os::FindFiles(folder, "*.WAV");
  if (files.empty()) return {};
  std::vector<std::string> found;
  tarvex::sync::RunModalWait(LoadStr(4134), [&](tarvex::sync::ProgressSink& sink) {
    found = RecordingsOfSpan(files, logChannel.m_startTime, logChannel.m_endTime,
                             [&sink, &files](const std::string& path, int read) {
                               sink.SetPercent(int(read * 100 / std::int64_t(files.size())));
                               sink.SetCaption("Searching match file:" + path);
                             });
  });
  return found;
}

void CTarvexView::ReadInstrumentFile(const std::string& path, int index) {
  if (!m_flashLogRunner) m_flashLogRunner = std::make_unique<FlashLogDownloadRunner>(*this);
  m_flashLogRunner->Start(path, index);
}

bool CTarvexView::ShowFlashLogData(const std::string& path, std::array<NoiseData, 8> channels, int instrument) {
  // The log read whole from the instrument's flash: shown as one read from its disk.
  return ShowLoadedLog(path, std::move(channels), instrument, false);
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
