// The curve view state's steps on its display copies: the window's zoom, scroll, mouse and
// size, what an open shows first, the pictures of the copies and the analyses that read them.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "curveview/CurveViewState.h"
#include "curveview/OctAnalysis.h"
#include "foundation/StringTable.h"
#include "platform/canvas/Canvas.h"
#include "platform/sync/ModalWait.h"

using tarvex::canvas::Canvas;
using tarvex::sync::SideBySidePool;

namespace {

// Band k (1-based) of n bands of the divided display.
BandRect BandOf(const BandRect& r, int k, int n) {
  // Leaves 30 above and 35 below the bands. Multiplying before dividing makes a band end exactly
  // where the next begins: with a height of 665 and n = 3, band 2 runs from top + 230 to top +
  // 430.
  const int h = r.Height() - 65;
  return BandRect{r.left, r.top + 30 + h * (k - 1) / n, r.right, r.top + 30 + h * k / n};
}

BandRect PlotOf(const BandRect& r) { return BandRect{r.left + 7, r.top + 33, r.right - 47, r.bottom - 37}; }

// Full-width columns made for one band stand for another of the same plot width (they hold
// the extremes of each pixel column, whatever its height).
bool SameWidth(const BandRect& a, const BandRect& b) { return PlotWidthOf(a) == PlotWidthOf(b); }

void TakeLayoutOf(NoiseViewData& to, const NoiseViewData& from) {
  to.TakeBandLayout(from);
  to.ShowSamplesAs(from.SampleKind());
}

NoiseZipData* OverviewOf(RecordingChannel& c) { return c.overview.IsOpen() ? &c.overview : nullptr; }

// A recording's copy shown afresh at the value range of its samples' size.
void ShowWaveAfresh(NoiseViewData& view) {
  view.ShowAfresh();
  int lo = 0, hi = 0;
  WaveValueRange(view.Data().m_bytesPerSample, lo, hi);
  view.SetValueRange(lo, hi);
}

}  // namespace

// ---- The window's steps ----

void CurveViewState::ZoomShown(CopyZoom zoom, const BandRect& band, SideBySidePool& pool) {
  auto step = [zoom, &band](NoiseViewData& c) {
    switch (zoom) {
      case CopyZoom::kNarrowTime: c.ZoomX(band, 1); break;
      case CopyZoom::kWidenTime: c.ZoomX(band, 0); break;
      case CopyZoom::kWidenValues: c.ZoomY(0); break;
      case CopyZoom::kNarrowValues: c.ZoomY(1); break;
    }
  };
  // Level copies are all stepped first and then rebuilt together in one call on the pool. Waveform
  // copies are rebuilt one by one, as each may have its own overview to read.
  if (Kind().levels) {
    std::vector<NoiseViewData*> shown;
    for (CurveLogSlot& slot : m_logSlots)
      if (slot.copy.StoreCount() > 0) {
        step(slot.copy);
        shown.push_back(&slot.copy);
      }
    NoiseViewData::BuildColumnDataOf(pool, shown, band, 1);
  } else if (Kind().waveforms) {
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
      if (c.copy.StoreCount() <= 0) return;
      step(c.copy);
      RebuildWave(c, band, pool);
    });
  }
}

void CurveViewState::WheelShown(int x, int delta, const BandRect& band, SideBySidePool& pool) {
  if (Kind().levels) {
    std::vector<NoiseViewData*> shown;
    for (CurveLogSlot& slot : m_logSlots)
      if (slot.copy.StoreCount() > 0) {
        slot.copy.PlotMouseWheel(x, band, delta);
        shown.push_back(&slot.copy);
      }
    NoiseViewData::BuildColumnDataOf(pool, shown, band, 1);
    // A levels view can show recordings in bands under the curves, so the wheel moves their copies
    // too. They are all moved before the rebuild, because that may run as one job behind a wait.
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
      if (c.copy.StoreCount() > 0) c.copy.PlotMouseWheel(x, band, delta);
    });
    RebuildRecordingColumns(band, 0, pool);
  } else if (Kind().waveforms) {
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
      if (c.copy.StoreCount() <= 0) return;
      c.copy.PlotMouseWheel(x, band, delta);
      RebuildWave(c, band, pool);
    });
  }
}

