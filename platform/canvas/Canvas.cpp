#include "platform/canvas/Canvas.h"
#include "platform/text/TextCodec.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVEX_CANVAS_AVX2 1
#endif

namespace tarvex::canvas {

namespace {

#if defined(TARVEX_CANVAS_AVX2)
// Source over destination for eight neighbouring columns, row by row over top..bottom: the
// arithmetic of FillColumnSpans's four-column blend on the eight pixels' 32 channels in 16-bit
// lanes; a column outside its span (y0[j]..y1[j]) keeps its pixel. p is the first column's
// pixel in row top.
__attribute__((target("avx2"))) void BlendEightColumns(unsigned char* p, std::ptrdiff_t stride, const int* y0,
                                                       const int* y1, int top, int bottom, std::uint32_t source,
                                                       std::uint32_t keep) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i factor = _mm256_set1_epi16(static_cast<short>(keep));
  const __m256i half = _mm256_set1_epi16(0x80);
  const __m256i add = _mm256_set1_epi32(static_cast<int>(source));
  const __m256i tops = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y0));
  const __m256i bottoms = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y1));
  for (int y = top; y <= bottom; ++y, p += stride) {
    const __m256i row = _mm256_set1_epi32(y);
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(tops, row), _mm256_cmpgt_epi32(row, bottoms));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Unpacking and packing work within each 128-bit half alike, so the pixels keep their
    // places.
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), factor), half);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), factor), half);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    const __m256i blended = _mm256_add_epi32(_mm256_packus_epi16(lo, hi), add);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(blended, d, outside));
  }
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();  // a canvas may fill spans before the constructors that set this up ran
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// --- fonts ------------------------------------------------------------------------------------

struct FaceEntry {
  const char* face;      // the name the pictures use
  const char* families;  // what draws it here
};

// The one table of face names: each face the pictures name and the installed fonts standing in.
constexpr FaceEntry kFaces[] = {
    {"Times New Roman", "DejaVu Serif, WenQuanYi Zen Hei"},
    {"Arial", "DejaVu Sans, WenQuanYi Zen Hei"},
    {"Tahoma", "DejaVu Sans, WenQuanYi Zen Hei"},
    {"System", "DejaVu Sans, WenQuanYi Zen Hei"},
    {"宋体", "WenQuanYi Zen Hei, DejaVu Serif"},
    {"黑体", "WenQuanYi Zen Hei, DejaVu Sans"},
};
constexpr const char* kDefaultFamilies = "DejaVu Sans, WenQuanYi Zen Hei";

using tarvex::text::EqualsNoCase;

// Pango objects of the calling thread: its own font map (Pango keeps one default map per
// thread), one context and one reusable layout, and the font descriptions made so far.
class ThreadText {
public:
  ThreadText() {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    m_context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(m_context, pango_language_from_string("zh-cn"));
    m_layout = pango_layout_new(m_context);
  }
  ~ThreadText() {
    for (auto& [key, desc] : m_fonts) pango_font_description_free(desc);
    g_object_unref(m_layout);
    g_object_unref(m_context);
  }
  ThreadText(const ThreadText&) = delete;
  ThreadText& operator=(const ThreadText&) = delete;

  static ThreadText& Get() {
    thread_local ThreadText text;
    return text;
  }

  // The layout holding utf8 in font, lines broken at '\n' (and at wrapWidth when > 0).
  PangoLayout* Layout(std::string_view utf8, const Font& font, int wrapWidth) {
    pango_layout_set_font_description(m_layout, Description(font));
    pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
    if (wrapWidth > 0) {
      pango_layout_set_width(m_layout, wrapWidth * PANGO_SCALE);
      pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    } else {
      pango_layout_set_width(m_layout, -1);
    }
    if (g_utf8_validate(utf8.data(), gssize(utf8.size()), nullptr)) {
      pango_layout_set_text(m_layout, utf8.data(), int(utf8.size()));
    } else {
      // Broken byte sequences are shown as replacement characters.
      gchar* valid = g_utf8_make_valid(utf8.data(), gssize(utf8.size()));
      pango_layout_set_text(m_layout, valid, -1);
      g_free(valid);
    }
    return m_layout;
  }

private:
  const PangoFontDescription* Description(const Font& font) {
    std::string key = font.face;
    key += '\x1f';
    key += std::to_string(std::lround(font.pixels * 64));
    key += font.bold ? 'b' : 'r';
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, MapFontFace(font.face).c_str());
    pango_font_description_set_absolute_size(desc, std::max(1.0, font.pixels) * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    m_fonts.emplace(std::move(key), desc);
    return desc;
  }

  PangoContext* m_context = nullptr;
  PangoLayout* m_layout = nullptr;
  std::unordered_map<std::string, PangoFontDescription*> m_fonts;
};

// --- helpers ----------------------------------------------------------------------------------

void SetSource(cairo_t* cr, Argb c) {
  cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0,
                        AlphaOf(c) / 255.0);
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Offset that puts a line of this width on whole pixels: odd widths run through pixel
// centres, even widths along pixel edges.
double LineOffset(double width) {
  long w = std::lround(width);
  return (w <= 1 || (w % 2) == 1) ? 0.5 : 0.0;
}

// System colours of the 3-D frames.
constexpr Argb kHighlight = 0xFFFFFFFF;
constexpr Argb kLight = 0xFFE3E3E3;
constexpr Argb kShadow = 0xFFA0A0A0;
constexpr Argb kDarkShadow = 0xFF696969;

