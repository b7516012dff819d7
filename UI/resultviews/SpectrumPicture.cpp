/*
 * Holds one analysis result and draws it by its kind: 1 as spectrum bars, 2 as a level curve over
 * time, 3 as a waterfall of spectra. Receive stores the result and resets the view, the mouse
 * methods change zoom, selection and cursor, and Draw builds the picture from that state. Drawing
 * the value axis sets the base and scale that bars, curve and Overlay use, so Overlay needs a
 * picture drawn before it. Zoom is kept as two cuts in pixels of m_zoomWidth, where a width of 0
 * means the whole range. The waterfall is rendered from a self-contained job and kept until it is
 * dropped.
 */
#include "resultviews/SpectrumPicture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "curveview/NoiseViewData.h"
#include "foundation/StringTable.h"
#include "platform/os/Profile.h"
#include "resultviews/ResultText.h"

namespace spectrum {

namespace cv = tarvex::canvas;
using resultviews::Fmt;

const char* const kSpectrumSection = "Spectrum Graph Color Setup(频谱图颜色设置)";
const char* const kTimeDomainSection = "Time Domain Color Setup(时域图颜色设置)";

namespace {

// Ties a profile key to a Look member and its default text. One table per kind drives both reading
// and writing, so a colour added as a table row is handled in both directions.
struct ColourKey {
  const char* key;
  std::uint32_t SpectrumState::Look::*member;
  const char* def;
};

const ColourKey kSpectrumKeys[] = {
    {"Background Color(背景颜色)", &SpectrumState::Look::background, "4194304000"},
    {"Y-Axis Color(Y轴颜色)", &SpectrumState::Look::yAxis, "4199438439"},
    {"X-Axis Color(X轴颜色)", &SpectrumState::Look::xAxis, "4199438439"},
    {"Max Value Color(最大值颜色)", &SpectrumState::Look::maximum, "4194342400"},
    {"Min Value Color(最小值颜色)", &SpectrumState::Look::minimum, "4278228630"},
    {"Equivalent Value Color(等效值颜色)", &SpectrumState::Look::value, "4210073247"},
    {"Font Color(字体颜色)", &SpectrumState::Look::font, "4211081215"},
};
const ColourKey kTimeKeys[] = {
    {"Background Color(背景颜色)", &SpectrumState::Look::background, "4194304000"},
    {"Y-Axis Color(Y轴颜色)", &SpectrumState::Look::yAxis, "4199438439"},
    {"X-Axis Color(X轴颜色)", &SpectrumState::Look::xAxis, "4199438439"},
    {"Curve Color(曲线颜色)", &SpectrumState::Look::value, "4210073247"},
    {"Font Color(字体颜色)", &SpectrumState::Look::font, "4211081215"},
};

// Any kind other than 1 gets the time-domain table; both callers have already turned away
// everything but kinds 1 and 2.
const ColourKey* Keys(int kind, std::size_t& n) {
  if (kind == 1) {
    n = std::size(kSpectrumKeys);
    return kSpectrumKeys;
  }
  n = std::size(kTimeKeys);
  return kTimeKeys;
}

constexpr cv::Argb kFrameGrey = 0xFF3C3C3Cu;
constexpr cv::Argb kSelection = 0xC8FFFFFFu;
constexpr cv::Argb kReadoutPen = 0xBEFFF799u;
constexpr cv::Argb kWaterfallLine = 0xFFF09E9Fu;
constexpr cv::Argb kWaterfallBox = 0xFF8AA8E4u;
constexpr cv::Argb kGuide = 0xFFBDCD9Fu;

// A waterfall level as the view draws, reads out and copies it: below 0 dB it is 0.
float DrawnLevel(float v) { return v < 0.0f ? 0.0f : v; }

// The narrowest box of a band label, and the least distance between two labelled bands.
constexpr int kBandLabelWidth = 40;
// The least blank between two labels' boxes.
constexpr int kLabelGap = 6;

// Replaces the top byte only: 0x00123456 with alpha 0xB4 becomes 0xB4123456.
cv::Argb WithAlpha(std::uint32_t c, std::uint8_t a) { return (c & 0x00FFFFFFu) | (cv::Argb(a) << 24); }
cv::Argb Opaque(std::uint32_t c) { return WithAlpha(c, 0xFF); }

cv::Font Times(double points, bool bold = false) { return cv::Font::Points("Times New Roman", points, bold); }

// The clock text "%H:%M:%S" of seconds and the milliseconds of fraction (".mmm").
std::string ClockText(std::int64_t seconds, double fraction) {
  // Formatting 0.25 gives "0.250", and dropping the first character leaves ".250" to follow the
  // seconds.
  std::string ms = Fmt("%.3f", fraction);
  return resultviews::LocalTimeText(seconds, "%H:%M:%S") + (ms.size() > 1 ? ms.substr(1) : ms);
}

// A panel: bump edge, a dark inner frame, the inside filled.
void Panel(cv::Canvas& dc, const cv::Rect& r, std::uint32_t fill) {
  if (r.IsEmpty()) return;
  dc.DrawEdge(r, cv::EdgeKind::Bump);
  const cv::Rect inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
  if (inner.IsEmpty()) return;
  dc.FillRectangle(Opaque(fill), inner);
  dc.Draw3dRect(inner, kFrameGrey, kFrameGrey);
}

// The zoom bar of the view's own zoom state, drawn by the curve view's drawer.
void ZoomBar(cv::Canvas& dc, const BandRect& strip, float cutLeft, float cutRight, int zoomWidth) {
  NoiseViewData lender;
  lender.ShowWindow(cutLeft, cutRight, zoomWidth);
  lender.DrawScrollBar(strip, dc);
}

}  // namespace

// ---- layout ----

SpectrumLayout SpectrumLayout::Of(int kind, int w, int h) {
  SpectrumLayout l;
  l.kind = kind;
  l.w = w;
  l.h = h;
  l.header = {0, 0, w, 40};
  if (kind == 1) {
    // From 600 pixels on, 50 rows at the bottom go to the value table. For 800 by 400 the plot
    // spans y 53 to 310, the band axis 311 to 350 and the table panel starts at 342; a narrower
    // window gives those rows back to the plot.
    const int s = w >= 600 ? 50 : 0;
    l.table = s;
    l.offset = 19;
    l.zoomBar = {12, 41, w, 53};
    l.plot = {15, 53, w - 43, h - s - 40};
    l.valueAxis = {w - 43, 53, w, h - s - 40};
    l.axis = {15, h - s - 39, w - 43, h - s};
    l.data = {18, 56, w - 45, h - s - 42};
    if (s > 0) {
      l.tablePanel = {15, h - s - 8, w - 43, h};
      l.tableText = {0, h - s - 5, w, h - 2};
    }
  } else {
    l.offset = 7;
    l.zoomBar = {0, 41, w, 53};
    l.plot = {5, 53, w - 46, h - 40};
    l.valueAxis = {w - 46, 53, w, h - 40};
    l.axis = {5, h - 39, w - 46, h};
    l.data = {8, 56, w - 48, h - 42};
  }
  // Hit zones: the zoom bar from the offset to 47 pixels short of the right edge; the plot over
  // the data area's height (both edges inclusive).
  l.barZone = {l.offset, 43, w - 46, 52};
  l.plotZone = {l.offset + 1, 56, w - 47, l.data.bottom + 1};
  l.unitStrip = {w - 43, 41, w, h - 40};
  // The wheel zooms with the pointer from 5 pixels right of the offset to 46 short of the
  // selection width's right end.
  l.wheelZone = {l.offset + 5, 0, l.offset + l.SelectionWidth() - 46 + 1, h};
  return l;
}

int SpectrumLayout::SelectionX(float fraction) const {
  // Turns a selection end, a fraction of the selection width, back into a client x. LeftDown and
  // MouseMove do the reverse with the same offset, so a selection keeps its relative place when
  // the window is resized.
  return offset + static_cast<int>(fraction * static_cast<float>(SelectionWidth()));
}

int SpectrumLayout::BandX(int k, int count) const {
  // k counts from 1, and count + 1 steps leave one whole step blank at both ends. With data from x
  // = 18, a width of 737 and 10 bands, band 1 stands at 85 and band 10 at 688.
  return data.left + k * data.Width() / (count + 1);
}

int SpectrumLayout::BandAt(int x, int count) const {
  if (count <= 0 || data.Width() <= 0) return 1;
  // The band centres are count + 1 equal steps apart: the nearest of the two around x.
  int k = std::clamp((x - data.left) * (count + 1) / data.Width(), 1, count);
  // The division above rounds down, so only k and its right neighbour can be nearest. With 10
  // bands from 18 over 737 pixels, x = 140 gives k = 1 at 85, but band 2 at 152 is closer and
  // wins.
  if (k < count && std::abs(BandX(k + 1, count) - x) < std::abs(BandX(k, count) - x)) ++k;
  return k;
}

// Rows spread evenly over the depth: row 0 is not shifted, and the last is moved a quarter of the
// height to the right and, by ShiftY, half of it up. For height 250 and 11 rows, row 5 moves 31
// right and 62 up. A single row stays in front.
int WaterfallLayout::ShiftX(int row) const { return rows > 1 ? (height * row / (rows - 1)) / 4 : 0; }

int WaterfallLayout::ShiftY(int row) const { return rows > 1 ? (2 * height * row / (rows - 1)) / 4 : 0; }

int WaterfallLayout::RowAt(int y) const {
  if (rows <= 1 || height <= 0) return 0;
  // Row r's baseline lies ShiftY(r) above the bottom: r / (N - 1) of the way up to the back
  // floor. Above the last row by more than half a row's spacing there is none.
  const int d = bottom - y;
  // Returns rows, an index past the last one, as the sign for no row. For height 250 and 11 rows
  // the baselines are 12.5 pixels apart, so 6 pixels beyond the last shift of 125 are still
  // accepted.
  if (d < 0 || d > ShiftY(rows - 1) + std::max(1, height / (4 * (rows - 1)))) return rows;
  // This estimate can be off by the rounding inside ShiftY, so the loops after it settle on the
  // row with ShiftY(r) <= d. For height 250, 11 rows and d = 40 it gives row 3, whose shift of 37
  // is nearer than the 50 of row 4.
  int r = std::clamp(static_cast<int>(d * 2.0 * (rows - 1) / height), 0, rows - 1);
  while (r + 1 < rows && ShiftY(r + 1) <= d) ++r;
  while (r > 0 && ShiftY(r) > d) --r;
  if (r + 1 < rows && ShiftY(r + 1) - d < d - ShiftY(r)) ++r;
  // Rows on one baseline: the front one is the one seen.
  while (r > 0 && ShiftY(r - 1) == ShiftY(r)) --r;
  return r;
}

int WaterfallLayout::BandAt(int x, int row) const {
  if (spacing <= 0.0) return 0;
  // Inverts the point positions of WaterfallOutline by taking off the row's shift first. The
  // result may be negative or past the last band, which ReadWaterfall checks.
  return static_cast<int>(std::lround((x - left - ShiftX(row)) / spacing));
}

// Derives the whole geometry from the plot members set by ResetWaterfall, so that drawing and
// pointer tests agree. The band spacing leaves out 10 pixels and the depth: a plot 535 wide with
// depth 62 and 30 bands gets 463 / 30, about 15.4 pixels per band.
WaterfallLayout SpectrumState::Waterfall() const {
  WaterfallLayout l;
  l.left = m_plotLeft;
  l.top = m_plotTop;
  l.height = m_plotHeight;
  l.bottom = m_plotTop + m_plotHeight;
  l.right = m_plotLeft + m_plotWidth;
  l.depth = m_plotHeight / 4;
  l.backFloor = l.bottom - m_plotHeight / 2;
  l.bands = m_result.rowWidth;
  l.rows = m_result.RowsHeld();
  l.spacing = l.bands > 0 ? static_cast<double>(l.right - l.left - 10 - l.depth) / l.bands : 0.0;
  return l;
}

// ---- receiving and settings ----

void SpectrumState::ReadColours(const std::filesystem::path& ini) {
  if (m_result.kind != 1 && m_result.kind != 2) return;
  std::size_t n = 0;
  const ColourKey* keys = Keys(m_result.kind, n);
  const char* section = m_result.kind == 1 ? kSpectrumSection : kTimeDomainSection;
  // Starts from the present look because SetLook writes every member: the show flags, and for kind
  // 2 the maximum and minimum colours, have no key in the table and must keep their values.
  Look look = GetLook();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string text = tarvex::os::GetProfileText(section, keys[i].key, keys[i].def, ini);
    // The colour is stored as a decimal number that may exceed a signed 32-bit int, hence the way
    // through double and 64 bits. A text that does not begin with a number reads as 0.
    const double v = std::atof(text.c_str());
    look.*(keys[i].member) = static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
  }
  SetLook(look);
}

