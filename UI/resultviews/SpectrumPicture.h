#pragma once
// The spectrum view without its window: its copy of an octave result, colours (kept per kind in
// init.ini), unit, zoom, selection and band cursor; the pictures of a band spectrum, a band's
// time history and a waterfall on a canvas; the pointer read-outs, the window title, the
// context menu's commands and the clipboard text. The wx view forwards its events here and
// blits the pictures.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "curveview/OctAnalysis.h"
#include "platform/canvas/Canvas.h"

namespace spectrum {

// Status-bar text for a pane (1..4).
using StatusFn = std::function<void(int pane, const std::string& text)>;

// Where the parts of a band spectrum (kind 1) or of a band's time history (kind 2) lie in a
// client area of w x h. Drawing, hit tests, read-outs and overlays all read it from here.
// Rectangles have exclusive right and bottom edges.
struct SpectrumLayout {
  static SpectrumLayout Of(int kind, int w, int h);

  int kind = 0;
  int w = 0;
  int h = 0;
  int table = 0;   // height of the value table under a band spectrum (0: none)
  int offset = 0;  // left edge of the zoom bar's hit zone; selections are measured from it
  tarvex::canvas::Rect header;
  tarvex::canvas::Rect zoomBar;    // the strip the zoom bar is drawn in
  tarvex::canvas::Rect plot;       // plot panel
  tarvex::canvas::Rect valueAxis;  // value-axis panel
  tarvex::canvas::Rect axis;       // band or time axis panel
  tarvex::canvas::Rect data;       // bars or curve
  tarvex::canvas::Rect tablePanel; // value table (table > 0)
  tarvex::canvas::Rect tableText;  // the strip its texts stand in
  tarvex::canvas::Rect barZone;    // a button down here pages or drags the zoom bar
  tarvex::canvas::Rect plotZone;   // a button down here selects (and marks a band)
  tarvex::canvas::Rect unitStrip;  // a double click here toggles dB and pressure
  tarvex::canvas::Rect wheelZone;  // the wheel zooms with the pointer over these columns

  // The width that selections are fractions of, and that the wheel zooms over.
  int SelectionWidth() const { return w - offset - 48; }
  // The plot width of "选中区域放大".
  int ZoomWidth() const { return w - 55 - (kind == 1 ? 12 : 0); }
  // The width whose visible part a click beside the zoom bar's thumb pages by.
  int PagingWidth() const { return w - 55; }
  // The x of a selection fraction.
  int SelectionX(float fraction) const;
  // Band spectrum: the centre of the band at visible position k (1..count), and the visible
  // position whose centre lies nearest to x.
  int BandX(int k, int count) const;
  int BandAt(int x, int count) const;

  static bool Contains(const tarvex::canvas::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }
};

// Where a waterfall lies in its image: the plot box, the depth offsets and the band spacing,
// and where row r and band i of the picture are. The read-out reads rows and bands from the
// same numbers.
struct WaterfallLayout {
  int left = 0;       // L
  int top = 0;        // T
  int height = 0;     // h
  int bottom = 0;     // Bt = T + h
  int right = 0;      // Rr = L + plot width
  int depth = 0;      // q = h / 4, the depth offset to the right
  int backFloor = 0;  // w = Bt - h / 2
  int bands = 0;      // n
  int rows = 0;       // N
  double spacing = 0; // m, pixels between neighbouring bands

