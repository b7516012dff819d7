#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace tarvex::canvas;

namespace {

constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kRed = 0xFFFF0000;
constexpr Argb kBlue = 0xFF0000FF;
constexpr Argb kBlack = 0xFF000000;

// Pixels of `c` inside r that differ from `background`, and their bounding box.
struct Ink {
  int count = 0;
  Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
};

Ink InkOf(const Canvas& c, Argb background, Rect r = {0, 0, 1 << 20, 1 << 20}) {
  Ink ink;
  for (int y = std::max(0, r.top); y < std::min(c.Height(), r.bottom); ++y) {
    for (int x = std::max(0, r.left); x < std::min(c.Width(), r.right); ++x) {
      if (c.GetPixel(x, y) == background) continue;
      ++ink.count;
      ink.box.left = std::min(ink.box.left, x);
      ink.box.top = std::min(ink.box.top, y);
      ink.box.right = std::max(ink.box.right, x + 1);
      ink.box.bottom = std::max(ink.box.bottom, y + 1);
    }
  }
  return ink;
}

// True when p is at least half way from the background to the colour (smoothed edges of
// slanted lines leave their pixels partly covered).
bool Inked(Argb p, Argb colour, Argb background = 0xFFFFFFFF) {
  auto part = [](int pc, int cc, int bc) { return bc == cc ? 1.0 : double(pc - bc) / (cc - bc); };
  double f = std::min({part(RedOf(p), RedOf(colour), RedOf(background)),
                       part(GreenOf(p), GreenOf(colour), GreenOf(background)),
                       part(BlueOf(p), BlueOf(colour), BlueOf(background))});
  return f >= 0.5;
}

int CountInked(const Canvas& c, Argb colour, Argb background = 0xFFFFFFFF) {
  int n = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) n += Inked(c.GetPixel(x, y), colour, background);
  return n;
}

int CountColour(const Canvas& c, Argb colour) {
  int n = 0;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) n += c.GetPixel(x, y) == colour;
  return n;
}

bool SamePixels(const Canvas& a, const Canvas& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Data() + size_t(y) * a.Stride(), b.Data() + size_t(y) * b.Stride(),
                    size_t(a.Width()) * 4) != 0)
      return false;
  }
  return true;
}