// Returns true when no copy with samples was found without a selection, which includes the case of
// no samples at all. A view that is neither of levels nor of waveforms gives false.
bool CurveViewState::ZoomShownToSelections(const BandRect& band, SideBySidePool& pool) {
  if (Kind().levels) {
    std::vector<NoiseViewData*> zoomed;
    bool stopped = false;
    for (CurveLogSlot& slot : m_logSlots) {
      NoiseViewData& log = slot.copy;
      if (log.StoreCount() <= 0) continue;
      // Equal ends mean that nothing is selected. The loop stops at the first such log; the logs
      // zoomed before it still get new columns below, and the caller is told false.
      if (log.SelStart() == log.SelEnd()) {
        stopped = true;
        break;
      }
      log.ZoomToSelection(band);
      zoomed.push_back(&log);
    }
    NoiseViewData::BuildColumnDataOf(pool, zoomed, band, 1);
    return !stopped;
  }
  if (!Kind().waveforms) return false;
  for (NoiseViewData& v : CopiesOf(m_recordings)) {
    if (v.StoreCount() <= 0) continue;
    if (v.SelStart() == v.SelEnd()) return false;
    v.ZoomToSelection(band);
  }
  RebuildRecordingColumns(band, 1, pool);
  return true;
}

void CurveViewState::ShowWholeSpans(const BandRect& band, SideBySidePool& pool) {
  if (Kind().levels) {
    std::vector<NoiseViewData*> shown;
    for (CurveLogSlot& slot : m_logSlots) {
      if (slot.copy.StoreCount() <= 0) continue;
      slot.copy.ShowWholeSpan();
      shown.push_back(&slot.copy);
    }
    NoiseViewData::FitLevelRanges(pool, shown, band);
  } else if (Kind().waveforms) {
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
      NoiseViewData& v = c.copy;
      if (v.StoreCount() <= 0) return;
      v.ShowWholeSpan();
      int lo = 0, hi = 0;
      WaveValueRange(v.Data().m_bytesPerSample, lo, hi);
      v.SetValueRange(lo, hi);
      RebuildWave(c, band, pool);
    });
  }
}

int CurveViewState::PressShown(int x, int y, const BandRect& band, SideBySidePool& pool) {
  return StepShown([&](NoiseViewData& v) { return v.PlotMouseDown(band, x, y); }, band, pool);
}

// Shared by press and drag. A step that answers 1 asks for new columns, so its copy is rebuilt;
// other answers leave the columns alone. The caller gets the answer of the last copy with samples,
// or 0 when there is none.
int CurveViewState::StepShown(const std::function<int(NoiseViewData&)>& step, const BandRect& band,
                              SideBySidePool& pool) {
  int answer = 0;
  if (Kind().levels) {
    std::vector<NoiseViewData*> moved;
    for (CurveLogSlot& slot : m_logSlots)
      if (slot.copy.StoreCount() > 0) {
        answer = step(slot.copy);
        if (answer == 1) moved.push_back(&slot.copy);
      }
    NoiseViewData::BuildColumnDataOf(pool, moved, band, 1);
  } else if (Kind().waveforms) {
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
      if (c.copy.StoreCount() <= 0) return;
      answer = step(c.copy);
      if (answer == 1) RebuildWave(c, band, pool);
    });
  }
  return answer;
}

// Passes the press to the copies without rebuilding columns, whatever they answer. With several
// logs loaded, answer and slot come from the last one holding samples; slot stays -1 in a waveform
// view or when no log has samples.
int CurveViewState::DoublePressShown(int x, int y, const BandRect& band, int& slot) {
  int answer = 0;
  slot = -1;
  if (Kind().levels) {
    for (int i = 0; i < 8; ++i)
      if (NoiseViewData& v = m_logSlots[std::size_t(i)].copy; v.StoreCount() > 0) {
        answer = v.PlotMouseDown(band, x, y);
        slot = i;
      }
  } else if (Kind().waveforms) {
    for (NoiseViewData& v : CopiesOf(m_recordings))
      if (v.StoreCount() > 0) answer = v.PlotMouseDown(band, x, y);
  }
  return answer;
}

int CurveViewState::DragShown(int x, int y, unsigned keys, const BandRect& band, SideBySidePool& pool) {
  return StepShown([&](NoiseViewData& v) { return v.PlotMouseMove(x, y, band, keys); }, band, pool);
}

