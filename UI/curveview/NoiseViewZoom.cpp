// Horizontal and value-axis zoom, scrolling, selection and cursor of a channel band.
#include <algorithm>
#include <cmath>

#include "curveview/NoiseViewData.h"

namespace {

constexpr int kPointerStrip = 4027;
constexpr int kPointerDrag = 4028;

}  // namespace

// Zones 1 to 3 are the strip above the plot: its window, and the parts left and right of that. 4
// is the plot, 5 the strip below, 6 the area to the right at plot height, 0 none. With left = 0,
// right = 554 and cuts 100 and 150, x < 105 gives 2 and x > 359 gives 3.
int NoiseViewData::HitTestPlotZone(int x, int y, const BandRect& r) const {
  if (r.left + 7 <= x && x <= r.right - 47 && r.top + 6 <= y && y <= r.top + 19) {
    if (static_cast<float>(r.left) + m_cutLeft + 5.0f > static_cast<float>(x)) return 2;
    if (static_cast<float>(x) > static_cast<float>(r.right - 45) - m_cutRight) return 3;
    return 1;
  }
  if (r.left + 7 <= x && x <= r.right - 47 && r.top + 33 <= y && y <= r.bottom - 37) return 4;
  if (r.left + 5 <= x && x <= r.right - 44 && r.bottom - 35 <= y && y <= r.bottom) return 5;
  if (r.top + 33 <= y && y <= r.bottom - 37 && x > r.right - 47) return 6;
  return 0;
}

int NoiseViewData::PlotMouseDown(const BandRect& r, int x, int y) {
  const float w = static_cast<float>(PlotWidthOf(r));
  const float vis = w - m_cutLeft - m_cutRight;
  switch (HitTestPlotZone(x, y, r)) {
    case 2:
      // Pages one window to the left. What one cut loses the other gains, so the visible width
      // stays the same even at the edge: w = 500 with cuts 100 and 150 ends at 0 and 250.
      m_cutRight += vis;
      m_cutLeft -= vis;
      if (m_cutLeft < 0.0f) {
        m_cutLeft = 0.0f;
        m_cutRight = w - vis;
      }
      return 1;
    case 3:
      m_cutLeft += vis;
      m_cutRight -= vis;
      if (m_cutRight < 0.0f) {
        m_cutRight = 0.0f;
        m_cutLeft = w - vis;
      }
      return 1;
    case 1:
      m_dragging = true;
      m_dragAnchorX = static_cast<float>(x);
      m_pointerShape = kPointerDrag;
      return 1;
    case 4: {
      if (w <= 0.0f) return 0;
      m_selecting = true;
      // The selection is stored as a fraction of the visible window, the cursor as one of the full
      // span. With both widths 500, cuts 100 and 150 and a click 250 pixels in, m_selStart is 0.5
      // and m_cursorPos is 0.25 + 0.2 = 0.45.
      m_selStart = m_selEnd = static_cast<float>(x - r.left - 7) / w;
      if (m_plotWidth != 0) {
        const float pw = static_cast<float>(m_plotWidth);
        m_cursorPos = (pw - m_cutLeft - m_cutRight) * static_cast<float>(x - r.left - 7) / w / pw +
                      m_cutLeft / pw;
      } else {
        m_cursorPos = m_selStart;
      }
      return 2;
    }
    case 5:
      return 3;
    default:
      return 0;
  }
}

int NoiseViewData::PlotMouseMove(int x, int y, const BandRect& r, unsigned keys) {
  const int zone = HitTestPlotZone(x, y, r);
  const bool left = (keys & 1u) != 0;
  if (zone >= 1 && zone <= 3) {
    m_pointerShape = kPointerStrip;
    if (!left) return 0;
    if (m_dragging) {
      m_pointerShape = kPointerDrag;
      const float d = m_dragAnchorX - static_cast<float>(x);
      m_dragAnchorX = static_cast<float>(x);
      m_cutLeft -= d;
      m_cutRight += d;
      // The overshoot goes to the other cut and to the anchor, so the window keeps its width and
      // moves again only once the pointer is back where it got stuck: with m_cutLeft = 5 and a
      // move of 12 to the left, the anchor ends 7 to the right of x.
      if (m_cutLeft < 0.0f) {
        m_cutRight += m_cutLeft;
        m_dragAnchorX -= static_cast<float>(static_cast<int>(m_cutLeft));
        m_cutLeft = 0.0f;
      }
      if (m_cutRight < 0.0f) {
        m_cutLeft += m_cutRight;
        m_dragAnchorX += static_cast<float>(static_cast<int>(m_cutRight));
        m_cutRight = 0.0f;
      }
    }
    return 1;
  }
  if (zone == 4 || zone == 6) {
    if (!m_selecting) return 0;
    const float w = static_cast<float>(PlotWidthOf(r));
    // A pointer that leaves past the right edge ends the selection there, at 1.
    if (zone == 6) {
      m_selEnd = 1.0f;
      m_dragging = false;
      m_selecting = false;
    } else {
      m_selEnd = w > 0.0f ? static_cast<float>(x - r.left - 7) / w : 0.0f;
    }
    if (m_selStart > m_selEnd) std::swap(m_selStart, m_selEnd);
    return m_selStart != m_selEnd ? 2 : 0;
  }
  m_dragging = false;
  m_selecting = false;
  return 0;
}

