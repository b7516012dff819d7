// The curve view: taking opened measurements (instrument logs, saved logs, recordings), the
// recordings that match a log, the display copies' first column data, and releasing data.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "curveview/ui/CurveViewRules.h"
#include "curveview/ui/TarvexView.h"
#include "curveview/ui/TarvexViewFlash.h"
#include "curveview/ui/ViewGuard.h"
#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "document/TarvexDoc.h"
#include "import/RecordingMatch.h"
#include "import/SavedLog.h"
#include "import/WavFileLoader.h"
#include "import/ui/InstrumentPane.h"
#include "platform/os/FindFiles.h"
#include "platform/sync/ModalWait.h"
#include "shell/ChildFrame.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

namespace {

std::string PathOf(AppLParam lParam) {
  const auto* p = reinterpret_cast<const std::string*>(lParam);
  return p ? *p : std::string();
}

// The display state of a copy back to the full, unzoomed view.
void ClearViewState(NoiseViewData& v) {
  v.m_cutLeft = v.m_cutRight = 0.0f;
  v.m_plotWidth = 0;
  v.m_yMaxExtent = v.m_yMinExtent = 0;
  v.m_yZoomLevel = 0;
  v.m_dragging = v.m_selecting = false;
  v.m_dragAnchorX = 0.0f;
  v.m_selStart = v.m_selEnd = 0.0f;
  v.m_cursorPos = 0.0f;
}

}  // namespace

void CTarvexView::ResetWaveView(NoiseViewData& view, const BandRect& band, int bytesPerSample) {
  ClearViewState(view);
  WaveValueRange(bytesPerSample, view.m_yMinExtent, view.m_yMaxExtent);
  view.ResizePlot(band);
}

void CTarvexView::ResetLogViews(const BandRect& band) {
  std::vector<NoiseViewData*> logs;
  for (NoiseViewData& v : m_logView) {
    ClearViewState(v);
    v.m_yMaxExtent = 0;
    v.m_yMinExtent = 200;
    v.ResizePlot(band);
    logs.push_back(&v);
  }
  NoiseViewData::BuildColumnDataOf(m_sideBySide, logs, band, 1);
  for (NoiseViewData& v : m_logView)
    if (v.StoreCount() > 0) RoundLevelRange(v);
}

void CTarvexView::RebuildLog(NoiseViewData& view, const BandRect& band) {
  view.BuildColumnData(band, 1);
}

void CTarvexView::RebuildWave(NoiseViewData& view, NoiseZipData* zip, const BandRect& band) {
  view.BuildWaveColumns(band, zip && zip->IsOpen() ? zip : nullptr, m_sideBySide);
}

void CTarvexView::RunSetViewData(const BandRect& band, int kind) {
  tarvex::sync::RunModalWait(LoadStr(4134), [this, band, kind](tarvex::sync::ProgressSink& sink) {
    auto pass = [&](std::vector<NoiseViewData>& views, std::vector<NoiseZipData>& zips, int channel) {
      const size_t n = views.size();
      for (size_t i = 0; i < n; ++i) {
        NoiseZipData* zip = i < zips.size() ? &zips[i] : nullptr;
        if (kind == 0) {
          RebuildWave(views[i], zip, band);
        } else if (kind == 1) {
          if (views[i].StoreCount() >= NoiseViewData::kOverviewVisibleSamples && zip &&
              i < m_wavFiles.size()) {
            tarvex::sync::NestedProgressRange range(int(i * 100 / n), int((i + 1) * 100 / n));
            views[i].BuildOverview(band, *zip, m_wavFiles[i], channel);
          } else {
            views[i].BuildColumnData(band, 0);
          }
        }
        sink.SetPercent(int(i * 100 / n));
      }
    };
    if (kind != 0 && kind != 1) return;
    sink.SetCaption(LoadStr(4174));
    pass(m_viewLeft, m_zipLeft, 0);
    sink.SetCaption(LoadStr(4175));
    pass(m_viewRight, m_zipRight, 1);
  });
}