// Sets the left channels and leaves the right ones as they are. In a waveform view SelectionCopy
// takes the selection from the first recording's left copy.
void CurveViewState::SelectRecordingsByTime(std::int64_t start, std::int64_t end) {
  for (CurveRecording& recording : m_recordings)
    if (NoiseViewData& v = recording.left.copy; v.StoreCount() > 0) v.SetSelectionByTime(start, end);
}

void CurveViewState::EndDrags() {
  for (NoiseViewData& v : CopiesOf(m_recordings)) v.EndDrag();
  for (CurveLogSlot& slot : m_logSlots) slot.copy.EndDrag();
}

// Resizes copies without samples as well, unlike the zoom and wheel steps. A copy is resized ahead
// of its column build, since columns are made for the plot's width.
void CurveViewState::FitShown(const BandRect& band, SideBySidePool& pool) {
  if (Kind().waveforms) {
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
      c.copy.ResizePlot(band);
      RebuildWave(c, band, pool);
    });
  } else if (Kind().levels) {
    std::vector<NoiseViewData*> logs;
    for (CurveLogSlot& slot : m_logSlots) {
      slot.copy.ResizePlot(band);
      logs.push_back(&slot.copy);
    }
    NoiseViewData::BuildColumnDataOf(pool, logs, band, 1);
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) { c.copy.ResizePlot(band); });
    RebuildRecordingColumns(band, 0, pool);
  }
}

void CurveViewState::ShowEventsOn(int slot) {
  // At most one slot is told to show its event ranges; a slot outside 0 to 7, such as -1, turns
  // them off on all eight.
  for (int i = 0; i < 8; ++i) m_logSlots[std::size_t(i)].copy.ShowEventRanges(i == slot);
}

void CurveViewState::RecognizeEventsOn(int slot) {
  if (slot < 0 || slot >= 8) return;
  NoiseViewData& copy = m_logSlots[std::size_t(slot)].copy;
  // The minimum duration becomes a number of samples through the copy's own interval, so one
  // setting suits logs of different intervals. The events go into a local list and are handed to
  // the view state before ShowEventsOn picks the slot that shows them.
  ViewEventList found;
  ::RecognizeEvents(copy, static_cast<float>(m_settings.m_eventMinLevel),
                    MinEventSamples(m_settings.m_eventMinDuration, copy.Data().m_interval), found);
  TakeEvents(std::move(found));
  ShowEventsOn(slot);
}

// ---- Showing what an open took ----

void CurveViewState::ShowLogAfresh(const BandRect& band, SideBySidePool& pool) {
  ForEachChannel(m_recordings, [](RecordingChannel& c, size_t, int) { ShowWaveAfresh(c.copy); });
  BuildRecordingColumns(band, pool);
  std::vector<NoiseViewData*> logs;
  for (CurveLogSlot& slot : m_logSlots) {
    slot.copy.ShowAfresh();
    logs.push_back(&slot.copy);
  }
  NoiseViewData::FitLevelRanges(pool, logs, band);
}

// Prepares the first recording's channels: a short one gets its columns here, a long one is queued
// with the overview workers or, when they refuse it, read here. TakeOverviews later finishes the
// queued ones.
void CurveViewState::ShowRecordingAfresh(const BandRect& band, bool levelMeter, BackgroundOverviews& overviews) {
  if (m_recordings.empty()) return;
  CurveRecording& recording = m_recordings.front();
  auto prepare = [&](NoiseViewData& view, NoiseZipData& zip, int channel, bool firstChannel) {
    // For the level meter case below, b bytes give the signed range: 2 bytes make -32768 to 32767.
    // Four bytes are left out, as 1 << 31 does not fit a 32-bit int. That range has to be set
    // after ShowWaveAfresh, which sets one of its own.
    const int b = view.Data().m_bytesPerSample;
    ShowWaveAfresh(view);
    // The level meter loader's first channel: the signed range of its samples, unshifted.
    if (levelMeter && firstChannel && b > 0 && b < 4) view.SetValueRange(-(1 << (8 * b - 1)), (1 << (8 * b - 1)) - 1);
    // An overview of an earlier recording is never shown for this one.
    zip.Close();
    if (view.StoreCount() >= NoiseViewData::kOverviewVisibleSamples) {
      // A long recording shows at once from part of its samples; its overview is built on a
      // worker and replaces that picture when done. A copy that the worker cannot read by
      // itself gets its overview here first.
      if (overviews.Add(channel, view, band, recording.file, channel)) {
        view.SetOverviewPending(true);  // its columns follow, both channels side by side
      } else {
        NoteOverviewBuilt(view.BuildOverview(band, zip, recording.file, channel));
      }
    } else {
      view.BuildColumnData(band, 0);
    }
  };
  prepare(recording.left.copy, recording.left.overview, 0, true);
  if (recording.right) prepare(recording.right->copy, recording.right->overview, 1, false);
}

