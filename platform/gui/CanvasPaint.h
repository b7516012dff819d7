#pragma once
// Puts a canvas picture into a window: its pixels go straight to the window's Cairo context
// (no toolkit bitmap is made on the way, which costs more than drawing most pictures).
#include "platform/canvas/Canvas.h"

class wxDC;
class wxRegion;
struct _cairo_surface;

namespace tarvex::gui {

// Paints the picture at (x, y) of dc (a paint or client DC of a window), opaque over white.
void PaintCanvas(wxDC& dc, const tarvex::canvas::Canvas& picture, int x = 0, int y = 0);

// Paints one window's pictures through a picture of the window's size in a form its display
// takes as it is (on X, shared memory the server reads: no copy of the whole picture into new
// memory at each paint), kept while the size holds. Only the area to be painted is copied
// into it. For a window's paint handler, on the UI thread; made and ended with the window.
class WindowPicture {
public:
  WindowPicture() = default;
  ~WindowPicture();
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  // Paints the picture at (0, 0) of dc (the window's paint DC) where update (the area to be
  // painted, in the window's pixels) lies; a picture with see-through pixels, or a DC without
  // Cairo, is painted as PaintCanvas does.
  void Paint(wxDC& dc, const tarvex::canvas::Canvas& picture, const wxRegion& update);

private:
  _cairo_surface* m_kept = nullptr;
};

}  // namespace tarvex::gui