cairo_status_t WriteToVector(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct ReadCursor {
  std::span<const std::uint8_t> bytes;
  size_t pos = 0;
};

cairo_status_t ReadFromSpan(void* closure, unsigned char* data, unsigned int length) {
  auto* cur = static_cast<ReadCursor*>(closure);
  if (cur->bytes.size() - cur->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cur->bytes.data() + cur->pos, length);
  cur->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string MapFontFace(std::string_view face) {
  for (const FaceEntry& e : kFaces) {
    if (EqualsNoCase(face, e.face)) return e.families;
  }
  return kDefaultFamilies;
}

// --- Canvas -----------------------------------------------------------------------------------

namespace {

// A picture as large as a window's is held in memory of its own, in huge pages where the
// system gives them: its first drawing then takes a few page faults instead of one for every
// 4 KiB, which is most of the time a fresh window-sized picture costs.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct PixelMemory {
  void* base = nullptr;
  std::size_t length = 0;
};

cairo_user_data_key_t g_pixelMemoryKey;

// The memory of the largest picture let go of late, kept for the next picture that fits in it
// (a window's pictures are made again and again at its size, and the first one of a new view
// at the size of the last): its pages are the process's already, and the picture is cleared
// when made. One block, of at most kKeptPixelBytes; any thread.
constexpr std::size_t kKeptPixelBytes = std::size_t(32) << 20;
std::mutex g_keptPixelsMutex;
PixelMemory g_keptPixels;

void ReleasePixelMemory(void* data) {
  auto* memory = static_cast<PixelMemory*>(data);
  {
    const std::lock_guard<std::mutex> lock(g_keptPixelsMutex);
    if (memory->length <= kKeptPixelBytes && memory->length > g_keptPixels.length) std::swap(*memory, g_keptPixels);
  }
  if (memory->base) ::munmap(memory->base, memory->length);
  delete memory;
}

// The kept block when it holds length bytes and is not more than twice as large, else null.
PixelMemory TakeKeptPixels(std::size_t length) {
  const std::lock_guard<std::mutex> lock(g_keptPixelsMutex);
  if (!g_keptPixels.base || g_keptPixels.length < length || g_keptPixels.length > 2 * length) return {};
  return std::exchange(g_keptPixels, PixelMemory{});
}

// New memory of length bytes (whole huge pages) on a huge-page boundary, or null.
void* MapPixels(std::size_t length) {
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(mapped);
  auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                   ~(std::uintptr_t(kHugePage) - 1));
  if (aligned > start) ::munmap(start, std::size_t(aligned - start));
  const std::size_t tail = std::size_t(start + length + kHugePage - (aligned + length));
  if (tail > 0) ::munmap(aligned + length, tail);
#if defined(MADV_HUGEPAGE)
  ::madvise(aligned, length, MADV_HUGEPAGE);
#endif
  return aligned;
}

cairo_surface_t* CreatePixelSurface(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const std::size_t bytes = stride > 0 ? std::size_t(stride) * std::size_t(height) : 0;
  // Sizes the image surface refuses are refused by it, without any memory taken for them.
  constexpr int kLargestSide = 32767;
  if (bytes < kHugePage || width > kLargestSide || height > kLargestSide)
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Whole huge pages on a huge-page boundary: room for one more, and the ends cut off.
  const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  PixelMemory block = TakeKeptPixels(length);
  if (!block.base) block = PixelMemory{MapPixels(length), length};
  if (!block.base) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(block.base),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  auto* memory = new PixelMemory(block);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &g_pixelMemoryKey, memory, ReleasePixelMemory) != CAIRO_STATUS_SUCCESS) {
    ReleasePixelMemory(memory);
    cairo_surface_destroy(surface);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  return surface;
}

}  // namespace

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<Rect> clips;  // clip rectangles in force, each already intersected

  Impl(int width, int height) {
    cairo_surface_t* s = CreatePixelSurface(std::max(0, width), std::max(0, height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return;
    }
    cairo_t* c = cairo_create(s);
    if (cairo_status(c) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(c);
      cairo_surface_destroy(s);
      return;
    }
    surface = s;
    cr = c;
  }
  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  int Width() const { return surface ? cairo_image_surface_get_width(surface) : 0; }
  int Height() const { return surface ? cairo_image_surface_get_height(surface) : 0; }
  Rect Clip() const { return clips.empty() ? Rect{0, 0, Width(), Height()} : clips.back(); }

  // The surface's pixels, flushed, for writing by hand inside clip; data is null when the
  // clip is empty. The writer marks what it changed dirty.
  struct RawPixels {
    unsigned char* data = nullptr;
    int stride = 0;
    Rect clip;
  };
  RawPixels BeginRawPixels() {
    RawPixels pixels;
    pixels.clip = Clip();
    if (pixels.clip.IsEmpty()) return pixels;
    cairo_surface_flush(surface);
    pixels.data = cairo_image_surface_get_data(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    return pixels;
  }

  // Sets up cr for stroking with pen; returns the coordinate offset of the line.
  double PreparePen(const Pen& pen) {
    SetSource(cr, pen.colour);
    double w = PenWidth(pen);
    cairo_set_line_width(cr, w);
    // Round joins keep sharp peaks of a curve from overshooting.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_dash(cr, nullptr, 0, 0);
    return LineOffset(w);
  }

  static double PenWidth(const Pen& pen) { return pen.width > 0 ? pen.width : 1.0; }

  // Strokes the current path with the pen set up by PreparePen. Dashes are cut here rather
  // than by the stroker, whose aliased dashing loses the pattern on slanted lines: the path is
  // flattened, each open subpath is lengthened by half a pen width at both ends (the square
  // cap), and the dash pieces are stroked with flat ends. Dash: 3 widths on, 1 off; dot: 1 on,
  // 1 off.
  void Stroke(const Pen& pen) {
    if (pen.style == PenStyle::Solid) {
      cairo_stroke(cr);
      return;
    }
    const double w = PenWidth(pen);
    const double unit = std::max(1.0, w);
    const double on = (pen.style == PenStyle::Dash ? 3 : 1) * unit, period = on + unit;

    cairo_path_t* flat = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    std::vector<std::pair<double, double>> pts;
    auto emit = [&](bool closed) {
      if (pts.size() < 2) return;
      if (!closed) {
        auto extend = [w](std::pair<double, double>& end, const std::pair<double, double>& from) {
          double dx = end.first - from.first, dy = end.second - from.second;
          double len = std::hypot(dx, dy);
          if (len > 0) end = {end.first + dx / len * w / 2, end.second + dy / len * w / 2};
        };
        extend(pts.front(), pts[1]);
        extend(pts.back(), pts[pts.size() - 2]);
      }
      double pos = 0;  // distance into the pattern
      bool drawing = false;
      for (size_t i = 1; i < pts.size(); ++i) {
        auto [x0, y0] = pts[i - 1];
        auto [x1, y1] = pts[i];
        double len = std::hypot(x1 - x0, y1 - y0);
        double done = 0;
        while (done < len) {
          double phase = std::fmod(pos, period);
          bool inOn = phase < on;
          double step = std::min(len - done, (inOn ? on : period) - phase);
          double t0 = done / len, t1 = (done + step) / len;
          if (inOn) {
            if (!drawing) cairo_move_to(cr, x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0);
            cairo_line_to(cr, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1);
          }
          drawing = inOn && (phase + step < on);
          done += step;
          pos += step;
        }
      }
      pts.clear();
    };
    std::pair<double, double> start{0, 0};
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
      const cairo_path_data_t& d = flat->data[i];
      switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
          emit(false);
          start = {flat->data[i + 1].point.x, flat->data[i + 1].point.y};
          pts.push_back(start);
          break;
        case CAIRO_PATH_LINE_TO:
          pts.push_back({flat->data[i + 1].point.x, flat->data[i + 1].point.y});
          break;
        case CAIRO_PATH_CLOSE_PATH:
          pts.push_back(start);
          emit(true);
          break;
        case CAIRO_PATH_CURVE_TO:  // not in a flattened path
          break;
      }
    }
    emit(false);
    cairo_path_destroy(flat);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
  }

  void PixelsChanged(const Rect& r) {
    cairo_surface_mark_dirty_rectangle(surface, r.left, r.top, r.Width(), r.Height());
  }
};