bool CurveViewState::BuildFirstPictures(const BandRect& band, SideBySidePool& pool) {
  // Each builds its columns in parts side by side; a copy that shows the exact picture or a
  // first one already is left as it is.
  bool built = false;
  ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) {
    if (!c.copy.ShowsFirstPicture() || c.copy.IntColumns().count != 0) return;
    // Samples still on the disk come sooner through the overview workers' reading in order.
    if (c.copy.BuildFirstPictureFromMemory(band, pool)) built = true;
  });
  return built;
}

// Shows columns the workers have ready before their overview is taken over. It does not clear the
// pending mark itself; that is left to TakeOverviews, which then keeps the picture shown here if
// it still fits.
bool CurveViewState::ShowOverviewColumns(const BackgroundOverviews& overviews, const BandRect& band) {
  if (m_recordings.empty()) return false;
  // The columns of a recording that another program changed meanwhile are not shown: the next
  // step that reads it closes it.
  if (m_recordings.front().FileChanged()) return false;
  bool shown = false;
  for (int channel : {0, 1}) {
    RecordingChannel* c = m_recordings.front().Channel(channel);
    if (!c || !c->copy.ShowsFirstPicture()) continue;
    NoiseViewData& v = c->copy;
    // They stand for the whole span in the band they were read for only.
    if (v.CutLeft() != 0.0f || v.CutRight() != 0.0f) continue;
    ColumnSet<std::int32_t> columns;
    BandRect made;
    if (!overviews.Columns(channel, columns, made) || !SameWidth(made, band)) continue;
    v.TakeOverviewColumns(std::move(columns), PlotWidthOf(made));
    shown = true;
  }
  return shown;
}

void CurveViewState::BuildRecordingColumns(const BandRect& band, SideBySidePool& pool) {
  // Five or more recordings are built behind a modal wait with progress. Fewer are built directly,
  // with the same choice between an overview for long copies and plain columns for short ones.
  if (m_recordings.size() >= 5) {
    RunRecordingBuilds(band, 1, pool);
    return;
  }
  ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t j, int channel) {
    if (c.copy.StoreCount() >= NoiseViewData::kOverviewVisibleSamples)
      NoteOverviewBuilt(c.copy.BuildOverview(band, c.overview, m_recordings[j].file, channel));
    else
      c.copy.BuildColumnData(band, 0);
  });
}

void CurveViewState::RebuildWave(RecordingChannel& c, const BandRect& band, SideBySidePool& pool) {
  // Noted before the build, because afterwards an overview that was dropped looks the same as one
  // that was never open.
  const bool had = c.overview.IsOpen();
  c.copy.BuildWaveColumns(band, OverviewOf(c), pool);
  if (had && !c.overview.IsOpen()) m_overviewLost = true;  // dropped: it could not be read
}

// From five recordings up, kind is handed on to RunRecordingBuilds; below that it has no effect
// and the channels go through RebuildWave.
void CurveViewState::RebuildRecordingColumns(const BandRect& band, int kind, SideBySidePool& pool) {
  if (m_recordings.size() >= 5) {
    RunRecordingBuilds(band, kind, pool);
    return;
  }
  ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t, int) { RebuildWave(c, band, pool); });
}