// A picture with most kinds of drawing in it.
Canvas MixedPicture() {
  Canvas c(320, 200, kWhite);
  c.FillGradient(c.Bounds(), {0, 0}, 0xFFF0F8FF, {319, 199}, 0xC8F5F5DC);
  c.DrawEdge({5, 5, 300, 180}, EdgeKind::Bump);
  c.FillRectangle(0xE6000000, {10, 10, 295, 175});
  std::vector<Point> curve;
  for (int x = 10; x < 295; ++x) curve.push_back({x, 90 + (x * 37 % 61) - 30});
  c.DrawLines({0xFF4BF3A7, 1}, curve);
  c.DrawText("12:30:05 最大值 65.3dB", Font::Points("Times New Roman", 7), kWhite,
             Rect{10, 150, 295, 175}, {HAlign::Centre, VAlign::Middle});
  c.DrawText("时间段", Font::Pixels("宋体", 14), 0xFF58C858, Point{20, 20});
  return c;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

TEST(CanvasSurface, NewCanvasIsFilledAndSized) {
  Canvas c(7, 5, 0xFF123456);
  ASSERT_TRUE(c.IsValid());
  EXPECT_EQ(c.Width(), 7);
  EXPECT_EQ(c.Height(), 5);
  EXPECT_EQ(CountColour(c, 0xFF123456), 35);
  EXPECT_EQ(c.GetPixel(-1, 0), 0u);
  EXPECT_EQ(c.GetPixel(7, 0), 0u);
}

TEST(CanvasSurface, AWindowSizedCanvasMadeAfterAnotherIsLetGoHoldsOnlyItsFill) {
  // Large pictures (memory of their own) let go of and made again: the same size, smaller,
  // and half the size (where memory is not shared out), each filled whole and only with its
  // fill, see-through or opaque, with nothing of what the one before held.
  struct Case {
    int w, h;
    Argb fill;
  };
  const Case cases[] = {{1228, 697, 0xFF203040}, {1228, 697, 0x00000000}, {1100, 650, 0xFF4BF3A7},
                        {1600, 900, 0x00000000}, {800, 500, 0xFFC00010}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    {
      Canvas before(c.w, c.h, 0xFF102030);
      before.FillRectangle(0x80FF00FF, {0, 0, c.w, c.h});
    }
    Canvas next(c.w, c.h, c.fill);
    ASSERT_TRUE(next.IsValid());
    EXPECT_EQ(CountColour(next, c.fill), c.w * c.h);
    next.FillRectangle(0xFF00FF00, {0, 0, 10, 10});
    EXPECT_EQ(CountColour(next, 0xFF00FF00), 100);
  }
}

TEST(CanvasSurface, ImpossibleOrEmptySizesDrawNothingAndDoNotCrash) {
  for (auto [w, h] : {std::pair{0, 0}, {-5, 10}, {100000, 100000}}) {
    Canvas c(w, h);
    c.DrawLine({kRed, 1}, 0, 0, 10, 10);
    c.FillRectangle(kRed, {0, 0, 10, 10});
    c.DrawText("x", Font::Points("Arial", 8), kRed, Point{0, 0});
    c.DrawFocusRect({0, 0, 4, 4});
    c.PushClip({0, 0, 2, 2});
    c.PopClip();
    EXPECT_EQ(c.GetPixel(0, 0), 0u);
    EXPECT_TRUE(c.EncodePng().empty());
  }
  Canvas huge(100000, 100000);
  EXPECT_FALSE(huge.IsValid());
  EXPECT_EQ(huge.Width(), 0);
}

// ------------------------------------------------------------------------------------------------
// Lines

TEST(CanvasLines, SolidLinesCoverBothEndPointsAndNothingElse) {
  struct Case {
    Point a, b;
    int expected;
  } cases[] = {
      {{2, 5}, {17, 5}, 16},   // horizontal
      {{17, 5}, {2, 5}, 16},   // reversed
      {{4, 1}, {4, 18}, 18},   // vertical
      {{9, 9}, {9, 9}, 1},     // a point
  };
  for (const Case& k : cases) {
    Canvas c(20, 20, kWhite);
    c.DrawLine({kRed, 1}, k.a, k.b);
    EXPECT_EQ(CountColour(c, kRed), k.expected) << k.a.x << "," << k.a.y;
    EXPECT_EQ(CountColour(c, kRed) + CountColour(c, kWhite), 400);
    EXPECT_EQ(c.GetPixel(k.a.x, k.a.y), kRed);
    EXPECT_EQ(c.GetPixel(k.b.x, k.b.y), kRed);
  }
  // A slanted line has smoothed edges: its own pixels mostly in the colour, the ink close by.
  Canvas d(20, 20, kWhite);
  d.DrawLine({kRed, 1}, {3, 3}, {12, 12});
  for (int i = 3; i <= 12; ++i) EXPECT_TRUE(Inked(d.GetPixel(i, i), kRed)) << i;
  EXPECT_EQ(CountInked(d, kRed), 10);
  Rect box = InkOf(d, kWhite).box;
  EXPECT_TRUE(box.left >= 2 && box.top >= 2 && box.right <= 14 && box.bottom <= 14);
}

TEST(CanvasLines, WideLinesAreCentredOnTheirPixels) {
  for (int w : {1, 2, 3, 4}) {
    Canvas c(40, 40, kWhite);
    c.DrawLine({kBlue, double(w)}, {10, 20}, {30, 20});
    Ink ink = InkOf(c, kWhite, {15, 0, 25, 40});  // away from the caps
    EXPECT_EQ(ink.box.Height(), w) << w;
    EXPECT_TRUE(ink.box.top <= 20 && ink.box.bottom > 20) << w;
    EXPECT_LE(20 - ink.box.top, w / 2 + 0) << w;
  }
}

TEST(CanvasLines, DashedAndDottedPatterns) {
  auto row = [](PenStyle style) {
    Canvas c(24, 3, kWhite);
    c.DrawLine({kBlack, 1, style}, {0, 1}, {23, 1});
    std::string s;
    for (int x = 0; x < 24; ++x) s += c.GetPixel(x, 1) == kBlack ? '#' : '.';
    return s;
  };
  EXPECT_EQ(row(PenStyle::Solid), "########################");
  EXPECT_EQ(row(PenStyle::Dash), "###.###.###.###.###.###.");
  EXPECT_EQ(row(PenStyle::Dot), "#.#.#.#.#.#.#.#.#.#.#.#.");

  // Slanted and closed outlines keep their pattern along the whole length.
  Canvas d(40, 40, kWhite);
  d.DrawLine({kBlack, 1, PenStyle::Dash}, {0, 0}, {39, 39});
  int on = 0;
  for (int i = 0; i < 40; ++i) on += Inked(d.GetPixel(i, i), kBlack);
  EXPECT_GT(on, 20);
  EXPECT_LT(on, 36);
  EXPECT_GT(InkOf(d, kWhite, {30, 30, 40, 40}).count, 4);
  EXPECT_EQ(CountInked(d, kBlack), on);

  Canvas r(40, 40, kWhite);
  r.DrawRectangle({kBlack, 1, PenStyle::Dot}, {5, 5, 35, 35});
  EXPECT_EQ(InkOf(r, kWhite).box, (Rect{5, 5, 35, 35}));
  EXPECT_NEAR(CountColour(r, kBlack), 4 * 29 / 2, 4);
}

TEST(CanvasLines, PolylineSegmentsAndBeziersPassThroughTheirPoints) {
  Canvas c(100, 60, kWhite);
  const Point poly[] = {{5, 50}, {30, 10}, {60, 40}, {95, 5}};
  c.DrawLines({kRed, 1}, poly);
  for (Point p : poly) EXPECT_TRUE(Inked(c.GetPixel(p.x, p.y), kRed));
  EXPECT_TRUE(Inked(c.GetPixel(45, 25), kRed));  // on the middle segment (30,10)-(60,40)
  EXPECT_FALSE(Inked(c.GetPixel(45, 40), kRed));

  // Long polylines: every vertex of an opaque sawtooth is drawn; a translucent line is blended
  // once everywhere, also where its pieces meet.
  Canvas saw(420, 40, kWhite);
  std::vector<Point> teeth;
  for (int i = 0; i < 200; ++i) teeth.push_back({5 + 2 * i, i % 2 ? 30 : 10});
  saw.DrawLines({kRed, 1}, teeth);
  for (Point p : teeth) EXPECT_TRUE(Inked(saw.GetPixel(p.x, p.y), kRed)) << p.x;
  Canvas flat(420, 3, kWhite);
  std::vector<Point> row;
  for (int x = 0; x < 420; x += 3) row.push_back({x, 1});
  flat.DrawLines({0x80000000, 1}, row);
  const Argb first = flat.GetPixel(0, 1);
  EXPECT_NE(first, kWhite);
  for (int x = 0; x < 418; ++x) ASSERT_EQ(flat.GetPixel(x, 1), first) << x;

  Canvas s(50, 50, kWhite);
  const Point segs[] = {{5, 5}, {5, 20}, {10, 30}, {40, 30}};
  s.DrawSegments({kBlue, 1}, segs);
  EXPECT_EQ(CountColour(s, kBlue), 16 + 31);
  EXPECT_EQ(s.GetPixel(7, 25), kWhite);  // no joint between the segments

  Canvas b(100, 100, kWhite);
  // One symmetric arch: from (10,90) to (90,90), apex at t = 0.5: y = 90 - 0.75 * 80 = 30.
  const Point bez[] = {{10, 90}, {10, 10}, {90, 10}, {90, 90}, {0, 0}};
  b.DrawBeziers({kBlue, 1}, bez);  // the surplus point is ignored
  EXPECT_TRUE(Inked(b.GetPixel(10, 90), kBlue));
  EXPECT_TRUE(Inked(b.GetPixel(90, 90), kBlue));
  Ink top = InkOf(b, kWhite, {45, 0, 56, 100});
  EXPECT_NEAR(top.box.top, 30, 1);
  EXPECT_EQ(b.GetPixel(1, 1), kWhite);
}

TEST(CanvasLines, PolygonOutlineAndFill) {
  const Point tri[] = {{10, 10}, {50, 10}, {10, 50}};
  Canvas c(60, 60, kWhite);
  c.FillPolygon(kRed, tri);
  EXPECT_EQ(c.GetPixel(20, 20), kRed);
  EXPECT_EQ(c.GetPixel(45, 45), kWhite);
  c.DrawPolygon({kBlue, 1}, tri);
  EXPECT_TRUE(Inked(c.GetPixel(30, 30), kBlue, kRed));  // on the hypotenuse
  EXPECT_EQ(c.GetPixel(10, 30), kBlue);  // on the closing edge back to the start
  EXPECT_EQ(c.GetPixel(20, 20), kRed);
}

TEST(CanvasLines, EllipsesFitTheirRectangle) {
  Canvas f(40, 40, kWhite);
  f.FillEllipse(kRed, {10, 10, 31, 31});
  EXPECT_EQ(f.GetPixel(20, 20), kRed);
  EXPECT_TRUE(Inked(f.GetPixel(20, 10), kRed));
  EXPECT_TRUE(Inked(f.GetPixel(30, 20), kRed));
  EXPECT_EQ(f.GetPixel(11, 11), kWhite);  // outside the circle, inside the square
  Rect fb = InkOf(f, kWhite).box;
  EXPECT_TRUE(fb.left >= 10 && fb.top >= 10 && fb.right <= 31 && fb.bottom <= 31);

  Canvas o(40, 40, kWhite);
  o.DrawEllipse({kBlack, 1}, {10, 10, 31, 31});
  EXPECT_EQ(o.GetPixel(20, 20), kWhite);
  for (Point p : {Point{20, 10}, Point{20, 30}, Point{10, 20}, Point{30, 20}})
    EXPECT_TRUE(Inked(o.GetPixel(p.x, p.y), kBlack)) << p.x << "," << p.y;
  Rect ob = InkOf(o, kWhite).box;
  EXPECT_TRUE(ob.left >= 10 && ob.top >= 10 && ob.right <= 31 && ob.bottom <= 31);
}

// ------------------------------------------------------------------------------------------------
// Rectangles, alpha and gradients

TEST(CanvasFill, RectangleFillAndOutlineCoverExactlyTheirPixels) {
  Canvas c(30, 30, kWhite);
  c.FillRectangle(kRed, {5, 6, 15, 20});
  Ink ink = InkOf(c, kWhite);
  EXPECT_EQ(ink.box, (Rect{5, 6, 15, 20}));
  EXPECT_EQ(ink.count, 10 * 14);

  Canvas o(30, 30, kWhite);
  o.DrawRectangle({kBlue, 1}, {5, 6, 15, 20});
  EXPECT_EQ(InkOf(o, kWhite).box, (Rect{5, 6, 15, 20}));
  EXPECT_EQ(CountColour(o, kBlue), 2 * 10 + 2 * 12);
  EXPECT_EQ(o.GetPixel(10, 10), kWhite);

  Canvas w(30, 30, kWhite);
  w.DrawRectangle({kBlue, 2}, {5, 6, 15, 20});
  EXPECT_EQ(InkOf(w, kWhite).box, (Rect{5, 6, 15, 20}));
  EXPECT_EQ(w.GetPixel(6, 10), kBlue);
  EXPECT_EQ(w.GetPixel(7, 10), kWhite);
}

TEST(CanvasFill, AlphaBlendsOverWhatIsThere) {
  Canvas c(10, 10, kWhite);
  c.FillRectangle(0x80FF0000, {0, 0, 10, 10});  // half red over white
  Argb p = c.GetPixel(5, 5);
  EXPECT_EQ(AlphaOf(p), 0xFF);
  EXPECT_EQ(RedOf(p), 0xFF);
  EXPECT_NEAR(GreenOf(p), 127, 1);
  EXPECT_NEAR(BlueOf(p), 127, 1);

  c.FillRectangle(0xE6000000, {0, 0, 5, 10});  // 90 % black
  EXPECT_NEAR(RedOf(c.GetPixel(2, 2)), 25, 1);
  EXPECT_NEAR(GreenOf(c.GetPixel(2, 2)), 13, 1);

  c.DrawLine({0x3200FF00, 1}, {0, 8}, {9, 8});  // the faint grid green over half red
  Argb g = c.GetPixel(7, 8);
  EXPECT_NEAR(GreenOf(g), (0xFF * 0x32 + 127 * (255 - 0x32)) / 255, 1);
  EXPECT_NEAR(RedOf(g), 0xFF * (255 - 0x32) / 255, 1);

  Canvas t(4, 4, 0);  // a transparent canvas keeps the colour it was given
  t.FillRectangle(0x80FF0000, {0, 0, 4, 4});
  EXPECT_EQ(t.GetPixel(1, 1), 0x80FF0000);
}

// Column spans are the pixels that a one-pixel solid pen strokes from top to bottom: the same
// pixels and, over any ground, the same colour within one step of 255 per channel (the
// stroker's and the spans' rounding of a translucent blend), clip respected. A span of one
// pixel is that pixel, as a line without length is a dot (the stroker leaves a segment
// without length out where it has others with it).
TEST(CanvasFill, ColumnSpansMatchStrokedColumns) {
  struct Case {
    const char* what;
    Argb colour;
  };
  for (const Case& c : {Case{"opaque", 0xFF4BF3A7u}, Case{"translucent", 0x781E34E1u},
                        Case{"faint", 0x28CC66FFu}}) {
    SCOPED_TRACE(c.what);
    Canvas stroked(120, 90, kWhite), filled(120, 90, kWhite);
    for (Canvas* dc : {&stroked, &filled}) {
      dc->FillGradient(dc->Bounds(), {0, 0}, 0xFF102030, {119, 89}, 0x80F0E0D0);
      dc->PushClip({10, 12, 100, 80});
    }
    std::vector<ColumnSpan> spans;
    std::vector<Point> ends;
    for (int x = 0; x < 115; ++x) {
      // Long and single-pixel spans, upside down ones, some leaving the clip or the canvas.
      const int top = (x * 37) % 97 - 5;
      const int bottom = x % 7 == 0 ? top : (x * 53) % 101 - 3;
      spans.push_back({x, top, bottom});
      if (top == bottom) {
        stroked.DrawLine(Pen{c.colour, 1.0}, x, top, x, bottom);
        continue;
      }
      ends.push_back({x, top});
      ends.push_back({x, bottom});
    }
    stroked.DrawSegments(Pen{c.colour, 1.0}, ends);
    filled.FillColumnSpans(c.colour, spans);
    int worst = 0;
    std::string where;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        const Argb a = stroked.GetPixel(x, y), b = filled.GetPixel(x, y);
        for (int shift = 0; shift < 32; shift += 8) {
          const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
          if (d > worst) where = std::to_string(x) + "," + std::to_string(y);
          worst = std::max(worst, d);
        }
      }
    EXPECT_LE(worst, 1) << "at " << where;
    // Outside the clip nothing was drawn.
    Canvas ground(120, 90, kWhite);
    ground.FillGradient(ground.Bounds(), {0, 0}, 0xFF102030, {119, 89}, 0x80F0E0D0);
    for (int x = 0; x < 120; ++x) {
      EXPECT_EQ(filled.GetPixel(x, 5), ground.GetPixel(x, 5));
      EXPECT_EQ(filled.GetPixel(x, 85), ground.GetPixel(x, 85));
    }
  }
}

