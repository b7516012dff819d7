// The window step of a view benchmark: the picture put onto a real window of the display in
// $DISPLAY (Xvfb under xvfb-run) as the views' paint handler puts it (a white fill, then the
// canvas rows as the Cairo source, clipped to the picture), waited for until the X server has
// drawn it. Headers only; a benchmark using it links X11 and cairo-xlib.
#pragma once

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include "platform/canvas/Canvas.h"

namespace benchsupport {

class BenchWindow {
 public:
  BenchWindow(int width, int height) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    for (XEvent e;;) {
      XWindowEvent(display_, window_, StructureNotifyMask, &e);
      if (e.type == MapNotify) break;
    }
    surface_ = cairo_xlib_surface_create(display_, window_, DefaultVisual(display_, screen),
                                         width, height);
  }
  ~BenchWindow() {
    if (surface_) cairo_surface_destroy(surface_);
    if (display_) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  // False without a display: run the benchmark under xvfb-run -s "-screen 0 1600x1000x24".
  bool Ok() const { return surface_ != nullptr; }

  // The picture at the window's top left, on the screen when this returns.
  void Paint(const tarvex::canvas::Canvas& picture) {
    const int w = picture.Width();
    const int h = picture.Height();
    cairo_surface_t* rows = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(picture.Data()), CAIRO_FORMAT_ARGB32, w, h, picture.Stride());
    cairo_t* cr = cairo_create(surface_);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, rows, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(rows);
    cairo_surface_flush(surface_);
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace benchsupport