// Kind 0 rebuilds columns with the overviews at hand; kind 1 builds afresh and makes new overviews
// for long copies. Any other value builds nothing.
void CurveViewState::RunRecordingBuilds(const BandRect& band, int kind, SideBySidePool& pool) {
  const size_t n = m_recordings.size();
  tarvex::sync::RunModalWait(LoadStr(4134), [&](tarvex::sync::ProgressSink& sink) {
    if (kind != 0 && kind != 1) return;
    int caption = -1;
    ForEachChannel(m_recordings, [&](RecordingChannel& c, size_t i, int channel) {
      if (caption != channel) sink.SetCaption(LoadStr(channel == 0 ? 4174 : 4175));
      caption = channel;
      if (kind == 0) {
        RebuildWave(c, band, pool);
      } else if (c.copy.StoreCount() >= NoiseViewData::kOverviewVisibleSamples) {
        // Confines the overview's own progress to this recording's share: with 5 recordings, i = 2
        // runs from 40 to 60.
        tarvex::sync::NestedProgressRange range(int(i * 100 / n), int((i + 1) * 100 / n));
        NoteOverviewBuilt(c.copy.BuildOverview(band, c.overview, m_recordings[i].file, channel));
      } else {
        c.copy.BuildColumnData(band, 0);
      }
      sink.SetPercent(int(i * 100 / n));
    });
  });
}

bool CurveViewState::TakeOverviews(BackgroundOverviews& overviews, const BandRect& band, SideBySidePool& pool) {
  // Ends the wait for one channel and tells whether its picture was replaced. A copy that is no
  // longer pending, for instance after DropPendingOverviews, is left as it is.
  auto finish = [&](int channel) {
    if (m_recordings.empty()) return false;
    CurveRecording& recording = m_recordings.front();
    RecordingChannel* c = recording.Channel(channel);
    if (!c || !c->copy.OverviewPending()) return false;
    NoiseViewData& v = c->copy;
    // The exact picture of the whole span already shown (ShowOverviewColumns) stays.
    const bool exactShown = !v.ShowsFirstPicture();
    // Cleared before the outcome is known, so a failed Take does not leave the copy pending.
    v.SetOverviewPending(false);
    NoiseZipData& zip = c->overview;
    BandRect made;
    ColumnSet<std::int32_t> columns;
    if (overviews.Take(channel, zip, columns, made)) {
      // The overview has been taken even here; the picture stays, so this channel reports no
      // change.
      if (exactShown && SameWidth(made, band) && v.CutLeft() == 0.0f && v.CutRight() == 0.0f) return false;
      v.TakeOverviewColumns(std::move(columns), PlotWidthOf(made));
    } else {
      // Stopped before the end or the file could not be read: built as before a first picture.
      made = band;
      NoteOverviewBuilt(v.BuildOverview(band, zip, recording.file, channel));
    }
    // The full-width columns stand when the copy still shows its whole length in that band.
    if (!SameWidth(made, band) || v.CutLeft() != 0.0f || v.CutRight() != 0.0f) RebuildWave(*c, band, pool);
    return true;
  };
  // Both calls are made before the results are joined: finish(0) || finish(1) would skip the right
  // channel whenever the left one changed.
  const bool left = finish(0);
  const bool right = finish(1);
  return left || right;
}

void CurveViewState::DropPendingOverviews() {
  ForEachChannel(m_recordings, [](RecordingChannel& c, size_t, int) { c.copy.SetOverviewPending(false); });
}

bool CurveViewState::OverviewsPending() const {
  bool pending = false;
  ForEachChannel(m_recordings, [&pending](const RecordingChannel& c, size_t, int) {
    pending = pending || c.copy.OverviewPending();
  });
  return pending;
}

// ---- Pictures ----

void CurveViewState::DrawRecordingBands(Canvas& dc, const BandRect& rect, int logBands, int totalBands) {
  // The recordings' bands follow the logs': with 3 log bands the left channels take band 4 and the
  // right ones band 5. Both drawSet calls share the counter, which moves on when a set meets its
  // first copy with samples, so a set without samples uses no band.
  int band = logBands;
  std::vector<CurveRecording>& recordings = m_recordings;
  auto drawSet = [&](int channel, const char* caption, tarvex::sync::ProgressSink* sink) {
    if (sink) sink->SetCaption(caption);
    NoiseViewData* first = nullptr;
    BandRect bandRect;
    for (size_t i = 0; i < recordings.size(); ++i) {
      RecordingChannel* c = recordings[i].Channel(channel);
      if (!c) continue;
      NoiseViewData& v = c->copy;
      if (v.StoreCount() > 0) {
        v.ShowSamplesAs(0);
        v.SetCurveColour(m_settings.m_curveColour[0]);
        NoiseZipData* zip = OverviewOf(*c);
        if (!first) {
          bandRect = BandOf(rect, ++band, totalBands);
          v.DrawWaveOverLog(zip, bandRect, m_logSlots, dc);
          first = &v;
        } else {
          // Further recordings share the first one's plot, each over its own time span.
          TakeLayoutOf(v, *first);
          const BandRect plot{bandRect.left + 7, bandRect.top + 3, bandRect.right - 47, bandRect.bottom - 2};
          v.DrawWaveTraceAligned(zip, plot, m_logSlots, dc);
        }
      }
      if (sink) sink->SetPercent(int(100 * i / recordings.size()));
    }
  };
  // Drawing goes behind a wait from six recordings up. The direct path has no sink to show
  // captions, so it passes empty ones.
  if (recordings.size() <= 5) {
    drawSet(0, "", nullptr);
    drawSet(1, "", nullptr);
    return;
  }
  tarvex::sync::RunModalWait(LoadStr(4134), [&](tarvex::sync::ProgressSink& sink) {
    drawSet(0, LoadStr(4178).c_str(), &sink);
    drawSet(1, LoadStr(4182).c_str(), &sink);
  });
}