// Spans filled together give exactly the pixels of the same spans filled one by one: runs of
// neighbouring columns (filled eight or four at a time where they share rows), columns listed twice,
// gaps, upside-down and single-pixel spans, spans leaving the clip, in opaque and translucent
// colours over a varied ground.
TEST(CanvasFill, ColumnSpansTogetherEqualSpansOneByOne) {
  for (const Argb colour : {0xFF4BF3A7u, 0x781E34E1u, 0x28CC66FFu, 0x01FFFFFFu, 0xFEFF0000u}) {
    SCOPED_TRACE(colour);
    Canvas together(140, 100, kWhite), alone(140, 100, kWhite);
    for (Canvas* dc : {&together, &alone}) {
      dc->FillGradient(dc->Bounds(), {0, 0}, 0xFF102030, {139, 99}, 0x80F0E0D0);
      dc->PushClip({6, 8, 131, 90});
    }
    std::vector<ColumnSpan> spans;
    for (int x = 0; x < 140; ++x) {
      if (x % 23 == 5) continue;  // a gap in the run of columns
      const int top = 40 + int(30 * std::sin(x * 0.21)) - (x % 11 == 0 ? 50 : 0);
      const int bottom = x % 9 == 0 ? top : top + 3 + (x * 7) % 29;
      spans.push_back(x % 2 ? ColumnSpan{x, top, bottom} : ColumnSpan{x, bottom, top});
      if (x % 13 == 0) spans.push_back({x, top + 2, top + 2});  // the column again
      if (x % 17 == 0) spans.push_back({x - 1, bottom, bottom + 4});  // back into the previous one
    }
    together.FillColumnSpans(colour, spans);
    for (const ColumnSpan& s : spans) alone.FillColumnSpans(colour, std::span<const ColumnSpan>(&s, 1));
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 140; ++x) ASSERT_EQ(together.GetPixel(x, y), alone.GetPixel(x, y)) << x << "," << y;
  }
}