void SpectrumState::WriteColours(const std::filesystem::path& ini) const {
  if (m_result.kind != 1 && m_result.kind != 2) return;
  std::size_t n = 0;
  const ColourKey* keys = Keys(m_result.kind, n);
  const char* section = m_result.kind == 1 ? kSpectrumSection : kTimeDomainSection;
  // One read and one replacement of the file for all the colours.
  const Look look = GetLook();
  std::vector<tarvex::os::ProfileEntry> entries;
  entries.reserve(n);
  // A double holds every 32-bit value exactly, so "%.0f" writes the plain digits that ReadColours
  // takes back unchanged.
  for (std::size_t i = 0; i < n; ++i)
    entries.push_back({section, keys[i].key, Fmt("%.0f", static_cast<double>(look.*(keys[i].member)))});
  tarvex::os::WritePrivateProfileStrings(entries, ini);
}

bool SpectrumState::Receive(const OctResult& result, const std::filesystem::path& ini) {
  // The result must be stored before ReadColours, which picks its section and keys by the stored
  // kind. The levels are taken as dB, so the unit flag is set to match.
  m_result = result;
  m_result.showDb = 1;
  ReadColours(ini);
  m_readoutPointer.reset();
  DropWaterfallImage();
  m_readoutX = -1;
  if (m_result.kind == 1) {
    ResetZoom();
    m_result.cursorBand = 4;
    return true;
  }
  if (m_result.kind == 2) {
    // A curve without entries, or with levels outside the accepted range, is refused: kind becomes
    // 0, for which Draw returns a plain white canvas and MenuCommands an empty list.
    if (!ResetZoom()) {
      m_result.kind = 0;
      return false;
    }
  }
  return true;
}

std::string SpectrumState::Title() const {
  return m_result.fileName + Fmt("-1/%dOCT-", m_result.fraction) +
         resultviews::LocalTimeText(m_result.startSeconds, "%H:%M:%S");
}

// ---- commands ----

bool SpectrumState::ComputeTimeRange() {
  // The bounds start crossed so that the first level replaces both. With no levels they stay at
  // -2000 and 2000, and the test at the end returns false.
  int top = -2000;
  int bottom = 2000;
  for (float v : m_result.levels) {
    top = std::max(top, static_cast<int>(std::ceil(v)));
    bottom = std::min(bottom, static_cast<int>(std::floor(v)));
  }
  m_yMax = top;
  m_yMin = bottom;
  return top > -200 && top < 200 && bottom > -200 && bottom < 200;
}

bool SpectrumState::ResetZoom() {
  m_cutLeft = m_cutRight = 0.0f;
  m_zoomWidth = 0;
  m_selStart = m_selEnd = 0.0f;
  m_draggingThumb = m_selecting = false;
  m_readoutX = -1;
  // Only the curve keeps its value range between draws; the spectrum works its range out anew in
  // DrawSpectrum, and the waterfall uses a fixed one.
  if (m_result.kind != 2) return true;
  if (!ComputeTimeRange()) return false;
  m_yMax += 5;
  m_yMin -= 5;
  // When only the margin takes the lower bound just below zero, the range is moved up to start at
  // 0. Levels from 3 to 60 become -2 to 65 and then 0 to 63, so the highest level still fits.
  if (m_yMin >= -5 && m_yMin <= -1) {
    m_yMax = m_yMax + m_yMin;
    m_yMin = 0;
  }
  return true;
}

SpectrumState::Look SpectrumState::GetLook() const {
  // The values go by position, so their order has to follow Look's members; a member added there
  // needs a place here and a line in SetLook.
  return {m_backgroundColor, m_yAxisColor, m_xAxisColor, m_valueColor, m_maxColor, m_minColor, m_fontColor,
          m_showEquivalent, m_showMax,         m_showMin};
}

void SpectrumState::SetLook(const Look& look) {
  m_backgroundColor = look.background;
  m_yAxisColor = look.yAxis;
  m_xAxisColor = look.xAxis;
  m_valueColor = look.value;
  m_maxColor = look.maximum;
  m_minColor = look.minimum;
  m_fontColor = look.font;
  m_showEquivalent = look.showEquivalent;
  m_showMax = look.showMax;
  m_showMin = look.showMin;
}

// The cuts are measured in pixels of zoomWidth and are stored as given, so the three values have
// to belong together.
void SpectrumState::SetZoom(int zoomWidth, float cutLeft, float cutRight) {
  m_zoomWidth = zoomWidth;
  m_cutLeft = cutLeft;
  m_cutRight = cutRight;
}

void SpectrumState::Select(float start, float end) {
  m_selStart = start;
  m_selEnd = end;
}

void SpectrumState::ZoomToSelection(int clientWidth) {
  const int d = Layout(clientWidth, 0).ZoomWidth();
  if (d <= 0) return;
  // The cuts belong to the width they were made at. If the window has been resized since, they are
  // scaled first, so that the same entries stay visible before the new cuts are added.
  if (m_zoomWidth != 0 && m_zoomWidth != d) {
    const float k = static_cast<float>(d) / static_cast<float>(m_zoomWidth);
    m_cutLeft *= k;
    m_cutRight *= k;
  }
  // The selection is a fraction of the visible part, not of the whole range. With d = 700,
  // selecting 0.25 to 0.75 cuts 175 on both sides; selecting 0.5 to 1 in the remaining 350 then
  // raises the left cut to 350 and leaves the right one at 175.
  const float visible = static_cast<float>(d) - m_cutLeft - m_cutRight;
  const float a = std::min(m_selStart, m_selEnd);
  const float b = std::max(m_selStart, m_selEnd);
  m_cutLeft += a * visible;
  m_cutRight += (1.0f - b) * visible;
  m_zoomWidth = d;
  // The zoomed window shows the selection whole: it is no longer marked.
  m_selStart = m_selEnd = 0.0f;
}

void SpectrumState::ToggleUnit() {
  if (m_result.kind != 1 && m_result.kind != 2) return;
  const bool toPressure = m_result.showDb == 1;
  // Overwrites the stored values in place. 93.98 dB stands for 1 Pa and values are held as ten
  // times the pascals, so 73.98 dB becomes 1.0, which ValueText divides by 10 and shows as
  // 0.100Pa. Repeated switching goes through float each time, so small rounding differences can
  // remain.
  auto convert = [toPressure](std::vector<float>& values) {
    for (float& v : values) {
      if (toPressure)
        v = static_cast<float>(std::pow(10.0, (static_cast<double>(v) - 93.98) / 20.0) * 10.0);
      else
        v = static_cast<float>(20.0 * std::log10(static_cast<double>(v) / 10.0) + 93.98);
    }
  };
  convert(m_result.levels);
  if (m_result.kind == 1) {
    convert(m_result.maxima);
    convert(m_result.minima);
  }
  m_result.showDb = toPressure ? 0 : 1;
  // The curve's stored range is still in the old unit and must be computed again. The margin is 5
  // on both sides, without the move up to 0 that ResetZoom makes.
  if (m_result.kind == 2) {
    ComputeTimeRange();
    m_yMax += 5;
    m_yMin -= 5;
  }
}

std::vector<int> SpectrumState::MenuCommands() const {
  switch (m_result.kind) {
    case 1: return {5070, 5071, 5042, 5043};
    case 2:
      // Command 5042 is offered for the curve only while the selection has a width; a mere click
      // leaves both ends equal.
      if (m_selStart != m_selEnd) return {5070, 5071, 5042};
      return {5070, 5071};
    case 3: return {5070, 5071};
    default: return {};
  }
}

std::string SpectrumState::ValueText(float v) const {
  return m_result.showDb == 1 ? Fmt("%.1fdB", v) : Fmt("%.3fPa", v / 10.0f);
}

std::string SpectrumState::EntryTime(std::int64_t e) const {
  const NoiseViewData::RowTime t = m_result.entryTimes.At(e);
  return ClockText(t.seconds, t.fraction);
}

