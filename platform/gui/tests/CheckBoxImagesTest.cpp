// Check boxes drawn from the pictures made once look as the theme draws them, pixel for pixel,
// over a ground of any colour (the picture is see-through where the theme draws nothing), for
// every state, the first time and again.
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/renderer.h>

#include <cstdlib>

#include "WxTestEnv.h"
#include "platform/gui/CheckBoxImages.h"

static ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

namespace {

// A box drawn by renderer at (3, 2) on a ground of colour.
wxImage Drawn(wxRendererNative& renderer, wxWindow* win, int flags, const wxColour& ground) {
  const wxSize box = renderer.GetCheckBoxSize(win, flags);
  wxBitmap bitmap(box.x + 6, box.y + 4, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(ground));
    dc.Clear();
    renderer.DrawCheckBox(win, dc, wxRect(wxPoint(3, 2), box), flags);
  }
  return bitmap.ConvertToImage();
}

// How far the two images (the same size) are apart: the largest difference of a colour
// channel, and how many channels differ by more than rounding.
struct Apart {
  int largest = 0;
  int beyondRounding = 0;
};
Apart Compare(const wxImage& a, const wxImage& b) {
  Apart apart;
  const unsigned char* p = a.GetData();
  const unsigned char* q = b.GetData();
  for (int i = 0; i < a.GetWidth() * a.GetHeight() * 3; ++i) {
    const int d = std::abs(int(p[i]) - int(q[i]));
    apart.largest = std::max(apart.largest, d);
    if (d > 2) ++apart.beyondRounding;
  }
  return apart;
}

}  // namespace

TEST(CheckBoxImages, DrawEveryStateAsTheThemeDoesOverAnyGround) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "boxes");
  frame->Show();
  tarvex::gui::InstallCheckBoxImages();
  wxRendererNative& theme = wxRendererNative::GetDefault();
  wxRendererNative& installed = wxRendererNative::Get();
  ASSERT_NE(&installed, &theme);
  const int states[] = {wxCONTROL_CELL, wxCONTROL_CELL | wxCONTROL_CHECKED, 0, wxCONTROL_CHECKED,
                        wxCONTROL_CHECKED | wxCONTROL_DISABLED, wxCONTROL_UNDETERMINED};
  for (int flags : states)
    for (const wxColour& ground : {*wxWHITE, wxColour(30, 60, 200)})
      for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(installed.GetCheckBoxSize(frame, flags), theme.GetCheckBoxSize(frame, flags));
        const wxImage want = Drawn(theme, frame, flags, ground), got = Drawn(installed, frame, flags, ground);
        ASSERT_EQ(got.GetSize(), want.GetSize());
        // A picture blended over the ground rounds its partly covered pixels (the box's outline
        // and the mark's edges) once more than the theme drawing on the ground: those may be a
        // shade apart, no more, and no more of them than the box's outline holds.
        const Apart apart = Compare(got, want);
        const wxSize box = theme.GetCheckBoxSize(frame, flags);
        EXPECT_LE(apart.largest, 16) << "flags " << flags << " ground " << ground.GetAsString() << " time " << time;
        EXPECT_LE(apart.beyondRounding, 3 * 2 * (box.x + box.y))
            << "flags " << flags << " ground " << ground.GetAsString() << " time " << time;
      }
  frame->Destroy();
}

TEST(CheckBoxImages, DrawTreeExpandersAsTheThemeDoesOverAnyGround) {
  // The property grid's expanders: collapsed and expanded, at two sizes (the theme draws its own
  // size centred on a smaller rectangle, beyond it), the first time and again.
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "expanders");
  frame->Show();
  tarvex::gui::InstallCheckBoxImages();
  wxRendererNative& theme = wxRendererNative::GetDefault();
  wxRendererNative& installed = wxRendererNative::Get();
  auto drawn = [&](wxRendererNative& renderer, wxSize size, int flags, const wxColour& ground) {
    wxBitmap bitmap(size.x + 40, size.y + 40, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(wxBrush(ground));
      dc.Clear();
      renderer.DrawTreeItemButton(frame, dc, wxRect(wxPoint(20, 20), size), flags);
    }
    return bitmap.ConvertToImage();
  };
  for (const wxSize size : {wxSize(9, 9), wxSize(16, 16)})
    for (int flags : {0, int(wxCONTROL_EXPANDED)})
      for (const wxColour& ground : {*wxWHITE, wxColour(30, 60, 200)})
        for (int time = 0; time < 2; ++time) {
          const wxImage want = drawn(theme, size, flags, ground), got = drawn(installed, size, flags, ground);
          const Apart apart = Compare(got, want);
          EXPECT_LE(apart.largest, 16) << "size " << size.x << " flags " << flags << " time " << time;
          EXPECT_LE(apart.beyondRounding, 3 * 2 * (size.x + size.y)) << "size " << size.x << " flags " << flags;
        }
  frame->Destroy();
}
