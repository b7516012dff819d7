// The curve view's pictures: the curve picture of all bands, the display copy with one
// overlay, and the picture of the document's own sample records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "curveview/ui/TarvexView.h"
#include "curveview/ui/ViewPalette.h"
#include "foundation/StringTable.h"
#include "import/ImportStrings.h"
#include "platform/sync/ModalWait.h"

using tarvex::canvas::Canvas;

namespace {

// Band k (1-based) of n bands of the divided display.
BandRect BandOf(const BandRect& r, int k, int n) {
  const int h = r.Height() - 65;
  return BandRect{r.left, r.top + 30 + h * (k - 1) / n, r.right, r.top + 30 + h * k / n};
}

BandRect PlotOf(const BandRect& r) {
  return BandRect{r.left + 7, r.top + 33, r.right - 47, r.bottom - 37};
}

void TakeLayoutOf(NoiseViewData& to, const NoiseViewData& from) {
  to.TakeBandLayout(from);
  to.ShowSamplesAs(from.SampleKind());
}

}  // namespace

CurveViewSettings CTarvexView::DrawSettings() const {
  CurveViewSettings s;
  s.m_curveKind = m_state.Settings().m_curveKind;
  s.m_xAxisMode = m_state.Settings().m_xAxisMode;
  s.m_events = &m_state.Events();
  return s;
}

Canvas& CTarvexView::NewCurveBitmap(BandRect& rect) {
  // Every picture of the view's state is begun here: the status panes follow what it shows.
  ShowStatusPanes();
  // A recording drawn without the overview it lost says why its pictures are slower.
  if (m_overviewLost.exchange(false)) SetStatus(0, tarvex::import::kTextTempFolderFull);
  ++m_picturesBegun;
  rect = ClientBand();
  const int w = std::max(rect.right, 1), h = std::max(rect.bottom, 1);
  // A picture of the same size is drawn again in place of the old one, without allocating.
  if (m_curveBitmap && m_curveBitmap->IsValid() && m_curveBitmap->Width() == w && m_curveBitmap->Height() == h) {
    m_curveBitmap->Clear(kViewWindowColour);
  } else {
    m_curveBitmap = std::make_unique<Canvas>(w, h, kViewWindowColour);
  }
  if (m_displayBitmap) m_spareBitmap = std::move(m_displayBitmap);
  return *m_curveBitmap;
}

Canvas* CTarvexView::NewDisplayBitmap() {
  if (!m_curveBitmap) return nullptr;
  // The display picture is a pixel copy of the curves into a kept picture of the same size.
  std::unique_ptr<Canvas> display = m_displayBitmap ? std::move(m_displayBitmap) : std::move(m_spareBitmap);
  if (!display || !display->CopyPixelsFrom(*m_curveBitmap))
    display = std::make_unique<Canvas>(m_curveBitmap->Clone());
  m_displayBitmap = std::move(display);
  return m_displayBitmap.get();
}

void CTarvexView::DrawWaveBands(const BandRect& rect, int logBands, int totalBands) {
  Canvas& dc = *m_curveBitmap;
  int band = logBands;
  const std::span<CurveRecording> recordings = m_state.Recordings();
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
        v.SetCurveColour(m_state.Settings().m_curveColour[0]);
        NoiseZipData* zip = c->overview.IsOpen() ? &c->overview : nullptr;
        if (!first) {
          bandRect = BandOf(rect, ++band, totalBands);
          v.DrawWaveOverLog(zip, bandRect, m_state.LogSlots(), dc);
          first = &v;
        } else {
          // Further recordings share the first one's plot, each over its own time span.
          TakeLayoutOf(v, *first);
          const BandRect plot{bandRect.left + 7, bandRect.top + 3, bandRect.right - 47, bandRect.bottom - 2};
          v.DrawWaveTraceAligned(zip, plot, m_state.LogSlots(), dc);
        }
      }
      if (sink) sink->SetPercent(int(100 * i / recordings.size()));
    }
  };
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