std::string SpectrumState::CopyText() const {
  const OctResult& r = m_result;
  std::string out;
  auto cell = [this](float v) { return ValueText(v) + "\t"; };
  const int labelCount = static_cast<int>(r.bandNames.size());
  auto label = [&](int index) {
    return index >= 0 && index < labelCount ? r.bandNames[std::size_t(index)] : std::string();
  };
  if (r.kind == 1) {
    const int n = static_cast<int>(r.levels.size());
    // Long results are split into blocks of 100 columns, each with its own line of names.
    for (int from = 0; from < n; from += 100) {
      const int to = std::min(n, from + 100);
      std::string names = "\t", eq = LoadStr(4118) + "\t", mx = LoadStr(4055) + "\t",
                  mn = LoadStr(4056) + "\t";
      for (int j = from; j < to; ++j) {
        // Levels are stored in the reverse order of the names, and only the last n names belong to
        // them. With 5 names and 3 levels, column 0 takes name 2 and level 2, and column 2 takes
        // name 4 and level 0.
        const std::size_t i = std::size_t(n - 1 - j);
        names += label(labelCount - n + j) + "Hz\t";
        eq += cell(r.levels[i]);
        mx += cell(i < r.maxima.size() ? r.maxima[i] : 0.0f);
        mn += cell(i < r.minima.size() ? r.minima[i] : 0.0f);
      }
      out += names + "\r\n" + eq + "\r\n" + mx + "\r\n" + mn + "\r\n";
    }
  } else if (r.kind == 2) {
    out += LoadStr(4149) + ":" + r.centreName + "Hz\t\t\t" + LoadStr(4098) + ":" +
           resultviews::LocalTimeText(r.startSeconds, "%Y-%m-%d %H:%M:%S\t\t\t\t") +
           LoadStr(4101) + Fmt(":%dms\t\t\n", r.intervalMs);
    const int n = static_cast<int>(r.levels.size());
    for (int from = 0; from < n; from += 100) {
      const int to = std::min(n, from + 100);
      std::string times, values;
      for (int e = from; e < to; ++e) {
        times += " " + EntryTime(e) + "\t";
        values += cell(r.levels[std::size_t(e)]);
      }
      out += times + "\r\n" + values + "\r\n";
    }
  } else if (r.kind == 3) {
    const int n = r.rowWidth;
    for (int row = 0; row < r.RowsHeld(); ++row) {
      out += LoadStr(4098) + ": " + EntryTime(row) + "\t\t\t\t" + LoadStr(4101) +
             Fmt(":%dms\t\t1/%d", r.intervalMs, r.fraction) + LoadStr(4162) + "\r\n";
      const std::span<const float> values = r.Row(row);
      for (int from = 0; from < n; from += 100) {
        const int to = std::min(n, from + 100);
        std::string names, cells;
        for (int j = from; j < to; ++j) {
          names += label(labelCount - n + j) + "\t";
          // Reverses the stored order as for the spectrum, so the copied columns run in the order
          // of the names. Values are written as dB here whatever the unit flag says, since
          // ToggleUnit leaves the waterfall alone.
          const int i = n - 1 - j;
          cells += Fmt("%.1fdB\t", i < static_cast<int>(values.size()) ? DrawnLevel(values[std::size_t(i)]) : 0.0f);
        }
        out += names + "\r\n" + cells + "\r\n";
      }
      out += "\r\n";
    }
  }
  return out;
}

// ---- mouse ----

void SpectrumState::VisibleRange(int entries, int plotWidth, int& first, int& count) const {
  (void)plotWidth;
  first = 0;
  count = entries;
  if (entries <= 0 || m_zoomWidth == 0) return;
  const float w = static_cast<float>(m_zoomWidth);
  // The cuts are turned into entries by their share of m_zoomWidth, rounded to the nearest. With
  // 100 entries, a width of 700 and cuts of 175 on both sides, first is 25 and count 50. The
  // limits that follow keep at least one entry and the window inside the data, even when both
  // values round up.
  first = static_cast<int>(entries * m_cutLeft / w + 0.5f);
  count = static_cast<int>((w - m_cutLeft - m_cutRight) * entries / w + 0.5f);
  count = std::clamp(count, 1, entries);
  if (first + count > entries) first = entries - count;
  first = std::max(first, 0);
}

int SpectrumState::MouseMove(int x, int y, bool leftDown, int w, int h) {
  if (m_result.kind != 1 && m_result.kind != 2) return 0;
  const SpectrumLayout l = Layout(w, h);
  const bool inBar = SpectrumLayout::Contains(l.barZone, x, y);
  const bool inPlot = SpectrumLayout::Contains(l.plotZone, x, y);
  // Leaving both zones ends a drag or a selection for good: coming back with the button still down
  // does not resume it.
  if (!inBar && !inPlot) {
    m_draggingThumb = m_selecting = false;
    return 0;
  }
  if (leftDown && m_draggingThumb) {
    float dx = static_cast<float>(x) - m_dragX;
    // Limits the step so that neither cut turns negative; their sum, and so the width of the
    // window, stays the same. With cuts 100 and 50 a move of 80 is cut to 50, giving 150 and 0.
    if (m_cutLeft + dx < 0.0f) dx = -m_cutLeft;
    if (m_cutRight - dx < 0.0f) dx = m_cutRight;
    m_cutLeft += dx;
    m_cutRight -= dx;
    m_dragX = static_cast<float>(x);
  } else if (leftDown && m_selecting && inPlot) {
    const float width = static_cast<float>(l.SelectionWidth());
    if (width > 0.0f) {
      m_selEnd = static_cast<float>(x - l.offset) / width;
      if (m_selEnd < m_selStart) std::swap(m_selStart, m_selEnd);
    }
  }
  // Only the zoom bar gives a non-zero result, and it differs while the thumb is held.
  if (inBar) return m_draggingThumb ? 4028 : 4027;
  return 0;
}

void SpectrumState::LeftDown(int x, int y, int w, int h) {
  if (m_result.kind != 1 && m_result.kind != 2) return;
  const SpectrumLayout l = Layout(w, h);
  const int o = l.offset;
  const bool inBar = SpectrumLayout::Contains(l.barZone, x, y);
  const bool inPlot = SpectrumLayout::Contains(l.plotZone, x, y);
  const float plotWidth = static_cast<float>(l.SelectionWidth());
  if (inBar) {
    if (m_zoomWidth == 0) return;  // the whole range is visible: nothing to move
    // A click beside the thumb moves the window by its own width. With both widths at 700 and cuts
    // 300 and 200 the window is 200 wide: a click on the left gives 100 and 400, and the next one
    // stops at 0 and 500.
    const float visible = static_cast<float>(l.PagingWidth()) - m_cutLeft - m_cutRight;
    if (x < o + m_cutLeft) {
      m_cutLeft -= visible;
      m_cutRight += visible;
      if (m_cutLeft < 0.0f) {
        m_cutLeft = 0.0f;
        m_cutRight = plotWidth - visible;
      }
    } else if (x > l.barZone.right - 1 - m_cutRight) {
      m_cutRight -= visible;
      m_cutLeft += visible;
      if (m_cutRight < 0.0f) {
        m_cutRight = 0.0f;
        m_cutLeft = plotWidth - visible;
      }
    } else {
      m_draggingThumb = true;
      m_dragX = static_cast<float>(x);
    }
    return;
  }
  if (!inPlot || plotWidth <= 0.0f) return;
  m_selecting = true;
  // A press starts with both ends equal, which Overlay and MenuCommands treat as no selection
  // until the mouse moves.
  m_selStart = m_selEnd = static_cast<float>(x - o) / plotWidth;
  if (m_result.kind == 1) {
    // The band whose bars stand nearest to the pointer.
    const int n = static_cast<int>(m_result.levels.size());
    int first = 0, count = 0;
    VisibleRange(n, w, first, count);
    if (count <= 0) return;
    // BandAt counts from 1 inside the visible window, so the window's start is added and 1 taken
    // off. cursorBand is thus a display position from the left over all bands, not an index into
    // the levels, which run the other way.
    m_result.cursorBand = first + l.BandAt(x, count) - 1;
  } else {
    m_readoutX = x;
  }
}

void SpectrumState::LeftUp() {
  m_draggingThumb = false;
  m_selecting = false;
}

bool SpectrumState::DoubleClick(int x, int y, int w, int h) {
  if (m_result.kind == 3) {
    // Restores the waterfall's plot geometry and drops the read-out. The return value is true only
    // when a double click switched the unit.
    ResetWaterfall(w, h);
    return false;
  }
  if (m_result.kind != 1 && m_result.kind != 2) return false;
  const SpectrumLayout l = Layout(w, h);
  if (SpectrumLayout::Contains(l.unitStrip, x, y)) {
    ToggleUnit();
    return true;
  }
  if (m_result.kind == 1) {
    // The loudest band within 10 pixels of the pointer.
    const int n = static_cast<int>(m_result.levels.size());
    int first = 0, count = 0;
    VisibleRange(n, w, first, count);
    int best = -1;
    for (int k = 1; k <= count; ++k) {
      if (std::abs(l.BandX(k, count) - x) > 10) continue;
      const int p = first + k - 1;
      // Where several bands lie within reach the strictly greater level wins, so the leftmost of
      // equal ones stays. The index is turned round because best and p are display positions.
      if (best < 0 || m_result.levels[std::size_t(n - 1 - p)] > m_result.levels[std::size_t(n - 1 - best)])
        best = p;
    }
    if (best >= 0) m_result.cursorBand = best;
  }
  return false;
}

