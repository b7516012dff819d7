#pragma once
// Canvas: an off-screen drawing surface (a 32-bit ARGB memory bitmap) with the drawing calls
// the program's pictures are made of. It needs no window system and no display.
//
// - A Canvas owns its pixels and its own drawing state. One canvas is used by one thread at a
//   time (it may be handed from thread to thread); different canvases may be drawn on
//   concurrently from any threads. Text layout uses per-thread font resources.
// - Coordinates are integer pixels, x to the right and y down, (0, 0) the top-left pixel.
//   A `Rect` is {left, top, right, bottom} with right and bottom exclusive, so it covers
//   right - left columns; fills cover exactly those pixels.
// - Colours are `Argb` values 0xAARRGGBB, not premultiplied; alpha 0xFF is opaque and lower
//   alphas blend over what is already there. `FromColorRef` turns a 0x00BBGGRR value into one.
// - Lines (`DrawLine`, `DrawLines`, `DrawSegments`, `DrawBeziers`, outlines) are drawn with a
//   `Pen` (colour, width, solid / dash / dot) through pixel centres and include both end
//   points, so horizontal and vertical lines and all rectangles cover whole pixels in their
//   exact colour; slanted lines, curves and text have smoothed edges.
// - 3-D frames: `DrawEdge` draws the two-pixel bump, etched, raised or sunken border inside a
//   rectangle; `Draw3dRect` draws a one-pixel border with its own top-left and bottom-right
//   colours.
// - `PushClip` narrows every later drawing to a rectangle (intersected with the clip already
//   in force) until the matching `PopClip`.
// - Text is UTF-8 (Chinese included) in a `Font` named by a face the pictures use (Times New
//   Roman, Arial, Tahoma, 宋体, 黑体, System); `MapFontFace` says which installed font stands
//   in for a face. `DrawText` places text at a point or aligned in a box; `MeasureText` gives
//   its size.
// - `Blit` copies pixels between canvases (replacing them, or blending them over).
// - `DrawFocusRect` inverts a dotted frame: drawn twice at the same place it vanishes again.
// - Output: `SavePng` / `EncodePng`, `LoadPng` / `DecodePng`, `GetPixel`, the raw
//   premultiplied rows (`Data`, `Stride`) and `CopyRgbAlpha` for putting the picture into a
//   window or an image of the window system.
// A canvas whose size could not be allocated is empty (`IsValid` false); drawing on it does
// nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::canvas {

using Argb = std::uint32_t;

// A 0x00BBGGRR colour value with the given alpha, as Argb.
constexpr Argb FromColorRef(std::uint32_t bgr, std::uint8_t alpha = 0xFF) {
  return (Argb(alpha) << 24) | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}
