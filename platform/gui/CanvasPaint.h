#pragma once
// Puts a canvas picture into a window: its pixels go straight to the window's Cairo context
// (no toolkit bitmap is made on the way, which costs more than drawing most pictures).
#include "platform/canvas/Canvas.h"

class wxDC;

namespace tarvex::gui {

// Paints the picture at (x, y) of dc (a paint or client DC of a window), opaque over white.
void PaintCanvas(wxDC& dc, const tarvex::canvas::Canvas& picture, int x = 0, int y = 0);

}  // namespace tarvex::gui