Canvas::Canvas(int width, int height, Argb fill) : m_impl(std::make_unique<Impl>(width, height)) {
  if (m_impl->cr) Clear(fill);
}

Canvas::Canvas(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

Canvas Canvas::Clone() const {
  Canvas copy(Width(), Height(), 0);
  if (copy.IsValid() && IsValid()) copy.Blit(0, 0, *this, BlitMode::Copy);
  return copy;
}

bool Canvas::IsValid() const { return m_impl && m_impl->cr; }
int Canvas::Width() const { return m_impl ? m_impl->Width() : 0; }
int Canvas::Height() const { return m_impl ? m_impl->Height() : 0; }

void Canvas::Clear(Argb colour) {
  if (!IsValid()) return;
  cairo_t* cr = m_impl->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSource(cr, colour);
  cairo_paint(cr);
  cairo_restore(cr);
}

// --- lines --------------------------------------------------------------------------------------

void Canvas::DrawLine(const Pen& pen, Point a, Point b) {
  const Point pts[] = {a, b};
  DrawLines(pen, pts);
}

void Canvas::DrawLines(const Pen& pen, std::span<const Point> points) {
  if (!IsValid() || points.empty()) return;
  if (std::all_of(points.begin(), points.end(), [&](Point p) { return p == points[0]; })) {
    // A line without length is one pen-sized dot.
    int w = std::max(1, int(std::lround(pen.width)));
    int x = points[0].x - w / 2, y = points[0].y - w / 2;
    FillRectangle(pen.colour, Rect{x, y, x + w, y + w});
    return;
  }
  cairo_t* cr = m_impl->cr;
  double o = m_impl->PreparePen(pen);
  bool rectilinear = true;
  for (size_t i = 1; i < points.size() && rectilinear; ++i)
    rectilinear = points[i].x == points[i - 1].x || points[i].y == points[i - 1].y;
  // Axis-parallel polylines get square corners (and the stroker's fast path for them).
  if (rectilinear) cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  // A long opaque solid polyline is stroked in short runs that share their end points: the
  // smoothed stroker's cost grows with the area a path spans, and a shared pixel drawn twice
  // in an opaque colour looks the same. Translucent and patterned lines stay one path.
  constexpr size_t kRun = 32;
  const bool runs = pen.style == PenStyle::Solid && AlphaOf(pen.colour) == 0xFF;
  const size_t step = runs ? kRun : points.size();
  for (size_t first = 0; first + 1 < points.size(); first += step) {
    size_t end = std::min(points.size(), first + step + 1);
    cairo_new_path(cr);
    cairo_move_to(cr, points[first].x + o, points[first].y + o);
    for (size_t i = first + 1; i < end; ++i) cairo_line_to(cr, points[i].x + o, points[i].y + o);
    m_impl->Stroke(pen);
  }
}

void Canvas::DrawSegments(const Pen& pen, std::span<const Point> endpoints) {
  if (!IsValid() || endpoints.size() < 2) return;
  cairo_t* cr = m_impl->cr;
  double o = m_impl->PreparePen(pen);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);  // no joins; lets vertical columns go fast
  cairo_new_path(cr);
  for (size_t i = 0; i + 1 < endpoints.size(); i += 2) {
    cairo_move_to(cr, endpoints[i].x + o, endpoints[i].y + o);
    cairo_line_to(cr, endpoints[i + 1].x + o, endpoints[i + 1].y + o);
  }
  m_impl->Stroke(pen);
}