void SpectrumState::Wheel(int x, int delta, int w, int h) {
  if (m_result.kind != 1 && m_result.kind != 2) return;
  const SpectrumLayout l = Layout(w, h);
  const int o = l.offset;
  const float f = static_cast<float>(l.SelectionWidth());
  if (f <= 0.0f || !SpectrumLayout::Contains(l.wheelZone, x, l.wheelZone.top)) return;
  // Brings cuts made at another window width to the present one before adding to them; without
  // this the pointer's share would be mixed with old pixels.
  if (m_zoomWidth != 0 && !(m_cutLeft == 0.0f && m_cutRight == 0.0f)) {
    const float k = f / static_cast<float>(m_zoomWidth);
    m_cutLeft *= k;
    m_cutRight *= k;
  }
  const float left = static_cast<float>(o);
  const float right = static_cast<float>(o + l.SelectionWidth());
  const float px = static_cast<float>(x);
  // A fifth of the visible width is the unit of one wheel step. Zooming in shares it between the
  // cuts by the pointer's place: at width 700 with no cuts and the pointer in the middle, both
  // cuts grow by 70 and 560 pixels remain, so the entry under the pointer keeps its place.
  const float hv = (f - m_cutLeft - m_cutRight) / 5.0f;
  const int n = static_cast<int>(m_result.levels.size());
  if (delta <= 0) {
    // Zooming out takes back four fifths of the unit, so a window of 560 grows to 649.6 rather
    // than straight back to 700. Each cut stops at 0.
    m_cutLeft = std::max(0.0f, m_cutLeft - (px - left) * 4.0f * hv / (5.0f * f));
    m_cutRight = std::max(0.0f, m_cutRight - (right - px) * 4.0f * hv / (5.0f * f));
  } else if (static_cast<float>(n) * 5.0f * hv / f < 8.0f) {
    // Too few entries would remain: the window moves right by its width instead.
    float move = 5.0f * hv;
    if (m_cutRight - move < 0.0f) move = m_cutRight;
    m_cutLeft += move;
    m_cutRight -= move;
  } else {
    m_cutLeft += (px - left) * hv / f;
    m_cutRight += (right - px) * hv / f;
  }
  m_zoomWidth = static_cast<int>(f);
  // With nothing cut the state returns to "whole range", which is what LeftDown and VisibleRange
  // test for.
  if (m_cutLeft == 0.0f && m_cutRight == 0.0f) m_zoomWidth = 0;
}

// ---- drawing ----

cv::Canvas SpectrumState::Draw(int w, int h, const StatusFn& status) {
  // Brings the size up to at least 1 by 1 before a canvas is made or a layout computed.
  w = std::max(w, 1);
  h = std::max(h, 1);
  switch (m_result.kind) {
    case 1: return DrawSpectrum(w, h, status);
    case 2: return DrawTimeDomain(w, h);
    case 3: return DrawWaterfall(w, h);
    default: return cv::Canvas(w, h, 0xFFFFFFFFu);
  }
}

void SpectrumState::DrawFrame(cv::Canvas& dc, const SpectrumLayout& l) {
  const bool spectrum = m_result.kind == 1;
  dc.FillGradient(dc.Bounds(), {0, 0}, 0xFFF0F8FFu, {l.w, l.h}, 0xC8F5F5DCu);
  // Header: the analysis in its upper three fifths, the stretch's start and end below,
  // centred between 10 pixels in from the left and 33 from the right.
  const cv::Rect header{l.header.left + 10, l.header.top, l.header.right - 33, l.header.bottom};
  const int split = header.top + header.Height() * 3 / 5;
  const std::string title = spectrum ? Fmt("1/%d", m_result.fraction) + LoadStr(4097)
                                     : LoadStr(4105) + "-" + m_result.centreName + "Hz";
  cv::TextFormat centreBottom;
  centreBottom.h = cv::HAlign::Centre;
  centreBottom.v = cv::VAlign::Bottom;
  dc.DrawText(title, cv::Font::Pixels("Times New Roman", 18, true), 0xC8000000u,
              cv::Rect{header.left, header.top, header.right, split}, centreBottom);
  cv::TextFormat centreTop;
  centreTop.h = cv::HAlign::Centre;
  const std::string span = ClockText(m_result.startSeconds, m_result.startFraction) + "~" +
                           ClockText(m_result.endSeconds, m_result.endFraction);
  dc.DrawText(span, cv::Font::Pixels("Times New Roman", 12), 0xC8000000u,
              cv::Rect{header.left, split, header.right, header.bottom}, centreTop);
  ZoomBar(dc, BandRect{l.zoomBar.left, l.zoomBar.top, l.zoomBar.right, l.zoomBar.bottom}, m_cutLeft,
          m_cutRight, m_zoomWidth);
}

void SpectrumState::DrawValueAxis(cv::Canvas& dc, const cv::Rect& axis, const cv::Rect& plot,
                                  int top, int bottom) {
  const int h = axis.Height() - 5;
  int spacing = 4;
  int step = 1;
  // Spacing and step are taken back from this call: the pixels between two ticks and the value
  // between two labelled ones. The result tells whether 2 or 5 ticks make up one labelled step.
  const int kind = NoiseViewData::CalcValueTickStep(std::max(h, 1), spacing, std::max(top - bottom, 1), step);
  const int per = kind == 2 ? 2 : 5;
  step = std::max(step, 1);
  const int g = std::max(spacing, 1);
  // The scale follows from the ticks, not from the exact range, so values and labels always match.
  // Five ticks of 4 pixels for a step of 10 give 2 pixels per unit. The bars, the curve and the
  // read-outs over the curve all use this scale and the base below it.
  m_pixelsPerUnit = static_cast<float>(per * g) / static_cast<float>(step);
  // Rounds the lower end to a multiple of 5: for 85 and 32 the middle is 58, less half the range
  // of 26 gives 32, and the base is 30.
  m_axisBase = 5 * (((top + bottom) / 2 - (top - bottom) / 2) / 5);
  const cv::Argb font = WithAlpha(m_fontColor, 0xFA);
  const cv::Pen tick{font, 1.0};
  const cv::Pen grid{WithAlpha(m_fontColor, 0x50), 1.0, cv::PenStyle::Dash};
  // With fewer than 11 ticks on the axis every one is labelled, since the labels then have room.
  const bool every = h / g < 11;
  const cv::Font labelFont = Times(7);
  for (int k = 0;; ++k) {
    // Tick 0 lies 2 pixels above the axis bottom, which is exactly the bottom of the data area,
    // where yOf puts the base value. Moving one without the other would shift labels against the
    // data.
    const int y = axis.bottom - 2 - k * g;
    if (y < axis.top) break;
    const bool labelled = every || k % per == 0;
    if (labelled) {
      dc.DrawLine(tick, axis.left + 3, y, axis.left + 5, y);
      // Keeps labels away from the top, where the unit is written, and from the lower end of the
      // panel.
      if (y - axis.top >= 20 && axis.bottom - y >= 10) {
        dc.DrawText(Fmt("%d", m_axisBase + k * step / per), labelFont, font,
                    cv::Rect{axis.left + 7, y - 6, axis.right, y + 6}, cv::TextFormat{cv::HAlign::Left, cv::VAlign::Middle});
        dc.DrawLine(grid, plot.left + 3, y, plot.right - 4, y);
      }
    } else {
      dc.DrawLine(tick, axis.left + 3, y, axis.left + 3, y);
    }
  }
  // The labels show the stored values, which are ten times the pascals after a switch of unit,
  // hence "Pa*10".
  dc.DrawText(m_result.showDb == 1 ? "dB" : "Pa*10", labelFont, font, cv::Point{axis.left + 5, axis.top + 4});
}

