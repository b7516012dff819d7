#pragma once
// The band levels of a measurement's samples as a picture: the bar chart of one sample (2-D)
// or the receding band spectra of one event's samples (3-D), the mouse readout, the caption
// and the data copy text.
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"

class CTarvexDoc;

namespace octview {

constexpr tarvex::canvas::Argb kPink = 0xFFF09E9F;
constexpr tarvex::canvas::Argb kBlue = 0xFF8AA8E4;
constexpr tarvex::canvas::Argb kReadoutLine = 0xFFBDCD9F;

// Picture size and plot rectangle for a client area.
struct Layout {
  int width = 580, height = 300;  // picture
  int L = 20, T = 10, W = 535, H = 250;
  int R() const { return L + W; }
  int B() const { return T + H; }
};
Layout MakeLayout(int clientWidth, int clientHeight);

// The level axis and scale of the last picture.
struct Axis {
  int bottom = 0;
  int top = 0;
  int steps = 0;
  int scale = 1;  // pixels per 10 dB
};
Axis Axis2D(const CTarvexDoc& doc, int sample, const Layout& layout);
Axis Axis3D(const CTarvexDoc& doc, int event, const Layout& layout);

// The slices of an event of D = end - start samples at depth q = H / 4: count and sample step.
// The last slice always shows the event's last sample.
struct Slices {
  int count = 0;
  int step = 1;
};
Slices SliceCount(int start, int end, int q);
int SliceSample(int start, int end, const Slices& s, int k);

// A band label as shown: "W_" becomes "L".
std::string ShownLabel(const std::string& label);

// What the view shows.
struct Keys {
  int event = -1;   // 3-D when not -1
  int sample = -1;  // else 2-D when not -1
};

std::string Caption(const CTarvexDoc& doc, const Keys& keys);
// Header and the band values of the sample, or of every sample of the event; empty with no key.
std::string CopyData(const CTarvexDoc& doc, const Keys& keys);

// Draws the picture into a canvas of the layout's size; returns the axis used. Nothing is
// drawn (beyond white) when the event index is not below the event count or no key is set.
// Throws std::invalid_argument for a sample outside the sample array.
Axis Draw(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc, const Keys& keys,
          const Layout& layout, bool grid);

// Draws the mouse readout for the pointer (x, y) into a transparent canvas of the layout's
// size; false (nothing drawn) outside the plot.
bool DrawReadout(tarvex::canvas::Canvas& overlay, const CTarvexDoc& doc, const Keys& keys,
                 const Layout& layout, const Axis& axis, int x, int y);

}  // namespace octview
