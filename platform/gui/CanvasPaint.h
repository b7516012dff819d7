#pragma once
// Puts a canvas picture into a window: its pixels go straight to the window's Cairo context
// (no toolkit bitmap is made on the way, which costs more than drawing most pictures).
#include <utility>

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
// with the window. The first kept picture is the spare one (below) when the window fits in it,
// else one that a window not on the screen now (a tab behind another) keeps, which it takes
// back, or another's, when it is painted again; an ended window's kept picture becomes the
// spare when there is none.
class WindowPicture {
public:
  WindowPicture();
  ~WindowPicture();
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  // Paints the picture at (0, 0) of dc (the window's paint DC) where update (the area to be
  // painted, in the window's pixels) lies; a picture with see-through pixels, or a DC without
  // Cairo, is painted as PaintCanvas does.
  void Paint(wxDC& dc, const tarvex::canvas::Canvas& picture, const wxRegion& update);

private:
  _cairo_surface* m_kept = nullptr;
  wxWindow* m_window = nullptr;  // the window last painted (it owns this picture, or is a child of its owner)
};

// What a window opened later would otherwise make in its first picture and paint, made ahead
// at window's client size: new memory is cleared page by page by the system the first time it
// is written, which costs more than drawing most pictures. Each is a step of its own, on the UI
// thread, while the user waits for nothing (after the main window is first drawn); each holds
// its memory until a window takes it.
// The spare picture for windows on window's display, unless there is one (the display's image
// is cleared as it is made: some 15 ms for a million pixels here).
void PrepareSparePicture(wxWindow& window);
// The memory of a canvas picture, kept when it is let go (a few milliseconds).
void PrepareCanvasMemory(const wxWindow& window);
// The spare picture's width and height, or 0 x 0 when there is none. UI thread only.
std::pair<int, int> SparePictureSize();

}  // namespace tarvex::gui