// Thin lines drawn without the stroker against the same lines stroked one by one with a
// one-pixel pen: a polyline of a level curve in point mode (steep and shallow pieces, pieces
// leaving the clip and the canvas, upright and flat pieces, dots, two colours taking turns) in
// opaque, translucent and faint colours over a varied ground. Upright and flat pieces and dots
// cover whole pixels as the stroker's do; slanted pieces get their exact covered area where the
// stroker samples it, so smoothed edge pixels differ by a few levels: here at most 8 in a
// channel, in under 2 % of the pixels (15 at worst over thousands of random pieces in black on
// white). No pixel the stroker inks clearly is left out, and nothing is drawn outside the clip.
TEST(CanvasLines, ThinLinesMatchLinesStrokedOneByOne) {
  for (const Argb colour : {0xFF4BF3A7u, 0x781E34E1u, 0x28CC66FFu}) {
    SCOPED_TRACE(colour);
    Canvas stroked(240, 160, kWhite), thin(240, 160, kWhite);
    for (Canvas* dc : {&stroked, &thin}) {
      dc->FillGradient(dc->Bounds(), {0, 0}, 0xFF102030, {239, 159}, 0x80F0E0D0);
      dc->PushClip({8, 10, 230, 150});
    }
    std::vector<ThinLine> lines;
    Point at{2, 60};
    for (int i = 1; i < 120; ++i) {
      const int step = i % 23 == 0 ? 0 : i % 5 == 0 ? 6 + (i * 11) % 9 : 1 + (i * 7) % 3;
      Point next{at.x + step, 80 + int(60 * std::sin(i * 0.13)) + (i * 13) % 9 - 4 - (i % 31 == 0 ? 90 : 0)};
      if (i % 17 == 0) next.y = at.y;
      if (i % 29 == 0) next = at;
      lines.push_back({at, next, i % 11 < 3 ? 0xFF825742u : colour});
      at = next;
    }
    for (const ThinLine& l : lines) stroked.DrawLine(Pen{l.colour, 1.0}, l.a, l.b);
    thin.DrawThinLines(lines);
    int worst = 0, differing = 0, missed = 0;
    std::string worstAt, outside;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) {
        const Argb a = stroked.GetPixel(x, y), b = thin.GetPixel(x, y);
        if (a == b) continue;
        ++differing;
        const std::string here = std::to_string(x) + "," + std::to_string(y);
        if (x < 8 || x >= 230 || y < 10 || y >= 150) outside += " " + here;
        for (int shift = 0; shift < 32; shift += 8) {
          const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
          if (d > worst) worstAt = here;
          worst = std::max(worst, d);
        }
      }
    // Pixels inked at half strength or more by the strokes are inked by the thin lines too.
    Canvas ground(240, 160, kWhite);
    ground.FillGradient(ground.Bounds(), {0, 0}, 0xFF102030, {239, 159}, 0x80F0E0D0);
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) {
        const Argb g = ground.GetPixel(x, y), a = stroked.GetPixel(x, y), b = thin.GetPixel(x, y);
        int far = 0, thinFar = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          far = std::max(far, std::abs(int((a >> shift) & 0xFF) - int((g >> shift) & 0xFF)));
          thinFar = std::max(thinFar, std::abs(int((b >> shift) & 0xFF) - int((g >> shift) & 0xFF)));
        }
        if (far >= 24 && thinFar == 0) ++missed;
      }
    std::printf("thin lines, colour %08X: %d of %d pixels differ, largest channel difference %d\n", colour,
                differing, 240 * 160, worst);
    EXPECT_LE(worst, 10) << "at " << worstAt;
    EXPECT_LE(differing, 240 * 160 / 40);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(outside, "") << "drawn outside the clip";
  }
}