void Canvas::FillColumnSpans(Argb colour, std::span<const ColumnSpan> spans) {
  if (!IsValid() || spans.empty()) return;
  const std::uint32_t a = AlphaOf(colour);
  if (a == 0) return;
  const auto [data, stride, clip] = m_impl->BeginRawPixels();
  if (!data) return;
  cairo_surface_t* surface = m_impl->surface;
  // x * a / 255 rounded, as the compositor does it.
  auto mul = [](std::uint32_t x, std::uint32_t f) {
    const std::uint32_t t = x * f + 0x80;
    return ((t >> 8) + t) >> 8;
  };
  const std::uint32_t source = (a << 24) | (mul(RedOf(colour), a) << 16) |
                               (mul(GreenOf(colour), a) << 8) | mul(BlueOf(colour), a);
  const std::uint32_t keep = 255 - a;
  // Source over destination, channel by channel: source + mul(d, keep). Two channels at a
  // time in 16-bit lanes (each lane's x * keep + 0x80 stays under 65536); the sum never
  // passes 255, as mul(c, a) <= a and mul(d, keep) <= keep with a + keep = 255.
  auto over = [source, keep](std::uint32_t d) {
    std::uint32_t even = (d & 0x00FF00FFu) * keep + 0x00800080u;
    even = (((even >> 8) & 0x00FF00FFu) + even) >> 8 & 0x00FF00FFu;
    std::uint32_t odd = ((d >> 8) & 0x00FF00FFu) * keep + 0x00800080u;
    odd = (((odd >> 8) & 0x00FF00FFu) + odd) & 0xFF00FF00u;
    return source + (even | odd);
  };
  auto fill = [&](int x, int y0, int y1) {
    unsigned char* p = data + std::ptrdiff_t(y0) * stride + std::ptrdiff_t(x) * 4;
    if (keep == 0) {
      for (int y = y0; y <= y1; ++y, p += stride) *reinterpret_cast<std::uint32_t*>(p) = source;
      return;
    }
    for (int y = y0; y <= y1; ++y, p += stride) {
      auto* px = reinterpret_cast<std::uint32_t*>(p);
      *px = over(*px);
    }
  };
  // Every span takes its colour once per listing, in one colour: a pixel's result depends only
  // on how often spans cover it, so four neighbouring columns are filled row by row where all
  // four cover the row, and the rest of each column one pixel at a time.
  int left = clip.right, top = clip.bottom, right = clip.left, bottom = clip.top;
  const std::size_t n = spans.size();
#if defined(TARVEX_CANVAS_AVX2)
  const bool eightWide = keep != 0 && HasAvx2();
#endif
  for (std::size_t i = 0; i < n;) {
    int y0[4];
    int y1[4];
    std::size_t group = 1;
    const int x = spans[i].x;
#if defined(TARVEX_CANVAS_AVX2)
    // Eight neighbouring columns at once where their rows together are no more than those of
    // the two fours they would otherwise be filled as.
    if (eightWide && i + 8 <= n && x >= clip.left && x + 7 < clip.right) {
      int e0[8];
      int e1[8];
      bool whole = true;
      for (int j = 0; j < 8 && whole; ++j) {
        const ColumnSpan& s = spans[i + j];
        e0[j] = std::max(std::min(s.top, s.bottom), clip.top);
        e1[j] = std::min(std::max(s.top, s.bottom), clip.bottom - 1);
        whole = s.x == x + j && e0[j] <= e1[j];
      }
      if (whole) {
        const int t0 = std::min(std::min(e0[0], e0[1]), std::min(e0[2], e0[3]));
        const int b0 = std::max(std::max(e1[0], e1[1]), std::max(e1[2], e1[3]));
        const int t1 = std::min(std::min(e0[4], e0[5]), std::min(e0[6], e0[7]));
        const int b1 = std::max(std::max(e1[4], e1[5]), std::max(e1[6], e1[7]));
        const int unionTop = std::min(t0, t1);
        const int unionBottom = std::max(b0, b1);
        if (unionBottom - unionTop + 1 <= (b0 - t0 + 1) + (b1 - t1 + 1)) {
          BlendEightColumns(data + std::ptrdiff_t(unionTop) * stride + std::ptrdiff_t(x) * 4, stride, e0, e1,
                            unionTop, unionBottom, source, keep);
          top = std::min(top, unionTop);
          bottom = std::max(bottom, unionBottom + 1);
          left = std::min(left, x);
          right = std::max(right, x + 8);
          i += 8;
          continue;
        }
      }
    }
#endif
    if (keep != 0 && i + 4 <= n && x >= clip.left && x + 3 < clip.right) {
      group = 4;
      for (int j = 0; j < 4 && group == 4; ++j) {
        const ColumnSpan& s = spans[i + j];
        y0[j] = std::max(std::min(s.top, s.bottom), clip.top);
        y1[j] = std::min(std::max(s.top, s.bottom), clip.bottom - 1);
        if (s.x != x + j || y0[j] > y1[j]) group = 1;
      }
    }
    if (group == 4) {
#if defined(__SSE2__)
      // The same arithmetic on the four pixels' sixteen channels in 16-bit lanes, row by row
      // over the rows any of the four spans covers; a column outside its span keeps its pixel.
      const int unionTop = std::min(std::min(y0[0], y0[1]), std::min(y0[2], y0[3]));
      const int unionBottom = std::max(std::max(y1[0], y1[1]), std::max(y1[2], y1[3]));
      const __m128i zero = _mm_setzero_si128();
      const __m128i factor = _mm_set1_epi16(static_cast<short>(keep));
      const __m128i half = _mm_set1_epi16(0x80);
      const __m128i add = _mm_set1_epi32(static_cast<int>(source));
      const __m128i tops = _mm_setr_epi32(y0[0], y0[1], y0[2], y0[3]);
      const __m128i bottoms = _mm_setr_epi32(y1[0], y1[1], y1[2], y1[3]);
      auto times = [&](__m128i d) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, factor), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
      };
      unsigned char* p = data + std::ptrdiff_t(unionTop) * stride + std::ptrdiff_t(x) * 4;
      for (int y = unionTop; y <= unionBottom; ++y, p += stride) {
        const __m128i row = _mm_set1_epi32(y);
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(tops, row), _mm_cmpgt_epi32(row, bottoms));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i kept = _mm_packus_epi16(times(_mm_unpacklo_epi8(d, zero)), times(_mm_unpackhi_epi8(d, zero)));
        const __m128i blended = _mm_add_epi32(kept, add);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_and_si128(outside, d), _mm_andnot_si128(outside, blended)));
      }
#else
      // The rows all four spans cover four pixels at a time, the rest column by column.
      const int shareTop = std::max(std::max(y0[0], y0[1]), std::max(y0[2], y0[3]));
      const int shareBottom = std::min(std::min(y1[0], y1[1]), std::min(y1[2], y1[3]));
      for (int j = 0; j < 4; ++j) {
        if (shareTop > shareBottom) {
          fill(x + j, y0[j], y1[j]);
          continue;
        }
        if (y0[j] < shareTop) fill(x + j, y0[j], shareTop - 1);
        if (y1[j] > shareBottom) fill(x + j, shareBottom + 1, y1[j]);
      }
      if (shareTop <= shareBottom) {
        unsigned char* p = data + std::ptrdiff_t(shareTop) * stride + std::ptrdiff_t(x) * 4;
        for (int y = shareTop; y <= shareBottom; ++y, p += stride) {
          std::uint32_t px[4];
          std::memcpy(px, p, sizeof px);
          for (int j = 0; j < 4; ++j) px[j] = over(px[j]);
          std::memcpy(p, px, sizeof px);
        }
      }
#endif
      for (int j = 0; j < 4; ++j) {
        top = std::min(top, y0[j]);
        bottom = std::max(bottom, y1[j] + 1);
      }
      left = std::min(left, x);
      right = std::max(right, x + 4);
      i += 4;
      continue;
    }
    const ColumnSpan& s = spans[i++];
    if (s.x < clip.left || s.x >= clip.right) continue;
    const int a0 = std::max(std::min(s.top, s.bottom), clip.top);
    const int a1 = std::min(std::max(s.top, s.bottom), clip.bottom - 1);
    if (a0 > a1) continue;
    left = std::min(left, s.x);
    right = std::max(right, s.x + 1);
    top = std::min(top, a0);
    bottom = std::max(bottom, a1 + 1);
    fill(s.x, a0, a1);
  }
  if (left < right) cairo_surface_mark_dirty_rectangle(surface, left, top, right - left, bottom - top);
}

