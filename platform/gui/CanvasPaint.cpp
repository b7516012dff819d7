#include "platform/gui/CanvasPaint.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cstdint>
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

}  // namespace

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