  int ShiftX(int row) const;  // dx_r
  int ShiftY(int row) const;  // dy_r
  // The row whose baseline lies nearest to y (may lie outside 0..N-1).
  int RowAt(int y) const;
  // The band whose point of row r lies nearest to x (may lie outside 0..n-1).
  int BandAt(int x, int row) const;
};

// The rows of a waterfall drawn over a white image, the front row (row 0) nearest: each row's
// line through its bands' levels (a level below 0 dB is drawn as 0), down to its baseline at
// the last band, with everything of the rows behind it that lies under the line, down to its
// baseline, hidden. rows holds g.rows rows of g.bands levels, row after row.
// `StrokeWaterfallRows` strokes and fills every row's outline from the back row to the front
// one (smoothed lines, the exact form); `RasterWaterfallRows` finds, column by column from the
// front row back, the pixels of each line that no nearer row covers, and fills only those, so
// its time grows with the pixels and not with the strokes. It gives up (false) once cancel is
// set; it is looked at every few hundred rows.
void StrokeWaterfallRows(tarvex::canvas::Canvas& image, const WaterfallLayout& g, std::span<const float> rows,
                         int levelBase, int pixelsPer10dB);
bool RasterWaterfallRows(tarvex::canvas::Canvas& image, const WaterfallLayout& g, std::span<const float> rows,
                         int levelBase, int pixelsPer10dB, const std::atomic<bool>* cancel = nullptr);

// What a waterfall picture is drawn from, taken on the UI thread and read by a worker: the
// image size and geometry, the level scale, the rows (the result's own, shared: taking a job
// copies no row) and the labels. The generation tells a picture of
// the current data and size from a stale one.
struct WaterfallJob {
  std::uint64_t generation = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  WaterfallLayout layout;
  int levelBase = 0;
  int pixelsPer10dB = 1;
  std::shared_ptr<const std::vector<float>> rows;
  std::vector<std::string> bandNames;
  double duration = 0.0;  // seconds of sound from the first row to the end
};

// The waterfall picture of a job without its read-out: rows, box, level grid and labels on a
// white image. Any thread; none when cancel was set on the way.
std::optional<tarvex::canvas::Canvas> RenderWaterfall(const WaterfallJob& job,
                                                      const std::atomic<bool>* cancel = nullptr);

// What the waterfall read-out shows for a pointer: the row and the band under it, the row's
// level there, and the texts written under the plot and at the end of the row's line.
struct WaterfallReading {
  int row = 0;
  int band = 0;  // result index (0: the highest band)
  float level = 0.0f;
  std::string time;   // "时间:HH:MM:SS.mmm  L"
  std::string label;  // the band's label
  std::string value;  // "= 65.3dB"
  std::string offset; // seconds from the first row, "%2.2f"
};

class SpectrumState {
public:
  // ---- the received result ----
  // Copies the result, reads its kind's colours from ini and resets the view state. False for
  // a time history whose levels lie outside -200..200 dB: the state then holds kind 0.
  bool Receive(const OctResult& result, const std::filesystem::path& ini);
  // Writes the colours of the kind to ini (kinds 1 and 2 only).
  void WriteColours(const std::filesystem::path& ini) const;
  void ReadColours(const std::filesystem::path& ini);
  // The child frame's title: file name, "-1/X OCT-" and the start time.
  std::string Title() const;

  // ---- commands ----
  // "返回": no zoom, no selection; a time history also recomputes its value range (false when
  // it lies outside -200..200).
  bool ResetZoom();
  // "选中区域放大" for a client width.
  void ZoomToSelection(int clientWidth);
  // Switches dB and pressure and converts the values (kinds 1 and 2).
  void ToggleUnit();
  // The commands of the context menu (5070, 5071, 5042, 5043) for the state.
  std::vector<int> MenuCommands() const;
  // The clipboard text of "复制数据" (UTF-8).
  std::string CopyText() const;

  // ---- mouse, in client coordinates of a client area w x h ----
  // The pointer shape over the zoom bar: 4027, 4028 while dragging, 0 elsewhere.
  int MouseMove(int x, int y, bool leftDown, int w, int h);
  void LeftDown(int x, int y, int w, int h);
  void LeftUp();
  // True when the double click toggled the unit (value-axis strip).
  bool DoubleClick(int x, int y, int w, int h);
  void Wheel(int x, int delta, int w, int h);

  // ---- pictures ----
  // The whole picture of the kind at the client size; status texts of the band cursor go to
  // status (may be empty).
  tarvex::canvas::Canvas Draw(int w, int h, const StatusFn& status = {});
  // The picture with the selection highlight (kinds 1, 2) or the cross-hair read-out of a
  // time history at the last button-down, when there is one.
  std::optional<tarvex::canvas::Canvas> Overlay(const tarvex::canvas::Canvas& picture, int w,
                                                int h) const;
  // Time-history read-out at x: the cross-hair point and its status texts.
  void TimeReadout(int x, int y, int w, int h, const StatusFn& status);
  // Waterfall read-out for the pointer, kept until the next resize (a pointer outside the plot
  // leaves the last one). True when the shown picture changes.
  bool WaterfallReadout(int x, int y);
  // A resize or double click of a waterfall: geometry anew, read-out dropped.
  void ResetWaterfall(int w, int h);
  // The waterfall's rows are drawn anew at the next Draw.
  void InvalidateWaterfall() { DropWaterfallImage(); }
  // Drawing the waterfall off the UI thread: whether the picture of the current data and size
  // is there; the job that draws it (on any thread, with RenderWaterfall); and the drawn
  // picture handed back, kept when its generation is still the current one (true).
  bool HasWaterfallImage() const { return m_waterfallImage.has_value(); }
  WaterfallJob MakeWaterfallJob();
  bool TakeWaterfallImage(std::uint64_t generation, tarvex::canvas::Canvas image);
  std::uint64_t WaterfallGeneration() const { return m_waterfallGeneration; }
  // The waterfall's geometry for the current size and result.
  WaterfallLayout Waterfall() const;
  // The read-out for a pointer over the waterfall (none off the rows and bands).
  std::optional<WaterfallReading> ReadWaterfall(tarvex::canvas::Point pointer) const;
  // How often the waterfall's rows have been drawn.
  int WaterfallRenders() const { return m_waterfallRenders; }