namespace {

// Brings the cut-offs to the band's current width; returns the visible width there.
float RescaleToWidth(NoiseViewData& v, float w) {
  // Keeps the visible share and the ratio of the cuts: 100 and 150 on width 500 become 200 and 300
  // on 1000. The callers then store the new width in m_plotWidth, as the cuts are only meaningful
  // together with it.
  if (v.ZoomScale() != 0 && v.CutLeft() + v.CutRight() != 0.0f) {
    const float pw = static_cast<float>(v.ZoomScale());
    const float vis = w * (pw - v.CutLeft() - v.CutRight()) / pw;
    const float sum = v.CutLeft() + v.CutRight();
    const float left = (w - vis) * v.CutLeft() / sum;
    v.SetZoomCuts(left, w - vis - left);
    return vis;
  }
  return w;
}

}  // namespace

int NoiseViewData::ZoomX(const BandRect& r, int direction) {
  const int wi = PlotWidthOf(r);
  if (wi <= 0) return 1;
  const float w = static_cast<float>(wi);
  const float vis = RescaleToWidth(*this, w);
  const float step = vis / 5.0f;
  if (direction == 1) {
    // With fewer than 8 samples in view the window no longer narrows but pages right by its own
    // width, up to the edge.
    if (static_cast<float>(m_data.m_sampleCount) * vis / w < 8.0f) {
      m_cutLeft += vis;
      m_cutRight -= vis;
      m_dragAnchorX += static_cast<float>(static_cast<int>(vis));
      if (m_cutRight < 0.0f) {
        m_cutLeft += m_cutRight;
        m_dragAnchorX += static_cast<float>(static_cast<int>(m_cutRight));
        m_cutRight = 0.0f;
      }
    } else {
      // Hides a fifth of the visible width, half on each side: 250 becomes 200. Zooming out gives
      // back four fifths of a step, so 200 grows to 232.
      m_cutLeft += step * 0.5f;
      m_cutRight += step * 0.5f;
    }
    m_plotWidth = wi;
  } else {
    m_cutLeft = std::max(0.0f, m_cutLeft - step * 4.0f * 0.5f / 5.0f);
    m_cutRight = std::max(0.0f, m_cutRight - step * 4.0f * 0.5f / 5.0f);
    // Width 0 marks the unzoomed state that other methods test for, so it is restored once both
    // cuts are gone.
    m_plotWidth = m_cutLeft == 0.0f && m_cutRight == 0.0f ? 0 : wi;
  }
  return 1;
}

bool NoiseViewData::PlotMouseWheel(int x, const BandRect& r, int delta) {
  if (x < r.left + 5 || x > r.right - 46) return false;
  const int wi = PlotWidthOf(r);
  if (wi <= 0) return true;
  const float w = static_cast<float>(wi);
  const float vis = RescaleToWidth(*this, w);
  const float step = vis / 5.0f;
  const float a = static_cast<float>(x - r.left - 7);
  const float b = static_cast<float>(r.right - 47 - x);
  if (delta > 0) {
    if (static_cast<float>(m_data.m_sampleCount) * step * 5.0f / w < 8.0f) {
      m_cutLeft += vis;
      m_cutRight -= vis;
      m_dragAnchorX += vis;
      if (m_cutRight < 0.0f) {
        m_cutLeft += m_cutRight;
        m_dragAnchorX += m_cutRight;
        m_cutRight = 0.0f;
      }
    } else {
      // The step is split by pointer position, which keeps the place under the pointer still: from
      // 500 visible, a = 125 and b = 375 hide 25 and 75, and 25 + 400 / 4 is 125 again.
      m_cutLeft += a * step / w;
      m_cutRight += b * step / w;
    }
    m_plotWidth = wi;
  } else {
    m_cutLeft = std::max(0.0f, m_cutLeft - a * step * 4.0f / w / 5.0f);
    m_cutRight = std::max(0.0f, m_cutRight - b * step * 4.0f / w / 5.0f);
    m_plotWidth = m_cutLeft == 0.0f && m_cutRight == 0.0f ? 0 : wi;
  }
  return true;
}

