#include "platform/gui/CanvasPaint.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/region.h>
#include <wx/window.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvex::gui {

namespace {

// Whether every pixel of the picture has full alpha. Run on every paint over the whole
// picture: the sizes are taken once (each is a call into the picture's surface), so that the
// rows are plain loops.
bool IsOpaque(const tarvex::canvas::Canvas& picture) {
  const int width = picture.Width();
  const int height = picture.Height();
  const std::ptrdiff_t stride = picture.Stride();
  const std::uint8_t* row = picture.Data();
  for (int y = 0; y < height; ++y, row += stride) {
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(row);
    std::uint32_t all = 0xFF000000u;
    for (int x = 0; x < width; ++x) all &= pixel[x];
    if ((all & 0xFF000000u) != 0xFF000000u) return false;
  }
  return true;
}

// The Cairo context of a DC, or null.
cairo_t* CairoOf(wxDC& dc) {
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  return gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
}

// The spare kept picture: made ahead for the next window's first paint, or left by an ended
// window. UI thread only. Never destroyed at the program's end (the display may be gone).
cairo_surface_t* g_spare = nullptr;

int Area(cairo_surface_t* image) {
  return image ? cairo_image_surface_get_width(image) * cairo_image_surface_get_height(image) : 0;
}

// Whether the kept picture can show a picture of w x h for target: as large, of its format and
// on its display.
bool Fits(cairo_surface_t* image, cairo_surface_t* target, cairo_format_t format, int w, int h) {
  return image && cairo_image_surface_get_width(image) >= w && cairo_image_surface_get_height(image) >= h &&
         cairo_image_surface_get_format(image) == format &&
         cairo_surface_get_device(image) == cairo_surface_get_device(target);
}

// A picture the display of target reads as it is, or null.
cairo_surface_t* NewImage(cairo_surface_t* target, cairo_format_t format, int w, int h) {
  cairo_surface_t* image = cairo_surface_create_similar_image(target, format, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_data(image) == nullptr) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  return image;
}

// Every window picture there is. UI thread only.
std::vector<WindowPicture*>& AllPictures() {
  static std::vector<WindowPicture*> all;
  return all;
}

}  // namespace

WindowPicture::WindowPicture() { AllPictures().push_back(this); }

WindowPicture::~WindowPicture() {
  std::vector<WindowPicture*>& all = AllPictures();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (!m_kept) return;
  // The larger of the two stays the spare.
  if (Area(m_kept) > Area(g_spare)) std::swap(m_kept, g_spare);
  if (m_kept) cairo_surface_destroy(m_kept);
}

void PrepareSparePicture(wxWindow& window) {
  GtkWidget* widget = window.GetHandle();
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  const wxSize size = window.GetClientSize();
  if (g_spare || !gdk || size.x <= 0 || size.y <= 0) return;
  // Of the form a paint of the display's windows asks for (see Paint): colour only unless the
  // window's visual has alpha.
  cairo_surface_t* like = gdk_window_create_similar_surface(gdk, CAIRO_CONTENT_COLOR, 1, 1);
  if (cairo_surface_status(like) == CAIRO_STATUS_SUCCESS) {
    const cairo_format_t format =
        gdk_window_get_visual(gdk) && gdk_visual_get_depth(gdk_window_get_visual(gdk)) == 32 ? CAIRO_FORMAT_ARGB32
                                                                                            : CAIRO_FORMAT_RGB24;
    g_spare = NewImage(like, format, size.x, size.y);
  }
  cairo_surface_destroy(like);
}

void PrepareCanvasMemory(const wxWindow& window) {
  const wxSize size = window.GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  // A canvas picture's memory is kept for the next one that fits in it when it is let go.
  const tarvex::canvas::Canvas picture(size.x, size.y);
}

std::pair<int, int> SparePictureSize() {
  if (!g_spare) return {0, 0};
  return {cairo_image_surface_get_width(g_spare), cairo_image_surface_get_height(g_spare)};
}

void WindowPicture::Paint(wxDC& dc, const tarvex::canvas::Canvas& picture, const wxRegion& update) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w <= 0 || h <= 0) return;
  m_window = dc.GetWindow();
  cairo_t* cr = CairoOf(dc);
  if (!cr || !IsOpaque(picture)) {
    PaintCanvas(dc, picture);
    return;
  }
  // The kept picture: an image the target's display reads as it is (cairo gives a shared-memory
  // image for an X target), of the target's own format, made again when the picture outgrows
  // it or the display or the format changes.
  cairo_surface_t* target = cairo_get_target(cr);
  const cairo_format_t format =
      cairo_surface_get_content(target) == CAIRO_CONTENT_COLOR ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  if (m_kept && !Fits(m_kept, target, format, w, h)) {
    cairo_surface_destroy(m_kept);
    m_kept = nullptr;
  }
  if (!m_kept && Fits(g_spare, target, format, w, h)) std::swap(m_kept, g_spare);
  // A window not on the screen paints nothing until it is shown again: its kept picture serves
  // this one meanwhile (no new picture, its memory cleared page by page, for each window opened
  // over another).
  for (auto it = AllPictures().begin(); !m_kept && it != AllPictures().end(); ++it) {
    WindowPicture* other = *it;
    if (other != this && other->m_window && !other->m_window->IsShownOnScreen() &&
        Fits(other->m_kept, target, format, w, h))
      std::swap(m_kept, other->m_kept);
  }
  if (!m_kept) {
    m_kept = NewImage(target, format, w, h);
    if (!m_kept) {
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
