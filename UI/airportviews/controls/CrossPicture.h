#pragma once
// The picture of the slot buttons of the flight-number dialog, a red cross of 15 x 15 pixels
// on a transparent ground, and the faces an image button makes of a picture.
#include <cstdint>
#include <vector>

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

  std::uint8_t* At(int x, int y) { return &rgba[4 * (std::size_t(y) * width + x)]; }
  const std::uint8_t* At(int x, int y) const { return &rgba[4 * (std::size_t(y) * width + x)]; }
};

RgbaPicture RedCrossPicture();
// The pressed face: the picture moved one pixel right and down (the first row and column
// transparent), in the picture's size.
RgbaPicture PressedFace(const RgbaPicture& picture);
// The hot face: red, green and blue times 1.05 plus 0.05 of full scale, alpha unchanged.
RgbaPicture HotFace(const RgbaPicture& picture);