// Mode 2 lays the logs over each other in one plot; other modes stack a band per visible log, then
// the recordings. False means that the stacked form found no visible log and drew nothing.
bool CurveViewState::DrawLevels(Canvas& dc, const BandRect& r, const CurveViewSettings& s) {
  if (m_settings.m_displayMode == 2) {
    // hi and lo become the smallest range that holds those of the logs with samples: 30 to 90 and
    // 50 to 110 give 30 to 110.
    int hi = -1000000, lo = 1000000;
    for (const CurveLogSlot& slot : m_logSlots) {
      if (slot.copy.StoreCount() <= 0) continue;
      hi = std::max(hi, slot.copy.ValueMax());
      lo = std::min(lo, slot.copy.ValueMin());
    }
    NoiseViewData* first = nullptr;
    for (int i = 0; i < 8; ++i) {
      NoiseViewData& v = m_logSlots[std::size_t(i)].copy;
      if (v.StoreCount() <= 0) continue;
      v.ShowSamplesAs(1);
      v.SetCurveColour(m_settings.m_curveColour[std::size_t(i)]);
      if (!first) {
        // The common range is lent to the first copy for this one call. Its own is put back so
        // that later zoom steps start from it.
        const int keepHi = v.ValueMax(), keepLo = v.ValueMin();
        v.SetValueRange(lo, hi);
        v.DrawChannelBand(r, s, dc);
        v.SetValueRange(keepLo, keepHi);
        first = &v;
      } else {
        TakeLayoutOf(v, *first);
        v.DrawFloatCurve(PlotOf(r), s, dc);
      }
    }
    return true;
  }
  int visible[8];
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    NoiseViewData& v = m_logSlots[std::size_t(i)].copy;
    if (v.StoreCount() <= 0) continue;
    v.ShowSamplesAs(1);
    v.SetCurveColour(m_settings.m_curveColour[std::size_t(i)]);
    // The top byte of the colour decides visibility: 0x00FF0000 >> 24 is 0, so such a slot takes
    // no band.
    if ((m_settings.m_curveColour[std::size_t(i)] >> 24) != 0) visible[n++] = i;
  }
  if (n == 0) return false;
  // Recordings add one band per channel number, however many are loaded: 3 visible logs with
  // two-channel recordings make 5.
  const int total = n + (HasRecordings() ? 1 : 0) + (HasSecondChannels() ? 1 : 0);
  // The overlay goes to a visible log that shows events, or to the first visible one when none
  // does.
  int eventChannel = visible[0];
  for (int k = 0; k < n; ++k)
    if (m_logSlots[std::size_t(visible[k])].copy.ShowEvents() == 1) eventChannel = visible[k];
  for (int k = 0; k < n; ++k) {
    NoiseViewData& v = m_logSlots[std::size_t(visible[k])].copy;
    // The background is given the whole of r, so it is drawn once, ahead of the first plot; later
    // it would cover finished bands.
    if (k == 0) v.DrawBandBackground(r, dc);
    v.DrawCaptionedPlot(BandOf(r, k + 1, total), s, dc);
  }
  DrawRecordingBands(dc, r, n, total);
  m_logSlots[std::size_t(eventChannel)].copy.DrawChannelBandOverlay(r, s, dc);
  return true;
}