cv::Canvas SpectrumState::DrawSpectrum(int w, int h, const StatusFn& status) {
  cv::Canvas dc(w, h, 0xFFFFFFFFu);
  const SpectrumLayout l = Layout(w, h);
  DrawFrame(dc, l);
  const cv::Rect& data = l.data;
  const cv::Rect& bandAxis = l.axis;
  Panel(dc, l.plot, m_backgroundColor);
  Panel(dc, l.valueAxis, m_yAxisColor);
  Panel(dc, bandAxis, m_xAxisColor);
  if (l.table > 0) Panel(dc, l.tablePanel, m_backgroundColor);

  const OctResult& r = m_result;
  const int n = static_cast<int>(r.levels.size());
  // The value range over every kept band.
  int top = -200;
  int low = 300;
  // Takes in all bands, visible or not, so the value axis does not jump while zooming. maxima and
  // minima are read at every index of levels and must be at least as long.
  for (int i = 0; i < n; ++i) {
    top = std::max(top, static_cast<int>(std::ceil(r.maxima[std::size_t(i)])));
    low = std::min(low, static_cast<int>(std::floor(r.minima[std::size_t(i)])));
  }
  top += 5;
  // A low value from 0 to 5 puts the axis at 0, otherwise 5 is left below it: 32 gives 27. In dB
  // the axis does not go below 0, and the next check keeps the range positive when every value
  // lies under it.
  int bottom = (low >= 0 && low <= 5) ? 0 : low - 5;
  if (r.showDb == 1 && bottom < 0) bottom = 0;
  if (top <= bottom) top = bottom + 10;
  DrawValueAxis(dc, l.valueAxis, l.plot, top, bottom);

  int first = 0, count = 0;
  VisibleRange(n, w, first, count);
  const int width = data.Width();
  if (count <= 0 || width <= 0) return dc;
  const cv::Argb font = WithAlpha(m_fontColor, 0xFA);
  const int labelCount = static_cast<int>(r.bandNames.size());
  // Band axis: ticks, and labels at least 40 pixels apart. A label's box is as wide as its text
  // (at least 40 pixels), and a label whose box comes closer than a blank's width to the one
  // before it is left out.
  const cv::Font labelFont = Times(7);
  int lastLabel = -1000, lastLabelRight = -1000, lastTick = -1000;
  for (int k = 1; k <= count; ++k) {
    const int x = l.BandX(k, count);
    // Maps the display position to the name list, of which only the last n entries belong to the
    // levels.
    const int idx = labelCount - n + first + k - 1;
    const std::string text = idx >= 0 && idx < labelCount ? r.bandNames[std::size_t(idx)] + "Hz" : std::string();
    const int half = std::max(kBandLabelWidth, cv::Canvas::MeasureText(text, labelFont).width + 2) / 2;
    // A label 50 pixels wide has half = 26. Drawn at x = 100 it ends at 126, so a band at 140,
    // whose box would start at 114, gets only a tick, while one at 180 starts at 154 and is
    // labelled. Bands within 4 pixels of the last tick get none.
    if (x - lastLabel >= kBandLabelWidth && x - half >= lastLabelRight + kLabelGap && x - lastTick > 4) {
      dc.DrawLine(cv::Pen{font}, x, bandAxis.top + 3, x, bandAxis.top + 10);
      if (!text.empty())
        dc.DrawText(text, labelFont, font, cv::Rect{x - half, bandAxis.top + 11, x + half, bandAxis.bottom - 3},
                    cv::TextFormat{cv::HAlign::Centre, cv::VAlign::Top});
      lastLabel = lastTick = x;
      lastLabelRight = x + half;
    } else if (x - lastTick > 4) {
      dc.DrawLine(cv::Pen{font}, x, bandAxis.top + 3, x, bandAxis.top + 6);
      lastTick = x;
    }
  }
  // Bars: maximum, equivalent, minimum, each from its value down to the data bottom.
  const int unit = std::max(1, 8 * width / (20 * count + 20));
  auto yOf = [&](float v) {
    return static_cast<int>(data.bottom - (v - m_axisBase) * m_pixelsPerUnit);
  };
  dc.PushClip(data);
  for (int p = first; p < first + count; ++p) {
    // p runs from left to right while the levels are stored the other way round.
    const std::size_t j = std::size_t(n - 1 - p);
    const float e = std::max(0.0f, r.levels[j]);
    const float mx = r.maxima[j];
    const float mn = r.minima[j];
    const int centre = l.BandX(p - first + 1, count);
    // The bar takes two thirds of a slot of 2 * unit pixels. For a data width of 737 and 10 bands,
    // unit is 26 and the bar runs from centre - 18 to centre + 17, about half of the 67 pixels
    // between bands. The right edge is kept at least one pixel on for crowded bands.
    const int x0 = centre - unit + (2 * unit) / 6;
    const int x1 = std::max(x0 + 1, centre - unit + (10 * unit) / 6);
    const bool cursor = p == r.cursorBand;
    auto bar = [&](float v, std::uint32_t colour) {
      const int y = std::clamp(yOf(v), data.top, data.bottom);
      if (y >= data.bottom) return;
      const std::uint8_t a = cursor ? 0xFF : 0xB4;
      const cv::GradientStop stops[] = {{0.0, WithAlpha(colour, a)}, {0.5, WithAlpha(0xFFFFFF, a)},
                                        {1.0, WithAlpha(colour, a)}};
      dc.FillGradient(cv::Rect{x0, y, x1, data.bottom}, {x0, y}, {x1, y}, stops);
    };
    // The three bars share the same columns, so the order matters: the minimum is drawn last and
    // stays visible in front of the taller ones.
    if (m_showMax == 1) bar(mx, m_maxColor);
    if (m_showEquivalent == 1) bar(e, m_valueColor);
    if (m_showMin == 1) bar(mn, m_minColor);
    // The status texts are sent from the drawing itself, and only when the cursor band lies in the
    // visible window. They show the stored level, not the one raised to 0 for the bar.
    if (cursor && status) {
      const int idx = labelCount - 1 - int(j);
      status(1, LoadStr(4149) + ":" + (idx >= 0 && idx < labelCount ? r.bandNames[std::size_t(idx)] : "") + "Hz");
      status(2, LoadStr(4118) + ":" + ValueText(r.levels[j]));
      status(3, LoadStr(4055) + ":" + ValueText(mx));
      status(4, LoadStr(4056) + ":" + ValueText(mn));
    }
  }
  dc.PopClip();
  // The value table under the bands.
  if (l.table > 0) {
    const int third = l.tableText.Height() / 3;
    const int y0 = l.tableText.top;
    // A band's three texts, when they keep clear of the last ones drawn.
    const cv::Font valueFont = Times(8);
    int lastText = -1000, lastTextRight = -1000, lastBand = -1000;
    for (int k = 1; k <= count; ++k) {
      const int x = l.BandX(k, count);
      const std::size_t j = std::size_t(n - 1 - (first + k - 1));
      const std::string texts[] = {ValueText(r.levels[j]), ValueText(r.maxima[j]), ValueText(r.minima[j])};
      int half = 0;
      for (const std::string& t : texts) half = std::max(half, (cv::Canvas::MeasureText(t, valueFont).width + 2) / 2);
      // The box is as wide as the widest of the three texts, so all three rows are kept or left
      // out together and a column is never half filled.
      if (x - lastText > 39 && x - half >= lastTextRight + kLabelGap && x - lastBand > 4) {
        for (int row = 0; row < 3; ++row)
          dc.DrawText(texts[row], valueFont, font,
                      cv::Rect{x - 50, y0 + row * third, x + 50, y0 + (row + 1) * third},
                      cv::TextFormat{cv::HAlign::Centre, cv::VAlign::Middle});
        lastText = x;
        lastTextRight = x + half;
      }
      // Moves on for bands without texts too, so when neighbours stand 4 pixels apart or less only
      // the first band shows its values.
      lastBand = x;
    }
    const int titles[] = {4118, 4055, 4056};
    for (int row = 0; row < 3; ++row)
      dc.DrawText(LoadStr(titles[row]), Times(8), 0xFF000000u,
                  cv::Rect{l.valueAxis.left, y0 + row * third, l.valueAxis.right, y0 + (row + 1) * third},
                  cv::TextFormat{cv::HAlign::Left, cv::VAlign::Middle});
  }
  return dc;
}

// The curve's own version of the visible window: the cuts are taken against the data width and
// rounded down. With 1000 entries, a width of 700 and cuts of 175, it starts at 250 and holds 500.
// At least 10 entries stay visible, or all if there are fewer, and the start is pulled back when
// they would run past the end.
void SpectrumState::TimeRange(int dataWidth, int& first, int& count) const {
  const int n = static_cast<int>(m_result.levels.size());
  first = count = 0;
  if (n <= 0 || dataWidth <= 0) return;
  count = static_cast<int>((dataWidth - m_cutLeft - m_cutRight) * n / dataWidth);
  count = std::min(std::max(count, std::min(n, 10)), n);
  first = std::max(0, std::min(static_cast<int>(n * m_cutLeft / dataWidth), n - count));
}

cv::Canvas SpectrumState::DrawTimeDomain(int w, int h) {
  cv::Canvas dc(w, h, 0xFFFFFFFFu);
  const SpectrumLayout l = Layout(w, h);
  DrawFrame(dc, l);
  const cv::Rect& timeAxis = l.axis;
  const cv::Rect& data = l.data;
  Panel(dc, l.plot, m_backgroundColor);
  Panel(dc, l.valueAxis, m_yAxisColor);
  Panel(dc, timeAxis, m_xAxisColor);
  DrawValueAxis(dc, l.valueAxis, l.plot, m_yMax, m_yMin);

  const std::vector<float>& v = m_result.levels;
  const int n = static_cast<int>(v.size());
  const int wd = data.Width();
  if (n <= 0 || wd <= 0) return dc;
  int first = 0, count = 0;
  TimeRange(wd, first, count);
  auto yOf = [&](float value) {
    return static_cast<int>(data.bottom - (value - m_axisBase) * m_pixelsPerUnit);
  };
  const cv::Pen pen{Opaque(m_valueColor), 1.0};
  dc.PushClip(data);
  // Fewer entries than pixel columns are joined point by point; otherwise each column has to stand
  // for several entries.
  if (count < wd) {
    std::vector<cv::Point> points;
    points.reserve(std::size_t(count) + 1);
    for (int k = 1; k <= count; ++k)
      points.push_back({data.left + wd * k / count, yOf(v[std::size_t(first + k - 1)])});
    // Point k lies at the end of its k-th share of the width, so the first one stands inside the
    // plot. An extra point at the left edge with the same height lets the curve begin there.
    points.insert(points.begin(), cv::Point{data.left, points.front().y});
    dc.DrawLines(pen, points);
    if (count > 0 && wd / count > 7) {
      // Marks the entries when they are more than 7 pixels apart. The extra first point and the
      // last point on the edge are passed over, as is a square that would stick out of the data
      // area.
      for (std::size_t k = 1; k + 1 < points.size(); ++k) {
        const cv::Rect sq{points[k].x - 2, points[k].y - 2, points[k].x + 2, points[k].y + 2};
        if (sq.left >= data.left && sq.right <= data.right && sq.top >= data.top && sq.bottom <= data.bottom)
          dc.FillRectangle(Opaque(m_valueColor), sq);
      }
    }
  } else {
    // Above one entry per pixel column: one line from the column's lowest to its highest.
    std::vector<cv::Point> segments;
    int prevHi = 0, prevLo = 0;
    for (int i = 1; i <= wd; ++i) {
      // Column i covers the entries a up to but not including b, at least one. With 2000 entries
      // on 700 columns, column 1 takes 0 and 1, and column 2 takes 2 to 4. The product is formed
      // in 64 bits because it can exceed an int for long recordings.
      const int a = first + int(std::int64_t(i - 1) * count / wd);
      const int b = std::max(a + 1, first + int(std::int64_t(i) * count / wd));
      float hi = v[std::size_t(a)], lo = hi;
      for (int e = a; e < b && e < n; ++e) {
        hi = std::max(hi, v[std::size_t(e)]);
        lo = std::min(lo, v[std::size_t(e)]);
      }
      int yHi = yOf(hi), yLo = yOf(lo);
      if (i > 1) {
        // Stretches the column to meet the one before it, so that a steep curve has no gaps: after
        // a column from 100 to 120, one from 130 to 140 is drawn from 120.
        yHi = std::min(yHi, prevLo);
        yLo = std::max(yLo, prevHi);
      }
      segments.push_back({data.left + i, yHi});
      segments.push_back({data.left + i, yLo});
      prevHi = yHi;
      prevLo = yLo;
    }
    dc.DrawSegments(pen, segments);
  }
  dc.PopClip();

  // The time axis: time from the left edge of the visible window.
  double span = m_result.intervalMs * static_cast<double>(n) / 1000.0;
  // Only the visible share of the recording is spread over the axis, and the labels count from the
  // left edge of the window, not from the start of the recording.
  if (m_zoomWidth != 0) span *= (m_zoomWidth - m_cutLeft - m_cutRight) / m_zoomWidth;
  double step = 0.0;
  int minor = 5;
  const cv::Argb font = WithAlpha(m_fontColor, 0xFA);
  if (span > 0.0 && NoiseViewData::CalcTimeTickStep(timeAxis.left, timeAxis.right, span, 10, step, minor)) {
    // Four small steps per label become two of double size: the labels stay where they were and
    // half the ticks go.
    if (minor == 4) {
      minor = 2;
      step *= 2.0;
    }
    int decimals = 0;
    // Counts the decimals the step needs: 0.05 takes two multiplications by ten to reach 1, so the
    // seconds get two decimals.
    for (double t = step; t < 1.0 && decimals < 5; t *= 10.0) ++decimals;
    const double aw = timeAxis.Width();
    for (int i = 1;; ++i) {
      const int x = timeAxis.left + static_cast<int>(i * aw * step / span);
      // This is the loop's only way out, so it relies on a positive step.
      if (x > timeAxis.right) break;
      const bool labelled = i % minor == 0;
      dc.DrawLine(cv::Pen{font}, x, timeAxis.top + 3, x, timeAxis.top + (labelled ? 9 : 6));
      // A label's box is 50 pixels wide and has to fit on the axis completely; the tick is drawn
      // all the same.
      if (!labelled || x - 25 < timeAxis.left || x + 25 > timeAxis.right) continue;
      double t = i * step;
      std::string text;
      auto pad = [](std::string p) { return p.size() < 3 ? "0" + p : p; };
      // Hours and minutes appear when the time reaches them or, as "00:", when the whole span
      // does, so that the labels on one axis have the same parts. 3725 seconds become "01:", then
      // "02:", then "05".
      if (t >= 3600.0) {
        const int hours = static_cast<int>(t / 3600.0);
        text += pad(Fmt("%d:", hours));
        t -= hours * 3600.0;
      } else if (span >= 3600.0) {
        text += "00:";
      }
      if (t >= 60.0) {
        const int minutes = static_cast<int>(t / 60.0);
        text += pad(Fmt("%d:", minutes));
        t -= minutes * 60.0;
      } else if (span >= 60.0) {
        text += "00:";
      }
      std::string sec = Fmt("%.*f", decimals, t);
      if (sec.size() < 2 || sec[1] == '.') sec = "0" + sec;
      text += sec;
      dc.DrawText(text, Times(7), font, cv::Rect{x - 25, timeAxis.top + 10, x + 25, timeAxis.bottom - 3},
                  cv::TextFormat{cv::HAlign::Centre, cv::VAlign::Top});
    }
  }
  return dc;
}

