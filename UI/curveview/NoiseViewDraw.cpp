// Drawing of a channel band on a canvas: background, scroll strip, plot frame, value and time
// axes with ticks and labels, the curve from the column sets, events, cursor, selection and
// playback position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "curveview/NoiseViewData.h"
#include "curveview/CurveRecording.h"
#include "curveview/NoiseZipData.h"
#include "foundation/StringTable.h"
#include "platform/canvas/Canvas.h"

using tarvex::canvas::Argb;
using tarvex::canvas::Canvas;
using tarvex::canvas::ColumnSpan;
using tarvex::canvas::EdgeKind;
using tarvex::canvas::Font;
using tarvex::canvas::FromColorRef;
using tarvex::canvas::HAlign;
using tarvex::canvas::Pen;
using tarvex::canvas::Point;
using tarvex::canvas::Rect;
using tarvex::canvas::ThinLine;
using tarvex::canvas::TextFormat;
using tarvex::canvas::VAlign;

namespace {

constexpr Argb kBandBackground = 0xFA626C7B;
constexpr Argb kPlotBackground = 0xE6000000;
// FromColorRef takes the COLORREF byte order, blue above green above red, while the plain Argb
// constants run alpha, red, green, blue. So 0xA7F34B of the scroll thumb and 0xFF4BF3A7 of the
// trace are the same green. Swap the bytes when moving a value from one form to the other.
const Argb kFrameInner = FromColorRef(0x3C3C3C);
const Argb kValueAxisBrush = FromColorRef(0x67584E);
constexpr Argb kTimeAxisBackground = 0xE64E5867;
const Argb kScrollTrack = FromColorRef(0x000000);
const Argb kThumb = FromColorRef(0xA7F34B);
constexpr Argb kWaveTrace = 0xFF4BF3A7;
constexpr Argb kEventCurve = 0xFF825742;
constexpr Argb kEventHighlight = 0xA0626C7B;
constexpr Argb kValueTick = 0xFAFFFFFF;
constexpr Argb kGridLine = 0x3200FF00;
constexpr Argb kExtentLine = 0x64FFFFFF;
const Argb kAxisLabel = FromColorRef(0xFFFFFF);
constexpr unsigned kStrDrawingOverview = 4108;  // "图形显示处理中"
constexpr Argb kCursorMark = 0xB4FFF799;
constexpr Argb kReadoutBox = 0x64FFFFFF;
constexpr Argb kReadoutText = 0xFF58C858;
constexpr Argb kSelection = 0xC8FFFFFF;
const Argb kPlayLine = FromColorRef(0x0000FF);

Rect R(int l, int t, int r, int b) { return Rect{l, t, r, b}; }

const Font& LabelFont() {
  static const Font f = Font::Points("Times New Roman", 7);
  return f;
}

// The value range T (top) and B (bottom) of the plot for this channel.
void ValueRange(const NoiseViewData& v, double& top, double& bottom) {
  // PCM channels of 2, 3 or 4 bytes get a fixed symmetric range that depends on the sample scale,
  // not on the axis. Other formats and other byte widths fall through to the channel's own band
  // limits at the end.
  if (v.Data().m_formatTag == kWaveFormatPcm) {
    // The scale is held at 400 or more, which avoids a division by zero and caps the range. With 2
    // bytes a scale of 30000 gives plus and minus 32767, and a scale of 400 or below gives plus
    // and minus 2457525.
    const double s = std::max(v.Data().m_sampleScale, 400);
    const int bytes = v.Data().m_bytesPerSample;
    if (bytes == 2 || bytes == 3) {
      top = 983010000.0 / s;
      bottom = -top;
      return;
    }
    if (bytes == 4) {
      top = 1966080000.0 / s;
      bottom = -top;
      return;
    }
  }
  top = v.BandTop();
  bottom = v.BandBottom();
}

// Maps values of the channel to pixel rows of a plot top..bottom.
struct ValueMap {
  // t and b are the values at the top and bottom rows, both relative to base, which is taken off
  // each value first. With t = 100, b = -100, base = 0 and rows 0 to 200, the value 50 lands on
  // row 200 - 150 * 200 / 200 = 50.
  double t = 0, b = 0, base = 0;
  int top = 0, bottom = 0;
  int operator()(double value) const {
    // An empty value range would divide by zero below, so every value goes to the middle row.
    if (t == b) return (top + bottom) / 2;
    const double y = bottom - (value - base - b) * (bottom - top) / (t - b);
    // Both limits are tested on the double before the cast, so values far outside the range end on
    // the plot's edge instead of overflowing the int.
    if (!(y >= top)) return top;  // also for NaN
    if (y > bottom) return bottom;
    return static_cast<int>(y);
  }
};

// The curve drawers and the cursor readout both build their map here, which keeps the readout's
// level marks on the rows where the curve was drawn. DrawWaveTraceAligned fills its own map
// instead.
ValueMap MapFor(const NoiseViewData& v, int top, int bottom) {
  ValueMap m;
  ValueRange(v, m.t, m.b);
  m.base = v.LabelBase();
  m.top = top;
  m.bottom = bottom;
  return m;
}

std::string FormatTime(std::int64_t t, const char* format) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // The time is shown in the local time zone. localtime_r writes to the caller's tm, so no static
  // buffer is shared between threads.
  localtime_r(&tt, &tm);
  // strftime leaves the buffer's contents unspecified when the result does not fit, so formats
  // must expand to fewer than 64 bytes.
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// Splits UTF-8 text into its characters.
std::vector<std::string> Utf8Chars(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, for example 0xE5 >> 4 is 14 and means three bytes. A stray
    // continuation byte counts as one character, so the loop moves on for any input, and substr
    // shortens a sequence cut off at the end of the text.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tick steps and labels

int NoiseViewData::CalcValueTickStep(int pixels, int& spacing, int span, int& step) {
  const int s0 = std::max(spacing, 1);
  if (span <= 0) span = 1;
  // A plot too short for even one slot of ticks gets one step over its whole span.
  if (pixels / (4 * s0) <= 0 || pixels / (5 * s0) <= 0) {
    spacing = s0;
    step = span;
    return 5;
  }
  // The leading digits of the value per four-tick slot decide the family: above 2 the step becomes
  // 5 or 10 times a power of ten with five ticks, otherwise 2 times a power of ten with two ticks.
  double f = static_cast<double>(span) / (pixels / (4 * s0));
  while (f >= 10.0) f /= 10.0;
  if (f > 2.0) {
    // Worked case: 200 pixels, spacing 4 and span 500 give ten slots of 20 pixels, so g = 50,
    // which reduces to 5 with i = 1 and t = 50. Ticks of 5 pixels would leave eight slots of 62.5
    // each, more than t, so the result is spacing 4, step 50.
    double g = static_cast<double>(span) / (pixels / (5 * s0));
    int i = 0;
    while (g >= 10.0) {
      g /= 10.0;
      ++i;
    }
    const double t = std::pow(10.0, i) * (g > 5.0 ? 10.0 : 5.0);
    // Rounding the step up leaves room, so the ticks are spread for as long as one step still
    // covers the value of a slot. The test on the slot count comes first because the division
    // after it would otherwise be by zero.
    int n = s0;
    if (t >= g) {
      while (pixels / (5 * n) > 0 && t >= static_cast<double>(span) / (pixels / (5 * n))) ++n;
    }
    // The loop stops at the first spacing that no longer fits, so the one before it is the result.
    spacing = std::max(n - 1, 1);
    step = static_cast<int>(t);
    return 5;
  }
  // Here a step has two ticks of twice the minimum spacing. With 200 pixels, spacing 4 and span
  // 200 there are twelve slots of 16 pixels and 16.7 units, so t = 20. The spacing grows to 10,
  // where ten slots hold exactly 20 each, and the result is spacing 10, step 20.
  int n = 2 * s0;
  if (pixels / (2 * n) <= 0) {
    spacing = s0;
    step = span;
    return 2;
  }
  double g = static_cast<double>(span) / (pixels / (2 * n));
  int i = 0;
  while (g >= 10.0) {
    g /= 10.0;
    ++i;
  }
  const double t = std::pow(10.0, i) * 2.0;
  if (t >= g) {
    while (pixels / (2 * n) > 0 && t >= static_cast<double>(span) / (pixels / (2 * n))) ++n;
  }
  spacing = std::max(n - 1, 1);
  step = static_cast<int>(t);
  return 2;
}

// Picks a tick step of 1, 2, 2.5, 4, 5 or 10 times a power of ten. slots works as the smallest
// tick distance in pixels: the width divided by it is the number of ticks that fit. With 600
// pixels, slots 10 and a span of 60 s, 60 ticks fit, and the step is 1 s with a label on every
// fifth tick.
bool NoiseViewData::CalcTimeTickStep(int left, int right, double span, int slots, double& step,
                                     int& labelInterval) {
  if (slots <= 0) return false;
  const int slot = (right - left) / slots;
  // A span that is zero, negative or NaN is refused here. The second scaling loop relies on that,
  // since multiplying zero by 10 would never reach 10.
  if (slot < 2 || !(span > 0.0)) return false;
  double d = span / slot;
  // d is brought into 10 to 100 and scale keeps the factor taken out, so d * scale stays equal to
  // the value per tick. For 5 s per tick d becomes 50 and scale 0.1.
  double scale = 1.0;
  while (d >= 100.0) {
    d /= 10.0;
    scale *= 10.0;
  }
  while (d < 10.0) {
    d *= 10.0;
    scale /= 10.0;
  }
  // The small allowance keeps rounding noise from costing a whole step: a d of 10.0000000001 still
  // counts as 10 and does not jump to 20.
  const double c = std::ceil(d - 1e-9);
  double chosen = 100.0;
  for (double s : {10.0, 20.0, 25.0, 40.0, 50.0, 100.0}) {
    if (s >= c) {
      chosen = s;
      break;
    }
  }
  // Four steps of 25 or 50 make a round 100 or 200, and five of the other steps make 50, 100, 200
  // or 500, so labels fall on round times.
  labelInterval = chosen == 25.0 || chosen == 50.0 ? 4 : 5;
  step = chosen * scale;
  return true;
}

namespace {

// The decimals of a second that labels a step apart need: how often the step is multiplied
// by 10 to reach 1 (at most 5).
int StepDecimals(double step) {
  int decimals = 0;
  // The allowance stops a product that lands just below 1 from adding a digit. A step of 0.05
  // passes through 0.5 to 5 and gives two decimals.
  for (double s = step; s < 1.0 - 1e-9 && decimals < 5; s *= 10.0) ++decimals;
  return decimals;
}

}  // namespace

// start is in whole seconds and at is the offset from it. With at = 12.05 and two decimals, units
// is 1205, so the clock shows start + 12 followed by .05.
std::string NoiseViewData::FormatClockLabel(std::int64_t start, double at, double step) {
  const int decimals = StepDecimals(step);
  if (decimals == 0) return FormatTime(start + static_cast<std::int64_t>(at), "%H:%M:%S");
  // In units of the last decimal, cut as whole seconds are (the tiny allowance keeps a tick
  // that lies on a unit from falling to the one below).
  std::int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // Negative offsets are raised to zero, so the remainder taken below cannot be negative and the
  // fraction never gets a minus sign.
  const auto units = static_cast<std::int64_t>(std::floor(std::max(at, 0.0) * static_cast<double>(unit) + 1e-6));
  std::string fraction = std::to_string(units % unit);
  // The remainder 5 of 1205 must read 05. It is below unit and so has at most as many digits as
  // there are decimals, which keeps this subtraction from going below zero.
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return FormatTime(start + units / unit, "%H:%M:%S") + "." + fraction;
}

std::string NoiseViewData::FormatElapsedLabel(double elapsed, double step, double span) {
  std::string text;
  char buf[32];
  // The nudge lets a value a hair under a full minute or hour, left so by rounding, still count as
  // full. It is taken off again before the seconds are printed.
  double e = elapsed + 1e-9;
  // Each call writes one unit and removes it from e, so hours must come before minutes. A unit
  // that is not reached shows as 00: when the whole window is long enough to need it, so labels of
  // one axis have the same shape: in a 300 s window 5 s reads 00:05 and 75 s reads 01:15.
  auto part = [&](double unit, double spanLimit) {
    if (e >= unit) {
      const int whole = static_cast<int>(e / unit);
      std::snprintf(buf, sizeof buf, "%d:", whole);
      std::string p = buf;
      if (p.size() < 3) p = "0" + p;
      text += p;
      e -= whole * unit;
    } else if (span >= spanLimit) {
      text += "00:";
    }
  };
  part(3600.0, 3600.0);
  part(60.0, 60.0);
  std::snprintf(buf, sizeof buf, "%.*f", StepDecimals(step), std::max(e - 1e-9, 0.0));
  std::string sec = buf;
  // Seconds get a leading zero when there is one digit before the point, so 5 becomes 05 and 5.2
  // becomes 05.2.
  if (sec.size() < 2 || sec[1] == '.') sec = "0" + sec;
  return text + sec;
}

// Solves for the control points of a uniform cubic B-spline that passes through the given points.
// Each inner row states Q0 + 4 Q1 + Q2 = 6 P, the value of a segment at its start. n points give n
// + 2 control points and so n - 1 segments, segment i running from point i to point i + 1.
std::vector<NoiseViewData::IntPoint> NoiseViewData::ComputeSplineControlPoints(
    const std::vector<IntPoint>& p) {
  const std::size_t n = p.size();
  if (n == 0) return {};
  const std::size_t m = n + 2;
  std::vector<double> a(m, 0.0), b(m, 0.0), c(m, 0.0), dx(m, 0.0), dy(m, 0.0);
  // The end row Q0 + 2 Q1 = 3 P, taken together with the row after it, makes Q0 equal to Q2. The
  // curve therefore leaves the first point with zero slope, and the last row does the same at the
  // other end.
  b[0] = 1;
  c[0] = 2;
  dx[0] = 3.0 * p[0].x;
  dy[0] = 3.0 * p[0].y;
  for (std::size_t i = 1; i <= n; ++i) {
    a[i] = 1;
    b[i] = 4;
    c[i] = 1;
    dx[i] = 6.0 * p[i - 1].x;
    dy[i] = 6.0 * p[i - 1].y;
  }
  a[m - 1] = 2;
  b[m - 1] = 1;
  c[m - 1] = 0;
  dx[m - 1] = 3.0 * p[n - 1].x;
  dy[m - 1] = 3.0 * p[n - 1].y;
  // Forward elimination and back substitution of the tridiagonal system.
  for (std::size_t i = 1; i < m; ++i) {
    const double w = a[i] / b[i - 1];
    b[i] -= w * c[i - 1];
    dx[i] -= w * dx[i - 1];
    dy[i] -= w * dy[i - 1];
  }
  std::vector<double> x(m), y(m);
  x[m - 1] = dx[m - 1] / b[m - 1];
  y[m - 1] = dy[m - 1] / b[m - 1];
  for (std::size_t i = m - 1; i-- > 0;) {
    x[i] = (dx[i] - c[i] * x[i + 1]) / b[i];
    y[i] = (dy[i] - c[i] * y[i + 1]) / b[i];
  }
  std::vector<IntPoint> out(m);
  for (std::size_t i = 0; i < m; ++i) out[i] = {static_cast<int>(x[i]), static_cast<int>(y[i])};
  return out;
}

namespace {

// One uniform cubic B-spline segment as a polyline (t in steps of 0.001).
void AppendBSpline(std::vector<Point>& out, const NoiseViewData::IntPoint* q) {
  for (int s = 0; s <= 1000; ++s) {
    const double t = s / 1000.0;
    // At t = 0 this is (q0 + 4 q1 + q2) / 6 and at t = 1 it is (q1 + 4 q2 + q3) / 6, so
    // neighbouring segments meet.
    auto f = [t](double q0, double q1, double q2, double q3) {
      return (q0 + 4 * q1 + q2) / 6 + (q2 - q0) / 2 * t + (q0 - 2 * q1 + q2) / 2 * t * t +
             (-q0 + 3 * q1 - 3 * q2 + q3) / 6 * t * t * t;
    };
    const Point pt{static_cast<int>(f(q[0].x, q[1].x, q[2].x, q[3].x)),
                   static_cast<int>(f(q[0].y, q[1].y, q[2].y, q[3].y))};
    // The fine steps often land on the same pixel, and a segment starts where the one before it
    // ended, so repeats are dropped to keep the polyline short.
    if (out.empty() || !(out.back() == pt)) out.push_back(pt);
  }
}

// The same segment as a cubic Bezier piece, appended to a chain (its start only when the chain
// is empty): it runs from (Q0 + 4 Q1 + Q2) / 6 to (Q1 + 4 Q2 + Q3) / 6, pulled by (2 Q1 + Q2) / 3
// and (Q1 + 2 Q2) / 3. The control points themselves are no points of the curve: drawn as a
// Bezier chain they give a different curve, one that misses the samples.
void AppendBSplineAsBezier(std::vector<Point>& out, const NoiseViewData::IntPoint* q) {
  auto at = [q](double w0, double w1, double w2, double w3) {
    return Point{static_cast<int>(std::lround(w0 * q[0].x + w1 * q[1].x + w2 * q[2].x + w3 * q[3].x)),
                 static_cast<int>(std::lround(w0 * q[0].y + w1 * q[1].y + w2 * q[2].y + w3 * q[3].y))};
  };
  // Later pieces start at the end point of the piece before, so a chain of n pieces holds 3n + 1
  // points, the count a Bezier chain needs.
  if (out.empty()) out.push_back(at(1.0 / 6, 4.0 / 6, 1.0 / 6, 0));
  out.push_back(at(0, 2.0 / 3, 1.0 / 3, 0));
  out.push_back(at(0, 1.0 / 3, 2.0 / 3, 0));
  out.push_back(at(0, 1.0 / 6, 4.0 / 6, 1.0 / 6));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frames and axes

bool NoiseViewData::DrawScrollBar(const BandRect& s, Canvas& dc) {
  dc.DrawEdge(R(s.left + 6, s.top, s.right - 46, s.bottom), EdgeKind::Etched);
  const Rect track = R(s.left + 7, s.top + 1, s.right - 47, s.bottom - 1);
  dc.FillRectangle(kScrollTrack, track);
  dc.Draw3dRect(track, kFrameInner, kFrameInner);
  // The cuts are pixels hidden at the left and right of the plot width, and the thumb shows what
  // is left between them. In a band 655 wide with cuts of 100 and 200, g is 600, h is 100 and ro
  // is 400, so the thumb runs from 108 to 407 past the band's left edge. Without cuts it fills the
  // track.
  const int g = s.right - s.left - 55;
  const int h = m_plotWidth != 0 && !(m_cutLeft == 0.0f && m_cutRight == 0.0f) ? static_cast<int>(m_cutLeft) : 0;
  const int ro = h + static_cast<int>(static_cast<float>(g) - m_cutLeft - m_cutRight);
  dc.DrawEdge(R(s.left + 7 + h, s.top + 1, s.left + 8 + ro, s.bottom - 1), EdgeKind::Raised);
  const Rect thumb = R(s.left + 8 + h, s.top + 2, s.left + 7 + ro, s.bottom - 2);
  dc.FillRectangle(kThumb, thumb);
  dc.Draw3dRect(thumb, kFrameInner, kFrameInner);
  return true;
}

bool NoiseViewData::DrawPlotFrame(const BandRect& r, Canvas& dc) {
  dc.DrawEdge(R(r.left + 1, r.top + 1, r.right, r.bottom), EdgeKind::Bump);
  dc.Draw3dRect(R(r.left + 3, r.top + 3, r.right - 2, r.bottom - 2), kFrameInner, kFrameInner);
  dc.FillRectangle(kPlotBackground, R(r.left + 3, r.top + 3, r.right - 2, r.bottom - 2));
  return true;
}

// Besides drawing, this sets m_yTop, m_yBottom and m_yLabelBase and may change m_yZoomLevel.
// DrawWaveTraceAligned reads the first three, so the axis has to be drawn before that trace.
bool NoiseViewData::DrawValueAxis(const BandRect& a, int plotLeft, Canvas& dc) {
  dc.DrawEdge(R(a.left, a.top + 1, a.right - 4, a.bottom), EdgeKind::Bump);
  const Rect inner = R(a.left + 1, a.top + 3, a.right - 6, a.bottom - 2);
  dc.FillRectangle(kValueAxisBrush, inner);
  dc.Draw3dRect(inner, kFrameInner, kFrameInner);

  // Levels follow a 1, 2, 5 series: level 4 gives a factor of 20 and level 5 one of 50. Positive
  // levels multiply the extents and show a wider range, negative levels divide them.
  const int level = std::abs(m_yZoomLevel);
  long long m = 1;
  for (int i = 0; i < level / 3; ++i) m *= 10;
  if (level % 3 == 1) m *= 2;
  if (level % 3 == 2) m *= 5;
  long long u;
  long long d;
  if (m_yZoomLevel >= 0) {
    u = m * m_yMaxExtent;
    d = m * m_yMinExtent;
  } else {
    u = m_yMaxExtent / m;
    d = m_yMinExtent / m;
  }
  // Fewer than three units cannot be divided into ticks sensibly. This draw falls back to the
  // range -1 to 1, and the stored level goes up by one, at most to 10, so that the next draw
  // starts from a wider range.
  if (u - d < 3) {
    m_yZoomLevel = std::min(m_yZoomLevel + 1, 10);
    u = 1;
    d = -1;
  }
  const int h = (a.bottom - 2) - (a.top + 3);
  int n = 4;
  int step = 1;
  const int r = CalcValueTickStep(h, n, static_cast<int>(std::min<long long>(u - d, 10000)), step);
  // One step covers 5 * n or 2 * n pixels, so half the plot height is worth h * step / (10 * n) or
  // h * step / (4 * n). With h = 200, n = 10, step = 20 and two ticks per step the range is plus
  // and minus 100.
  const int div = r == 5 ? 10 * n : 4 * n;
  m_yTop = static_cast<int>(static_cast<long long>(h) * step / div);
  m_yBottom = -m_yTop;
  // The middle of the extents is cut to a multiple of 5 towards zero: extents of 63 and 20 give
  // 41, then 40. The labels add this base and the value map subtracts it, so both must use the
  // same number.
  m_yLabelBase = static_cast<int>((m_yMaxExtent + m_yMinExtent) / 2.0) / 5 * 5;
  if (h <= 0) return true;

  m_valueLabels.clear();
  char text[32];
  const Pen tick{kValueTick, 1.0};
  const Pen grid{kGridLine, 1.0};
  std::vector<Point> gridLines;
  auto drawTick = [&](int k, int y) {
    // With ten ticks or fewer on the axis each tick counts as major, since labels on a part of
    // them would be too sparse.
    const bool major = (r == 5 ? k % 5 == 0 : k % 2 == 0) || h / n <= 10;
    if (!major) {
      dc.FillRectangle(kValueTick & 0x80FFFFFF, R(a.left + 1, y, a.left + 2, y + 1));  // a half-strength pixel
      return;
    }
    dc.DrawLine(tick, a.left + 1, y, a.left + 2, y);
    gridLines.push_back({plotLeft, y});
    gridLines.push_back({a.left, y});
    // A label needs ten pixels of axis above and below its tick, otherwise it would be cut by the
    // frame. The tick and the grid line are already recorded at this point.
    if (y - 10 < a.top || y + 10 > a.bottom) return;
    // k counts ticks from the middle row, negative below it. With five ticks per step, step 50 and
    // base 40, tick 5 reads 90.
    const int value = (r == 5 ? k * step / 5 : k * step / 2) + m_yLabelBase;
    std::snprintf(text, sizeof text, "%d", value);
    // A label that would touch one already drawn is left out (its tick and grid line stay).
    const tarvex::canvas::TextSize size = Canvas::MeasureText(text, LabelFont());
    const int top = y - (size.height + 1) / 2;
    const int bottom = top + size.height;
    // Ticks are visited from the middle outwards, first up and then down, so where two labels
    // collide the one drawn earlier, nearer the middle on its side, is kept.
    for (const DrawnLabel& other : m_valueLabels)
      if (top < other.bottom + 1 && other.top < bottom + 1) return;
    TextFormat f;
    f.h = HAlign::Left;
    f.v = VAlign::Middle;
    dc.DrawText(text, LabelFont(), kAxisLabel, R(a.left + 7, y - 10, a.right - 6, y + 10), f);
    m_valueLabels.push_back({text, a.left + 7, top, a.left + 7 + size.width, bottom});
  };
  // The middle row stands for the label base. The plots are laid out with the same insets as this
  // axis, 3 at the top and 2 at the bottom, so a tick here and the same value in the curve share a
  // row. Change the insets in both places.
  const int y0 = (a.bottom - 2) - h / 2;
  for (int k = 0;; ++k) {
    const int y = y0 - k * n;
    if (!(y > a.top + 3)) break;
    drawTick(k, y);
  }
  // Starts at -1 because the middle tick was drawn by the loop above.
  for (int k = -1;; --k) {
    const int y = y0 - k * n;
    if (!(y < a.bottom - 2)) break;
    drawTick(k, y);
  }
  if (!gridLines.empty()) dc.DrawSegments(grid, gridLines);
  // Marks where the channel's extents lie within the zoomed range u to d. That range is the one
  // before rounding to a tick step, and the test also guards the division.
  if (u != d) {
    for (const int e : {m_yMaxExtent, m_yMinExtent}) {
      const int y = static_cast<int>((a.bottom - 2) - static_cast<double>(e - d) * h / static_cast<double>(u - d));
      if (y > a.top && y < a.bottom) dc.DrawLine(Pen{kExtentLine, 1.0}, plotLeft, y, a.left, y);
    }
  }
  return true;
}

NoiseViewData::AxisWindow NoiseViewData::TimeAxisWindow() const {
  AxisWindow window;
  const double count = static_cast<double>(m_data.m_sampleCount);
  // A plot width of zero means no zoom window has been set up, so the axis covers the whole
  // recording and origin keeps its initial value.
  if (m_plotWidth == 0) {
    if (m_sampleKind == 0) {
      const double rate = SamplesPerSecond();
      window.seconds = rate > 0 ? static_cast<double>(StoreCount()) / rate : 0.0;
    } else {
      window.seconds = static_cast<double>(m_data.m_duration);
    }
    return window;
  }
  // The window the curves draw: from the sample the cut begins at, at least 10 samples wide
  // (or all there are), so that each label stands over the sample of its time.
  float visible = 0.0f;
  std::int64_t first = 0;
  ColumnWindow(m_plotWidth, visible, first);
  const double n = static_cast<double>(StoreCount());
  const double samples = visible < 10.0f ? std::min(n, 10.0) : static_cast<double>(visible);
  double perSample = 0;
  // One stored sample can stand for several recorded ones. With 48000 recorded samples, 4800
  // stored and a rate of 8000, each stored sample covers 10 / 8000 = 0.00125 s. Log channels
  // divide their duration evenly instead.
  if (m_sampleKind == 1)
    perSample = n > 0 ? m_data.m_duration / n : 0.0;
  else if (m_data.m_sampleRate > 0)
    perSample = count / (n > 0 ? n : 1.0) / m_data.m_sampleRate;
  window.seconds = samples * perSample;
  window.origin = static_cast<double>(first) * perSample;
  return window;
}

NoiseViewData::TimeSpan NoiseViewData::PlacedSpan() const {
  const double rate = SamplesPerSecond();
  return {static_cast<double>(m_data.m_startTime) + m_data.m_offset,
          rate > 0 ? static_cast<double>(StoreCount()) / rate : 0.0};
}

bool NoiseViewData::DrawTimeAxis(const BandRect& a, const CurveViewSettings& view, Canvas& dc) {
  dc.DrawEdge(R(a.left + 1, a.top - 2, a.right, a.bottom - 8), EdgeKind::Bump);
  dc.Draw3dRect(R(a.left + 3, a.top, a.right - 2, a.bottom - 10), kFrameInner, kFrameInner);
  dc.FillRectangle(kTimeAxisBackground, R(a.left + 3, a.top, a.right - 2, a.bottom - 10));

  const AxisWindow window = TimeAxisWindow();
  const double span = window.seconds;
  const double origin = window.origin;
  const int left = a.left + 3;
  const int right = a.right - 2;
  const int width = right - left;
  if (width < 20) return false;
  double step = 0;
  int q = 5;
  // A window without duration (or a narrow axis) keeps its frame and gets no ticks.
  if (!CalcTimeTickStep(left, right, span, 10, step, q)) return false;
  // Four intervals per label become two of double length. Labels stay at the same times, since 4 *
  // 5 s equals 2 * 10 s, and half the ticks go away.
  if (q == 4) {
    step *= 2;
    q = 2;
  }
  const Pen pen{kAxisLabel, 1.0};
  const bool clock = ShowsClockTime(view);
  std::vector<Point> ticks;
  m_timeLabels.clear();
  // A label wider than the space to the previous one is left out (its tick stays), so that
  // labels never touch: the font may be wider than the 50 pixels a label box has.
  constexpr int kLabelGap = 6;
  int lastLabelRight = a.left - kLabelGap;
  for (int k = 1; k < 100000; ++k) {
    // Computed from k each time, not by adding up a rounded pixel step, so the error never grows
    // along the axis. With 600 pixels, 60 s and a step of 1 s, tick 5 is 50 pixels from the left.
    const int x = left + static_cast<int>(k * width * step / span);
    if (x >= right) break;
    const bool major = k % q == 0;
    // Ends the axis at the first label position whose 50 pixel box would cross the right edge,
    // before its tick is added.
    if (major && x + 25 >= right) break;
    ticks.push_back({x, a.top});
    ticks.push_back({x, a.top + (major ? 6 : 3)});
    if (!major || x - 25 < a.left) continue;
    const double e = k * step;
    // Clock labels add the window's origin to give the time in the recording. Elapsed labels leave
    // it out and so count from the left edge of the window, as the cursor readout does.
    const std::string label = clock ? FormatClockLabel(m_data.m_startTime, e + origin, step)
                                    : FormatElapsedLabel(e, step, span);
    const int textHalf = (Canvas::MeasureText(label, LabelFont()).width + 1) / 2;
    if (x - textHalf < lastLabelRight + kLabelGap || x + textHalf > a.right) continue;
    const int half = std::max(25, textHalf + 1);
    TextFormat f;
    f.h = HAlign::Centre;
    f.v = VAlign::Top;
    dc.DrawText(label, LabelFont(), kAxisLabel, R(x - half, a.top + 6, x + half, a.bottom - 10), f);
    m_timeLabels.push_back({label, x - textHalf, a.top + 6, x + textHalf, a.top + 6 + Canvas::MeasureText(label, LabelFont()).height});
    lastLabelRight = x + textHalf;
  }
  if (!ticks.empty()) dc.DrawSegments(pen, ticks);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Curves

namespace {

// The visible sample count as the drawers use it (at least min(N, 10)).
double VisibleCount(const NoiseViewData& v, int w) {
  const double n = static_cast<double>(v.StoreCount());
  if (w <= 0) return 0;
  const float fw = static_cast<float>(w);
  // The cuts are pixels of the full plot width, so the share left between them is the share of
  // samples in view: with w = 600, cuts of 100 and 200 and 12000 samples, 6000 are visible. The
  // drawers switch to column mode once this reaches the pixel width.
  double vis = (fw - v.CutLeft() - v.CutRight()) * static_cast<float>(n) / fw;
  if (vis < 10.0) vis = std::min(n, 10.0);
  return vis;
}

// Column mode: one vertical line per column from its maximum to its minimum, widened to touch
// the previous column; columns inside an event in the event colour. A column whose maximum
// and minimum are equal is drawn as a two-pixel dash reaching back into the previous column.
// The columns are filled as pixel spans, the pixels a one-pixel pen would stroke.
template <typename T, typename InEvent>
void DrawColumns(ColumnSet<T>& set, const BandRect& plot, const ValueMap& map, Canvas& dc,
                 Argb colour, InEvent inEvent) {
  const int count = std::min<int>(set.count, plot.right - plot.left);
  // Kept per thread and only cleared between calls, so the buffers' memory is reused from draw to
  // draw.
  thread_local std::vector<ColumnSpan> normal;
  thread_local std::vector<ColumnSpan> event;
  normal.clear();
  event.clear();
  normal.reserve(static_cast<std::size_t>(count) + 1);
  bool previousInEvent = false;
  for (int k = 0; k < count; ++k) {
    // A gap between neighbours is closed by stretching the current column: after a column of 2 to
    // 5, one of 8 to 9 becomes 5 to 9. The change is written into the set itself, so the cursor
    // readout, which reads the same set, reports the stretched values.
    if (k > 0) {
      if (set.minima[k] > set.maxima[k - 1]) set.minima[k] = set.maxima[k - 1];
      if (set.maxima[k] < set.minima[k - 1]) set.maxima[k] = set.minima[k - 1];
    }
    // Column k is drawn one pixel right of plot.left + k. The cursor readout subtracts the same
    // pixel to find its column.
    const int x = plot.left + k + 1;
    const bool in = inEvent(x);
    auto& list = in ? event : normal;
    const int y1 = map(static_cast<double>(set.maxima[k]));
    const int y2 = map(static_cast<double>(set.minima[k]));
    if (set.maxima[k] == set.minima[k] && k > 0) {
      // The dash's pixel in the previous column lies inside that column's own span (its value
      // lies within the previous column's range), so it is drawn again only where that
      // column took the other colour.
      if (in != previousInEvent) list.push_back({x - 1, y1, y1});
      list.push_back({x, y1, y1});
    } else {
      list.push_back({x, y1, y2});
    }
    previousInEvent = in;
  }
  if (!normal.empty()) dc.FillColumnSpans(colour, normal);
  if (!event.empty()) dc.FillColumnSpans(kEventCurve, event);
}

}  // namespace

bool NoiseViewData::DrawIntCurve(const BandRect& plot, const CurveViewSettings& view, Canvas& dc) {
  const int w = plot.right - plot.left;
  if (w <= 0) return true;
  const ValueMap map = MapFor(*this, plot.top, plot.bottom);
  const double vis = VisibleCount(*this, w);
  // The last column falls on x = plot.right and the lowest value on y = plot.bottom, so the clip
  // reaches one pixel past both.
  dc.PushClip(R(plot.left, plot.top, plot.right + 1, plot.bottom + 1));
  if (vis >= w) {
    DrawColumns(m_intColumns, plot, map, dc, kWaveTrace, [](int) { return false; });
    dc.PopClip();
    return true;
  }
  // Point mode: fewer samples than pixels, so each sample becomes a point and the maxima hold its
  // value. With w = 600 and vis = 20 sample 1 sits at 30 - 2 = 28 pixels from the left, and the
  // last point is pinned to the right edge.
  const int m = std::min(static_cast<int>(vis), m_intColumns.count);
  std::vector<IntPoint> pts;
  for (int i = 0; i <= m && i < static_cast<int>(m_intColumns.maxima.size()); ++i) {
    int x = plot.left + static_cast<int>(w * i / vis);
    if (i > 0) x -= 2;
    if (i == m) x = plot.right;
    pts.push_back({x, map(m_intColumns.maxima[i])});
  }
  // From 8 pixels per sample on, samples get square markers and the spline is sampled finely.
  // Below that a Bezier chain is enough.
  const bool dense = vis > 0 && w / vis >= 8.0;
  if (dense) {
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
      const Rect mk = R(pts[i].x - 4, pts[i].y - 2, pts[i].x, pts[i].y + 2);
      // Markers that would stick out of the plot are left out whole, not clipped. The first and
      // last points get none.
      if (mk.left >= plot.left && mk.right <= plot.right && mk.top >= plot.top && mk.bottom <= plot.bottom) {
        dc.FillRectangle(kThumb, mk);
      }
    }
  }
  (void)view;
  if (!pts.empty()) {
    // The solver sees the first point three times and the last one twice. The repeats keep the
    // curve from swinging at its ends and guarantee the solver four points even when there is a
    // single sample.
    std::vector<IntPoint> framed{pts.front(), pts.front()};
    framed.insert(framed.end(), pts.begin(), pts.end());
    framed.push_back(pts.back());
    const auto c = ComputeSplineControlPoints(framed);
    const Pen pen{kWaveTrace, 1.0};
    if (dense) {
      std::vector<Point> line;
      for (std::size_t i = 0; i + 3 < c.size(); ++i) AppendBSpline(line, &c[i]);
      if (line.size() > 1) dc.DrawLines(pen, line);
    } else {
      std::vector<Point> bez;
      for (std::size_t i = 0; i + 3 < c.size(); ++i) AppendBSplineAsBezier(bez, &c[i]);
      if (bez.size() >= 4) dc.DrawBeziers(pen, bez);
    }
  }
  dc.PopClip();
  return true;
}

bool NoiseViewData::DrawFloatCurve(const BandRect& plot, const CurveViewSettings& view, Canvas& dc) {
  const int w = plot.right - plot.left;
  if (w <= 0) return true;
  const ValueMap map = MapFor(*this, plot.top, plot.bottom);
  const double vis = VisibleCount(*this, w);
  std::vector<int> x1;
  std::vector<int> x2;
  // Without an event set both vectors stay empty and the count is zero, so the curve has a single
  // colour.
  if (view.m_events != nullptr) GetEventPixelRanges(plot.left, plot.right, *view.m_events, x1, x2);
  const int eventCount = static_cast<int>(x1.size());
  auto colourOf = [&](int x) {
    const bool in = IsInEventRange(x, x1, x2, eventCount);
    return std::pair<Argb, bool>{in ? kEventCurve : m_curveColour, in};
  };
  dc.PushClip(R(plot.left, plot.top, plot.right + 1, plot.bottom + 1));
  if (vis >= w) {
    DrawColumns(m_floatColumns, plot, map, dc, m_curveColour, [&](int x) { return colourOf(x).second; });
    dc.PopClip();
    return true;
  }
  const int m = static_cast<int>(vis);
  std::vector<IntPoint> pts;
  for (int i = 0; i <= m && i < static_cast<int>(m_floatColumns.maxima.size()); ++i) {
    int x = plot.left + static_cast<int>(w * i / vis);
    if (i > 0) x -= 2;
    if (i == m) x = plot.right;
    pts.push_back({x, map(m_floatColumns.maxima[i])});
  }
  const bool dense = vis > 0 && w / vis >= 8.0;
  if (dense) {
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
      const Rect mk = R(pts[i].x - 4, pts[i].y - 2, pts[i].x, pts[i].y + 2);
      if (mk.left >= plot.left && mk.right <= plot.right && mk.top >= plot.top && mk.bottom <= plot.bottom) {
        dc.FillRectangle(colourOf(pts[i].x).first, mk);
      }
    }
  }
  // A piece needs two points. Curve kind 2 draws a spline, any other kind straight pieces.
  if (pts.size() >= 2) {
    if (view.m_curveKind == 2) {
      std::vector<IntPoint> framed{pts.front(), pts.front()};
      framed.insert(framed.end(), pts.begin(), pts.end());
      framed.push_back(pts.back());
      const auto c = ComputeSplineControlPoints(framed);
      if (dense) {
        // Each segment is its own polyline because a line call takes one pen and the colour may
        // change from segment to segment. The control point c[i + 1], next to the segment's start,
        // decides the colour.
        for (std::size_t i = 0; i + 3 < c.size(); ++i) {
          std::vector<Point> line;
          AppendBSpline(line, &c[i]);
          if (line.size() > 1) dc.DrawLines(Pen{colourOf(c[i + 1].x).first, 1.0}, line);
        }
      } else {
        // One Bezier chain per run of segments of the same event membership, each segment's
        // colour chosen as the segments above choose it.
        const std::size_t segments = c.size() >= 4 ? c.size() - 3 : 0;
        std::size_t start = 0;
        // The segment at start matches its own membership, so each pass takes at least one segment
        // and the loop ends.
        while (start < segments) {
          const bool in = colourOf(c[start + 1].x).second;
          std::vector<Point> bez;
          std::size_t end = start;
          while (end < segments && colourOf(c[end + 1].x).second == in) AppendBSplineAsBezier(bez, &c[end++]);
          dc.DrawBeziers(Pen{in ? kEventCurve : m_curveColour, 1.0}, bez);
          start = end;
        }
      }
    } else {
      // Each piece on its own, one after the other (drawn without a stroker).
      thread_local std::vector<ThinLine> lines;
      lines.clear();
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Argb colour = colourOf(pts[i].x).first;
        // When the next point lies on the plot's floor, the line drops straight down at the
        // current point and then runs along the floor, instead of slanting. With the floor at 200,
        // a piece from (100, 50) to (130, 200) turns at (100, 200).
        if (pts[i + 1].y >= plot.bottom) {
          lines.push_back({{pts[i].x, pts[i].y}, {pts[i].x, plot.bottom}, colour});
          lines.push_back({{pts[i].x, plot.bottom}, {pts[i + 1].x, pts[i + 1].y}, colour});
        } else {
          lines.push_back({{pts[i].x, pts[i].y}, {pts[i + 1].x, pts[i + 1].y}, colour});
        }
      }
      dc.DrawThinLines(lines);
    }
  }
  dc.PopClip();
  return true;
}

// Event numbers count from 1, so the overlay passes its index plus one. A start of -1 in the pixel
// ranges means there is nothing to mark. The colour is translucent, so the curve beneath remains
// visible.
bool NoiseViewData::HighlightEvent(const BandRect& plot, const CurveViewSettings& view, int eventNo, Canvas& dc) {
  if (view.m_events == nullptr || eventNo < 1) return true;
  std::vector<int> x1;
  std::vector<int> x2;
  GetEventPixelRanges(plot.left, plot.right, *view.m_events, x1, x2);
  const std::size_t e = static_cast<std::size_t>(eventNo - 1);
  if (e < x1.size() && x1[e] != -1) dc.FillRectangle(kEventHighlight, R(x1[e], plot.top, x2[e], plot.bottom));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Bands

bool NoiseViewData::DrawBandBackground(const BandRect& band, Canvas& dc) {
  m_bandRect = band;
  dc.FillRectangle(kBandBackground, R(band.left, band.top, band.right, band.bottom));
  DrawScrollBar(BandRect{band.left, band.top + 5, band.right, band.top + 17}, dc);
  return true;
}

bool NoiseViewData::DrawChannelBand(const BandRect& band, const CurveViewSettings& view, Canvas& dc) {
  DrawBandBackground(band, dc);
  DrawPlotFrame(BandRect{band.left + 5, band.top + 30, band.right - 44, band.bottom - 35}, dc);
  // Drawn before the curve because it recomputes the value range and label base. Its insets place
  // the axis's inner rows exactly on those of the plot below, from top + 33 to bottom - 37.
  DrawValueAxis(BandRect{band.right - 46, band.top + 30, band.right, band.bottom - 35}, band.left + 7, dc);
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  if (m_sampleKind == 0) {
    DrawIntCurve(plot, view, dc);
  } else {
    DrawFloatCurve(plot, view, dc);
  }
  return DrawChannelBandOverlay(band, view, dc);
}

bool NoiseViewData::DrawChannelBandOverlay(const BandRect& band, const CurveViewSettings& view, Canvas& dc) {
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  if (m_sampleKind == 1 && m_showEvents == 1 && view.m_events != nullptr) {
    for (std::size_t e = 0; e < view.m_events->Size(); ++e) {
      if (view.m_events->Marked(e)) {
        HighlightEvent(plot, view, static_cast<int>(e) + 1, dc);
      }
    }
  }
  // The fill covers the whole head of the band, scroll strip included, so the strip has to be
  // drawn again after it.
  dc.FillRectangle(kBandBackground, R(band.left, band.top, band.right, band.top + 30));
  DrawScrollBar(BandRect{band.left, band.top + 5, band.right, band.top + 17}, dc);
  DrawTimeAxis(BandRect{band.left + 5, band.bottom - 35, band.right - 44, band.bottom}, view, dc);
  return true;
}

// Writes into the rows between scroll strip and plot. DrawChannelBandOverlay fills those rows, so
// the mark must be drawn after it.
void NoiseViewData::DrawPreviewMark(const BandRect& band, Canvas& dc) {
  TextFormat f;
  f.h = HAlign::Right;
  f.v = VAlign::Middle;
  dc.DrawText(LoadStr(kStrDrawingOverview), Font::Pixels("宋体", 12), kAxisLabel,
              R(band.left + 7, band.top + 17, band.right - 47, band.top + 30), f);
}

bool NoiseViewData::DrawCaptionedPlot(BandRect r, const CurveViewSettings& view, Canvas& dc) {
  // An inverted rectangle is replaced by fixed rows. r is passed by value, so the caller's copy
  // stays as it was.
  if (r.bottom < r.top) {
    r.top = 30;
    r.bottom = 188;
  }
  DrawPlotFrame(BandRect{r.left + 5, r.top, r.right - 44, r.bottom}, dc);
  DrawValueAxis(BandRect{r.right - 46, r.top, r.right, r.bottom}, r.left + 7, dc);
  // One character per line makes the name read downwards. Splitting by bytes would break names
  // with multi-byte characters.
  std::string vertical;
  for (const std::string& ch : Utf8Chars(m_data.m_columnName)) {
    if (!vertical.empty()) vertical += "\n";
    vertical += ch;
  }
  TextFormat f;
  f.h = HAlign::Centre;
  f.v = VAlign::Middle;
  // The name's characters all show: in a low band the font shrinks until they fit.
  Font font = Font::Pixels("Times New Roman", 15);
  tarvex::canvas::TextSize size = Canvas::MeasureText(vertical, font);
  const int boxHeight = r.bottom - r.top;
  // The size goes down to 6 pixels at most. If the text is still too high then, it is drawn at
  // that size.
  for (int px = 14; px >= 6 && size.height > boxHeight; --px) {
    font = Font::Pixels("Times New Roman", px);
    size = Canvas::MeasureText(vertical, font);
  }
  dc.DrawText(vertical, font, kSelection, R(r.right - 33, r.top, r.right - 3, r.bottom), f);
  const int captionTop = r.top + (boxHeight - size.height) / 2;
  // Records where the caption was placed, centred on the middle of its 30 pixel box.
  m_caption = {vertical, r.right - 18 - size.width / 2, captionTop, r.right - 18 + size.width / 2, captionTop + size.height};
  const BandRect plot{r.left + 7, r.top + 3, r.right - 47, r.bottom - 2};
  if (m_sampleKind == 0) return DrawIntCurve(plot, view, dc);
  return DrawFloatCurve(plot, view, dc);
}

bool NoiseViewData::DrawWaveOverLog(NoiseZipData* zip, const BandRect& r, std::span<const CurveLogSlot> logSlots, Canvas& dc) {
  DrawPlotFrame(BandRect{r.left + 5, r.top, r.right - 44, r.bottom}, dc);
  // Must come before the trace: it sets m_yTop, m_yBottom and m_yLabelBase, from which the trace
  // builds its value map.
  DrawValueAxis(BandRect{r.right - 46, r.top, r.right, r.bottom}, r.left + 7, dc);
  return DrawWaveTraceAligned(zip, BandRect{r.left + 7, r.top + 3, r.right - 47, r.bottom - 2}, logSlots, dc);
}

bool NoiseViewData::DrawWaveTraceAligned(NoiseZipData* zip, const BandRect& plot, std::span<const CurveLogSlot> logSlots,
                                         Canvas& dc) {
  if (logSlots.empty()) return true;
  // The log whose time window the trace follows is the first of up to four slots that has samples.
  // If none has, slot 0 serves, and the count test below may then end the draw.
  const NoiseViewData* log = &logSlots[0].copy;
  for (std::size_t k = 0; k < 4 && k < logSlots.size(); ++k) {
    if (logSlots[k].copy.Data().m_sampleCount > 0) {
      log = &logSlots[k].copy;
      break;
    }
  }
  const double n = static_cast<double>(log->StoreCount());
  const int p = plot.right - plot.left;
  const double rate = SamplesPerSecond();
  if (n <= 0 || p <= 0 || rate <= 0) return true;
  // Example used below: a log of 3600 s with 3600 samples, a plot of 600 pixels and cuts of 100
  // and 200. The first visible sample is 600, so s = 600 s are hidden on the left and w = 1800 s
  // are in view.
  const double span = static_cast<double>(log->Data().m_endTime - log->Data().m_startTime);
  const double vis = VisibleCount(*log, p);
  const double firstVisible = static_cast<std::int64_t>(n * log->CutLeft() / p);
  const double s = span * firstVisible / n;
  const double w = span * vis / n;
  if (w <= 0) return true;
  // d is the recording's start in seconds after the left edge of the view, and b the same as a
  // share of the width. A recording that begins 1500 s into the example log has d = 900 and b =
  // 0.5, so it starts at pixel 300.
  const double d = static_cast<double>(m_data.m_startTime - log->Data().m_startTime) - s + m_data.m_offset;
  const double b = d / w;
  const double count = static_cast<double>(StoreCount());
  const double duration = PlacedSpan().seconds;
  double start = 0;
  double f = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  // The recording starts inside the view, or to the right of it, where nothing is drawn. f is its
  // share of the width. If it runs past the right edge, f is cut to 1 - b and last to the samples
  // that fit: in the example half the view, 900 s times the rate.
  if (b >= 0) {
    if (b >= 1) return true;
    start = b;
    f = duration / w;
    first = 0;
    if (b + f > 1) {
      f = 1 - b;
      last = static_cast<std::int64_t>(f * w * rate) - 1;
    } else {
      last = static_cast<std::int64_t>(count) - 1;
    }
  } else {
    start = 0;
    // The recording began before the view, so the samples of those -d seconds are skipped. With d
    // = -60 and a rate of 100, first is 5999.
    first = static_cast<std::int64_t>(-d * rate) - 1;
    f = (duration + d) / w;
    if (f < 0) return true;
    if (f > 1) {
      // The part beyond the right edge is (f - 1) * w seconds. With 2000 s recorded at 100 samples
      // per second, d = -60 and w = 1800, that is 140 s, so last is 200000 - 14000 - 1 = 185999.
      last = static_cast<std::int64_t>(count - (f - 1) * rate * w) - 1;
      f = 1;
    } else {
      last = static_cast<std::int64_t>(count) - 1;
    }
  }
  // The truncations above can step one sample outside the store, so both ends are brought back in.
  // A window of fewer than two samples draws nothing.
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(count) - 1);
  if (last <= first) return true;
  // An empty object stands in for a missing zip, because the call takes a reference.
  NoiseZipData none;
  CopyZipWindowToColumns(zip != nullptr ? *zip : none, static_cast<float>(start), static_cast<float>(f), first, last, plot);
  if (m_intColumns.count <= 0) return true;
  // Filled from the axis fields directly, not through MapFor, so the trace follows the value axis
  // just drawn and not the fixed PCM range.
  ValueMap map;
  map.t = m_yTop;
  map.b = m_yBottom;
  map.base = m_yLabelBase;
  map.top = plot.top;
  map.bottom = plot.bottom;
  const int a = static_cast<int>(p * start);
  std::vector<Point> segs;
  auto& cols = m_intColumns;
  for (int k = a; k < cols.count && k <= p; ++k) {
    if (cols.maxima[k] < cols.minima[k]) continue;  // a column nothing reached
    // As in column mode: touch the previous column; a flat column is a one-pixel step.
    if (k > a && cols.maxima[k - 1] >= cols.minima[k - 1]) {
      if (cols.minima[k] > cols.maxima[k - 1]) cols.minima[k] = cols.maxima[k - 1];
      if (cols.maxima[k] < cols.minima[k - 1]) cols.maxima[k] = cols.minima[k - 1];
    }
    const int x = plot.left + 2 + k;
    const int y1 = map(cols.maxima[k]);
    if (cols.maxima[k] == cols.minima[k]) {
      segs.push_back({k > a ? x - 1 : x, y1});
      segs.push_back({x, y1});
    } else {
      segs.push_back({x, y1});
      segs.push_back({x, map(cols.minima[k])});
    }
  }
  dc.PushClip(R(plot.left, plot.top, plot.right + 1, plot.bottom + 1));
  if (!segs.empty()) dc.DrawSegments(Pen{kWaveTrace, 1.0}, segs);
  dc.PopClip();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Overlays

bool NoiseViewData::DrawCursorLine(const BandRect& band, Canvas& dc) {
  // A position of zero means that no cursor is set, and the form of the test also rejects NaN.
  if (!(m_cursorPos > 0.0f)) return true;
  const Pen pen{kCursorMark, 1.0};
  // The strip stands for the whole recording, so its mark uses the position unchanged. The plot's
  // mark goes through CursorPlotX, which takes the zoom window into account.
  const int sx = band.left + 7 + static_cast<int>((band.right - band.left - 55) * m_cursorPos);
  dc.DrawLine(pen, sx, band.top + 7, sx, band.top + 15);
  const int x = CursorPlotX(band);
  dc.DrawLine(pen, x, band.top + 33, x, band.bottom - 37);
  return true;
}

// m_cursorPos is a share of the whole recording. With a width of 600, cuts of 100 and 200 and a
// position of 0.5, the pixel is (300 - 100) * 600 / 300 = 400 into the plot. The result is not
// limited to the plot and can lie on either side of it while the cursor is scrolled out of view.
int NoiseViewData::CursorPlotX(const BandRect& band) const {
  const float w = static_cast<float>(PlotWidthOf(band));
  if (m_plotWidth == 0) return band.left + 7 + static_cast<int>(w * m_cursorPos);
  const float vis = static_cast<float>(m_plotWidth) - m_cutLeft - m_cutRight;
  if (vis <= 0.0f) return band.left + 7;
  return band.left + 7 + static_cast<int>((w * m_cursorPos - m_cutLeft) * w / vis);
}

bool NoiseViewData::ShowsClockTime(const CurveViewSettings& view) const {
  return m_timeAxisMode == 0 && view.m_xAxisMode == 0;
}

bool NoiseViewData::DrawCursorReadout(const BandRect& plot, const CurveViewSettings& view, bool snap, Canvas& dc) {
  // Cleared first, so an empty text tells that no readout was drawn, whichever return is taken.
  m_readoutText.clear();
  // Undoes the insets with which DrawCursor made the plot from the band, because CursorPlotX
  // expects the band. The two sets of numbers must stay equal.
  const BandRect band{plot.left - 7, plot.top - 33, plot.right + 47, plot.bottom + 37};
  const int x = CursorPlotX(band);
  if (!(x > plot.left && x < plot.right)) return true;
  const int w = plot.right - plot.left;
  // A plot lower than 300 pixels gets the readout on one line, a higher one gets it on several
  // lines.
  const bool compact = plot.bottom - plot.top < 300;
  const Font font = Font::Pixels("Times New Roman", 13);
  const ValueMap map = MapFor(*this, plot.top, plot.bottom);
  const double vis = VisibleCount(*this, w);
  const double n = static_cast<double>(StoreCount());
  float visible = 0.0f;
  std::int64_t firstSample = 0;
  ColumnWindow(w, visible, firstSample);
  const double first = static_cast<double>(firstSample);
  // The copy reads the column set that its curve is drawn from: levels (float, in dB) for a
  // log channel, integer samples for a recording.
  const bool levels = m_sampleKind == 1;
  const double seconds = m_data.LogFlag() != 0 || levels
                             ? m_data.m_interval
                             : (m_data.m_sampleRate > 0 ? 1.0 / m_data.m_sampleRate : 0.0);
  // The time of a sample as the axis under it tells it: the clock time, or where the axis is
  // relative (after a cut, say) the time from the window's left edge, as its labels count.
  const bool clock = ShowsClockTime(view);
  const double span = vis * seconds;
  auto timeEntries = [&](double position, double step) {
    if (clock) {
      const std::int64_t t = RecordedTime(static_cast<std::int64_t>(position)).seconds;
      return compact ? "日期" + FormatTime(t, ":%Y-%m-%d ") + "时间" + FormatTime(t, ":%H:%M:%S")
                     : "日期" + FormatTime(t, ":  %Y-%m-%d\n") + "时间" + FormatTime(t, ":  %H:%M:%S");
    }
    const std::string elapsed = FormatElapsedLabel(std::max((position - first) * seconds, 0.0), step, span);
    return std::string(compact ? "时间:" : "时间:  ") + elapsed;
  };
  char buf[256];
  auto value = [&](double v, const char* dbForm, const char* intForm) {
    if (levels) {
      std::snprintf(buf, sizeof buf, dbForm, v);
    } else {
      std::snprintf(buf, sizeof buf, intForm, static_cast<int>(v));
    }
    return std::string(buf);
  };
  // The box holds the whole text: at least the usual size, larger where the font needs it.
  auto drawBox = [&](const std::string& text, int minWidth, int minHeight, int bx) {
    const tarvex::canvas::TextSize size = Canvas::MeasureText(text, font);
    const int bw = std::max(minWidth, static_cast<int>(size.width) + 4);
    const int bh = std::max(minHeight, static_cast<int>(size.height) + 2);
    // The box moves left to stay inside the plot. When it is wider than the plot the left edge
    // wins, so the start of the text stays readable.
    if (bx + bw > plot.right) bx = plot.right - bw;
    bx = std::max(bx, plot.left);
    dc.FillRectangle(kReadoutBox, R(bx, plot.top, bx + bw, plot.top + bh));
    dc.DrawText(text, font, kReadoutText, tarvex::canvas::Point{bx, plot.top});
    m_readoutText = text;
  };
  const Pen mark{kCursorMark, 1.0};
  const int count = levels ? m_floatColumns.count : m_intColumns.count;
  if (count <= 0) return true;
  auto maxOf = [&](int k) { return levels ? double(m_floatColumns.maxima[k]) : double(m_intColumns.maxima[k]); };
  auto minOf = [&](int k) { return levels ? double(m_floatColumns.minima[k]) : double(m_intColumns.minima[k]); };
  if (vis >= w) {
    int col = std::clamp(x - plot.left - 1, 0, count - 1);
    // Snapping looks up to ten columns to each side for the highest maximum. The comparison is
    // strict, so the column under the cursor is kept when others merely equal it.
    if (snap) {
      int best = col;
      for (int k = std::max(0, col - 10); k <= std::min(count - 1, col + 10); ++k) {
        if (maxOf(k) > maxOf(best)) best = k;
      }
      col = best;
      // Stores the column's sample as the new position. With first = 3000, vis = 6000, w = 600, n
      // = 12000 and column 150 the sample is 4500 and the position 0.375.
      if (n > 0) m_cursorPos = static_cast<float>((first + vis * col / w) / n);
    }
    const std::string when = timeEntries(first + vis * col / w, vis * seconds / w);
    std::string text;
    if (compact) {
      text = "最小值" + value(minOf(col), ":%.1fdB ", ":%d ") + "最大值" + value(maxOf(col), ":%.1fdB ", ":%d ") +
             when + " ";
      // buf is also the scratch space of value(), so the duration of a column is written only
      // after the text has been put together, and appended below.
      std::snprintf(buf, sizeof buf, "时间段:%.2fs", vis * seconds / w);
    } else {
      text = "最小值" + value(minOf(col), ":    %.1fdB\n", ":    %d\n") + "最大值" +
             value(maxOf(col), ":    %.1fdB\n", ":    %d\n") + when + "\n";
      std::snprintf(buf, sizeof buf, "时间段: %.2fs", vis * seconds / w);
    }
    text += buf;
    drawBox(text, compact ? 448 : 110, compact ? 15 : 75, x);
    const int ymax = map(maxOf(col));
    const int ymin = map(minOf(col));
    dc.DrawLine(mark, x - 10, ymax, x + 10, ymax);
    dc.DrawLine(mark, x - 10, ymin, x + 10, ymin);
    return true;
  }
  // Point mode: the sample under the cursor, of the points the curve is drawn through.
  const int i = std::clamp(static_cast<int>((x - plot.left) * vis / w + 0.5), 0,
                           std::min(std::max(static_cast<int>(vis), 0), count - 1));
  const double v = maxOf(i);
  const std::string text = "当前值" + (compact ? value(v, ":%.1fdB ", ":%d ") : value(v, ":    %.1fdB\n", ":    %d\n")) +
                           timeEntries(first + i, seconds);
  drawBox(text, compact ? 280 : 110, compact ? 17 : 45, x - 1);
  const int y = map(v);
  dc.DrawLine(mark, x - 20, y, x + 20, y);
  return true;
}

bool NoiseViewData::DrawCursor(const BandRect& band, const CurveViewSettings& view, bool snap, Canvas& dc) {
  // The readout goes first because snapping may move m_cursorPos, and the line should stand at the
  // new position.
  DrawCursorReadout(BandRect{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37}, view, snap, dc);
  return DrawCursorLine(band, dc);
}

bool NoiseViewData::DrawSelection(const BandRect& band, Canvas& dc) {
  if (m_selStart != m_selEnd) {
    // The selection is held as shares of the visible window. The strip scales them to the part
    // between the cuts, the plot to its full width. With a strip of 600, cuts of 100 and 200 and a
    // selection from 0.2 to 0.6, the strip mark starts at 160 and is 120 wide.
    const float tw = static_cast<float>(band.right - band.left - 55) - m_cutLeft - m_cutRight;
    const int sx = band.left + 7 + static_cast<int>(m_cutLeft + m_selStart * tw);
    const int sw = static_cast<int>((m_selEnd - m_selStart) * tw);
    dc.FillRectangle(kSelection, R(sx, band.top + 7, sx + sw, band.top + 15));
    const float w = static_cast<float>(PlotWidthOf(band));
    const int px = band.left + 7 + static_cast<int>(m_selStart * w);
    const int pw = static_cast<int>((m_selEnd - m_selStart) * w);
    dc.FillRectangle(kSelection, R(px, band.top + 33, px + pw, band.top + 33 + (band.bottom - band.top - 70)));
  }
  return DrawCursorLine(band, dc);
}

bool NoiseViewData::DrawPlayPosition(const BandRect& band, std::int64_t start, std::int64_t end, std::int64_t now,
                                     float fraction, Canvas& dc) {
  const double length = static_cast<double>(end - start);
  // An empty or reversed time range has no position to show and would divide by zero below.
  if (length <= 0) return true;
  const Pen pen{kPlayLine, 1.0};
  const double w = PlotWidthOf(band);
  const double elapsed = static_cast<double>(now - start) + fraction;
  // p is the share of the recording hidden on the left and v the share in view. The defaults show
  // all of it when no plot width is set.
  double p = 0;
  double v = 1;
  if (m_plotWidth != 0) {
    p = m_cutLeft / m_plotWidth;
    v = (m_plotWidth - m_cutLeft - m_cutRight) / m_plotWidth;
  }
  const double a = length * p;
  const double b = length * (p + v);
  // The plot's line appears only while playback is inside the view. For a length of 100 s with a
  // sixth hidden on the left and half in view, the view runs from 16.7 to 66.7 s, and 41.7 s falls
  // in the middle of the plot.
  if (elapsed >= a && elapsed <= b && b > a) {
    const int x = band.left + 7 + static_cast<int>((elapsed - a) / (b - a) * w);
    dc.DrawLine(pen, x, band.top + 33, x, band.bottom - 37);
  }
  // The strip covers the whole recording, so its mark ignores the cuts and is drawn even when the
  // position is out of view.
  const int sx = band.left + 7 + static_cast<int>(elapsed * w / length);
  dc.DrawLine(pen, sx, band.top + 6, sx, band.top + 16);
  return true;
}