void CurveViewState::DrawRecordings(Canvas& dc, const BandRect& r, const CurveViewSettings& s) {
  if (!HasRecordings()) return;
  NoiseViewData& left = m_recordings[0].left.copy;
  if (HasSecondChannels()) {
    NoiseViewData& right = m_recordings[0].right->copy;
    const int h = r.Height();
    left.ShowSamplesAs(0);
    right.ShowSamplesAs(0);
    left.DrawBandBackground(r, dc);
    left.DrawCaptionedPlot(BandRect{r.left, r.top + 30, r.right, r.top + 30 + (h - 65) / 2}, s, dc);
    // (2 * h - 130) / 2 is h - 65, so a height of 465 puts the left plot at 30 to 230 and the
    // right one at 230 to 430, measured from the top.
    right.DrawCaptionedPlot(BandRect{r.left, r.top + 30 + (h - 65) / 2, r.right, r.top + 30 + (2 * h - 130) / 2},
                            s, dc);
    left.DrawChannelBandOverlay(r, s, dc);
  } else {
    left.DrawChannelBand(r, s, dc);
  }
  // A first picture from part of the samples says so until the exact one replaces it.
  bool pending = false;
  ForEachChannel(m_recordings, [&pending](const RecordingChannel& c, size_t, int) {
    pending = pending || c.copy.ShowsFirstPicture();
  });
  if (pending) NoiseViewData::DrawPreviewMark(r, dc);
}

// Gives no window when there are no samples. The axis origin counts from the copy's start, so
// adding m_startTime makes it an absolute time.
std::optional<NoiseViewData::TimeSpan> CurveViewState::TimeWindowShown() const {
  const NoiseViewData* axis = SelectionCopy();
  if (!axis || axis->StoreCount() <= 0) return std::nullopt;
  const NoiseViewData::AxisWindow window = axis->TimeAxisWindow();
  return NoiseViewData::TimeSpan{static_cast<double>(axis->Data().m_startTime) + window.origin, window.seconds};
}

std::vector<std::pair<std::string, NoiseViewData::TimeSpan>> CurveViewState::RecordingSpansShown() const {
  std::vector<std::pair<std::string, NoiseViewData::TimeSpan>> spans;
  for (const CurveRecording& r : m_recordings)
    spans.emplace_back(std::filesystem::path(r.file).filename().string(), r.left.copy.PlacedSpan());
  return spans;
}

NoiseViewData* CurveViewState::SelectionCopy() {
  return const_cast<NoiseViewData*>(std::as_const(*this).SelectionCopy());
}

// Picks the copy that carries the selection and the time axis: the first log with samples, or the
// first recording's left channel. The recording's copy may hold no samples, so TimeWindowShown
// checks StoreCount again.
const NoiseViewData* CurveViewState::SelectionCopy() const {
  if (Kind().levels) {
    for (const CurveLogSlot& slot : m_logSlots)
      if (slot.copy.StoreCount() > 0) return &slot.copy;
    return nullptr;
  }
  return HasRecordings() ? &m_recordings[0].left.copy : nullptr;
}

bool CurveViewState::HasSelectionOverlay() const {
  const NoiseViewData* marked = SelectionCopy();
  return marked && marked->HasSelectionOverlay();
}

void CurveViewState::DrawSelectionOverlay(const BandRect& band, Canvas& dc) {
  if (NoiseViewData* marked = SelectionCopy()) marked->DrawSelection(band, dc);
}