constexpr std::uint8_t AlphaOf(Argb c) { return std::uint8_t(c >> 24); }
constexpr std::uint8_t RedOf(Argb c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t GreenOf(Argb c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t BlueOf(Argb c) { return std::uint8_t(c); }

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PenStyle { Solid, Dash, Dot };

struct Pen {
  Argb colour = 0xFF000000;
  double width = 1.0;
  PenStyle style = PenStyle::Solid;
};

// Column x, rows top..bottom (in either order), for Canvas::FillColumnSpans.
struct ColumnSpan {
  int x = 0;
  int top = 0;
  int bottom = 0;
};

// Border kinds of DrawEdge, each two pixels wide (outer and inner line).
// A one-pixel solid line from a to b (both end points included) in its own colour, for
// Canvas::DrawThinLines.
struct ThinLine {
  Point a;
  Point b;
  Argb colour = 0xFF000000;
};

enum class EdgeKind { Raised, Sunken, Etched, Bump };

struct GradientStop {
  double position;  // 0 at the start point, 1 at the end point
  Argb colour;
};

struct Font {
  std::string face;    // a face name as the pictures use it, e.g. "Times New Roman", "宋体"
  double pixels = 12;  // em height in pixels
  bool bold = false;

  // A font of the given size in points (at 96 pixels per inch).
  static Font Points(std::string face, double points, bool bold = false) {
    return Font{std::move(face), points * 96.0 / 72.0, bold};
  }
  static Font Pixels(std::string face, double pixels, bool bold = false) {
    return Font{std::move(face), pixels, bold};
  }
};

// The installed font family list (Pango family text) that stands in for a face name.
// Unknown faces get the default sans-serif list; every list ends with a CJK font.
std::string MapFontFace(std::string_view face);

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextFormat {
  HAlign h = HAlign::Left;
  VAlign v = VAlign::Top;
  bool clip = true;      // keep the text inside the box
  bool wrap = false;     // break lines at the box width (else only at '\n')
  Argb background = 0;   // filled behind the text's extent when its alpha is not 0
};

struct TextSize {
  int width = 0;
  int height = 0;
};

enum class BlitMode {
  Copy,   // the source pixels replace the destination (alpha included)
  Blend,  // the source is drawn over the destination by its alpha
};

class Canvas {
public:
  // A memory bitmap of width x height pixels filled with `fill` (negative sizes count as 0).
  Canvas(int width, int height, Argb fill = 0xFFFFFFFF);
  ~Canvas();
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Canvas Clone() const;

  bool IsValid() const;
  int Width() const;
  int Height() const;
  Rect Bounds() const { return Rect{0, 0, Width(), Height()}; }

  // Fills the whole canvas (clip respected) with `colour`, replacing what is there.
  void Clear(Argb colour);

  // --- lines and outlines
  void DrawLine(const Pen& pen, Point a, Point b);
  void DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) { DrawLine(pen, {x1, y1}, {x2, y2}); }
  // A polyline through the points.
  void DrawLines(const Pen& pen, std::span<const Point> points);
  // Separate segments: points[0]-points[1], points[2]-points[3], ... in one pass.
  void DrawSegments(const Pen& pen, std::span<const Point> endpoints);
  // Runs of pixels in single columns: for each span the pixels (x, top)..(x, bottom), both ends
  // included, in `colour` (blended over what is there when translucent); the pixels a one-pixel
  // solid pen draws from (x, top) to (x, bottom), without a stroker. Clip respected. A pixel
  // that two spans share is blended twice.
  void FillColumnSpans(Argb colour, std::span<const ColumnSpan> spans);
  // One-pixel solid lines drawn one after the other, each as `DrawLine` with a one-pixel solid
  // pen would draw it on its own (square ends through the end points' centres; a pixel two
  // lines share is blended twice), without a stroker: axis-parallel lines and dots cover whole
  // pixels, slanted lines get the exact area of their one-pixel-wide band as coverage. Their
  // smoothed edges may differ from the stroker's by a few levels. Clip respected.
  void DrawThinLines(std::span<const ThinLine> lines);
  // A chain of cubic Bézier curves: start point, then three points per curve (3k + 1 points;
  // surplus points are ignored).
  void DrawBeziers(const Pen& pen, std::span<const Point> points);
  // A closed outline through the points.
  void DrawPolygon(const Pen& pen, std::span<const Point> points);
  // The one-pixel-wide (pen width) outline on the rectangle's outermost pixels.
  void DrawRectangle(const Pen& pen, const Rect& r);
  // The ellipse (a circle in a square) inscribed in the rectangle, outlined or filled.
  void DrawEllipse(const Pen& pen, const Rect& r);

  // --- fills
  void FillRectangle(Argb colour, const Rect& r);
  void FillEllipse(Argb colour, const Rect& r);
  // Fills the polygon through the points (non-zero winding), edges included.
  void FillPolygon(Argb colour, std::span<const Point> points);
  // Fills r with a linear gradient from `from` (colour c1) to `to` (colour c2); colours are
  // constant along lines perpendicular to from-to and held beyond the two points. Diagonal
  // gradients use corner points.
  void FillGradient(const Rect& r, Point from, Argb c1, Point to, Argb c2);
  void FillGradient(const Rect& r, Point from, Point to, std::span<const GradientStop> stops);

  // --- 3-D frames
  void DrawEdge(const Rect& r, EdgeKind kind);
  void Draw3dRect(const Rect& r, Argb topLeft, Argb bottomRight);

  // --- clipping
  void PushClip(const Rect& r);
  void PopClip();  // does nothing without a matching PushClip

  // --- text
  // Text with its top-left corner at p.
  void DrawText(std::string_view utf8, const Font& font, Argb colour, Point p);
  // Text laid out in the box by the format.
  void DrawText(std::string_view utf8, const Font& font, Argb colour, const Rect& box,
                const TextFormat& format = {});
  // Width and height of the text's logical extent (lines split at '\n').
  static TextSize MeasureText(std::string_view utf8, const Font& font);

  // Runs `draw` with the canvas's Cairo context (a `cairo_t*`) for drawings made with Cairo
  // and Pango directly. The context's state is saved before and restored after; the clip in
  // force holds. Not called on an invalid canvas.
  void DrawWithCairo(const std::function<void(void* cairoContext)>& draw);

  // --- overlays
  // Inverts the colour of every other pixel along the rectangle's outermost pixels.
  void DrawFocusRect(const Rect& r);

  // --- pixels
  // Copies src's rectangle (clipped to src) to (x, y) on this canvas.
  void Blit(int x, int y, const Canvas& src, const Rect& srcRect, BlitMode mode = BlitMode::Copy);
  void Blit(int x, int y, const Canvas& src, BlitMode mode = BlitMode::Copy) {
    Blit(x, y, src, src.Bounds(), mode);
  }
  // Copies every pixel of src, a canvas of the same size, into this one (the clip is not
  // used); false, and nothing copied, when the sizes differ.
  bool CopyPixelsFrom(const Canvas& src);
  // The colour at (x, y), not premultiplied; 0 outside the canvas.
  Argb GetPixel(int x, int y) const;
  // Rows of premultiplied 0xAARRGGBB words in native byte order, Stride() bytes apart.
  const std::uint8_t* Data() const;
  int Stride() const;
  // The pixels as packed RGB bytes (3 per pixel, rows without gaps) and, when `alpha` is not
  // empty, one alpha byte per pixel; colours not premultiplied. False (nothing written) when a
  // buffer is too small.
  bool CopyRgbAlpha(std::span<std::uint8_t> rgb, std::span<std::uint8_t> alpha = {}) const;

  // --- PNG
  bool SavePng(const std::filesystem::path& file) const;
  std::vector<std::uint8_t> EncodePng() const;  // empty on failure
  static std::optional<Canvas> LoadPng(const std::filesystem::path& file);
  static std::optional<Canvas> DecodePng(std::span<const std::uint8_t> bytes);

private:
  struct Impl;
  explicit Canvas(std::unique_ptr<Impl> impl);
  static std::optional<Canvas> FromImage(void* cairoImage);  // takes the image
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tarvex::canvas
