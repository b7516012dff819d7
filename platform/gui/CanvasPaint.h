#pragma once
// Puts a canvas picture into a window: its pixels go straight to the window's Cairo context
// (no toolkit bitmap is made on the way, which costs more than drawing most pictures).
#include "platform/canvas/Canvas.h"

class wxDC;
class wxRegion;
class wxWindow;
struct _cairo_surface;

namespace tarvex::gui {

// Paints the picture at (x, y) of dc (a paint or client DC of a window), opaque over white.
void PaintCanvas(wxDC& dc, const tarvex::canvas::Canvas& picture, int x = 0, int y = 0);

// Paints one window's pictures through a picture at least the window's size in a form its
// display takes as it is (on X, shared memory the server reads: no copy of the whole picture
// into new memory at each paint), kept while the window's picture fits in it. Only the area to
// be painted is copied into it. For a window's paint handler, on the UI thread; made and ended
// with the window. The first kept picture is the spare one (below) when the window fits in it;
// an ended window's kept picture becomes the spare when there is none.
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

// Makes, of window's client size, the spare picture for windows on window's display unless
// there is one, and the memory of a canvas picture: new memory is cleared page by page by the
// system the first time it is written, which costs more than drawing most pictures, and this
// moves that cost out of the first picture and paint of a window opened later. On the UI
// thread, while the user waits for nothing (after the main window is first drawn).
void PrepareWindowPictures(wxWindow& window);

}  // namespace tarvex::gui
