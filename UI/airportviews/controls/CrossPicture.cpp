/*
 * Builds small RGBA pictures in memory: a red cross, and the pressed and hot variants of a given
 * picture. Both variants are returned as new pictures, the source staying unchanged.
 */
#include "airportviews/controls/CrossPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

RgbaPicture RedCrossPicture() {
  RgbaPicture p{15, 15, std::vector<std::uint8_t>(15 * 15 * 4, 0)};
  // Two strokes from corner to corner, three pixels wide, their edges lighter.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      // Distance along the row to the nearer diagonal: (7,7) gives 0, the solid core, and (3,4)
      // gives 1, the lighter, partly transparent edge.
      int d = std::min(std::abs(x - y), std::abs(x + y - 14));
      if (x < 2 || x > 12 || y < 2 || y > 12 || d > 1) continue;
      std::uint8_t* px = p.At(x, y);
      px[0] = 220;
      px[1] = d == 0 ? 20 : 60;
      px[2] = d == 0 ? 20 : 60;
      px[3] = d == 0 ? 255 : 200;
    }
  return p;
}

RgbaPicture PressedFace(const RgbaPicture& picture) {
  RgbaPicture out{picture.width, picture.height,
                  std::vector<std::uint8_t>(picture.rgba.size(), 0)};
  // Starts at 1 because each pixel comes from its upper left neighbour; the source's last row and
  // column fall away.
  for (int y = 1; y < picture.height; ++y)
    for (int x = 1; x < picture.width; ++x)
      std::copy_n(picture.At(x - 1, y - 1), 4, out.At(x, y));
  return out;
}

RgbaPicture HotFace(const RgbaPicture& picture) {
  RgbaPicture out = picture;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) {
      // Black rises to 13 and full 255 would pass the scale, hence the clamp.
      double v = out.rgba[i + c] / 255.0 * 1.05 + 0.05;
      out.rgba[i + c] = std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    }
  return out;
}