std::optional<cv::Canvas> SpectrumState::Overlay(const cv::Canvas& picture, int w, int h) const {
  if (m_result.kind != 1 && m_result.kind != 2) return std::nullopt;
  const bool selection = m_selStart != m_selEnd;
  const bool readout = m_result.kind == 2 && m_readoutX >= 0;
  if (!selection && !readout) return std::nullopt;
  // The marks go onto a copy, so moving them does not need a new drawing of the data. The picture
  // has to come from Draw with the same size, as the layout and the axis scale are taken to fit
  // it.
  cv::Canvas copy = picture.Clone();
  const SpectrumLayout l = Layout(w, h);
  if (selection && l.SelectionWidth() > 0) {
    // Over the plot and over the zoom bar.
    const int x0 = l.SelectionX(m_selStart);
    // Even the narrowest selection is shown at least one pixel wide.
    const int x1 = std::max(l.SelectionX(m_selEnd), x0 + 1);
    copy.FillRectangle(kSelection, cv::Rect{x0, l.plotZone.top, x1, l.plotZone.bottom - 1});
    copy.FillRectangle(kSelection, cv::Rect{x0, l.barZone.top, x1, l.barZone.bottom - 1});
  }
  if (readout) {
    const int x = m_readoutX;
    const cv::Rect& data = l.data;
    copy.DrawLine(cv::Pen{kReadoutPen}, x, data.top, x, data.bottom);
    const std::vector<float>& v = m_result.levels;
    int first = 0, count = 0;
    TimeRange(data.Width(), first, count);
    if (count > 0) {
      // Inverts the curve's point positions to find the entry whose share of the width holds x;
      // the limits cover a pointer just outside the data area.
      const int k = std::clamp((x - data.left) * count / std::max(data.Width(), 1) + 1, 1, count);
      const float value = v[std::size_t(first + k - 1)];
      const int y = static_cast<int>(data.bottom - (value - m_axisBase) * m_pixelsPerUnit);
      const int half = std::max(10, data.Width() / count);
      copy.DrawLine(cv::Pen{kReadoutPen}, x - half, y, x + half, y);
    }
  }
  return copy;
}

void SpectrumState::TimeReadout(int x, int y, int w, int h, const StatusFn& status) {
  (void)y;
  if (m_result.kind != 2 || !status) return;
  const std::vector<float>& v = m_result.levels;
  const SpectrumLayout l = Layout(w, h);
  const int wd = l.data.Width();
  int first = 0, count = 0;
  TimeRange(wd, first, count);
  if (count <= 0) return;
  // Follows the two ways DrawTimeDomain draws. With few entries the pointer picks a single one;
  // with many it picks a column, whose entries are found by the same split as in the drawing, so
  // the reported extremes are those of the line seen.
  if (count < wd) {
    const int k = std::clamp((x - l.data.left) * count / std::max(wd, 1) + 1, 1, count);
    const int e = first + k - 1;
    status(1, EntryTime(e) + "\t" + ValueText(v[std::size_t(e)]));
    return;
  }
  const int n = static_cast<int>(v.size());
  const int column = std::clamp(x - l.data.left, 1, wd);
  const int a = first + int(std::int64_t(column - 1) * count / wd);
  const int b = std::max(a + 1, first + int(std::int64_t(column) * count / wd));
  float hi = v[std::size_t(a)], lo = hi;
  for (int e = a; e < b && e < n; ++e) {
    hi = std::max(hi, v[std::size_t(e)]);
    lo = std::min(lo, v[std::size_t(e)]);
  }
  status(1, LoadStr(4098) + ":" + EntryTime(a));
  status(2, LoadStr(4055) + ":" + "\t" + ValueText(hi));
  status(3, LoadStr(4056) + ":" + "\t" + ValueText(lo));
  // The time that one column stands for: 2000 entries of 100 ms on 700 columns make 0.286 seconds.
  status(4, LoadStr(4138) + ":" + Fmt("%.3f", double(count) / wd * m_result.intervalMs / 1000.0));
}

// ---- waterfall ----

namespace {

// Row `row`'s outline as both waterfall drawings take it: the line through its bands' levels
// and, behind it, the two baseline points that close its area (at the last band, then one
// band in at the front floor).
void WaterfallOutline(const WaterfallLayout& g, std::span<const float> values, int row, int levelBase,
                      int pixelsPer10dB, std::vector<cv::Point>& points) {
  // Both drawings take their points from here, so they can only differ in how hidden parts are
  // left out. For height 250 a level of 60 dB at 10 pixels per 10 dB lies 60 pixels above the
  // row's own baseline.
  const int dx = g.ShiftX(row);
  const int dy = g.ShiftY(row);
  const int n = g.bands;
  const double m = g.spacing;
  points.clear();
  for (int i = 0; i < n && i < static_cast<int>(values.size()); ++i) {
    const float v = DrawnLevel(values[std::size_t(i)]);
    points.push_back({static_cast<int>(i * m + g.left + dx),
                      static_cast<int>(g.bottom - (v - levelBase) * pixelsPer10dB / 10.0 - dy)});
  }
  points.push_back({static_cast<int>((n - 1) * m + g.left + dx), g.bottom - dy - 1});
  points.push_back({static_cast<int>(g.left + m + dx), g.bottom - 1});
}

}  // namespace

void StrokeWaterfallRows(cv::Canvas& image, const WaterfallLayout& g, std::span<const float> rows,
                         int levelBase, int pixelsPer10dB) {
  // Returns without drawing when the data holds fewer values than rows times bands, since each row
  // is cut out of it without further checks.
  if (g.bands <= 0 || g.rows <= 0 || rows.size() < std::size_t(g.rows) * std::size_t(g.bands)) return;
  std::vector<cv::Point> points;
  points.reserve(std::size_t(g.bands) + 2);
  // The white fill of a row only matters where the lines of the rows behind it lie (all else
  // is still the white ground): it is clipped to the box around those lines.
  cv::Rect drawn{0, 0, 0, 0};
  // Draws from the back to the front, each row's white area wiping out the lines behind it.
  for (int row = g.rows - 1; row >= 0; --row) {
    WaterfallOutline(g, rows.subspan(std::size_t(row) * std::size_t(g.bands), std::size_t(g.bands)), row,
                     levelBase, pixelsPer10dB, points);
    if (!drawn.IsEmpty()) {
      image.PushClip(drawn);
      image.FillPolygon(0xFFFFFFFFu, points);
      image.PopClip();
    }
    // Leaves out the last point: the stroked line ends with the drop to the row's baseline, and
    // the closing edge at the front floor only serves the fill.
    const std::span<const cv::Point> line(points.data(), points.size() - 1);
    image.DrawLines(cv::Pen{kWaterfallLine}, line);
    for (const cv::Point& p : line) {
      // A 1-pixel line (smoothed where it slants) stays within 2 pixels of its points.
      const cv::Rect around{p.x - 2, p.y - 2, p.x + 3, p.y + 3};
      drawn = drawn.IsEmpty() ? around
                              : cv::Rect{std::min(drawn.left, around.left), std::min(drawn.top, around.top),
                                         std::max(drawn.right, around.right), std::max(drawn.bottom, around.bottom)};
    }
  }
}

namespace {

// The pixels of one pixel column that the rows drawn so far cover: disjoint runs of pixels,
// top to bottom, with at least one pixel between two runs.
struct CoveredRun {
  int top;
  int bottom;
};

// Adds the part of the line's pixels t..u that no run covers to seen, then the row's area
// t..areaBottom to the runs.
void CoverColumn(std::vector<CoveredRun>& runs, int x, int t, int u, int areaBottom,
                 std::vector<cv::ColumnSpan>& seen) {
  int y = t;
  std::size_t i = 0;
  while (i < runs.size() && runs[i].bottom < t - 1) ++i;  // the runs wholly above the area
  // Walks the gaps between the runs from the top of the line down. With runs 10..20 and 30..40, a
  // line over 15..35 adds only 21..29 to seen; if its area reaches down to 50, both runs then
  // merge into 10..50.
  for (std::size_t j = i; j < runs.size() && y <= u && runs[j].top <= u; ++j) {
    if (runs[j].top > y) seen.push_back({x, y, runs[j].top - 1});
    y = std::max(y, runs[j].bottom + 1);
  }
  if (y <= u) seen.push_back({x, y, u});
  // Runs i.. that touch or overlap t..areaBottom merge with it into one.
  std::size_t j = i;
  CoveredRun merged{t, areaBottom};
  // The + 1 also merges runs that merely touch, which keeps at least one free pixel between any
  // two and the list as short as it can be.
  while (j < runs.size() && runs[j].top <= areaBottom + 1) {
    merged.top = std::min(merged.top, runs[j].top);
    merged.bottom = std::max(merged.bottom, runs[j].bottom);
    ++j;
  }
  if (j == i) {
    runs.insert(runs.begin() + std::ptrdiff_t(i), merged);
  } else {
    runs[i] = merged;
    runs.erase(runs.begin() + std::ptrdiff_t(i) + 1, runs.begin() + std::ptrdiff_t(j));
  }
}

}  // namespace