namespace {

// x * f / 255 rounded, as the compositor does it.
inline std::uint32_t MulChannel(std::uint32_t x, std::uint32_t f) {
  const std::uint32_t t = x * f + 0x80;
  return ((t >> 8) + t) >> 8;
}

// Every channel of the premultiplied pixel p times f / 255, rounded; two channels at a time
// in 16-bit lanes.
inline std::uint32_t MulPixel(std::uint32_t p, std::uint32_t f) {
  std::uint32_t even = (p & 0x00FF00FFu) * f + 0x00800080u;
  even = (((even >> 8) & 0x00FF00FFu) + even) >> 8 & 0x00FF00FFu;
  std::uint32_t odd = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  odd = (((odd >> 8) & 0x00FF00FFu) + odd) & 0xFF00FF00u;
  return even | odd;
}

// The premultiplied pixel of a colour.
inline std::uint32_t Premultiplied(Argb colour) {
  const std::uint32_t a = AlphaOf(colour);
  return (a << 24) | (MulChannel(RedOf(colour), a) << 16) | (MulChannel(GreenOf(colour), a) << 8) |
         MulChannel(BlueOf(colour), a);
}

// The premultiplied source taken `coverage` / 255 of, over the destination pixel.
inline void BlendCovered(std::uint32_t* px, std::uint32_t source, std::uint32_t coverage) {
  const std::uint32_t s = coverage == 255 ? source : MulPixel(source, coverage);
  *px = s + MulPixel(*px, 255 - (s >> 24));
}

// Floor and ceiling to int without a library call.
inline int FloorInt(double v) {
  const int i = static_cast<int>(v);
  return i > v ? i - 1 : i;
}
inline int CeilInt(double v) {
  const int i = static_cast<int>(v);
  return i < v ? i + 1 : i;
}

// The mean over t in [0, 1] of clamp(u0 + (u1 - u0) t, 0, 1): how much of a pixel column
// lies left of an edge running from u0 to u1 (measured from the column's left side);
// `inverse` is 1 / (u1 - u0), or 0 for an upright edge. Without branches: the integral of the
// clamp is c^2 / 2 + max(u - 1, 0) with c = clamp(u, 0, 1).
inline double MeanLeftCover(double u0, double u1, double inverse) {
  if (inverse == 0) return std::clamp(0.5 * (u0 + u1), 0.0, 1.0);
  auto area = [](double u) {
    const double c = std::clamp(u, 0.0, 1.0);
    return 0.5 * c * c + std::max(u - 1.0, 0.0);
  };
  return (area(u1) - area(u0)) * inverse;
}

}  // namespace

void Canvas::DrawThinLines(std::span<const ThinLine> lines) {
  if (!IsValid() || lines.empty()) return;
  const auto [data, stride, clip] = m_impl->BeginRawPixels();
  if (!data) return;
  cairo_surface_t* surface = m_impl->surface;
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * 4);
  };
  int left = clip.right, top = clip.bottom, right = clip.left, bottom = clip.top;
  auto touched = [&](int x0, int y0, int x1, int y1) {  // inclusive, inside the clip
    left = std::min(left, x0);
    top = std::min(top, y0);
    right = std::max(right, x1 + 1);
    bottom = std::max(bottom, y1 + 1);
  };
  thread_local std::vector<double> cover;
  for (const ThinLine& line : lines) {
    if (AlphaOf(line.colour) == 0) continue;
    const std::uint32_t source = Premultiplied(line.colour);
    const Point a = line.a, b = line.b;
    if (a.x == b.x || a.y == b.y) {
      // Whole pixels from end to end (a dot where the ends meet).
      const int x0 = std::max(std::min(a.x, b.x), clip.left), x1 = std::min(std::max(a.x, b.x), clip.right - 1);
      const int y0 = std::max(std::min(a.y, b.y), clip.top), y1 = std::min(std::max(a.y, b.y), clip.bottom - 1);
      if (x0 > x1 || y0 > y1) continue;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) BlendCovered(pixel(x, y), source, 255);
      touched(x0, y0, x1, y1);
      continue;
    }
    // The band one pixel wide around the line through the end pixels' centres, lengthened by
    // half a pixel at both ends: a rectangle with corners q[0..3] in order around it.
    const double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
    const double length = std::hypot(bx - ax, by - ay);
    const double ex = 0.5 * (bx - ax) / length, ey = 0.5 * (by - ay) / length;  // half along
    const double nx = -ey, ny = ex;                                              // half across
    const double q[4][2] = {{ax - ex + nx, ay - ey + ny},
                            {bx + ex + nx, by + ey + ny},
                            {bx + ex - nx, by + ey - ny},
                            {ax - ex - nx, ay - ey - ny}};
    double xmin = q[0][0], xmax = q[0][0];
    double cornerY[4] = {q[0][1], q[1][1], q[2][1], q[3][1]};
    for (const auto& c : q) {
      xmin = std::min(xmin, c[0]);
      xmax = std::max(xmax, c[0]);
    }
    std::sort(cornerY, cornerY + 4);
    const double ymin = cornerY[0], ymax = cornerY[3];
    // Rows and columns outside the clip are neither worked out nor drawn.
    const int row0 = FloorInt(std::max(ymin, double(clip.top)));
    const int row1 = CeilInt(std::min(ymax, double(clip.bottom))) - 1;
    const int col0 = FloorInt(std::max(xmin, double(clip.left)));
    const int col1 = CeilInt(std::min(xmax, double(clip.right))) - 1;
    if (row0 > row1 || col1 < clip.left || col0 >= clip.right) continue;
    cover.assign(std::size_t(col1 - col0 + 1), 0.0);
    // The sides as x = x0 + slope (y - y0) over y0..y1 (flat sides are met by their
    // neighbours); between two neighbouring corner heights the band lies between two of them.
    struct Side {
      double y0, y1, x0, slope, inverseSlope;
      double At(double y) const { return x0 + slope * (y - y0); }
      // 1 / (the side's x change over a height h), 0 for an upright side.
      double Inverse(double h) const {
        return std::abs(slope * h) < 1e-9 ? 0.0 : h == 1.0 ? inverseSlope : inverseSlope / h;
      }
    };
    Side sides[4];
    int sideCount = 0;
    for (int i = 0; i < 4; ++i) {
      const double* p = q[i];
      const double* n = q[(i + 1) & 3];
      if (p[1] == n[1]) continue;
      const double* t = p[1] < n[1] ? p : n;
      const double* u = p[1] < n[1] ? n : p;
      const double slope = (u[0] - t[0]) / (u[1] - t[1]);
      sides[sideCount++] = {t[1], u[1], t[0], slope, slope == 0 ? 0.0 : 1.0 / slope};
    }
    const Side* leftOf[3] = {nullptr, nullptr, nullptr};
    const Side* rightOf[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
      if (cornerY[k + 1] <= cornerY[k]) continue;
      const double mid = 0.5 * (cornerY[k] + cornerY[k + 1]);
      for (int i = 0; i < sideCount; ++i) {
        const Side& e = sides[i];
        if (mid < e.y0 || mid > e.y1) continue;
        if (!leftOf[k]) {
          leftOf[k] = &e;
        } else {
          rightOf[k] = &e;
          if (leftOf[k]->At(mid) > e.At(mid)) std::swap(leftOf[k], rightOf[k]);
        }
      }
      if (!rightOf[k]) leftOf[k] = nullptr;
    }
    // Rows wholly between the middle corners lie between the same two sides all through:
    // each column's cover is worked out at once and the pixel drawn.
    const Side* midLeft = leftOf[1];
    const Side* midRight = rightOf[1];
    const double midInverseL = midLeft ? midLeft->Inverse(1.0) : 0.0;
    const double midInverseR = midLeft ? midRight->Inverse(1.0) : 0.0;
    for (int row = row0; row <= row1; ++row) {
      if (midLeft && row >= cornerY[1] && row + 1 <= cornerY[2]) {
        const double l0 = midLeft->At(row), l1 = midLeft->At(row + 1.0);
        const double r0 = midRight->At(row), r1 = midRight->At(row + 1.0);
        const int c0 = std::max(std::max(col0, clip.left), FloorInt(std::min(l0, l1)));
        const int c1 = std::min(std::min(col1, clip.right - 1), CeilInt(std::max(r0, r1)) - 1);
        for (int c = c0; c <= c1; ++c) {
          const double v = MeanLeftCover(r0 - c, r1 - c, midInverseR) - MeanLeftCover(l0 - c, l1 - c, midInverseL);
          const int m = int(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
          if (m > 0) BlendCovered(pixel(c, row), source, std::uint32_t(m));
        }
        if (c0 <= c1) touched(c0, row, c1, row);
        continue;
      }
      // The row is cut where a corner lies in it; between the cuts both sides are straight.
      double cuts[4];
      int band[3];
      int n = 0;
      const double start = std::max(double(row), ymin), end = std::min(double(row + 1), ymax);
      int k = 0;
      while (k < 2 && cornerY[k + 1] <= start) ++k;
      cuts[0] = start;
      band[0] = k;
      n = 1;
      while (k < 2 && cornerY[k + 1] < end) {
        cuts[n] = cornerY[k + 1];
        band[n++] = ++k;
      }
      cuts[n] = end;
      int first = col1, last = col0;
      for (int piece = 0; piece < n; ++piece) {
        const double y0 = cuts[piece], y1 = cuts[piece + 1], h = y1 - y0;
        const Side* ls = leftOf[band[piece]];
        const Side* rs = rightOf[band[piece]];
        if (h <= 0 || !ls) continue;
        const double l0 = ls->At(y0), l1 = ls->At(y1), r0 = rs->At(y0), r1 = rs->At(y1);
        const double inverseL = ls->Inverse(h), inverseR = rs->Inverse(h);
        const int c0 = std::max(col0, FloorInt(std::min(l0, l1)));
        const int c1 = std::min(col1, CeilInt(std::max(r0, r1)) - 1);
        for (int c = c0; c <= c1; ++c)
          cover[std::size_t(c - col0)] +=
              h * (MeanLeftCover(r0 - c, r1 - c, inverseR) - MeanLeftCover(l0 - c, l1 - c, inverseL));
        first = std::min(first, c0);
        last = std::max(last, c1);
      }
      for (int c = std::max(first, clip.left); c <= std::min(last, clip.right - 1); ++c) {
        const double v = cover[std::size_t(c - col0)];
        const int m = int(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
        if (m > 0) BlendCovered(pixel(c, row), source, std::uint32_t(m));
      }
      for (int c = first; c <= last; ++c) cover[std::size_t(c - col0)] = 0.0;
      if (first <= last) touched(std::max(first, clip.left), row, std::min(last, clip.right - 1), row);
    }
  }
  if (left < right && top < bottom) cairo_surface_mark_dirty_rectangle(surface, left, top, right - left, bottom - top);
}