void CTarvexView::DrawAllCurves() {
  BandRect r;
  Canvas& dc = NewCurveBitmap(r);
  const CurveViewSettings s = DrawSettings();
  if (m_state.Settings().m_displayMode == 2) {
    int hi = -1000000, lo = 1000000;
    for (const NoiseViewData& v : m_state.LogCopies()) {
      if (v.StoreCount() <= 0) continue;
      hi = std::max(hi, v.ValueMax());
      lo = std::min(lo, v.ValueMin());
    }
    NoiseViewData* first = nullptr;
    for (int i = 0; i < 8; ++i) {
      NoiseViewData& v = m_state.LogCopies()[i];
      if (v.StoreCount() <= 0) continue;
      v.ShowSamplesAs(1);
      v.SetCurveColour(m_state.Settings().m_curveColour[i]);
      if (!first) {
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
  } else {
    int visible[8];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      NoiseViewData& v = m_state.LogCopies()[i];
      if (v.StoreCount() <= 0) continue;
      v.ShowSamplesAs(1);
      v.SetCurveColour(m_state.Settings().m_curveColour[i]);
      if ((m_state.Settings().m_curveColour[i] >> 24) != 0) visible[n++] = i;
    }
    if (n == 0) {
      ShowPicture();
      return;
    }
    const int total = n + (m_state.HasRecordings() ? 1 : 0) + (m_state.HasSecondChannels() ? 1 : 0);
    int eventChannel = visible[0];
    for (int k = 0; k < n; ++k)
      if (m_state.LogCopies()[visible[k]].ShowEvents() == 1) eventChannel = visible[k];
    for (int k = 0; k < n; ++k) {
      NoiseViewData& v = m_state.LogCopies()[visible[k]];
      if (k == 0) v.DrawBandBackground(r, dc);
      v.DrawCaptionedPlot(BandOf(r, k + 1, total), s, dc);
    }
    DrawWaveBands(r, n, total);
    m_state.LogCopies()[eventChannel].DrawChannelBandOverlay(r, s, dc);
  }
  DrawSelectRect();
}

void CTarvexView::DrawWaveView() {
  try {
    BandRect r;
    Canvas& dc = NewCurveBitmap(r);
    const CurveViewSettings s = DrawSettings();
    if (m_state.HasRecordings()) {
      NoiseViewData& left = m_state.Recordings()[0].left.copy;
      if (m_state.HasSecondChannels()) {
        NoiseViewData& right = m_state.Recordings()[0].right->copy;
        const int h = r.Height();
        left.ShowSamplesAs(0);
        right.ShowSamplesAs(0);
        left.DrawBandBackground(r, dc);
        left.DrawCaptionedPlot(BandRect{r.left, r.top + 30, r.right, r.top + 30 + (h - 65) / 2}, s, dc);
        right.DrawCaptionedPlot(
            BandRect{r.left, r.top + 30 + (h - 65) / 2, r.right, r.top + 30 + (2 * h - 130) / 2}, s, dc);
        left.DrawChannelBandOverlay(r, s, dc);
      } else {
        left.DrawChannelBand(r, s, dc);
      }
      // A first picture from part of the samples says so until the exact one replaces it.
      bool pending = false;
      ForEachChannel(m_state.Recordings(), [&pending](const RecordingChannel& c, size_t, int) {
        pending = pending || c.copy.OverviewPending();
      });
      if (pending) NoiseViewData::DrawPreviewMark(r, dc);
    }
    DrawSelectRect();
  } catch (const std::exception& e) {
    ReportFailure("DrawWaveView", &e);
  } catch (...) {
    ReportFailure("DrawWaveView", nullptr);
  }
}

void CTarvexView::SetEventChannel(int slot) {
  for (int i = 0; i < 8; ++i) m_state.LogCopies()[i].ShowEventRanges(i == slot ? 1 : 0);
  DrawAllCurves();
}

void CTarvexView::DrawSelectRect() {
  try {
    NoiseViewData* marked = nullptr;
    if (m_state.Kind().levels) {
      for (NoiseViewData& v : m_state.LogCopies())
        if (v.StoreCount() > 0) {
          marked = &v;
          break;
        }
    } else {
      if (m_state.HasRecordings()) marked = &m_state.Recordings()[0].left.copy;
    }
    if (!m_curveBitmap) return;
    if (!marked || !marked->HasSelectionOverlay()) {
      // Nothing to draw over the curves: the window shows the curve picture itself.
      if (m_displayBitmap) m_spareBitmap = std::move(m_displayBitmap);
      ShowPicture();
      return;
    }
    Canvas* dc = NewDisplayBitmap();
    if (!dc) return;
    marked->DrawSelection(ClientBand(), *dc);
    ShowPicture();
  } catch (const std::exception& e) {
    ReportFailure("DrawSelectRect", &e);
  } catch (...) {
    ReportFailure("DrawSelectRect", nullptr);
  }
}

void CTarvexView::DrawCursorOverlay(int snap) {
  Canvas* dc = NewDisplayBitmap();
  if (!dc) return;
  const BandRect r = ClientBand();
  const CurveViewSettings s = DrawSettings();
  int visible[8];
  int n = 0;
  for (int i = 0; i < 8; ++i)
    if (m_state.LogCopies()[i].StoreCount() > 0 && (m_state.Settings().m_curveColour[i] >> 24) != 0) visible[n++] = i;
  const int total = n + (m_state.HasRecordings() ? 1 : 0) + (m_state.HasSecondChannels() ? 1 : 0);
  if (m_state.Kind().levels) {
    if (n > 0) {
      if (m_state.Settings().m_displayMode != 2) {
        for (int k = 0; k < n; ++k) {
          BandRect band = BandOf(r, k + 1, total);
          m_state.LogCopies()[visible[k]].DrawCursorReadout(
              BandRect{band.left + 7, band.top, band.right - 47, band.bottom}, s, snap != 0, *dc);
        }
        m_state.LogCopies()[visible[0]].DrawCursorLine(r, *dc);
      } else {
        m_state.LogCopies()[visible[0]].DrawCursor(r, s, snap != 0, *dc);
      }
    }
  } else {
    const int bands = !m_state.HasSecondChannels() ? 1 : 2;
    const int h = r.Height() - 65;
    if (m_state.HasRecordings()) {
      if (bands == 2)
        m_state.Recordings()[0].left.copy.DrawCursorReadout(
            BandRect{r.left + 7, r.top + 30, r.right - 47, r.top + 30 + h / bands}, s, snap != 0, *dc);
      else
        m_state.Recordings()[0].left.copy.DrawCursor(r, s, snap != 0, *dc);
    }
    if (m_state.HasSecondChannels()) {
      m_state.Recordings()[0].right->copy.DrawCursorReadout(
          BandRect{r.left + 7, r.top + 30 + h / bands, r.right - 47, r.top + 30 + 2 * h / bands}, s,
          snap != 0, *dc);
      m_state.Recordings()[0].right->copy.DrawCursorLine(r, *dc);
    }
  }
  ShowPicture();
}

void CTarvexView::DrawEventHighlight(int slot, int eventNo) {
  Canvas* dc = NewDisplayBitmap();
  if (!dc || slot < 0 || slot >= 8) return;
  // An event number outside the list marks nothing.
  m_state.MarkEvent(eventNo, true);
  m_state.LogCopies()[slot].HighlightEvent(PlotOf(ClientBand()), DrawSettings(), eventNo, *dc);
  CommitDisplayBitmap();
  ShowPicture();
}

void CTarvexView::CommitDisplayBitmap() {
  if (!m_displayBitmap) return;
  // The display picture becomes the curve picture; the window then shows the curves.
  std::swap(m_curveBitmap, m_displayBitmap);
  m_spareBitmap = std::move(m_displayBitmap);
}

void CTarvexView::RedrawPic() {
  try {
    if (!m_state.ShowsDocData()) return;
    const BandRect r = ClientBand();
    ShowStatusPanes();
    m_docPicture = std::make_unique<Canvas>(std::max(r.right, 1), std::max(r.bottom, 1));
    DrawPic(*m_docPicture, m_pDocument, 0, 0, r.right, r.bottom);
    Refresh(false);
  } catch (const std::exception& e) {
    ReportFailure("RedrawPic", &e);
  } catch (...) {
    ReportFailure("RedrawPic", nullptr);
  }
}