int NoiseViewData::ZoomY(int down) {
  m_yZoomLevel = std::clamp(m_yZoomLevel + (down != 0 ? -1 : 1), -15, 10);
  return 1;
}

bool NoiseViewData::ZoomToSelection(const BandRect& r) {
  const int wi = PlotWidthOf(r);
  const float w = static_cast<float>(wi);
  // d is the visible width and the selection a share of it: unzoomed at 500, a selection of 0.2 to
  // 0.6 gives cuts of 100 and 200. m_selStart must be below m_selEnd, since equal ends leave no
  // visible width.
  const float d = m_plotWidth != 0
                      ? w * (static_cast<float>(m_plotWidth) - m_cutLeft - m_cutRight) /
                            static_cast<float>(m_plotWidth)
                      : w;
  m_plotWidth = wi;
  m_cutLeft += d * m_selStart;
  m_cutRight += d * (1.0f - m_selEnd);
  m_selStart = 0.0f;
  m_selEnd = 1.0f;
  return true;
}

// Leaves the selection and the cursor alone; ShowAfresh clears them as well.
void NoiseViewData::ShowWholeSpan() {
  m_cutLeft = m_cutRight = 0.0f;
  m_plotWidth = 0;
  m_yZoomLevel = 0;
  m_dragging = m_selecting = false;
}

void NoiseViewData::ShowAfresh() {
  ShowWholeSpan();
  m_dragAnchorX = 0.0f;
  m_selStart = m_selEnd = 0.0f;
  m_cursorPos = 0.0f;
  m_yMinExtent = m_yMaxExtent = 0;
}

void NoiseViewData::RoundLevelRange(int& lo, int& hi) {
  // Widens outwards to tens, so 43 and 67 become 40 and 70; equal ends such as 60 and 60 become 55
  // and 65 to give the range some height.
  if (hi % 10 != 0) hi = hi - hi % 10 + 10;
  if (lo % 10 != 0) lo = lo - lo % 10;
  if (hi == lo) {
    hi += 5;
    lo -= 5;
  }
}

void NoiseViewData::FitLevelRange(const BandRect& band) {
  m_yMaxExtent = 0;
  m_yMinExtent = 200;
  BuildColumnData(band, 1);
  if (StoreCount() > 0) RoundLevelRange(m_yMinExtent, m_yMaxExtent);
}

void NoiseViewData::FitLevelRanges(tarvex::sync::SideBySidePool& pool, const std::vector<NoiseViewData*>& views,
                                   const BandRect& band) {
  // The ranges are reset before the shared build and rounded only after it, as in FitLevelRange
  // for a single view.
  for (NoiseViewData* v : views) {
    v->SetValueRange(200, 0);
  }
  BuildColumnDataOf(pool, views, band, 1);
  for (NoiseViewData* v : views)
    if (v->StoreCount() > 0) RoundLevelRange(v->m_yMinExtent, v->m_yMaxExtent);
}

void NoiseViewData::ResizePlot(const BandRect& r) {
  if (m_plotWidth == 0 || m_cutLeft + m_cutRight == 0.0f) return;
  const int wi = PlotWidthOf(r);
  const float w = static_cast<float>(wi);
  const float pw = static_cast<float>(m_plotWidth);
  // e is the hidden width at the new size, shared out in the old ratio: cuts 100 and 150 on 500
  // become 50 and 75 on 250. The early return above keeps sum from being 0 here.
  const float e = w - (pw - m_cutLeft - m_cutRight) / pw * w;
  const float sum = m_cutLeft + m_cutRight;
  m_cutLeft = e * m_cutLeft / sum;
  m_cutRight = e - m_cutLeft;
  m_plotWidth = wi;
}

