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

BandRect PlotOf(const BandRect& r) {
  return BandRect{r.left + 7, r.top + 33, r.right - 47, r.bottom - 37};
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
  if (m_state.TakeOverviewLost()) SetStatus(0, tarvex::import::kTextTempFolderFull);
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

void CTarvexView::DrawAllCurves() {
  BandRect r;
  Canvas& dc = NewCurveBitmap(r);
  if (!m_state.DrawLevels(dc, r, DrawSettings())) {
    ShowPicture();
    return;
  }
  DrawSelectRect();
}

void CTarvexView::DrawWaveView() {
  try {
    BandRect r;
    Canvas& dc = NewCurveBitmap(r);
    m_state.DrawRecordings(dc, r, DrawSettings());
    DrawSelectRect();
  } catch (const std::exception& e) {
    ReportFailure("DrawWaveView", &e);
  } catch (...) {
    ReportFailure("DrawWaveView", nullptr);
  }
}

void CTarvexView::SetEventChannel(int slot) {
  m_state.ShowEventsOn(slot);
  DrawAllCurves();
}

void CTarvexView::DrawSelectRect() {
  try {
    if (!m_curveBitmap) return;
    if (!m_state.HasSelectionOverlay()) {
      // Nothing to draw over the curves: the window shows the curve picture itself.
      if (m_displayBitmap) m_spareBitmap = std::move(m_displayBitmap);
      ShowPicture();
      return;
    }
    Canvas* dc = NewDisplayBitmap();
    if (!dc) return;
    m_state.DrawSelectionOverlay(ClientBand(), *dc);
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
  m_state.DrawCursorOverlay(snap != 0, ClientBand(), DrawSettings(), *dc);
  ShowPicture();
}

void CTarvexView::DrawEventHighlight(int slot, int eventNo) {
  Canvas* dc = NewDisplayBitmap();
  if (!dc || slot < 0 || slot >= 8) return;
  m_state.HighlightEvent(slot, eventNo, PlotOf(ClientBand()), DrawSettings(), *dc);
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
    const int width = std::max(r.right, 1), height = std::max(r.bottom, 1);
    // Drawn again into the picture it has when the size is the same: a new picture of the
    // window's size is fresh memory that the system fills with zeros a page at a time on this
    // thread (tens of ms for a large window), while the old one goes back to it. A picture whose
    // drawing failed half-way (a clip may still be pushed) is made anew.
    if (m_docPictureWhole && m_docPicture && m_docPicture->IsValid() && m_docPicture->Width() == width &&
        m_docPicture->Height() == height)
      m_docPicture->Clear(0xFFFFFFFF);  // as a new picture starts
    else
      m_docPicture = std::make_unique<Canvas>(width, height);
    m_docPictureWhole = false;
    ++m_docPictureDraws;
    DrawPic(*m_docPicture, m_pDocument, 0, 0, r.right, r.bottom);
    m_docPictureWhole = true;
    Refresh(false);
  } catch (const std::exception& e) {
    ReportFailure("RedrawPic", &e);
  } catch (...) {
    ReportFailure("RedrawPic", nullptr);
  }
}