// A pixel copy into a canvas of the same size gives the same pixels; other sizes copy nothing.
TEST(CanvasBlit, PixelCopyBetweenCanvasesOfOneSize) {
  const Canvas picture = MixedPicture();
  Canvas copy(320, 200, kBlack);
  ASSERT_TRUE(copy.CopyPixelsFrom(picture));
  EXPECT_TRUE(SamePixels(copy, picture));
  copy.FillRectangle(kRed, {0, 0, 10, 10});  // drawing on the copy goes on as usual
  EXPECT_EQ(copy.GetPixel(5, 5), kRed);
  Canvas other(321, 200, kBlack);
  EXPECT_FALSE(other.CopyPixelsFrom(picture));
  EXPECT_EQ(other.GetPixel(5, 5), kBlack);
}

// A window-sized picture (held in memory of its own) draws, copies and clones as a small one.
TEST(CanvasBlit, AWindowSizedPictureDrawsCopiesAndClones) {
  Canvas big(1600, 1000, kBlack);
  ASSERT_TRUE(big.IsValid());
  EXPECT_EQ(CountColour(big, kBlack), 1600 * 1000);
  big.FillRectangle(kRed, {1500, 900, 1600, 1000});
  big.DrawLine({kWhite, 1}, 0, 0, 799, 499);
  const Canvas clone = big.Clone();
  EXPECT_TRUE(SamePixels(clone, big));
  Canvas copy(1600, 1000, kWhite);
  ASSERT_TRUE(copy.CopyPixelsFrom(big));
  EXPECT_TRUE(SamePixels(copy, big));
  EXPECT_EQ(copy.GetPixel(1599, 999), kRed);
  EXPECT_EQ(CountColour(copy, kRed), 100 * 100);
}

TEST(CanvasFill, LinearAndDiagonalGradientsRunBetweenTheirEndColours) {
  Canvas h(101, 4, kWhite);
  h.FillGradient(h.Bounds(), {0, 0}, kBlack, {100, 0}, kWhite);
  EXPECT_NEAR(RedOf(h.GetPixel(0, 2)), 0, 2);
  EXPECT_NEAR(RedOf(h.GetPixel(100, 2)), 255, 2);
  EXPECT_NEAR(RedOf(h.GetPixel(50, 2)), 128, 3);
  EXPECT_EQ(h.GetPixel(50, 0), h.GetPixel(50, 3));  // constant across the direction

  const GradientStop bar[] = {{0, 0xB4FF0000}, {0.5, 0xB4FFFFFF}, {1, 0xB4FF0000}};
  Canvas s(101, 4, kBlack);
  s.FillGradient(s.Bounds(), {0, 0}, {100, 0}, bar);
  EXPECT_NEAR(GreenOf(s.GetPixel(50, 1)), 0xB4, 3);
  EXPECT_NEAR(GreenOf(s.GetPixel(0, 1)), 0, 2);
  EXPECT_NEAR(RedOf(s.GetPixel(100, 1)), 0xB4, 3);

  Canvas d(100, 100, kWhite);
  d.FillGradient(d.Bounds(), {0, 0}, kBlack, {99, 99}, kRed);
  EXPECT_NEAR(RedOf(d.GetPixel(0, 0)), 0, 3);
  EXPECT_NEAR(RedOf(d.GetPixel(99, 99)), 255, 3);
  // Along the other diagonal the colour is the middle one everywhere.
  EXPECT_NEAR(RedOf(d.GetPixel(99, 0)), 128, 4);
  EXPECT_NEAR(RedOf(d.GetPixel(0, 99)), 128, 4);
}

// ------------------------------------------------------------------------------------------------
// 3-D frames

TEST(CanvasFrames, EdgesAndThreeDRectangles) {
  Canvas c(40, 40, 0xFF808080);
  c.Draw3dRect({5, 5, 20, 20}, kRed, kBlue);
  EXPECT_EQ(c.GetPixel(5, 5), kRed);
  EXPECT_EQ(c.GetPixel(18, 5), kRed);
  EXPECT_EQ(c.GetPixel(19, 5), kBlue);   // the top-right corner belongs to the right side
  EXPECT_EQ(c.GetPixel(5, 19), kBlue);   // the bottom-left corner belongs to the bottom side
  EXPECT_EQ(c.GetPixel(19, 19), kBlue);
  EXPECT_EQ(c.GetPixel(10, 10), 0xFF808080);

  // Each kind is two lines; raised is light at the top-left, sunken dark; etched and bump are
  // their mixtures and differ from each other.
  auto sample = [](EdgeKind k) {
    Canvas e(20, 20, 0xFF808080);
    e.DrawEdge({2, 2, 18, 18}, k);
    EXPECT_EQ(e.GetPixel(4, 10), 0xFF808080);
    EXPECT_EQ(e.GetPixel(10, 10), 0xFF808080);
    return std::array<Argb, 4>{e.GetPixel(2, 10), e.GetPixel(3, 10), e.GetPixel(17, 10),
                               e.GetPixel(16, 10)};
  };
  auto raised = sample(EdgeKind::Raised), sunken = sample(EdgeKind::Sunken);
  auto etched = sample(EdgeKind::Etched), bump = sample(EdgeKind::Bump);
  EXPECT_GT(RedOf(raised[0]), RedOf(raised[2]));
  EXPECT_LT(RedOf(sunken[0]), RedOf(sunken[2]));
  EXPECT_EQ(etched[0], sunken[0]);  // outer line sunken
  EXPECT_EQ(etched[1], raised[1]);  // inner line raised
  EXPECT_EQ(bump[0], raised[0]);
  EXPECT_EQ(bump[1], sunken[1]);
  EXPECT_NE(etched, bump);
}

