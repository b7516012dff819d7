// A canvas painted into a window's drawing context: what the context holds afterwards, pixel
// for pixel, for an opaque picture and for one with see-through pixels.
#include <wx/bitmap.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/region.h>

#include <cstdint>

#include "WxTestEnv.h"
#include "platform/canvas/Canvas.h"
#include "platform/gui/CanvasPaint.h"

static ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

namespace {

using tarvex::canvas::Argb;
using tarvex::canvas::Canvas;
using tarvex::canvas::Rect;

// The RGB of a pixel of the image as 0xRRGGBB.
std::uint32_t RgbAt(const wxImage& image, int x, int y) {
  return std::uint32_t(image.GetRed(x, y)) << 16 | std::uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
}

}  // namespace

TEST(CanvasPaint, APictureShowsItsColoursOverWhiteOnlyWhereItIsSeeThroughAndNothingOutsideIt) {
  struct Case {
    const char* what;
    Argb background;  // the picture's fill
    Argb square;      // drawn over it at (2, 2)-(6, 6)
    std::uint32_t backgroundShown, squareShown;
  };
  const Case cases[] = {
      {"opaque", 0xFF203040, 0xFF4BF3A7, 0x203040, 0x4BF3A7},
      {"see-through ground, opaque square", 0x00000000, 0xFFC00010, 0xFFFFFF, 0xC00010},
      {"half see-through square", 0xFF000000, 0x80FF0000, 0x000000, 0x800000},
      {"see-through ground and square", 0x00000000, 0x800000FF, 0xFFFFFF, 0x7F7FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas picture(8, 8, c.background);
    picture.FillRectangle(c.square, Rect{2, 2, 6, 6});
    // The window: grey, the picture painted at (3, 1) of it.
    wxBitmap window(16, 12, 24);
    {
      wxMemoryDC memory(window);
      memory.SetBackground(wxBrush(wxColour(0x55, 0x55, 0x55)));
      memory.Clear();
      wxGCDC dc(memory);
      tarvex::gui::PaintCanvas(dc, picture, 3, 1);
    }
    const wxImage shown = window.ConvertToImage();
    auto near = [](std::uint32_t a, std::uint32_t b) {
      for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -2 || d > 2) return false;
      }
      return true;
    };
    EXPECT_PRED2(near, RgbAt(shown, 3, 1), c.backgroundShown);
    EXPECT_PRED2(near, RgbAt(shown, 3 + 7, 1 + 7), c.backgroundShown);
    EXPECT_PRED2(near, RgbAt(shown, 3 + 2, 1 + 2), c.squareShown);
    EXPECT_PRED2(near, RgbAt(shown, 3 + 5, 1 + 5), c.squareShown);
    // Outside the picture the window keeps what it showed.
    EXPECT_EQ(RgbAt(shown, 2, 1), 0x555555u);
    EXPECT_EQ(RgbAt(shown, 3 + 8, 1), 0x555555u);
    EXPECT_EQ(RgbAt(shown, 3, 0), 0x555555u);
    EXPECT_EQ(RgbAt(shown, 3, 1 + 8), 0x555555u);
  }
}

