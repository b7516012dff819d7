#include "platform/gui/CanvasPaint.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/region.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvex::gui {

namespace {

// Whether every pixel of the picture has full alpha.
bool IsOpaque(const tarvex::canvas::Canvas& picture) {
  const std::uint8_t* row = picture.Data();
  for (int y = 0; y < picture.Height(); ++y, row += picture.Stride()) {
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(row);
    std::uint32_t all = 0xFF000000u;
    for (int x = 0; x < picture.Width(); ++x) all &= pixel[x];
    if ((all & 0xFF000000u) != 0xFF000000u) return false;
  }
  return true;
}

// The Cairo context of a DC, or null.
cairo_t* CairoOf(wxDC& dc) {
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  return gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
}

}  // namespace

WindowPicture::~WindowPicture() {
  if (m_kept) cairo_surface_destroy(m_kept);
}

void WindowPicture::Paint(wxDC& dc, const tarvex::canvas::Canvas& picture, const wxRegion& update) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w <= 0 || h <= 0) return;
  cairo_t* cr = CairoOf(dc);
  if (!cr || !IsOpaque(picture)) {
    PaintCanvas(dc, picture);
    return;
  }
  // The kept picture: an image the target's display reads as it is (cairo gives a shared-memory
  // image for an X target), of the target's own format, made again when the size, the display
  // or the format changes.
  cairo_surface_t* target = cairo_get_target(cr);
  const cairo_format_t format =
      cairo_surface_get_content(target) == CAIRO_CONTENT_COLOR ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  if (m_kept && (cairo_image_surface_get_width(m_kept) != w || cairo_image_surface_get_height(m_kept) != h ||
                 cairo_image_surface_get_format(m_kept) != format ||
                 cairo_surface_get_device(m_kept) != cairo_surface_get_device(target))) {
    cairo_surface_destroy(m_kept);
    m_kept = nullptr;
  }
  if (!m_kept) {
    m_kept = cairo_surface_create_similar_image(target, format, w, h);
    if (cairo_surface_status(m_kept) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_data(m_kept) == nullptr) {
      cairo_surface_destroy(m_kept);
      m_kept = nullptr;
      PaintCanvas(dc, picture);
      return;
    }
  }
  // The area to paint, inside the picture: copied row by row (the display may still be reading
  // the kept image from the last paint: the flush waits for it).
  cairo_surface_flush(m_kept);
  unsigned char* kept = cairo_image_surface_get_data(m_kept);
  const int keptStride = cairo_image_surface_get_stride(m_kept);
  const std::uint8_t* from = picture.Data();
  const int fromStride = picture.Stride();
  cairo_save(cr);
  for (wxRegionIterator it(update); it; ++it) {
    const wxRect r = it.GetRect().Intersect(wxRect(0, 0, w, h));
    if (r.IsEmpty()) continue;
    for (int y = r.y; y < r.y + r.height; ++y)
      std::memcpy(kept + std::ptrdiff_t(y) * keptStride + std::ptrdiff_t(r.x) * 4,
                  from + std::ptrdiff_t(y) * fromStride + std::ptrdiff_t(r.x) * 4, std::size_t(r.width) * 4);
    cairo_surface_mark_dirty_rectangle(m_kept, r.x, r.y, r.width, r.height);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, m_kept, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void PaintCanvas(wxDC& dc, const tarvex::canvas::Canvas& picture, int x, int y) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w <= 0 || h <= 0) return;
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
  if (cr) {
    // The canvas rows are Cairo's own ARGB32 format: the surface borrows them. An opaque
    // picture (a view's, drawn on its background) is copied into the window as it is; one with
    // see-through pixels is laid over white.
    const bool opaque = IsOpaque(picture);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(picture.Data()), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h,
        picture.Stride());
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    if (opaque) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    } else {
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
      cairo_paint(cr);
    }
    cairo_set_source_surface(cr, surface, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
    return;
  }
  // A DC without Cairo: through a bitmap.
  wxImage image(w, h, false);
  picture.CopyRgbAlpha({image.GetData(), std::size_t(w) * std::size_t(h) * 3});
  dc.DrawBitmap(wxBitmap(image), x, y, false);
}

}  // namespace tarvex::gui