void CurveViewState::DrawCursorOverlay(bool snap, const BandRect& r, const CurveViewSettings& s, Canvas& dc) {
  int visible[8];
  int n = 0;
  // Has to list the same slots in the same order as DrawLevels, since both turn position k into a
  // band through BandOf; otherwise readouts would land in the wrong bands.
  for (int i = 0; i < 8; ++i)
    if (m_logSlots[std::size_t(i)].copy.StoreCount() > 0 && (m_settings.m_curveColour[std::size_t(i)] >> 24) != 0)
      visible[n++] = i;
  const int total = n + (HasRecordings() ? 1 : 0) + (HasSecondChannels() ? 1 : 0);
  auto level = [this, &visible](int k) -> NoiseViewData& { return m_logSlots[std::size_t(visible[k])].copy; };
  if (Kind().levels) {
    if (n > 0) {
      // Stacked logs get a readout in their own band, inset by 7 and 47 like the plots, and share
      // one cursor line that the first log draws over the whole of r.
      if (m_settings.m_displayMode != 2) {
        for (int k = 0; k < n; ++k) {
          BandRect band = BandOf(r, k + 1, total);
          level(k).DrawCursorReadout(BandRect{band.left + 7, band.top, band.right - 47, band.bottom}, s, snap, dc);
        }
        level(0).DrawCursorLine(r, dc);
      } else {
        level(0).DrawCursor(r, s, snap, dc);
      }
    }
    return;
  }
  // The split matches DrawRecordings: h / 2 for a channel under a top margin of 30. With two
  // channels both draw a readout and the right one adds the line over r.
  const int bands = !HasSecondChannels() ? 1 : 2;
  const int h = r.Height() - 65;
  if (HasRecordings()) {
    NoiseViewData& left = m_recordings[0].left.copy;
    if (bands == 2)
      left.DrawCursorReadout(BandRect{r.left + 7, r.top + 30, r.right - 47, r.top + 30 + h / bands}, s, snap, dc);
    else
      left.DrawCursor(r, s, snap, dc);
  }
  if (HasSecondChannels()) {
    NoiseViewData& right = m_recordings[0].right->copy;
    right.DrawCursorReadout(BandRect{r.left + 7, r.top + 30 + h / bands, r.right - 47, r.top + 30 + 2 * h / bands}, s,
                            snap, dc);
    right.DrawCursorLine(r, dc);
  }
}

void CurveViewState::HighlightEvent(int slot, int eventNo, const BandRect& plot, const CurveViewSettings& s,
                                    Canvas& dc) {
  // Checked before MarkEvent, so a slot outside 0 to 7 leaves the event as it was.
  if (slot < 0 || slot >= 8) return;
  // An event number outside the list marks nothing.
  MarkEvent(eventNo, true);
  m_logSlots[std::size_t(slot)].copy.HighlightEvent(plot, s, eventNo, dc);
}

void CurveViewState::DrawPlayPosition(std::size_t recording, std::int64_t sample, const BandRect& band, Canvas& dc) {
  if (recording >= m_recordings.size()) return;
  const NoiseDataCore& wav = m_recordings[recording].left.copy.Data();
  // A rate of zero or less becomes 1 to keep the divisions below defined. Sample 441000 at 44100
  // Hz is 10 s.
  const float rate = wav.m_sampleRate > 0 ? float(wav.m_sampleRate) : 1.0f;
  if (Kind().levels) {
    // The axis is that of slot 0's log, and the recording's m_offset is added to the position; the
    // waveform branch leaves the offset out.
    NoiseViewData& log = m_logSlots[0].copy;
    log.DrawPlayPosition(band, log.Data().m_startTime, log.Data().m_endTime, wav.m_startTime,
                         float(sample) / rate + wav.m_offset, dc);
  } else {
    NoiseViewData& first = m_recordings[0].left.copy;
    const std::int64_t start = first.Data().m_startTime;
    // The first recording gives the axis even while another one plays. Without a sample rate the
    // end equals the start.
    const std::int64_t end =
        start + (first.Data().m_sampleRate > 0 ? first.Data().m_sampleCount / first.Data().m_sampleRate : 0);
    first.DrawPlayPosition(band, start, end, wav.m_startTime, float(sample) / rate, dc);
  }
}

// ---- Analyses ----

StatisticsRecord CurveViewState::SlotStatistics(int slot, std::int64_t first, std::int64_t count,
                                                const StatisticsSettings& settings) {
  // The record's start stays 0, since ComputeStatistics leaves that field alone. A slot outside 0
  // to 7 returns the record as constructed, with zeros throughout.
  StatisticsRecord record;
  if (slot < 0 || slot >= 8) return record;
  ComputeStatistics(m_logSlots[std::size_t(slot)].copy, first, count, settings, record);
  return record;
}

// Changes the left channel's samples object, not its display copy, and leaves the right channel
// alone. The leading :: picks the free function.
void CurveViewState::NormaliseRecordingSensitivity(std::size_t recording) {
  if (recording >= m_recordings.size()) return;
  NoiseData& left = m_recordings[recording].left.samples;
  left.m_sensitivityInt = ::NormaliseOctSensitivity(left.m_sensitivityInt);
}