TEST(CanvasPaint, AWindowPictureShowsThePictureWhereTheWindowIsPaintedAndFollowsItsChangesAndSize) {
  tarvex::gui::WindowPicture kept;
  // Each paint: the window grey, a picture of size w x h painted where update lies.
  auto paint = [&kept](const Canvas& picture, const wxRegion& update) {
    wxBitmap window(20, 14, 24);
    {
      wxMemoryDC memory(window);
      memory.SetBackground(wxBrush(wxColour(0x55, 0x55, 0x55)));
      memory.Clear();
      wxGCDC dc(memory);
      kept.Paint(dc, picture, update);
    }
    return window.ConvertToImage();
  };
  Canvas picture(12, 10, 0xFF203040);
  picture.FillRectangle(0xFF4BF3A7, Rect{6, 0, 12, 10});
  // Two areas: painted there, nowhere else.
  wxRegion two(wxRect(1, 1, 3, 2));
  two.Union(wxRect(7, 5, 2, 2));
  wxImage shown = paint(picture, two);
  EXPECT_EQ(RgbAt(shown, 1, 1), 0x203040u);
  EXPECT_EQ(RgbAt(shown, 3, 2), 0x203040u);
  EXPECT_EQ(RgbAt(shown, 8, 6), 0x4BF3A7u);
  EXPECT_EQ(RgbAt(shown, 4, 1), 0x555555u);
  EXPECT_EQ(RgbAt(shown, 6, 5), 0x555555u);
  EXPECT_EQ(RgbAt(shown, 9, 6), 0x555555u);
  // The picture changed: the next paint shows the change, whole, and nothing past its edge.
  picture.FillRectangle(0xFFC00010, Rect{0, 0, 6, 10});
  shown = paint(picture, wxRegion(wxRect(0, 0, 20, 14)));
  EXPECT_EQ(RgbAt(shown, 0, 0), 0xC00010u);
  EXPECT_EQ(RgbAt(shown, 5, 9), 0xC00010u);
  EXPECT_EQ(RgbAt(shown, 11, 9), 0x4BF3A7u);
  EXPECT_EQ(RgbAt(shown, 12, 0), 0x555555u);
  EXPECT_EQ(RgbAt(shown, 0, 10), 0x555555u);
  // Another size: the picture of that size.
  Canvas larger(16, 12, 0xFF102030);
  shown = paint(larger, wxRegion(wxRect(0, 0, 20, 14)));
  EXPECT_EQ(RgbAt(shown, 15, 11), 0x102030u);
  EXPECT_EQ(RgbAt(shown, 16, 11), 0x555555u);
}

TEST(CanvasPaint, AKeptPictureLargerThanTheWindowsPictureShowsOnlyThatPicture) {
  // Each paint: the window grey, the picture painted over the whole window through kept.
  auto paint = [](tarvex::gui::WindowPicture& kept, const Canvas& picture) {
    wxBitmap window(20, 14, 24);
    {
      wxMemoryDC memory(window);
      memory.SetBackground(wxBrush(wxColour(0x55, 0x55, 0x55)));
      memory.Clear();
      wxGCDC dc(memory);
      kept.Paint(dc, picture, wxRegion(wxRect(0, 0, 20, 14)));
    }
    return window.ConvertToImage();
  };
  Canvas large(16, 12, 0xFF102030);
  Canvas small(12, 10, 0xFF203040);
  small.FillRectangle(0xFF4BF3A7, Rect{6, 0, 12, 10});
  auto showsSmall = [](const wxImage& shown) {
    EXPECT_EQ(RgbAt(shown, 0, 0), 0x203040u);
    EXPECT_EQ(RgbAt(shown, 11, 9), 0x4BF3A7u);
    // Nothing of the larger picture the kept one held past the smaller one's edge.
    EXPECT_EQ(RgbAt(shown, 12, 0), 0x555555u);
    EXPECT_EQ(RgbAt(shown, 15, 11), 0x555555u);
    EXPECT_EQ(RgbAt(shown, 0, 10), 0x555555u);
  };
  {
    // One window shrinks: its kept picture stays, larger than the window's picture.
    tarvex::gui::WindowPicture kept;
    EXPECT_EQ(RgbAt(paint(kept, large), 15, 11), 0x102030u);
    SCOPED_TRACE("the same window, smaller");
    showsSmall(paint(kept, small));
  }
  {
    // The ended window's kept picture serves the next window's first paint.
    tarvex::gui::WindowPicture next;
    SCOPED_TRACE("the next window");
    showsSmall(paint(next, small));
    // And a window larger than it gets a picture of its own size.
    Canvas larger(18, 13, 0xFFC00010);
    const wxImage shown = paint(next, larger);
    EXPECT_EQ(RgbAt(shown, 17, 12), 0xC00010u);
    EXPECT_EQ(RgbAt(shown, 18, 12), 0x555555u);
  }
}