void CTarvexView::RebuildAllWaves(const BandRect& band, int kind) {
  if (m_viewLeft.size() >= 5) {
    RunSetViewData(band, kind);
    return;
  }
  for (size_t i = 0; i < m_viewLeft.size(); ++i)
    RebuildWave(m_viewLeft[i], i < m_zipLeft.size() ? &m_zipLeft[i] : nullptr, band);
  for (size_t i = 0; i < m_viewRight.size(); ++i)
    RebuildWave(m_viewRight[i], i < m_zipRight.size() ? &m_zipRight[i] : nullptr, band);
}

void CTarvexView::BuildWaveColumnsAfterLoad(const BandRect& band) {
  if (m_viewLeft.size() >= 5) {
    RunSetViewData(band, 1);
    return;
  }
  auto build = [&](std::vector<NoiseViewData>& views, std::vector<NoiseZipData>& zips, int channel) {
    for (size_t j = 0; j < views.size(); ++j) {
      if (views[j].StoreCount() >= NoiseViewData::kOverviewVisibleSamples && j < zips.size() &&
          j < m_wavFiles.size())
        views[j].BuildOverview(band, zips[j], m_wavFiles[j], channel);
      else
        views[j].BuildColumnData(band, 0);
    }
  };
  build(m_viewLeft, m_zipLeft, 0);
  build(m_viewRight, m_zipRight, 1);
}

void CTarvexView::StartBackgroundOverviews() {
  if (m_overviews.Empty()) return;
  const int run = ++m_overviewRun;
  m_overviews.Start([this, run] {
    CallAfter([this, run] {
      if (run == m_overviewRun) viewguard::Run("OnOverviewsReady", [this] { FinishOverviews(true); });
    });
  });
}

void CTarvexView::StopOverviews() {
  ++m_overviewRun;
  m_overviews.Clear();
  for (auto* views : {&m_viewLeft, &m_viewRight})
    for (NoiseViewData& v : *views) v.m_overviewPending = false;
}

void CTarvexView::FinishOverviews(bool redraw) {
  if (m_overviews.Empty()) return;
  ++m_overviewRun;
  const BandRect r = ClientBand();
  auto finish = [&](std::vector<NoiseViewData>& views, std::vector<NoiseZipData>& zips, int channel) {
    if (views.empty() || !views[0].m_overviewPending) return;
    NoiseViewData& v = views[0];
    v.m_overviewPending = false;
    if (zips.empty() || m_wavFiles.empty()) return;
    NoiseZipData& zip = zips[0];
    BandRect made;
    if (m_overviews.Take(channel, zip, v.m_intColumns, made)) {
      v.m_floatColumns.Reset(PlotWidthOf(made));
    } else {
      // Stopped before the end or the file could not be read: built as before a first picture.
      made = r;
      v.BuildOverview(r, zip, m_wavFiles[0], channel);
    }
    // The full-width columns stand when the copy still shows its whole length in that band.
    const bool same = made.left == r.left && made.top == r.top && made.right == r.right &&
                      made.bottom == r.bottom;
    if (!same || v.m_cutLeft != 0.0f || v.m_cutRight != 0.0f) v.BuildWaveColumns(r, &zip, m_sideBySide);
  };
  finish(m_viewLeft, m_zipLeft, 0);
  finish(m_viewRight, m_zipRight, 1);
  m_overviews.Clear();
  if (redraw && m_viewMode == 3) {
    // Behind another tab the exact picture is drawn when the view is shown.
    if (IsShownOnScreen())
      DrawWaveView();
    else
      m_fitPending = true;
  }
}