void Canvas::DrawBeziers(const Pen& pen, std::span<const Point> points) {
  if (!IsValid() || points.size() < 4) return;
  cairo_t* cr = m_impl->cr;
  double o = m_impl->PreparePen(pen);
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x + o, points[0].y + o);
  for (size_t i = 1; i + 2 < points.size(); i += 3) {
    cairo_curve_to(cr, points[i].x + o, points[i].y + o, points[i + 1].x + o, points[i + 1].y + o,
                   points[i + 2].x + o, points[i + 2].y + o);
  }
  m_impl->Stroke(pen);
}

void Canvas::DrawPolygon(const Pen& pen, std::span<const Point> points) {
  if (!IsValid() || points.empty()) return;
  cairo_t* cr = m_impl->cr;
  double o = m_impl->PreparePen(pen);
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x + o, points[0].y + o);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + o, points[i].y + o);
  cairo_close_path(cr);
  m_impl->Stroke(pen);
}

void Canvas::DrawRectangle(const Pen& pen, const Rect& r) {
  if (!IsValid() || r.IsEmpty()) return;
  cairo_t* cr = m_impl->cr;
  double o = m_impl->PreparePen(pen);
  double w = Impl::PenWidth(pen);
  if (r.Width() <= w || r.Height() <= w) {
    FillRectangle(pen.colour, r);
    return;
  }
  cairo_new_path(cr);
  if (pen.style == PenStyle::Solid) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_rectangle(cr, r.left + w / 2, r.top + w / 2, r.Width() - w, r.Height() - w);
  } else {
    // Four open sides, each starting its pattern at a corner and leaving the next corner to
    // the next side, so that every dash and dot covers whole pixels.
    int in = int(std::lround(w)) / 2;  // pen centre offset from the outer edge, in pixels
    int l = r.left + in, t = r.top + in, rr = r.right - 1 - (int(std::lround(w)) - 1 - in),
        b = r.bottom - 1 - (int(std::lround(w)) - 1 - in);
    const Point sides[4][2] = {{{l, t}, {rr - 1, t}},
                               {{rr, t}, {rr, b - 1}},
                               {{rr, b}, {l + 1, b}},
                               {{l, b}, {l, t + 1}}};
    for (const auto& side : sides) {
      cairo_move_to(cr, side[0].x + o, side[0].y + o);
      cairo_line_to(cr, side[1].x + o, side[1].y + o);
    }
  }
  m_impl->Stroke(pen);
}

void Canvas::DrawEllipse(const Pen& pen, const Rect& r) {
  if (!IsValid() || r.IsEmpty()) return;
  cairo_t* cr = m_impl->cr;
  m_impl->PreparePen(pen);
  double w = Impl::PenWidth(pen);
  double rx = std::max(0.0, (r.Width() - w) / 2), ry = std::max(0.0, (r.Height() - w) / 2);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  cairo_scale(cr, std::max(rx, 1e-3), std::max(ry, 1e-3));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);  // the pen keeps its width; the path keeps its shape
  m_impl->Stroke(pen);
}

