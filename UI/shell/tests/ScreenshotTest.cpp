// Renders the main window under Xvfb and checks that the Chinese menu texts are drawn: the menu
// bar's pixels are searched for the menu titles rendered here with the same font, and a text
// that the menu bar does not hold must match clearly worse.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Gray {
  int width = 0, height = 0;
  std::vector<float> pixels;
  float At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The screen's pixels in x, y, w, h (cut to the screen), as grey levels 0..255. Works for true
// colour and for colour-map screens (xvfb-run's default screen has 8 bits).
Gray Grab(const std::string& displayName, int x, int y, int w, int h) {
  Gray image;
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return image;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attr;
  XGetWindowAttributes(display, root, &attr);
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, attr.width - x);
  h = std::min(h, attr.height - y);
  XImage* shot = w > 0 && h > 0
                     ? XGetImage(display, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap)
                     : nullptr;
  if (shot) {
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t(w) * h);
    Colormap map = DefaultColormap(display, DefaultScreen(display));
    bool trueColor = attr.visual->c_class == TrueColor;
    std::map<unsigned long, float> cache;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        unsigned long p = XGetPixel(shot, i, j);
        float grey;
        if (trueColor) {
          float r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          grey = 0.299f * r + 0.587f * g + 0.114f * b;
        } else {
          auto it = cache.find(p);
          if (it == cache.end()) {
            XColor c;
            c.pixel = p;
            XQueryColor(display, map, &c);
            grey = (0.299f * c.red + 0.587f * c.green + 0.114f * c.blue) / 257.0f;
            cache[p] = grey;
          } else {
            grey = it->second;
          }
        }
        image.pixels[size_t(j) * w + i] = grey;
      }
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return image;
}

// text in font, dark on light, cut to the ink. Empty when the font has no glyph for some
// character (the reference would be the same boxes that a missing font draws on screen).
Gray Render(const std::string& text, const std::string& font) {
  const int W = 200, H = 60;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96);
  PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, text.c_str(), -1);
  bool complete = pango_layout_get_unknown_glyphs_count(layout) == 0;
  cairo_move_to(cr, 10, 10);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  std::vector<float> full(size_t(W) * H);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      const unsigned char* p = data + j * stride + i * 4;
      float v = 0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0];
      full[size_t(j) * W + i] = v;
      if (v < 200) {
        x0 = std::min(x0, i), y0 = std::min(y0, j), x1 = std::max(x1, i), y1 = std::max(y1, j);
      }
    }
  Gray cut;
  if (complete && x1 >= x0) {
    cut.width = x1 - x0 + 1;
    cut.height = y1 - y0 + 1;
    for (int j = y0; j <= y1; ++j)
      for (int i = x0; i <= x1; ++i) cut.pixels.push_back(full[size_t(j) * W + i]);
  }
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return cut;
}

// The best normalised cross-correlation of the template anywhere in the image.
double BestMatch(const Gray& image, const Gray& tmpl) {
  if (tmpl.width == 0 || tmpl.width > image.width || tmpl.height > image.height) return -1;
  double tMean = 0;
  for (float v : tmpl.pixels) tMean += v;
  tMean /= tmpl.pixels.size();
  double tVar = 0;
  for (float v : tmpl.pixels) tVar += (v - tMean) * (v - tMean);
  double best = -1;
  for (int y = 0; y + tmpl.height <= image.height; ++y)
    for (int x = 0; x + tmpl.width <= image.width; ++x) {
      double mean = 0;
      for (int j = 0; j < tmpl.height; ++j)
        for (int i = 0; i < tmpl.width; ++i) mean += image.At(x + i, y + j);
      mean /= tmpl.pixels.size();
      double cov = 0, var = 0;
      for (int j = 0; j < tmpl.height; ++j)
        for (int i = 0; i < tmpl.width; ++i) {
          double a = image.At(x + i, y + j) - mean;
          double b = tmpl.pixels[size_t(j) * tmpl.width + i] - tMean;
          cov += a * b;
          var += a * a;
        }
      if (var > 0 && tVar > 0) best = std::max(best, cov / std::sqrt(var * tVar));
    }
  return best;
}

}  // namespace

TEST(Screenshot, ChineseMenuTextsAreDrawn) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("shot"), "dump g;waitfile $DIR/DONE;exit", {},
                  {{"DISPLAY", server.Display()}});
  ASSERT_TRUE(p.WaitForDump("g"));

  int x, y, w, h, cx, cy;
  char comma;
  std::istringstream geo(p.Value("g.geometry"));
  geo >> x >> comma >> y >> comma >> w >> comma >> h >> comma >> cx >> comma >> cy;
  ASSERT_TRUE(geo) << p.Value("g.geometry");
  ASSERT_GT(cy - y, 10) << "the menu bar lies above the client area";
  // The window paints some time after it has reported: take the menu bar until the first title
  // shows, or for at most the tests' deadline.
  std::string font = p.Value("g.font");
  Gray fileText = Render("文件", font);
  Gray menuBar;
  double file = -1;
  for (auto start = std::chrono::steady_clock::now();
       file <= 0.8 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kStateDeadlineMs);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    menuBar = Grab(server.Display(), x, y, w, cy - y);
    file = BestMatch(menuBar, fileText);
  }
  std::ofstream(p.Dir() / "DONE").put('\n');
  ASSERT_EQ(p.Wait(), 0);
  ASSERT_GT(menuBar.width, 0) << "no screen image";

  double report = BestMatch(menuBar, Render("查看", font));
  double flights = BestMatch(menuBar, Render("主题", font));
  double absent = BestMatch(menuBar, Render("声学", font));
  RecordProperty("font", font);
  EXPECT_GT(file, 0.8) << "font " << font;
  EXPECT_GT(report, 0.8);
  EXPECT_GT(flights, 0.8);
  EXPECT_LT(absent, std::min({file, report, flights}) - 0.1)
      << "a text that is not in the menu bar matches as well: " << absent;
  std::cout << "NCC 文件 " << file << " 查看 " << report << " 主题 " << flights << " 声学(absent) "
            << absent << " font " << font << "\n";
}