void NoiseViewData::SetSelectionByTime(std::int64_t start, std::int64_t end) {
  const std::int64_t s = m_data.m_startTime;
  const std::int64_t e = m_data.m_endTime;
  // Times are when rows were recorded: where edits took rows out, they are first brought to
  // the place their rows are shown at (a time whose row is gone selects nothing).
  const bool cut = m_rowPieces.size() > 1 || (!m_rowPieces.empty() && m_rowPieces.front().recorded != 0);
  if (cut && m_data.m_sampleRate <= 0 && m_data.m_interval > 0.0f) {
    const double interval = m_data.m_interval;
    auto shown = [&](std::int64_t t) {
      const auto row = static_cast<std::int64_t>(std::floor(static_cast<double>(t - m_recordedStart) / interval + 1e-6));
      const std::int64_t at = ShownRow(row);
      return at < 0 ? std::int64_t(-1) : s + static_cast<std::int64_t>(std::floor(static_cast<double>(at) * interval + 1e-6));
    };
    start = shown(start);
    end = shown(end);
    if (start < 0 || end < 0) {
      m_selStart = m_selEnd = 0.0f;
      return;
    }
  }
  if (e <= s) {
    // A channel shorter than a whole second has no time span to select in.
    m_selStart = m_selEnd = 0.0f;
    return;
  }
  double a = static_cast<double>(start - s) / static_cast<double>(e - s);
  double b = static_cast<double>(end - s) / static_cast<double>(e - s);
  // A selection not wholly inside the span is dropped rather than clipped; the same goes for the
  // visible window below.
  if (a < 0.0 || b > 1.0) a = b = 0.0;
  if (m_plotWidth > 0) {
    // Turns shares of the full span into shares of the window: width 500 with cuts 100 and 150 has
    // lo = 0.2 and hi = 0.7, so 0.3 to 0.5 becomes 0.2 to 0.6.
    const double lo = m_cutLeft / static_cast<double>(m_plotWidth);
    const double hi = (m_plotWidth - m_cutRight) / static_cast<double>(m_plotWidth);
    if (a < lo || b > hi || hi <= lo) {
      a = b = 0.0;
    } else {
      a = (a - lo) / (hi - lo);
      b = (b - lo) / (hi - lo);
    }
  }
  m_selStart = static_cast<float>(a);
  m_selEnd = static_cast<float>(b);
}

// An event with no row in view keeps -1 in both lists. The cuts are read as pixels of plotRight -
// plotLeft, so they must already fit that width.
void NoiseViewData::GetEventPixelRanges(int plotLeft, int plotRight, const ViewEventList& events,
                                        std::vector<int>& x1, std::vector<int>& x2) const {
  x1.assign(events.Size(), -1);
  x2.assign(events.Size(), -1);
  const std::int64_t n = StoreCount();
  const int p = plotRight - plotLeft;
  if (p <= 0 || n <= 0) return;
  const float fp = static_cast<float>(p);
  // 1000 rows on 500 pixels with cuts 100 and 150 give v = 500, f = 200 and g = 699; an event of
  // rows 150..299 is then clipped to 200..299 and drawn 100 pixels wide.
  std::int64_t v = static_cast<std::int64_t>((fp - m_cutLeft - m_cutRight) * static_cast<float>(n) / fp);
  if (v < 10) v = std::min<std::int64_t>(n, 10);
  if (v <= 0) return;
  const std::int64_t f = static_cast<std::int64_t>(static_cast<float>(n) * m_cutLeft / fp);
  const std::int64_t g = f + v - 1;
  for (std::size_t k = 0; k < events.Size(); ++k) {
    const std::int64_t s = events.Start(k);
    const std::int64_t e = events.End(k);
    if (s < 0 || e < 0) continue;
    std::int64_t r1;
    std::int64_t r2;
    if (s >= f && s <= g) {
      r1 = s;
      r2 = f + v > e ? e : g;
    } else if (s < f && e >= f && e <= g) {
      r1 = f;
      r2 = e;
    } else if (s < f && e > g) {
      r1 = f;
      r2 = g;
    } else {
      continue;
    }
    const int x = std::max<int>(plotLeft, plotLeft + static_cast<int>((r1 - f) * p / v));
    int width = static_cast<int>((r2 - r1 + 1) * p / v);
    if (x + width > plotRight) width = plotRight - x;
    x1[k] = x;
    x2[k] = x + width;
  }
}

int NoiseViewData::HitTestEvent(int plotLeft, int plotRight, int x, const ViewEventList& events) const {
  if (m_showEvents != 1 || events.Size() == 0) return 0;
  std::vector<int> x1;
  std::vector<int> x2;
  GetEventPixelRanges(plotLeft, plotRight, events, x1, x2);
  for (std::size_t k = 0; k < x1.size(); ++k) {
    // Both ends count as hits, so an event whose width came out as 0 can still be hit at one
    // pixel. Where events overlap the first in the list wins; the result is its index plus 1,
    // since 0 means none.
    if (x1[k] != -1 && x1[k] <= x && x <= x2[k]) return static_cast<int>(k) + 1;
  }
  return 0;
}
