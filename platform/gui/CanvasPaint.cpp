#include "platform/gui/CanvasPaint.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cstdint>
#include <vector>

namespace tarvex::gui {

void PaintCanvas(wxDC& dc, const tarvex::canvas::Canvas& picture, int x, int y) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w <= 0 || h <= 0) return;
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
  if (cr) {
    // The canvas rows are Cairo's own ARGB32 format: the surface borrows them.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(picture.Data()), CAIRO_FORMAT_ARGB32, w, h, picture.Stride());
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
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