// ------------------------------------------------------------------------------------------------
// Clipping

TEST(CanvasClip, DrawingStaysInsideNestedClipsUntilPopped) {
  Canvas c(50, 50, kWhite);
  c.PushClip({10, 10, 40, 40});
  c.PushClip({0, 20, 30, 50});  // intersected: 10..30 x 20..40
  c.FillRectangle(kRed, c.Bounds());
  c.DrawLine({kBlue, 1}, {0, 35}, {49, 35});
  c.DrawText("剪切", Font::Pixels("黑体", 40), kBlue, Point{0, 0});
  EXPECT_EQ(InkOf(c, kWhite).box, (Rect{10, 20, 30, 40}));
  c.PopClip();
  c.FillRectangle(kRed, c.Bounds());
  EXPECT_EQ(InkOf(c, kWhite).box, (Rect{10, 10, 40, 40}));
  c.PopClip();
  c.PopClip();  // one too many does nothing
  c.FillRectangle(kRed, {0, 0, 2, 2});
  EXPECT_EQ(c.GetPixel(0, 0), kRed);
}

TEST(CanvasClip, ClearAndFocusRectRespectTheClip) {
  Canvas c(20, 20, kWhite);
  c.PushClip({0, 0, 10, 20});
  c.Clear(kRed);
  c.DrawFocusRect({0, 0, 20, 20});
  c.PopClip();
  EXPECT_EQ(c.GetPixel(15, 5), kWhite);
  EXPECT_EQ(c.GetPixel(19, 0), kWhite);  // on the frame, outside the clip
  EXPECT_EQ(c.GetPixel(5, 5), kRed);
}

// ------------------------------------------------------------------------------------------------
// Focus rectangle

TEST(CanvasOverlay, FocusRectInvertsADottedFrameAndUndoesItself) {
  Canvas c(30, 30, kWhite);
  c.FillRectangle(0xFF204060, {0, 0, 15, 30});
  Canvas before = c.Clone();
  c.DrawFocusRect({2, 2, 28, 28});
  EXPECT_EQ(c.GetPixel(2, 2), 0xFFDFBF9F);  // 0x204060 inverted
  EXPECT_EQ(c.GetPixel(3, 2), 0xFF204060);  // every other pixel kept
  EXPECT_EQ(c.GetPixel(20, 2), kBlack);     // white inverted
  EXPECT_EQ(c.GetPixel(21, 2), kWhite);
  EXPECT_EQ(c.GetPixel(10, 10), before.GetPixel(10, 10));
  int changed = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) changed += c.GetPixel(x, y) != before.GetPixel(x, y);
  EXPECT_EQ(changed, (2 * 26 + 2 * 24) / 2);
  c.DrawFocusRect({2, 2, 28, 28});
  EXPECT_TRUE(SamePixels(c, before));
}

// ------------------------------------------------------------------------------------------------
// Copies between canvases

TEST(CanvasBlit, CopiesRegionsWithOffsetsAndClipping) {
  Canvas src(20, 20, 0);  // transparent
  src.FillRectangle(kRed, {0, 0, 10, 10});
  src.FillRectangle(0x400000FF, {10, 10, 20, 20});

  Canvas dst(30, 30, kBlack);
  dst.Blit(5, 7, src, Rect{5, 5, 15, 15});
  EXPECT_EQ(dst.GetPixel(5, 7), kRed);           // src (5,5)
  EXPECT_EQ(dst.GetPixel(9, 11), kRed);          // src (9,9)
  EXPECT_EQ(dst.GetPixel(10, 7), 0u);            // src (10,5): copied transparent
  EXPECT_EQ(dst.GetPixel(12, 14), 0x400000FF);   // copy keeps alpha
  EXPECT_EQ(dst.GetPixel(4, 7), kBlack);
  EXPECT_EQ(dst.GetPixel(15, 17), kBlack);       // one past the region

  // A source rectangle reaching outside the source copies only its inside part, in place.
  Canvas d2(30, 30, kBlack);
  d2.Blit(10, 10, src, Rect{-5, -5, 5, 5});
  EXPECT_EQ(InkOf(d2, kBlack).box, (Rect{15, 15, 20, 20}));
  EXPECT_EQ(CountColour(d2, kRed), 25);

  // Blending draws by alpha; the destination's clip holds.
  Canvas d3(20, 20, kWhite);
  d3.PushClip({0, 0, 15, 20});
  d3.Blit(0, 0, src, BlitMode::Blend);
  d3.PopClip();
  EXPECT_NEAR(RedOf(d3.GetPixel(12, 12)), 0xBF, 1);
  EXPECT_EQ(d3.GetPixel(17, 17), kWhite);

  // Copying a canvas onto itself with overlap moves the pixels.
  Canvas self(10, 1, kWhite);
  self.FillRectangle(kRed, {0, 0, 3, 1});
  self.Blit(2, 0, self, Rect{0, 0, 8, 1});
  std::string row;
  for (int x = 0; x < 10; ++x) row += self.GetPixel(x, 0) == kRed ? 'r' : '.';
  EXPECT_EQ(row, "rrrrr.....");
}

// ------------------------------------------------------------------------------------------------
// Text