bool RasterWaterfallRows(cv::Canvas& image, const WaterfallLayout& g, std::span<const float> rows,
                         int levelBase, int pixelsPer10dB, const std::atomic<bool>* cancel) {
  const int width = image.Width();
  // Data too short to draw counts as done, so false means only that the work was cancelled. The
  // image is written in one call at the end and is therefore untouched after a cancel.
  if (g.bands <= 0 || g.rows <= 0 || width <= 0 || rows.size() < std::size_t(g.rows) * std::size_t(g.bands))
    return true;
  // What the rows in front cover in each pixel column. A row's area at a column runs from its
  // line down to the edge that closes it. Mostly the areas of the rows behind join those in
  // front, but not always: over its first band a row's area narrows to the wedge between its
  // line and its front edge, which may end well above the rows in front; the pixels between
  // stay uncovered, so each column keeps a list of runs.
  std::vector<std::vector<CoveredRun>> covered(static_cast<std::size_t>(width));
  // The line's pixels of the row at hand, per column.
  constexpr int kNone = std::numeric_limits<int>::max();
  // Top above every value and bottom below it mean that the row has no pixel in this column. Both
  // are put back after each use, so the arrays serve all rows without being cleared.
  std::vector<int> lineTop(std::size_t(width), kNone);
  std::vector<int> lineBottom(std::size_t(width), std::numeric_limits<int>::min());
  std::vector<cv::Point> points;
  points.reserve(std::size_t(g.bands) + 2);
  std::vector<cv::ColumnSpan> seen;
  // Most rows of a long recording lie behind the rows in front: a piece of a row's line whose
  // area lies wholly inside the lowest run of every column it crosses changes nothing and is
  // passed over. For that test the columns are taken in blocks: per block the lowest top and
  // the highest bottom of its columns' lowest runs (a column without runs: none at all).
  constexpr int kBlock = 8;
  const std::size_t blocks = std::size_t(width + kBlock - 1) / kBlock;
  std::vector<int> blockTop(blocks, kNone);
  std::vector<int> blockBottom(blocks, std::numeric_limits<int>::min());
  std::vector<char> blockChanged(blocks, 0);
  std::vector<std::size_t> changedBlocks;
  // Compares whole blocks, so it may miss a hidden piece but does not pass over a visible one: a
  // block's range is covered in all its columns, and a block with a bare column fails the test.
  auto hiddenPiece = [&](int from, int to, int top, int bottom) {
    for (std::size_t k = std::size_t(from / kBlock); k <= std::size_t(to / kBlock); ++k)
      if (blockTop[k] > top || blockBottom[k] < bottom) return false;
    return true;
  };
  auto updateBlock = [&](std::size_t k) {
    int top = std::numeric_limits<int>::min(), bottom = std::numeric_limits<int>::max();
    for (std::size_t c = k * kBlock; c < std::min(std::size_t(width), (k + 1) * kBlock); ++c) {
      if (covered[c].empty()) {
        top = kNone;
        bottom = std::numeric_limits<int>::min();
        break;
      }
      // Runs are kept from top to bottom, so the last one is the lowest. The block gets the range
      // common to the lowest runs of its columns.
      top = std::max(top, covered[c].back().top);
      bottom = std::min(bottom, covered[c].back().bottom);
    }
    blockTop[k] = top;
    blockBottom[k] = bottom;
  };
  // The column ranges of the row's pieces that are not passed over.
  std::vector<std::pair<int, int>> ranges;
  // The nearest whole pixel (halves rounded up, as the stroked rows' pixel centres lie).
  auto nearest = [](float v) {
    // The cast cuts towards zero, so negative values need the correction: -1.2 gives u = -0.7,
    // which casts to 0 and is lowered to -1.
    const float u = v + 0.5f;
    const int i = static_cast<int>(u);
    return u < static_cast<float>(i) ? i - 1 : i;
  };
  // Goes from the front to the back, the reverse of StrokeWaterfallRows: each row can then be
  // tested against what already covers it, and hidden pixels are never painted.
  for (int row = 0; row < g.rows; ++row) {
    // The flag is read once per 256 rows to keep the check cheap. Relaxed order is enough for a
    // bare stop signal that carries no other data with it.
    if (cancel && (row & 255) == 0 && cancel->load(std::memory_order_relaxed)) return false;
    WaterfallOutline(g, rows.subspan(std::size_t(row) * std::size_t(g.bands), std::size_t(g.bands)), row,
                     levelBase, pixelsPer10dB, points);
    // The last point is the front floor point, which closes the area but is not part of the line.
    const std::size_t lineEnd = points.size() - 2;  // the line: points[0 .. lineEnd]
    const int x0 = std::max(points[0].x, 0);
    const int x1 = std::min(points[lineEnd].x, width - 1);
    if (x0 > x1) continue;
    // The closing edges under the line: from the last band's baseline point to the front
    // floor one band in, and from there up to the first band's point.
    const cv::Point back = points[lineEnd], floor = points[lineEnd + 1], first = points[0];
    const float backSlope = back.x > floor.x ? static_cast<float>(back.y - floor.y) / static_cast<float>(back.x - floor.x) : 0.0f;
    const float frontSlope = floor.x > first.x ? static_cast<float>(floor.y - first.y) / static_cast<float>(floor.x - first.x) : 0.0f;
    auto edgeAt = [&](int x, int u) {
      // To the right of the floor point the area ends on the edge towards the last baseline point,
      // to its left on the edge towards the first band. Where neither edge has any width, the
      // line's own lower end closes it.
      if (x >= floor.x && back.x > floor.x)
        return static_cast<int>(static_cast<float>(floor.y) + backSlope * static_cast<float>(x - floor.x));
      if (x < floor.x && floor.x > first.x)
        return static_cast<int>(static_cast<float>(first.y) + frontSlope * static_cast<float>(x - first.x));
      return u;
    };
    ranges.clear();
    // The pixels a one-pixel line through the points' centres touches in each column: from
    // the line's height half a pixel to the left to its height half a pixel to the right.
    for (std::size_t j = 0; j < lineEnd; ++j) {
      const cv::Point a = points[j], b = points[j + 1];
      const int from = std::max(std::min(a.x, b.x), x0), to = std::min(std::max(a.x, b.x), x1);
      if (from > to) continue;
      // A piece's pixels lie between its points' heights, its area down to the closing edge
      // (a straight line over the piece, so at its lowest at one end of it).
      const int low = std::max({a.y, b.y, edgeAt(from, a.y), edgeAt(to, b.y)});
      if (hiddenPiece(from, to, std::min(a.y, b.y), low)) continue;
      // Neighbouring pieces share a column. Joining their ranges makes sure that each column is
      // handled once per row, after all pieces have added their pixels to it.
      if (!ranges.empty() && ranges.back().second >= from - 1) ranges.back().second = std::max(ranges.back().second, to);
      else ranges.emplace_back(from, to);
      // A vertical piece has no slope to divide by; its column simply takes the full height
      // between both points.
      if (a.x == b.x) {
        if (a.x < x0 || a.x > x1) continue;
        int& t = lineTop[std::size_t(a.x)];
        int& u = lineBottom[std::size_t(a.x)];
        t = std::min({t, a.y, b.y});
        u = std::max({u, a.y, b.y});
        continue;
      }
      const float slope = static_cast<float>(b.y - a.y) / static_cast<float>(b.x - a.x);
      for (int x = from; x <= to; ++x) {
        // The line is followed half a pixel to both sides of the column's centre, but not past its
        // own ends. From (10, 100) to (14, 80) the slope is -5, and column 11 takes the heights
        // 97.5 and 92.5, so pixels 93 to 98.
        const float left = x == a.x ? 0.0f : static_cast<float>(x - a.x) - 0.5f;
        const float right = x == b.x ? static_cast<float>(b.x - a.x) : static_cast<float>(x - a.x) + 0.5f;
        const int ya = nearest(static_cast<float>(a.y) + slope * left);
        const int yb = nearest(static_cast<float>(a.y) + slope * right);
        int& t = lineTop[std::size_t(x)];
        int& u = lineBottom[std::size_t(x)];
        t = std::min({t, ya, yb});
        u = std::max({u, ya, yb});
      }
    }
    for (const auto& [from, to] : ranges) {
      for (int x = from; x <= to; ++x) {
        const std::size_t c = std::size_t(x);
        const int t = lineTop[c], u = lineBottom[c];
        lineTop[c] = kNone;
        lineBottom[c] = std::numeric_limits<int>::min();
        if (t > u) continue;
        // The area reaches at least down to the line's own lowest pixel, even where the closing
        // edge lies above it.
        CoverColumn(covered[c], x, t, u, std::max(u, edgeAt(x, u)), seen);
        const std::size_t k = c / kBlock;
        if (!blockChanged[k]) {
          blockChanged[k] = 1;
          changedBlocks.push_back(k);
        }
      }
    }
    // Blocks are brought up to date only after the row is finished, and only where it changed
    // something; the hidden test for a row thus sees just the rows in front.
    for (std::size_t k : changedBlocks) {
      updateBlock(k);
      blockChanged[k] = 0;
    }
    changedBlocks.clear();
  }
  image.FillColumnSpans(kWaterfallLine, seen);
  return true;
}

// Sets the sizes that Waterfall and MakeWaterfallJob build on, so it has to run before the first
// rendering. Small windows get a picture of 580 by 300, with a plot of 535 by 250.
void SpectrumState::ResetWaterfall(int w, int h) {
  const int imageWidth = std::max(w, 580);
  const int imageHeight = std::max(h, 300);
  // The kept picture stays while the geometry does not change (a double click).
  if (imageWidth != m_imageWidth || imageHeight != m_imageHeight) DropWaterfallImage();
  m_imageWidth = imageWidth;
  m_imageHeight = imageHeight;
  m_plotLeft = 20;
  m_plotTop = 10;
  m_plotWidth = m_imageWidth - 45;
  m_plotHeight = m_imageHeight - 50;
  m_levelBase = 0;
  m_levelTop = 120;
  m_readoutPointer.reset();
}