void CTarvexView::CommonOpenSteps(const std::string& path, bool log) {
  // A log still coming from an instrument's flash is not shown over what opens now.
  if (m_flashLogRunner) m_flashLogRunner->Stop();
  CChildFrame* frame = GetParentFrame();
  // The view's window comes to the front. The active one is not activated again: its
  // activation would arrange the panes for the empty view, and the open arranges them for
  // what it shows.
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (frame && (!main || main->GetActiveChildFrame() != frame)) frame->ActivateFrame();
  // What the view shows after an open belongs to the files of that open: a log comes with
  // the recordings found for it or with none, a recording alone. Nothing of the file shown
  // before stays (its recordings, their overviews, its events).
  if (log) FreeLogData();
  FreeWaveData();
  m_fileCaption = GetFileNameFromPath(path);
  if (frame) frame->UpdateFrameTitle();
  if (log) m_logPath = path;
  m_displayBitmap.reset();
  m_curveBitmap.reset();
}

std::string CTarvexView::Caption() const {
  return m_viewMode == 5 || m_viewMode == 6 ? std::string() : m_fileCaption;
}

// A failed open: nothing is shown, the view stays usable.
static void ClearAfterFailure(CTarvexView& view) {
  view.FreeLogData();
  view.FreeWaveData();
  view.m_viewMode = 0;
  view.m_sourceDevice = -1;
  view.m_curveBitmap.reset();
  view.m_displayBitmap.reset();
  view.Refresh(false);
}

void CTarvexView::RunLogOpenModeStep(int firstSlot, int instrumentIndex) {
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main) return;
  if (main->m_skipDialog == 0) {
    DialogLogOpenMode dialog(nullptr);
    dialog.m_open = main->m_openWav != 0;
    dialog.m_dontShow = main->m_skipDialog != 0;
    dialog.ShowModal();
    main->m_openWav = dialog.m_open ? 1 : 0;
    main->m_skipDialog = dialog.m_dontShow ? 1 : 0;
  }
  if (main->m_openWav) {
    FindMatchingWavFiles(m_logData[firstSlot], m_logPath);
    LoadWavFiles(instrumentIndex);
  } else if (!m_wavFiles.empty()) {
    m_wavFiles.clear();
  }
}

AppResult CTarvexView::OnOpenLogFile(AppWParam wParam, AppLParam lParam) {
  const std::string path = PathOf(lParam);
  const int instrument = int(wParam);
  m_logOpenedAsSavedLog = false;
  CommonOpenSteps(path, true);
  WavFileLoader loader;
  int high = instrument, low = 0;
  if (!loader.LoadInstrumentLog(path, m_logData.data(), &high, &low, instrument)) {
    ClearAfterFailure(*this);
    if (instrument >= 0) {
      ReadInstrumentFile(path, instrument);
      return 1;
    }
    return 0;
  }
  return ShowLoadedLog(instrument);
}

AppResult CTarvexView::ShowLoadedLog(int instrument) {
  for (int i = 0; i < 8; ++i) {
    m_logView[i].ReleaseSamples();
    if (m_logData[i].m_sampleCount > 0 && !m_logView[i].SetData(m_logData[i])) {
      DocMessageBox("分配窗口虚拟内存失败");
      ClearAfterFailure(*this);
      return 0;
    }
  }
  int first = -1;
  for (int i = 0; i < 8 && first < 0; ++i)
    if (m_logData[i].m_sampleCount > 0) first = i;
  if (first >= 0) RunLogOpenModeStep(first, instrument);

  BandRect r = ClientBand();
  for (size_t j = 0; j < m_viewLeft.size(); ++j)
    ResetWaveView(m_viewLeft[j], r, m_viewLeft[j].m_data.m_bytesPerSample);
  for (size_t j = 0; j < m_viewRight.size(); ++j)
    ResetWaveView(m_viewRight[j], r, m_viewRight[j].m_data.m_bytesPerSample);
  BuildWaveColumnsAfterLoad(r);
  ResetLogViews(r);
  m_sourceDevice = instrument;
  m_viewMode = 2;
  DrawAllCurves();
  if (CMainFrame* main = wxGetApp().GetMainFrame()) SendAppMessage(main, WM_SKIN_CHANGED, 1, 0);
  UpdateGrid();
  ShowStatusPanes();
  return 1;
}