TEST(CanvasText, FacesMapToInstalledFontsInOneTable) {
  EXPECT_EQ(MapFontFace("Times New Roman").rfind("DejaVu Serif", 0), 0u);
  EXPECT_EQ(MapFontFace("times new roman"), MapFontFace("Times New Roman"));
  EXPECT_EQ(MapFontFace("Arial").rfind("DejaVu Sans", 0), 0u);
  EXPECT_EQ(MapFontFace("宋体").rfind("WenQuanYi Zen Hei", 0), 0u);
  EXPECT_EQ(MapFontFace("黑体").rfind("WenQuanYi Zen Hei", 0), 0u);
  for (const char* face : {"Tahoma", "System", "No Such Face"})
    EXPECT_NE(MapFontFace(face).find("WenQuanYi Zen Hei"), std::string::npos) << face;
}

TEST(CanvasText, TextIsDrawnInItsColourAndMeasured) {
  struct Case {
    const char* text;
    Font font;
  } cases[] = {
      {"12:30:05", Font::Points("Times New Roman", 7)},
      {"65.3dB", Font::Pixels("Times New Roman", 13)},
      {"88k8Hz", Font::Points("Arial", 8)},
      {"最大值", Font::Pixels("宋体", 14)},
      {"时间段 1/3OCT频谱分析", Font::Pixels("Times New Roman", 18, true)},
      {"= 65.3dB", Font::Points("System", 14)},
      {"Tahoma", Font::Points("Tahoma", 9)},
  };
  for (const Case& k : cases) {
    TextSize size = Canvas::MeasureText(k.text, k.font);
    EXPECT_GT(size.width, 0) << k.text;
    EXPECT_GT(size.height, 0) << k.text;
    Canvas c(400, 60, kBlack);
    c.DrawText(k.text, k.font, 0xFF58C858, Point{10, 10});
    Ink ink = InkOf(c, kBlack);
    EXPECT_GT(ink.count, 10) << k.text;
    // Glyph pixels are the colour, fully or partly covering the black.
    int coloured = 0;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        Argb p = c.GetPixel(x, y);
        coloured += GreenOf(p) > 0x80 && GreenOf(p) > RedOf(p) + 0x30 && RedOf(p) == BlueOf(p);
      }
    EXPECT_GT(coloured, 5) << k.text;
    // The ink lies inside the measured extent at the point.
    EXPECT_GE(ink.box.left, 10 - 1) << k.text;
    EXPECT_GE(ink.box.top, 10) << k.text;
    EXPECT_LE(ink.box.right, 10 + size.width + 2) << k.text;
    EXPECT_LE(ink.box.bottom, 10 + size.height + 1) << k.text;
  }
  // Larger fonts and longer texts measure larger; empty text measures 0.
  EXPECT_GT(Canvas::MeasureText("100", Font::Pixels("Arial", 20)).width,
            Canvas::MeasureText("100", Font::Pixels("Arial", 10)).width);
  EXPECT_GT(Canvas::MeasureText("1000", Font::Pixels("Arial", 10)).width,
            Canvas::MeasureText("100", Font::Pixels("Arial", 10)).width);
  EXPECT_EQ(Canvas::MeasureText("", Font::Pixels("Arial", 10)).width, 0);
  // Chinese text is drawn with real glyphs: wider than a Latin letter, and each character differs.
  Font song = Font::Pixels("宋体", 20);
  EXPECT_GT(Canvas::MeasureText("频谱", song).width, 2 * Canvas::MeasureText("i", song).width);
  Canvas a(60, 40, kWhite), b(60, 40, kWhite);
  a.DrawText("频", song, kBlack, Point{5, 5});
  b.DrawText("谱", song, kBlack, Point{5, 5});
  EXPECT_GT(InkOf(a, kWhite).count, 20);
  EXPECT_FALSE(SamePixels(a, b));
  // Serif and sans faces are different fonts.
  Canvas serif(200, 40, kWhite), sans(200, 40, kWhite);
  serif.DrawText("Hamburg 1/3", Font::Pixels("Times New Roman", 20), kBlack, Point{5, 5});
  sans.DrawText("Hamburg 1/3", Font::Pixels("Arial", 20), kBlack, Point{5, 5});
  EXPECT_FALSE(SamePixels(serif, sans));
  // Bytes that are not UTF-8 are drawn as replacement characters, not dropped.
  const std::string broken = "ab\xff\xfe";
  EXPECT_GT(Canvas::MeasureText(broken, song).width, Canvas::MeasureText("ab", song).width);
  Canvas r(100, 40, kWhite);
  r.DrawText(broken, song, kBlack, Point{2, 2});
  EXPECT_GT(InkOf(r, kWhite).box.right, 2 + Canvas::MeasureText("ab", song).width);
}

TEST(CanvasText, AlignmentInABox) {
  const Font f = Font::Points("Times New Roman", 7);
  const Rect box{100, 20, 300, 80};
  auto inkOf = [&](HAlign h, VAlign v) {
    Canvas c(400, 100, kBlack);
    c.DrawText("-35", f, kWhite, box, {h, v});
    return InkOf(c, kBlack).box;
  };
  Rect lt = inkOf(HAlign::Left, VAlign::Top);
  Rect cm = inkOf(HAlign::Centre, VAlign::Middle);
  Rect rb = inkOf(HAlign::Right, VAlign::Bottom);
  EXPECT_NEAR(lt.left, 100, 2);
  EXPECT_NEAR(lt.top, 20, 4);
  EXPECT_NEAR((cm.left + cm.right) / 2, 200, 2);
  EXPECT_NEAR((cm.top + cm.bottom) / 2, 50, 3);
  EXPECT_NEAR(rb.right, 300, 2);
  EXPECT_NEAR(rb.bottom, 80, 4);

  // One character per line, centred: the lines stack downwards around the box's middle.
  Canvas v(60, 200, kBlack);
  v.DrawText("通\n道\n一", Font::Pixels("Times New Roman", 15), kWhite, Rect{15, 0, 45, 200},
             {HAlign::Centre, VAlign::Middle});
  Rect vb = InkOf(v, kBlack).box;
  EXPECT_GT(vb.Height(), 3 * 12);
  EXPECT_LT(vb.Width(), 20);
  EXPECT_NEAR((vb.top + vb.bottom) / 2, 100, 4);

  // Clipped to the box unless told otherwise; a background fills the text's extent.
  Canvas clip(200, 40, kBlack);
  clip.DrawText("a long label text", f, kWhite, Rect{50, 5, 70, 35}, {HAlign::Centre, VAlign::Middle});
  Rect cb = InkOf(clip, kBlack).box;
  EXPECT_GE(cb.left, 50);
  EXPECT_LE(cb.right, 70);
  Canvas noclip(200, 40, kBlack);
  noclip.DrawText("a long label text", f, kWhite, Rect{50, 5, 70, 35},
                  {HAlign::Centre, VAlign::Middle, false});
  EXPECT_LT(InkOf(noclip, kBlack).box.left, 50);
  Canvas bg(200, 40, kBlack);
  bg.DrawText("20", f, kWhite, Rect{10, 5, 100, 35},
              {HAlign::Left, VAlign::Top, true, false, kRed});
  EXPECT_GT(CountColour(bg, kRed), 20);
}