WaterfallJob SpectrumState::MakeWaterfallJob() {
  WaterfallJob job;
  // The job takes along everything RenderWaterfall needs, so rendering does not touch this state.
  // The generation lets TakeWaterfallImage tell later whether the picture still belongs to the
  // present data and size.
  job.generation = m_waterfallGeneration;
  job.imageWidth = m_imageWidth;
  job.imageHeight = m_imageHeight;
  job.layout = Waterfall();
  m_levelBase = 0;
  m_levelTop = 120;
  // The scale runs from 0 to 120 dB in 12 steps. For height 250 the back wall is 125 pixels high,
  // which gives 10 pixels per 10 dB.
  m_pixelsPer10dB = (job.layout.backFloor - job.layout.top) / 12;
  job.levelBase = m_levelBase;
  job.pixelsPer10dB = m_pixelsPer10dB;
  job.rows = m_result.rows;
  job.bandNames = m_result.bandNames;
  job.duration = m_result.SoundSeconds();
  return job;
}

bool SpectrumState::TakeWaterfallImage(std::uint64_t generation, cv::Canvas image) {
  // A picture rendered for an earlier state is refused and the kept one stays as it is.
  if (generation != m_waterfallGeneration) return false;
  m_waterfallImage = std::move(image);
  ++m_waterfallRenders;
  return true;
}

void SpectrumState::RenderWaterfallImage() {
  const WaterfallJob job = MakeWaterfallJob();
  // The result can be used without a check: RenderWaterfall comes back empty only on a cancel, and
  // no cancel flag is passed here.
  TakeWaterfallImage(job.generation, *RenderWaterfall(job));
}

std::optional<cv::Canvas> RenderWaterfall(const WaterfallJob& job, const std::atomic<bool>* cancel) {
  cv::Canvas image(job.imageWidth, job.imageHeight, 0xFFFFFFFFu);
  const WaterfallLayout& g = job.layout;
  const int L = g.left, T = g.top, hh = g.height, Bt = g.bottom, Rr = g.right, q = g.depth;
  const int wline = g.backFloor;
  const int n = g.bands;
  const double m = g.spacing;
  const std::span<const float> rows = job.rows ? std::span<const float>(*job.rows) : std::span<const float>();
  if (!RasterWaterfallRows(image, g, rows, job.levelBase, job.pixelsPer10dB, cancel))
    return std::nullopt;
  const cv::Pen box{kWaterfallBox, 1.0};
  const cv::Point lines[] = {{L, Bt},      {L, hh / 2},   {L, hh / 2},  {L + q, T},    {L + q, T},
                             {Rr, T},      {Rr, wline},   {Rr - q, Bt}, {L, Bt},       {Rr - q, Bt},
                             {L, Bt},      {L + q, wline}, {L + q, wline}, {L + q, T}, {L + q, wline},
                             {Rr, wline},  {Rr, wline},   {Rr, T}};
  // Each pair of points is one edge of the box. Box and grid are drawn after the rows and
  // therefore lie over them.
  image.DrawSegments(box, lines);
  const cv::Pen dotted{kWaterfallBox, 1.0, cv::PenStyle::Dot};
  const cv::Font arial = cv::Font::Points("Arial", 8);
  for (int k = 1; k <= 12; ++k) {
    const int yf = Bt - k * job.pixelsPer10dB;
    const int yb = wline - k * job.pixelsPer10dB;
    image.DrawLine(dotted, L, yf, L + q, yb);
    image.DrawLine(dotted, L + q, yb, Rr, yb);
    image.DrawText(Fmt("%d", job.levelBase + 10 * k), arial, kWaterfallBox, cv::Rect{L - 20, yf, L + 80, yf + 100});
  }
  if (n > 0) {
    const int textWidth = cv::Canvas::MeasureText("88k8Hz", arial).width;
    // Labels stand far enough apart for the widest expected text: 42 pixels at 15.4 per band give
    // a label on every third band.
    const int step = std::max(1, static_cast<int>(textWidth / m + 1));
    const int labelCount = static_cast<int>(job.bandNames.size());
    int x = L;
    for (int j = 0; j < n; j += step) {
      // The waterfall shows the bands in their stored order from the left, the opposite of the
      // spectrum view, so band 0 carries the last name.
      const int idx = labelCount - 1 - j;
      if (idx >= 0 && idx < labelCount)
        image.DrawText(job.bandNames[std::size_t(idx)], arial, kWaterfallBox, cv::Rect{x, wline, x + 300, wline + 100});
      x += static_cast<int>(step * m);
    }
  }
  const double duration = job.duration;
  image.DrawText("0", arial, kWaterfallBox, cv::Rect{Rr - q, wline, Rr - q + 30, wline + 100});
  image.DrawText(Fmt("%2.1f", duration), arial, kWaterfallBox, cv::Rect{Rr, wline, Rr + 30, wline + 100});
  // A last look at the flag, so that a picture cancelled during the labels is not handed over.
  if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
  return image;
}

cv::Canvas SpectrumState::DrawWaterfall(int w, int h) {
  // The rows are drawn once for the data and the size; a read-out goes over a copy.
  if (!m_waterfallImage) RenderWaterfallImage();
  cv::Canvas dc = m_waterfallImage->Width() == w && m_waterfallImage->Height() == h
                      ? m_waterfallImage->Clone()
                      : cv::Canvas(w, h, 0xFFFFFFFFu);
  // When the window is smaller than the least picture size, its upper left part is shown on a
  // canvas of the window's size. In either case the read-out goes onto the copy, so the kept image
  // stays free of it.
  if (m_waterfallImage->Width() != w || m_waterfallImage->Height() != h) dc.Blit(0, 0, *m_waterfallImage);
  if (m_readoutPointer) DrawWaterfallReadout(dc, *m_readoutPointer);
  return dc;
}

bool SpectrumState::WaterfallReadout(int x, int y) {
  const WaterfallLayout g = Waterfall();
  if (g.bands <= 0 || g.rows <= 0) return false;
  // Outside the plot the last read-out stays.
  if (x < g.left || x > g.left + g.bands * ((m_plotWidth - 10) / g.bands) || y < g.top || y > g.bottom)
    return false;
  const cv::Point pointer{x, y};
  // True is returned only when the pointer has really moved to another place in the plot, so the
  // caller can tell whether the picture changes.
  if (m_readoutPointer == pointer) return false;
  m_readoutPointer = pointer;
  return true;
}

std::optional<WaterfallReading> SpectrumState::ReadWaterfall(cv::Point pointer) const {
  const OctResult& r = m_result;
  const WaterfallLayout g = Waterfall();
  // The row whose baseline and the band whose point lie nearest to the pointer, as drawn.
  const int row = g.RowAt(pointer.y);
  if (row < 0 || row >= g.rows) return std::nullopt;
  const int b = g.BandAt(pointer.x, row);
  if (b < 0 || b >= g.bands) return std::nullopt;
  WaterfallReading reading;
  reading.row = row;
  reading.band = b;
  reading.level = DrawnLevel(r.Row(row)[std::size_t(b)]);
  const NoiseViewData::RowTime when = r.entryTimes.At(row);
  std::string ms = Fmt("%.3f", when.fraction);
  // Takes the three digits after the point: "0.250" becomes "250", and the point is put back when
  // the text is joined.
  ms = ms.size() > 2 ? ms.substr(2) : ms;
  reading.time = LoadStr(4109) + ":" + resultviews::LocalTimeText(when.seconds, "%H:%M:%S") + "." + ms + "  L";
  const int labelCount = static_cast<int>(r.bandNames.size());
  const int idx = labelCount - b - 1;
  if (idx >= 0 && idx < labelCount) reading.label = r.bandNames[std::size_t(idx)];
  reading.value = Fmt("= %3.1fdB", reading.level);
  // The time since the first row: row 25 at 100 ms is shown as "2.50".
  reading.offset = Fmt("%2.2f", r.intervalMs * row / 1000.0);
  return reading;
}

void SpectrumState::DrawWaterfallReadout(cv::Canvas& image, cv::Point pointer) const {
  const std::optional<WaterfallReading> reading = ReadWaterfall(pointer);
  if (!reading) return;
  const WaterfallLayout g = Waterfall();
  const int x = pointer.x, y = pointer.y;
  const int L = g.left, Bt = g.bottom;
  const int t = g.ShiftX(reading->row);
  const cv::Pen guide{kGuide};
  // Taking off the row's shift leads back to the front floor; from there the guide runs along the
  // depth, so it marks the same band on all rows.
  image.DrawLine(guide, x - t, Bt, x - t + g.depth, g.backFloor);
  // The level is measured up from the pointer, which stands for the row's baseline, with the scale
  // set by MakeWaterfallJob. DrawWaterfall makes sure that a picture, and with it the scale,
  // exists first.
  const int py = static_cast<int>(y - (reading->level - m_levelBase) * m_pixelsPer10dB / 10.0);
  image.DrawLine(guide, x, y, x, py);
  image.DrawEllipse(cv::Pen{0xFF000000u}, cv::Rect{x - 2, py - 2, x + 3, py + 3});
  image.DrawLine(guide, L + t, y, L + t + m_plotWidth - g.depth, y);
  // Under the plot, one text after the other: the time, the band (smaller, lower), the level.
  const std::string* texts[] = {&reading->time, &reading->label, &reading->value};
  const cv::Font fonts[] = {cv::Font::Points("System", 14), cv::Font::Points("System", 10),
                            cv::Font::Points("System", 14)};
  int tx = L;
  for (int i = 0; i < 3; ++i) {
    image.DrawText(*texts[i], fonts[i], 0xFF000000u, cv::Point{tx, Bt + 15 + (i == 1 ? 5 : 0)});
    tx += cv::Canvas::MeasureText(*texts[i], fonts[i]).width;
  }
  image.DrawText(reading->offset, cv::Font::Points("System", 8), 0xFF000000u,
                 cv::Point{L + t + m_plotWidth - g.depth, y});
}

}  // namespace spectrum