std::string CTarvexView::RecordingRateText() const {
  // Without a recording the pane says nothing (never the rate of a recording shown before).
  if (m_viewMode == 5 || m_viewMode == 6) return std::string();
  if (!m_wavLeft.empty() && m_wavLeft.front().m_sampleCount > 0)
    return CMainFrame::FormatSampleRate(m_wavLeft.front().m_sampleRate);
  return std::string();
}

void CTarvexView::ShowStatusPanes() {
  SetStatus(2, TimeAxisText());
  SetStatus(3, RecordingRateText());
}

SavedLogView CTarvexView::GetSavedLogView() {
  SavedLogView v;
  if (CChildFrame* frame = GetParentFrame()) v.frameTitle = frame->GetTitle().utf8_string();
  v.logSlots = m_logData.data();
  // The channels are written as shown, with the view's edits.
  for (int i = 0; i < 8; ++i)
    if (m_logData[i].m_sampleCount > 0) {
      v.shown[i] = &m_logView[i].m_data;
      // The rows carry the times they were recorded at; the last shown channel's are written.
      const NoiseViewData* copy = &m_logView[i];
      v.recordedRow = [copy](std::int64_t a) { return copy->RecordedRow(a); };
    }
  SavedLogSettings& s = v.settings;
  s.colours = m_curveColour;
  s.curveType = m_curveKind;
  s.aggregation = m_displayMode;
  s.timeType = m_xAxisMode;
  s.limitLevel = m_criterionLevel;
  s.exchangeRate = m_exchangeRate;
  s.duration = m_eventMinDuration;
  s.minThreshold = m_eventMinLevel;
  s.weighting = m_statChannel;
  s.thresholdCode = m_thresholdChoice;
  for (const NoiseViewData& copy : m_logView) s.dataDeleted = s.dataDeleted || copy.m_timeAxisMode == 1;
  for (size_t i = 0; i < m_wavLeft.size() && i < m_wavFiles.size(); ++i)
    v.wavs.push_back({&m_wavLeft[i], m_wavFiles[i], i < m_viewLeft.size() ? &m_viewLeft[i].m_data : nullptr,
                      i < m_viewLeft.size() ? m_viewLeft[i].PlacedStart() : m_wavLeft[i].m_startTime});
  return v;
}

void CTarvexView::SetSavedLogSettings(const SavedLogSettings& s) {
  m_curveColour = s.colours;
  m_curveKind = s.curveType;
  m_displayMode = s.aggregation;
  m_xAxisMode = s.timeType;
  m_criterionLevel = s.limitLevel;
  m_exchangeRate = s.exchangeRate;
  m_eventMinDuration = s.duration;
  m_eventMinLevel = s.minThreshold;
  m_statChannel = s.weighting;
  m_thresholdChoice = s.thresholdCode;
}

AppResult CTarvexView::OnOpenSavedLog(AppWParam wParam, AppLParam lParam) {
  const std::string path = PathOf(lParam);
  CTarvexDoc* doc = GetDocument();
  int result = kSavedLogNotSavedLog;
  int deleted = 0;
  if (doc != nullptr) {
    CommonOpenSteps(path, true);
    SavedLogView saved = GetSavedLogView();
    result = doc->OpenSavedLog(path, m_logData.data(), saved, &deleted);
    if (result == kSavedLogRead) SetSavedLogSettings(saved.settings);
  }
  if (result == kSavedLogNotSavedLog) {
    // No saved log: the file is read as an instrument log.
    AppResult opened = OnOpenLogFile(wParam, lParam);
    m_logOpenedAsSavedLog = true;
    return opened == 1 ? 1 : 0;
  }
  m_logOpenedAsSavedLog = true;
  if (result != kSavedLogRead) {
    ClearAfterFailure(*this);
    return 0;
  }
  if (ShowLoadedLog(int(wParam)) != 1) return 0;
  if (deleted != 0) {
    // The file's rows have a cut in them: their times are shown relative, as after a deletion
    // here, and absolute times are not offered.
    for (NoiseViewData& copy : m_logView) copy.m_timeAxisMode = 1;
    SetStatus(2, TimeAxisText());
    DrawAllCurves();
  }
  return 1;
}