TEST(CanvasText, WrappedTextBreaksAtTheBoxWidth) {
  const Font f = Font::Pixels("Arial", 12);
  Canvas c(300, 200, kWhite);
  const char* text = "one two three four five six seven eight nine ten";
  c.DrawText(text, f, kBlack, Rect{10, 10, 90, 190}, {HAlign::Left, VAlign::Top, true, true});
  Rect b = InkOf(c, kWhite).box;
  EXPECT_LE(b.right, 90);
  EXPECT_GT(b.Height(), 3 * Canvas::MeasureText("one", f).height);
}

// ------------------------------------------------------------------------------------------------
// PNG and raw pixels

TEST(CanvasPng, RoundTripThroughBytesAndFiles) {
  Canvas c = MixedPicture();
  c.FillRectangle(0x00000000, {0, 0, 1, 1});
  Canvas t(4, 4, 0);
  t.FillRectangle(0x80FF0000, {0, 0, 2, 4});

  for (const Canvas* pic : {&c, &t}) {
    std::vector<std::uint8_t> png = pic->EncodePng();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    std::optional<Canvas> back = Canvas::DecodePng(png);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SamePixels(*pic, *back));
  }

  auto file = std::filesystem::temp_directory_path() /
              ("canvas-test-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(c.SavePng(file));
  std::optional<Canvas> loaded = Canvas::LoadPng(file);
  std::filesystem::remove(file);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(SamePixels(c, *loaded));

  const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(Canvas::DecodePng(junk));
  EXPECT_FALSE(Canvas::DecodePng({}));
  EXPECT_FALSE(Canvas::LoadPng(file));
  EXPECT_FALSE(c.SavePng(file / "no-such-dir" / "x.png"));
}

TEST(CanvasPng, RawRowsArePremultipliedArgb) {
  Canvas c(3, 2, 0);
  c.FillRectangle(0x80FF0000, {1, 1, 2, 2});
  const auto* row = reinterpret_cast<const std::uint32_t*>(c.Data() + c.Stride());
  EXPECT_EQ(row[1] >> 24, 0x80u);
  EXPECT_NEAR(int((row[1] >> 16) & 0xFF), 0x80, 1);
  EXPECT_EQ(row[0], 0u);
  EXPECT_GE(c.Stride(), 3 * 4);
}

TEST(CanvasPng, RgbAndAlphaBytesForAWindowImage) {
  Canvas c(3, 2, 0);
  c.FillRectangle(0xFF102030, {0, 0, 1, 1});
  c.FillRectangle(0x80FF8000, {1, 0, 2, 1});
  std::vector<std::uint8_t> rgb(3 * 2 * 3), alpha(3 * 2);
  ASSERT_TRUE(c.CopyRgbAlpha(rgb, alpha));
  EXPECT_EQ((std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3)),
            (std::vector<std::uint8_t>{0x10, 0x20, 0x30}));
  EXPECT_EQ(rgb[3], 0xFF);
  EXPECT_NEAR(rgb[4], 0x80, 1);
  EXPECT_EQ(rgb[5], 0);
  EXPECT_EQ((std::vector<std::uint8_t>{alpha[0], alpha[1], alpha[2]}),
            (std::vector<std::uint8_t>{0xFF, 0x80, 0}));
  std::vector<std::uint8_t> rgbOnly(18, 7);
  EXPECT_TRUE(c.CopyRgbAlpha(rgbOnly));
  EXPECT_EQ(rgbOnly[0], 0x10);
  std::vector<std::uint8_t> tooSmall(17, 7);
  EXPECT_FALSE(c.CopyRgbAlpha(tooSmall));
  EXPECT_EQ(tooSmall[0], 7);
  EXPECT_FALSE(c.CopyRgbAlpha(rgb, std::span<std::uint8_t>(alpha).first(5)));
}

// ------------------------------------------------------------------------------------------------
// Threads

TEST(CanvasThreads, ConcurrentDrawingFromSeveralThreadsGivesTheSamePictures) {
  // The threads start together with nothing of the text machinery set up yet in this process;
  // the reference is drawn afterwards on this thread.
  constexpr int kThreads = 4, kRounds = 25;
  std::vector<std::vector<Canvas>> pictures(kThreads);
  std::vector<int> widths(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        Canvas c = MixedPicture();
        if (i == 0 || i == kRounds - 1) pictures[t].push_back(std::move(c));
      }
      widths[t] = Canvas::MeasureText("12:30:05 最大值", Font::Points("Times New Roman", 7)).width;
    });
  }
  for (auto& th : threads) th.join();
  const Canvas reference = MixedPicture();
  const int width = Canvas::MeasureText("12:30:05 最大值", Font::Points("Times New Roman", 7)).width;
  EXPECT_GT(width, 0);
  EXPECT_GT(InkOf(reference, 0).count, 1000);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(widths[t], width) << t;
    ASSERT_EQ(pictures[t].size(), 2u);
    for (const Canvas& c : pictures[t]) EXPECT_TRUE(SamePixels(c, reference)) << t;
  }

  // A canvas drawn on one thread can be finished on another.
  Canvas moved(320, 200, kWhite);
  std::thread([&] { moved = MixedPicture(); }).join();
  moved.DrawText("时间", Font::Pixels("宋体", 14), kRed, Point{200, 20});
  EXPECT_GT(CountColour(moved, kRed), 0);
}
