/*
 * Makes the three faces of an image button from one RGBA picture held in the program.
 */
#include "airportviews/ui/controls/GdipButton.h"

#include <wx/image.h>

#include <cstring>

#include "airportviews/controls/CrossPicture.h"

namespace {

wxBitmap ToBitmap(const RgbaPicture& picture) {
  wxImage image(picture.width, picture.height);
  // The alpha channel must exist before SetAlpha can write to it.
  image.InitAlpha();
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* px = picture.At(x, y);
      image.SetRGB(x, y, px[0], px[1], px[2]);
      image.SetAlpha(x, y, px[3]);
    }
  return wxBitmap(image);
}

}  // namespace

CGdipButton::CGdipButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                         const wxSize& size)
    : wxBitmapButton(parent, id, wxNullBitmap, pos, size, wxBORDER_NONE) {}

bool CGdipButton::LoadNormalImage(int resource, const char* type) {
  // Cleared first, so that HasImage is false after a refused request, even if an earlier one
  // succeeded.
  m_hasImage = false;
  // The type is compared exactly: "png" is refused, as is a null type.
  if (resource != kRedCross || !type || std::strcmp(type, "PNG") != 0) return false;
  RgbaPicture picture = RedCrossPicture();
  SetBitmap(ToBitmap(picture));
  SetBitmapPressed(ToBitmap(PressedFace(picture)));
  SetBitmapCurrent(ToBitmap(HotFace(picture)));
  m_hasImage = true;
  return true;
}