AppResult CTarvexView::OpenWav(AppWParam wParam, AppLParam lParam, bool second) {
  const std::string path = PathOf(lParam);
  const int instrument = int(wParam);
  // The file is read before anything of the view changes: a recording the loader refuses
  // (its box has said why) leaves the view showing what it showed.
  NoiseData left;
  NoiseData right;
  WavFileLoader loader;
  const bool ok = second ? loader.Load2(path, &left, &right, instrument) : loader.Load(path, &left, &right, instrument);
  if (!ok) {
    if (instrument >= 0) {
      // Fetched whole over the instrument's USB link; the copy then opens as a recording.
      if (CPanePropertyGrid* pane = CPanePropertyGrid::Get()) pane->ReadInstrumentRecording(path, instrument);
      return 1;
    }
    return 0;
  }
  CommonOpenSteps(path, false);
  m_wavLeft.clear();
  m_wavLeft.push_back(std::move(left));
  m_wavRight.clear();
  m_wavRight.push_back(std::move(right));
  m_zipLeft.resize(1);
  m_zipRight.resize(1);
  m_wavFiles.assign(1, path);
  if (m_wavRight[0].m_sampleCount <= 0) {
    m_wavRight.clear();
    m_zipRight.clear();
  } else {
    m_viewRight.resize(1);
  }
  m_viewLeft.resize(1);
  BandRect r = ClientBand();
  auto prepare = [&](NoiseViewData& view, NoiseData& record, NoiseZipData& zip, int channel,
                     bool firstChannel) {
    if (!view.SetData(record)) {
      DocMessageBox("分配窗口虚拟内存失败");
      return false;
    }
    ClearViewState(view);
    const int b = view.m_data.m_bytesPerSample;
    if (second && firstChannel && b > 0 && b < 4) {
      // The second kind's first channel: the signed range of its samples, unshifted.
      view.m_yMaxExtent = (1 << (8 * b - 1)) - 1;
      view.m_yMinExtent = -(1 << (8 * b - 1));
    } else {
      WaveValueRange(b, view.m_yMinExtent, view.m_yMaxExtent);
    }
    view.ResizePlot(r);
    // An overview of an earlier recording is never shown for this one.
    zip.Close();
    if (view.StoreCount() >= NoiseViewData::kOverviewVisibleSamples) {
      // A long recording shows at once from part of its samples; its overview is built on a
      // worker and replaces that picture when done. A copy that the worker cannot read by
      // itself gets its overview here first.
      if (m_overviews.Add(channel, view, r, path, channel)) {
        view.m_overviewPending = true;  // its columns follow, both channels side by side
      } else {
        view.BuildOverview(r, zip, path, channel);
      }
    } else {
      view.BuildColumnData(r, 0);
    }
    return true;
  };
  if (!prepare(m_viewLeft[0], m_wavLeft[0], m_zipLeft[0], 0, true)) {
    ClearAfterFailure(*this);
    return 0;
  }
  if (!m_wavRight.empty()) {
    m_viewRight[0].m_channelNo = 2;  // maps the file copy of the first channel
    if (!prepare(m_viewRight[0], m_wavRight[0], m_zipRight[0], 1, false)) {
      ClearAfterFailure(*this);
      return 0;
    }
  }
  // Each builds its columns in parts side by side.
  for (auto* views : {&m_viewLeft, &m_viewRight})
    for (NoiseViewData& v : *views)
      if (v.m_overviewPending) v.BuildCoarseColumns(r, m_sideBySide);
  SetStatus(3, CMainFrame::FormatSampleRate(m_wavLeft[0].m_sampleRate));
  m_sourceDevice = instrument;
  m_viewMode = 3;
  DrawWaveView();
  StartBackgroundOverviews();
  // The open re-ran the frame's activation while the view was still empty, which closed the
  // properties and the bars; a shown recording has them as a shown log does.
  if (CMainFrame* main = wxGetApp().GetMainFrame()) SendAppMessage(main, WM_SKIN_CHANGED, PANE_LAYOUT_PROPERTIES, 0);
  UpdateGrid();
  return 1;
}

