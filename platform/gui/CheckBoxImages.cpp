#include "platform/gui/CheckBoxImages.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/window.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <map>
#include <thread>
#include <tuple>

namespace tarvex::gui {
namespace {

// The controls drawn from pictures.
enum class Look { kCheckBox, kTreeButton };

// The see-through border around a tree button's picture, where the theme may draw.
constexpr int kMargin = 16;

class CheckBoxImages : public wxDelegateRendererNative {
 public:
  explicit CheckBoxImages(wxRendererNative& theme) : wxDelegateRendererNative(theme) {}

  void DrawCheckBox(wxWindow* win, wxDC& dc, const wxRect& rect, int flags) override {
    const wxBitmap* picture = Picture(Look::kCheckBox, win, rect.GetSize(), flags);
    if (!picture) return wxDelegateRendererNative::DrawCheckBox(win, dc, rect, flags);
    dc.DrawBitmap(*picture, rect.GetPosition(), true);
  }

  // The expander of a tree's (or the property grid's) row: an icon of the theme as well, which
  // the theme draws at its own size centred on the rectangle, beyond a small one.
  void DrawTreeItemButton(wxWindow* win, wxDC& dc, const wxRect& rect, int flags) override {
    const wxBitmap* picture = Picture(Look::kTreeButton, win, rect.GetSize(), flags);
    if (!picture) return wxDelegateRendererNative::DrawTreeItemButton(win, dc, rect, flags);
    dc.DrawBitmap(*picture, rect.GetPosition() - wxPoint(kMargin, kMargin), true);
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
  const wxBitmap* Picture(Look look, wxWindow* win, wxSize size, int flags) {
    if (size.x <= 0 || size.y <= 0 || size.x > 256 || size.y > 256) return nullptr;
    if (win && win->GetContentScaleFactor() != 1.0) return nullptr;
    const auto key = std::make_tuple(look, size.x, size.y, flags);
    auto it = m_pictures.find(key);
    if (it != m_pictures.end()) return it->second.IsOk() ? &it->second : nullptr;
    // A transparent picture the theme draws into, as it would into the window.
    const int margin = look == Look::kTreeButton ? kMargin : 0;
    wxImage clear(size.x + 2 * margin, size.y + 2 * margin);
    clear.InitAlpha();
    std::fill_n(clear.GetAlpha(), clear.GetWidth() * clear.GetHeight(), static_cast<unsigned char>(0));
    wxBitmap picture(clear, 32);
    if (picture.IsOk()) {
      wxMemoryDC dc(picture);
      if (dc.IsOk()) {
        if (look == Look::kCheckBox)
          wxDelegateRendererNative::DrawCheckBox(win, dc, wxRect(size), flags);
        else
          wxDelegateRendererNative::DrawTreeItemButton(win, dc, wxRect(wxPoint(margin, margin), size), flags);
      } else {
        picture = wxBitmap();
      }
    }
    it = m_pictures.emplace(key, picture).first;
    return it->second.IsOk() ? &it->second : nullptr;
  }

  std::map<std::tuple<Look, int, int, int>, wxBitmap> m_pictures;
  std::map<std::tuple<double, int>, wxSize> m_sizes;
};

// The theme's images are SVG files. Their decoder (a module of the image library with the
// libraries it brings) is loaded by the first image decoded; a worker decodes one small image at
// start so that the first picture a command draws does not wait for that load. The program's
// end waits for the worker.
class DecoderLoad {
 public:
  DecoderLoad()
      : m_worker([] {
          static const char kImage[] =
              "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='8' height='8'/></svg>";
          GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
          if (!loader) return;
          gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(kImage), sizeof kImage - 1, nullptr);
          gdk_pixbuf_loader_close(loader, nullptr);
          g_object_unref(loader);
        }) {}
  ~DecoderLoad() {
    if (m_worker.joinable()) m_worker.join();
  }

 private:
  std::thread m_worker;
};

}  // namespace

void InstallCheckBoxImages() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  static DecoderLoad decoder;
  // wx settles its renderer at the first Get, dropping one set before: settled first. It
  // deletes the renderer it is handed when the application ends.
  (void)wxRendererNative::Get();
  delete wxRendererNative::Set(new CheckBoxImages(wxRendererNative::GetDefault()));
}

void PrepareCheckBoxImages(wxWindow* window) {
  wxRendererNative& renderer = wxRendererNative::Get();
  const wxSize size = renderer.GetCheckBoxSize(window);
  if (size.x <= 0 || size.y <= 0) return;
  wxBitmap scratch(size.x, size.y, 32);
  if (!scratch.IsOk()) return;
  wxMemoryDC dc(scratch);
  if (!dc.IsOk()) return;
  for (int flags : {0, int(wxCONTROL_CHECKED)}) renderer.DrawCheckBox(window, dc, wxRect(size), flags);
}

}  // namespace tarvex::gui