// --- fills --------------------------------------------------------------------------------------

void Canvas::FillRectangle(Argb colour, const Rect& r) {
  if (!IsValid() || r.IsEmpty()) return;
  cairo_t* cr = m_impl->cr;
  SetSource(cr, colour);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
}

void Canvas::FillEllipse(Argb colour, const Rect& r) {
  if (!IsValid() || r.IsEmpty()) return;
  cairo_t* cr = m_impl->cr;
  SetSource(cr, colour);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  cairo_scale(cr, r.Width() / 2.0, r.Height() / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
}

void Canvas::FillPolygon(Argb colour, std::span<const Point> points) {
  if (!IsValid() || points.size() < 3) return;
  cairo_t* cr = m_impl->cr;
  SetSource(cr, colour);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Canvas::FillGradient(const Rect& r, Point from, Argb c1, Point to, Argb c2) {
  const GradientStop stops[] = {{0.0, c1}, {1.0, c2}};
  FillGradient(r, from, to, stops);
}

void Canvas::FillGradient(const Rect& r, Point from, Point to, std::span<const GradientStop> stops) {
  if (!IsValid() || r.IsEmpty() || stops.empty()) return;
  cairo_t* cr = m_impl->cr;
  cairo_pattern_t* pat =
      cairo_pattern_create_linear(from.x + 0.5, from.y + 0.5, to.x + 0.5, to.y + 0.5);
  for (const GradientStop& s : stops) {
    cairo_pattern_add_color_stop_rgba(pat, std::clamp(s.position, 0.0, 1.0), RedOf(s.colour) / 255.0,
                                      GreenOf(s.colour) / 255.0, BlueOf(s.colour) / 255.0,
                                      AlphaOf(s.colour) / 255.0);
  }
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pat);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
  cairo_pattern_destroy(pat);
}

// --- 3-D frames ---------------------------------------------------------------------------------

void Canvas::Draw3dRect(const Rect& r, Argb topLeft, Argb bottomRight) {
  if (r.IsEmpty()) return;
  FillRectangle(topLeft, Rect{r.left, r.top, r.right - 1, r.top + 1});
  FillRectangle(topLeft, Rect{r.left, r.top, r.left + 1, r.bottom - 1});
  FillRectangle(bottomRight, Rect{r.right - 1, r.top, r.right, r.bottom});
  FillRectangle(bottomRight, Rect{r.left, r.bottom - 1, r.right, r.bottom});
}

void Canvas::DrawEdge(const Rect& r, EdgeKind kind) {
  Argb outerTL = kLight, outerBR = kDarkShadow, innerTL = kHighlight, innerBR = kShadow;
  switch (kind) {
    case EdgeKind::Raised:
      break;
    case EdgeKind::Sunken:
      outerTL = kShadow, outerBR = kHighlight, innerTL = kDarkShadow, innerBR = kLight;
      break;
    case EdgeKind::Etched:
      outerTL = kShadow, outerBR = kHighlight, innerTL = kHighlight, innerBR = kShadow;
      break;
    case EdgeKind::Bump:
      outerTL = kLight, outerBR = kDarkShadow, innerTL = kDarkShadow, innerBR = kLight;
      break;
  }
  Draw3dRect(r, outerTL, outerBR);
  Draw3dRect(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerTL, innerBR);
}

// --- clipping -----------------------------------------------------------------------------------

void Canvas::PushClip(const Rect& r) {
  if (!IsValid()) return;
  Rect c = Intersect(m_impl->Clip(), r);
  if (c.IsEmpty()) c = Rect{0, 0, 0, 0};
  m_impl->clips.push_back(c);
  cairo_t* cr = m_impl->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, c.left, c.top, c.Width(), c.Height());
  cairo_clip(cr);
}

void Canvas::PopClip() {
  if (!IsValid() || m_impl->clips.empty()) return;
  m_impl->clips.pop_back();
  cairo_restore(m_impl->cr);
}

void Canvas::DrawWithCairo(const std::function<void(void* cairoContext)>& draw) {
  if (!IsValid() || !draw) return;
  cairo_t* cr = m_impl->cr;
  cairo_save(cr);
  draw(cr);
  cairo_restore(cr);
  cairo_surface_flush(m_impl->surface);
}

// --- text ---------------------------------------------------------------------------------------

void Canvas::DrawText(std::string_view utf8, const Font& font, Argb colour, Point p) {
  if (!IsValid() || utf8.empty()) return;
  cairo_t* cr = m_impl->cr;
  PangoLayout* layout = ThreadText::Get().Layout(utf8, font, 0);
  SetSource(cr, colour);
  cairo_move_to(cr, p.x, p.y);
  pango_cairo_show_layout(cr, layout);
  cairo_new_path(cr);
}

void Canvas::DrawText(std::string_view utf8, const Font& font, Argb colour, const Rect& box,
                      const TextFormat& format) {
  if (!IsValid() || utf8.empty()) return;
  cairo_t* cr = m_impl->cr;
  PangoLayout* layout =
      ThreadText::Get().Layout(utf8, font, format.wrap ? std::max(1, box.Width()) : 0);
  switch (format.h) {
    case HAlign::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case HAlign::Centre: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case HAlign::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  int x = box.left, y = box.top;
  if (!format.wrap) {
    if (format.h == HAlign::Centre) x = box.left + (box.Width() - logical.width) / 2;
    if (format.h == HAlign::Right) x = box.right - logical.width;
  }
  if (format.v == VAlign::Middle) y = box.top + (box.Height() - logical.height) / 2;
  if (format.v == VAlign::Bottom) y = box.bottom - logical.height;
  x -= logical.x;
  y -= logical.y;

  if (format.clip) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, box.left, box.top, std::max(0, box.Width()), std::max(0, box.Height()));
    cairo_clip(cr);
  }
  if (AlphaOf(format.background) != 0) {
    FillRectangle(format.background, Rect{x + logical.x, y + logical.y, x + logical.x + logical.width,
                                          y + logical.y + logical.height});
  }
  SetSource(cr, colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_new_path(cr);
  if (format.clip) cairo_restore(cr);
}

TextSize Canvas::MeasureText(std::string_view utf8, const Font& font) {
  if (utf8.empty()) return {};
  PangoLayout* layout = ThreadText::Get().Layout(utf8, font, 0);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return TextSize{logical.width, logical.height};
}

// --- overlays -----------------------------------------------------------------------------------