AppResult CTarvexView::OnOpenWavFile(AppWParam wParam, AppLParam lParam) {
  return OpenWav(wParam, lParam, false);
}

AppResult CTarvexView::OnOpenWavFileAlt(AppWParam wParam, AppLParam lParam) {
  return OpenWav(wParam, lParam, true);
}

AppResult CTarvexView::OnOpenDocData(AppWParam, AppLParam) {
  m_viewMode = 5;
  m_docPicture.reset();
  ShowStatusPanes();
  Refresh(false);
  return 1;
}

AppResult CTarvexView::OnOpenDocDataAlt(AppWParam, AppLParam) {
  m_viewMode = 6;
  m_docPicture.reset();
  ShowStatusPanes();
  Refresh(false);
  return 1;
}

bool CTarvexView::LoadWavFiles(int instrumentIndex) {
  int logSlot = -1;
  for (int i = 0; i < 8 && logSlot < 0; ++i)
    if (m_logData[i].m_sampleCount > 0) logSlot = i;
  const size_t n = m_wavFiles.size();
  if (n == 0) return true;
  m_wavLeft.clear();
  m_wavRight.clear();
  m_wavLeft.resize(n);
  m_zipLeft.resize(n);
  m_wavRight.resize(n);
  m_zipRight.resize(n);
  // Each recording is read by the loader that its own header calls for.
  auto loadOne = [this, instrumentIndex](size_t i) {
    WavFileLoader loader;
    if (IsLevelMeterRecording(m_wavFiles[i]))
      return loader.Load2(m_wavFiles[i], &m_wavLeft[i], &m_wavRight[i], instrumentIndex);
    return loader.Load(m_wavFiles[i], &m_wavLeft[i], &m_wavRight[i], instrumentIndex);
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
    FreeWaveData();
    DocMessageBox(LoadStr(4026));
    return false;
  }
  bool anyRight = std::any_of(m_wavRight.begin(), m_wavRight.end(),
                              [](const NoiseData& d) { return d.m_sampleCount > 0; });
  if (!anyRight) {
    m_wavRight.clear();
    m_zipRight.clear();
  }
  // The recordings take the log's offset before their copies are made, so that the copies
  // (and the times they tell) start from it.
  if (logSlot >= 0 && m_wavLeft[0].m_startTime == m_logData[logSlot].m_startTime) {
    const float offset = m_logData[logSlot].m_offset;
    for (NoiseData& d : m_wavLeft) d.m_offset = offset;
    for (NoiseData& d : m_wavRight) d.m_offset = offset;
  }
  // Recordings saved beside a log that kept its cut tell, through it, when their samples
  // behind each seam were recorded.
  if (logSlot >= 0) {
    NoiseViewData::TakeFileCut(m_wavLeft, m_logData[logSlot]);
    NoiseViewData::TakeFileCut(m_wavRight, m_logData[logSlot]);
  }
  m_viewLeft.clear();
  m_viewRight.clear();
  m_viewLeft.resize(n);
  if (!m_wavRight.empty()) m_viewRight.resize(m_wavRight.size());
  NoiseViewData::ClipWaveToLogRange(m_viewLeft, m_wavLeft, m_logView.data());
  if (!m_wavRight.empty()) {
    // The second channel's copies are marked channel 2 before they are made, so that each
    // maps the file copy its first channel made rather than copying the file again.
    for (NoiseViewData& v : m_viewRight) v.m_channelNo = 2;
    NoiseViewData::ClipWaveToLogRange(m_viewRight, m_wavRight, m_logView.data());
  }
  return true;
}

