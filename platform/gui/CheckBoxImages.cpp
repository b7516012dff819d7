#include "platform/gui/CheckBoxImages.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/window.h>

#include <map>
#include <tuple>

namespace tarvex::gui {
namespace {

class CheckBoxImages : public wxDelegateRendererNative {
 public:
  explicit CheckBoxImages(wxRendererNative& theme) : wxDelegateRendererNative(theme) {}

  void DrawCheckBox(wxWindow* win, wxDC& dc, const wxRect& rect, int flags) override {
    const wxBitmap* picture = Picture(win, rect.GetSize(), flags);
    if (!picture) return wxDelegateRendererNative::DrawCheckBox(win, dc, rect, flags);
    dc.DrawBitmap(*picture, rect.GetPosition(), true);
  }

  wxSize GetCheckBoxSize(wxWindow* win, int flags) override {
    // The theme measures through a style context of its own at every call as well.
    const double scale = win ? win->GetContentScaleFactor() : 1.0;
    const auto key = std::make_tuple(scale, flags);
    auto it = m_sizes.find(key);
    if (it == m_sizes.end()) it = m_sizes.emplace(key, wxDelegateRendererNative::GetCheckBoxSize(win, flags)).first;
    return it->second;
  }

 private:
  // The look of size and flags, drawn by the theme once; null where the theme is asked every
  // time (a scaled window, or a picture that could not be made).
  const wxBitmap* Picture(wxWindow* win, wxSize size, int flags) {
    if (size.x <= 0 || size.y <= 0 || size.x > 256 || size.y > 256) return nullptr;
    if (win && win->GetContentScaleFactor() != 1.0) return nullptr;
    const auto key = std::make_tuple(size.x, size.y, flags);
    auto it = m_pictures.find(key);
    if (it != m_pictures.end()) return it->second.IsOk() ? &it->second : nullptr;
    // A transparent picture the theme draws into, as it would into the window.
    wxImage clear(size);
    clear.InitAlpha();
    std::fill_n(clear.GetAlpha(), size.x * size.y, static_cast<unsigned char>(0));
    wxBitmap picture(clear, 32);
    if (picture.IsOk()) {
      wxMemoryDC dc(picture);
      if (dc.IsOk()) {
        wxDelegateRendererNative::DrawCheckBox(win, dc, wxRect(size), flags);
      } else {
        picture = wxBitmap();
      }
    }
    it = m_pictures.emplace(key, picture).first;
    return it->second.IsOk() ? &it->second : nullptr;
  }

  std::map<std::tuple<int, int, int>, wxBitmap> m_pictures;
  std::map<std::tuple<double, int>, wxSize> m_sizes;
};

}  // namespace

void InstallCheckBoxImages() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // wx settles its renderer at the first Get, dropping one set before: settled first. It
  // deletes the renderer it is handed when the application ends.
  (void)wxRendererNative::Get();
  delete wxRendererNative::Set(new CheckBoxImages(wxRendererNative::GetDefault()));
}

}  // namespace tarvex::gui