  // The visible entries (bands or blocks) for a plot width: first and count.
  void VisibleRange(int entries, int plotWidth, int& first, int& count) const;
  // The text of a value in the current unit ("%.1fdB" or "%.3fPa").
  std::string ValueText(float v) const;
  // The clock time (HH:MM:SS.mmm) block e was recorded at.
  std::string EntryTime(std::int64_t e) const;

  // ---- what the view shows ----
  const OctResult& Result() const { return m_result; }
  // The colours (0xAARRGGBB) and the curves shown, as the property grid edits them.
  struct Look {
    std::uint32_t background, yAxis, xAxis, value, maximum, minimum, font;
    int showEquivalent, showMax, showMin;
  };
  Look GetLook() const;
  void SetLook(const Look& look);
  // The zoom: the plot width it was made for (0: none) and the widths cut off at each side.
  int ZoomWidth() const { return m_zoomWidth; }
  float CutLeft() const { return m_cutLeft; }
  float CutRight() const { return m_cutRight; }
  void SetZoom(int zoomWidth, float cutLeft, float cutRight);
  // The selection: its ends as shares of the visible plot (equal: none).
  float SelStart() const { return m_selStart; }
  float SelEnd() const { return m_selEnd; }
  void Select(float start, float end);
  // The value axis' lowest value; a time history's value range.
  int AxisBase() const { return m_axisBase; }
  int YMax() const { return m_yMax; }
  int YMin() const { return m_yMin; }
  // The waterfall read-out's pointer, when there is one.
  std::optional<tarvex::canvas::Point> ReadoutPointer() const { return m_readoutPointer; }

private:
  OctResult m_result;
  std::uint32_t m_yAxisColor = 0xFA4E5867u;
  std::uint32_t m_xAxisColor = 0xFA4E5867u;
  std::uint32_t m_backgroundColor = 0xFA000000u;
  std::uint32_t m_valueColor = 0xFAF09E9Fu;
  std::uint32_t m_maxColor = 0xFA009600u;
  std::uint32_t m_minColor = 0xFF009696u;
  std::uint32_t m_fontColor = 0xFAFFFFFFu;
  int m_showEquivalent = 1;
  int m_showMax = 1;
  int m_showMin = 1;
  float m_cutLeft = 0.0f;
  float m_cutRight = 0.0f;
  int m_zoomWidth = 0;
  int m_yMax = 0;
  int m_yMin = 0;
  float m_selStart = 0.0f;
  float m_selEnd = 0.0f;
  float m_dragX = 0.0f;
  bool m_draggingThumb = false;
  bool m_selecting = false;
  int m_axisBase = 0;
  float m_pixelsPerUnit = 1.0f;
  // Time-history cross-hair: the pointer x of the last button-down in the plot, -1 none.
  int m_readoutX = -1;
  // Waterfall geometry.
  int m_imageWidth = 580;
  int m_imageHeight = 300;
  int m_plotLeft = 20;
  int m_plotTop = 10;
  int m_plotWidth = 535;
  int m_plotHeight = 250;
  int m_levelBase = 0;
  int m_levelTop = 120;
  int m_pixelsPer10dB = 1;
  // The read-out: the pointer it was built for, drawn over the kept picture (none: no read-out).
  std::optional<tarvex::canvas::Point> m_readoutPointer;

  SpectrumLayout Layout(int w, int h) const { return SpectrumLayout::Of(m_result.kind, w, h); }
  // The visible blocks of a time history over a data width: first and count.
  void TimeRange(int dataWidth, int& first, int& count) const;
  bool ComputeTimeRange();
  tarvex::canvas::Canvas DrawSpectrum(int w, int h, const StatusFn& status);
  tarvex::canvas::Canvas DrawTimeDomain(int w, int h);
  tarvex::canvas::Canvas DrawWaterfall(int w, int h);
  void RenderWaterfallImage();
  void DropWaterfallImage() {
    m_waterfallImage.reset();
    ++m_waterfallGeneration;
  }
  std::uint64_t m_waterfallGeneration = 1;
  void DrawWaterfallReadout(tarvex::canvas::Canvas& image, tarvex::canvas::Point pointer) const;
  // The waterfall without its read-out, drawn once per result and size.
  std::optional<tarvex::canvas::Canvas> m_waterfallImage;
  int m_waterfallRenders = 0;
  void DrawFrame(tarvex::canvas::Canvas& dc, const SpectrumLayout& l);
  void DrawValueAxis(tarvex::canvas::Canvas& dc, const tarvex::canvas::Rect& axis,
                     const tarvex::canvas::Rect& plot, int top, int bottom);
};

// The init.ini sections of the colours of kinds 1 and 2.
extern const char* const kSpectrumSection;
extern const char* const kTimeDomainSection;

}  // namespace spectrum