bool CTarvexView::FindMatchingWavFiles(const NoiseData& logChannel, const std::string& logPath) {
  FreeWaveData();
  const size_t cut = logPath.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string(".") : logPath.substr(0, cut + 1);
  std::vector<tarvex::os::FoundFile> files = tarvex::os::FindFiles(folder, "*.WAV");
  if (files.empty()) return true;
  std::vector<std::string> found;
  tarvex::sync::RunModalWait(LoadStr(4134), [&](tarvex::sync::ProgressSink& sink) {
    found = RecordingsOfSpan(files, logChannel.m_startTime, logChannel.m_endTime,
                             [&sink, &files](const std::string& path, int read) {
                               sink.SetPercent(int(read * 100 / std::int64_t(files.size())));
                               sink.SetCaption("Searching match file:" + path);
                             });
  });
  m_wavFiles = std::move(found);
  return true;
}

int CTarvexView::FindChannelByFileName(const std::string& fileName) const {
  for (size_t i = 0; i < m_wavFiles.size(); ++i) {
    if (m_wavFiles[i] != fileName) continue;
    if (i < m_viewLeft.size() && i < m_wavLeft.size() &&
        m_viewLeft[i].StoreCount() != m_wavLeft[i].m_sampleCount)
      return int(i);
    return -1;
  }
  return -1;
}

void CTarvexView::ReadInstrumentFile(const std::string& path, int index) {
  if (!m_flashLogRunner) m_flashLogRunner = std::make_unique<FlashLogDownloadRunner>(*this);
  m_flashLogRunner->Start(path, index);
}

bool CTarvexView::ShowFlashLogData() {
  for (int i = 0; i < 8; ++i) {
    if (m_logData[i].m_sampleCount > 0 && !m_logView[i].SetData(m_logData[i])) {
      DocMessageBox("分配窗口虚拟内存失败");
      m_viewMode = 0;
      m_sourceDevice = -1;
      FreeLogData();
      return false;
    }
  }
  int first = -1;
  for (int i = 0; i < 8 && first < 0; ++i)
    if (m_logData[i].m_sampleCount > 0) first = i;
  if (first >= 0) RunLogOpenModeStep(first, m_sourceDevice);
  BandRect r = ClientBand();
  for (NoiseViewData& v : m_viewLeft) ResetWaveView(v, r, v.m_data.m_bytesPerSample);
  for (NoiseViewData& v : m_viewRight) ResetWaveView(v, r, v.m_data.m_bytesPerSample);
  BuildWaveColumnsAfterLoad(r);
  ResetLogViews(r);
  m_viewMode = 2;
  DrawAllCurves();
  if (CMainFrame* main = wxGetApp().GetMainFrame()) SendAppMessage(main, WM_SKIN_CHANGED, 1, 0);
  UpdateGrid();
  ShowStatusPanes();
  return true;
}

void CTarvexView::FreeLogData() {
  try {
    // The channels go with their edit logs, and the copies forget what was done to them: the
    // next log opens whole, with its own times.
    for (int i = 0; i < 8; ++i) {
      m_logData[i].ClearSamples();
      m_logView[i].ReleaseSamples();
      m_logView[i].m_timeAxisMode = 0;
      m_logView[i].m_showEvents = 0;
    }
    FreeEventData();
  } catch (const std::exception& e) {
    ReportFailure("FreeLogData", &e);
  }
}

void CTarvexView::FreeWaveData() {
  try {
    StopOverviews();
    for (NoiseData& d : m_wavLeft) d.ClearSamples();
    for (NoiseData& d : m_wavRight) d.ClearSamples();
    for (NoiseViewData& v : m_viewLeft) v.ReleaseSamples();
    for (NoiseViewData& v : m_viewRight) v.ReleaseSamples();
    m_viewLeft.clear();
    m_viewRight.clear();
    m_wavLeft.clear();
    m_wavRight.clear();
    m_wavFiles.clear();
  } catch (const std::exception& e) {
    ReportFailure("FreeWaveData", &e);
  }
}

void CTarvexView::FreeEventData() {
  m_events.m_starts.clear();
  m_events.m_ends.clear();
  m_events.m_marks.clear();
}