void Canvas::DrawFocusRect(const Rect& r) {
  if (!IsValid() || r.IsEmpty()) return;
  Rect clip = m_impl->Clip();
  cairo_surface_flush(m_impl->surface);
  unsigned char* data = cairo_image_surface_get_data(m_impl->surface);
  int stride = cairo_image_surface_get_stride(m_impl->surface);
  auto invert = [&](int x, int y) {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    if (((x + y) & 1) != 0) return;
    auto* px = reinterpret_cast<std::uint32_t*>(data + size_t(y) * stride) + x;
    std::uint32_t v = *px;
    std::uint32_t a = v >> 24;
    // Premultiplied inversion: (255 - c) scaled by alpha is alpha - premultiplied c.
    std::uint32_t rr = a - ((v >> 16) & 0xFF), gg = a - ((v >> 8) & 0xFF), bb = a - (v & 0xFF);
    *px = (a << 24) | (rr << 16) | (gg << 8) | bb;
  };
  for (int x = r.left; x < r.right; ++x) {
    invert(x, r.top);
    if (r.bottom - 1 != r.top) invert(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invert(r.left, y);
    if (r.right - 1 != r.left) invert(r.right - 1, y);
  }
  Rect dirty = Intersect(r, clip);
  if (!dirty.IsEmpty()) m_impl->PixelsChanged(dirty);
}

// --- pixels -------------------------------------------------------------------------------------

void Canvas::Blit(int x, int y, const Canvas& src, const Rect& srcRect, BlitMode mode) {
  if (!IsValid() || !src.IsValid()) return;
  Rect s = Intersect(srcRect, src.Bounds());
  if (s.IsEmpty()) return;
  x += s.left - srcRect.left;
  y += s.top - srcRect.top;
  cairo_surface_t* source = src.m_impl->surface;
  cairo_surface_t* temp = nullptr;
  int sx = s.left, sy = s.top;
  if (&src == this) {
    // Copy the region first so that overlapping source and destination work.
    temp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.Width(), s.Height());
    cairo_t* tcr = cairo_create(temp);
    cairo_set_operator(tcr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(tcr, source, -s.left, -s.top);
    cairo_paint(tcr);
    cairo_destroy(tcr);
    source = temp;
    sx = sy = 0;
  }
  cairo_t* cr = m_impl->cr;
  cairo_save(cr);
  cairo_set_operator(cr, mode == BlitMode::Copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr, source, x - sx, y - sy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, s.Width(), s.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  if (temp) cairo_surface_destroy(temp);
}

Argb Canvas::GetPixel(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(m_impl->surface);
  const unsigned char* data = cairo_image_surface_get_data(m_impl->surface);
  int stride = cairo_image_surface_get_stride(m_impl->surface);
  std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + size_t(y) * stride)[x];
  std::uint32_t a = v >> 24;
  if (a == 0) return 0;
  if (a == 255) return v;
  auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF);
}

bool Canvas::CopyPixelsFrom(const Canvas& src) {
  if (!IsValid() || !src.IsValid() || src.Width() != Width() || src.Height() != Height()) return false;
  if (&src == this) return true;
  cairo_surface_flush(src.m_impl->surface);
  cairo_surface_flush(m_impl->surface);
  const unsigned char* from = cairo_image_surface_get_data(src.m_impl->surface);
  unsigned char* to = cairo_image_surface_get_data(m_impl->surface);
  const int fromStride = cairo_image_surface_get_stride(src.m_impl->surface);
  const int toStride = cairo_image_surface_get_stride(m_impl->surface);
  const std::size_t row = std::size_t(Width()) * 4;
  if (fromStride == toStride) {
    std::memcpy(to, from, std::size_t(toStride) * std::size_t(Height()));
  } else {
    for (int y = 0; y < Height(); ++y) std::memcpy(to + std::ptrdiff_t(y) * toStride, from + std::ptrdiff_t(y) * fromStride, row);
  }
  cairo_surface_mark_dirty(m_impl->surface);
  return true;
}

const std::uint8_t* Canvas::Data() const {
  if (!IsValid()) return nullptr;
  cairo_surface_flush(m_impl->surface);
  return cairo_image_surface_get_data(m_impl->surface);
}

int Canvas::Stride() const {
  return IsValid() ? cairo_image_surface_get_stride(m_impl->surface) : 0;
}

bool Canvas::CopyRgbAlpha(std::span<std::uint8_t> rgb, std::span<std::uint8_t> alpha) const {
  if (!IsValid()) return false;
  const size_t w = size_t(Width()), h = size_t(Height());
  if (rgb.size() < w * h * 3 || (!alpha.empty() && alpha.size() < w * h)) return false;
  const std::uint8_t* data = Data();
  const int stride = Stride();
  std::uint8_t* out = rgb.data();
  for (size_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (size_t x = 0; x < w; ++x) {
      std::uint32_t v = row[x], a = v >> 24;
      std::uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      if (a != 0xFF && a != 0) {
        r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
      }
      *out++ = std::uint8_t(r);
      *out++ = std::uint8_t(g);
      *out++ = std::uint8_t(b);
      if (!alpha.empty()) alpha[y * w + x] = std::uint8_t(a);
    }
  }
  return true;
}

// --- PNG ----------------------------------------------------------------------------------------

bool Canvas::SavePng(const std::filesystem::path& file) const {
  if (!IsValid() || Width() == 0 || Height() == 0) return false;
  cairo_surface_flush(m_impl->surface);
  return cairo_surface_write_to_png(m_impl->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint8_t> Canvas::EncodePng() const {
  std::vector<std::uint8_t> out;
  if (!IsValid() || Width() == 0 || Height() == 0) return out;
  cairo_surface_flush(m_impl->surface);
  if (cairo_surface_write_to_png_stream(m_impl->surface, WriteToVector, &out) !=
      CAIRO_STATUS_SUCCESS) {
    out.clear();
  }
  return out;
}

std::optional<Canvas> Canvas::FromImage(void* cairoImage) {
  auto* image = static_cast<cairo_surface_t*>(cairoImage);
  std::optional<Canvas> result;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    Canvas c(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image), 0);
    if (c.IsValid()) {
      // Painted with the source operator so that RGB images become opaque ARGB.
      cairo_t* cr = c.m_impl->cr;
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      result = std::move(c);
    }
  }
  cairo_surface_destroy(image);
  return result;
}

std::optional<Canvas> Canvas::LoadPng(const std::filesystem::path& file) {
  return FromImage(cairo_image_surface_create_from_png(file.c_str()));
}

std::optional<Canvas> Canvas::DecodePng(std::span<const std::uint8_t> bytes) {
  ReadCursor cur{bytes, 0};
  return FromImage(cairo_image_surface_create_from_png_stream(ReadFromSpan, &cur));
}

}  // namespace tarvex::canvas
