// Drawing a channel band of 1920 x 400 pixels the way the curve view lays one out: background,
// scroll strip, framed plot, value axis with ticks, grid and labels, time axis with labels, and
// a curve of 1920 points, either as a polyline (fewer samples than columns) or as one min/max
// line per column (more samples than columns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/canvas/Canvas.h"

using namespace tarvex::canvas;

namespace {

constexpr int kWidth = 1920, kHeight = 400;
const Rect kBand{0, 0, kWidth, kHeight};
// Left, top, right and bottom: 1866 pixels wide and 330 high, so one unit of the 60-unit value
// scale takes 5.5 pixels.
const Rect kPlot{7, 33, kWidth - 47, kHeight - 37};

// The same values on every run, so timings compare. They stay between 34 and 80.8, inside the 30
// to 90 of the value axis.
std::vector<double> Levels() {
  std::vector<double> v(kWidth);
  for (int i = 0; i < kWidth; ++i)
    v[i] = 55 + 15 * std::sin(i * 0.013) + 6 * std::sin(i * 0.31) + (i * 7919 % 13) * 0.4;
  return v;
}

// Level 30 lies at the plot's bottom and 90 at its top; 60 gives 363 - 165 = 198. The clamp stops
// at bottom - 1 because the bottom edge is exclusive: level 30 gives 362, not 363.
int YOf(double level) {
  double y = kPlot.bottom - (level - 30) * kPlot.Height() / 60.0;
  return std::clamp(int(y), kPlot.top, kPlot.bottom - 1);
}

// Paints from back to front, so the order of the calls matters. The font is requested in each call
// and therefore counts in every timed frame.
void DrawFrameAndAxes(Canvas& c) {
  const Font label = Font::Points("Times New Roman", 7);
  c.FillRectangle(0xFA626C7B, kBand);
  // scroll strip
  c.DrawEdge({6, 5, kWidth - 46, 17}, EdgeKind::Etched);
  c.Draw3dRect({7, 6, kWidth - 47, 16}, 0xFF3C3C3C, 0xFF3C3C3C);
  c.FillRectangle(0xFF000000, {8, 7, kWidth - 48, 15});
  c.DrawEdge({300, 6, 900, 16}, EdgeKind::Raised);
  c.FillRectangle(0xFFA7F34B, {301, 7, 899, 15});
  // plot frame
  c.DrawEdge({6, 31, kWidth - 44, kHeight - 35}, EdgeKind::Bump);
  c.Draw3dRect({8, 33, kWidth - 46, kHeight - 37}, 0xFF3C3C3C, 0xFF3C3C3C);
  c.FillRectangle(0xE6000000, {8, 33, kWidth - 45, kHeight - 38});
  // value axis: 13 major ticks with grid lines and labels, minor ticks between
  const Rect axis{kWidth - 46, 30, kWidth, kHeight - 35};
  c.DrawEdge({axis.left, axis.top + 1, axis.right - 4, axis.bottom}, EdgeKind::Bump);
  // A COLORREF holds red in its lowest byte, so this is red 4E, green 58, blue 67, the same RGB as
  // the time axis's fill below.
  c.FillRectangle(FromColorRef(0x67584E), {axis.left + 2, axis.top + 4, axis.right - 7, axis.bottom - 3});
  char text[32];
  // One step per unit, from 30 at y = 363 up to 90 at y = 33. Major ticks are 27 or 28 pixels
  // apart, so their labels' boxes, 20 pixels high, do not overlap.
  for (int k = 0; k <= 60; ++k) {
    int y = kPlot.bottom - k * kPlot.Height() / 60;
    bool major = k % 5 == 0;
    c.DrawLine({0xFAFFFFFF, 1}, {axis.left + 1, y}, {axis.left + (major ? 2 : 1), y});
    if (major) {
      c.DrawLine({0x3200FF00, 1}, {kPlot.left, y}, {axis.left, y});
      std::snprintf(text, sizeof text, "%d", 30 + k);
      c.DrawText(text, label, 0xFFFFFFFF, Rect{axis.left + 7, y - 10, axis.right - 6, y + 10},
                 {HAlign::Left, VAlign::Middle});
    }
  }
  // time axis: ticks every 32 pixels, 17 labels
  const Rect time{5, kHeight - 35, kWidth - 44, kHeight};
  c.DrawEdge({time.left + 1, time.top - 2, time.right, time.bottom - 8}, EdgeKind::Bump);
  c.FillRectangle(0xE64E5867, {time.left + 3, time.top, time.right - 2, time.bottom - 10});
  // Starts one step in, at x = 40, and ends at k = 58, x = 1864, the last tick before the fill's
  // right edge at 1874.
  for (int k = 1; time.left + 3 + k * 32 < time.right - 2; ++k) {
    int x = time.left + 3 + k * 32;
    bool major = k % 4 == 0;
    c.DrawLine({0xFFFFFFFF, 1}, {x, time.top}, {x, time.top + (major ? 6 : 3)});
    if (major) {
      // The first label, at k = 4, reads 12:02:00 and the next 12:04:00; they are 128 pixels apart
      // in boxes 50 wide.
      std::snprintf(text, sizeof text, "12:%02d:%02d", k / 2, (k * 15) % 60);
      c.DrawText(text, label, 0xFFFFFFFF, Rect{x - 25, time.top + 6, x + 25, time.bottom - 10},
                 {HAlign::Centre, VAlign::Top});
    }
  }
}

void BM_BandWithPolyline(benchmark::State& state) {
  const std::vector<double> levels = Levels();
  Canvas c(kWidth, kHeight);
  // Sized once outside the timed loop, one point for each of the plot's 1866 columns; the
  // remaining levels are not used.
  std::vector<Point> pts(kPlot.Width());
  for (auto _ : state) {
    DrawFrameAndAxes(c);
    for (int i = 0; i < kPlot.Width(); ++i) pts[i] = {kPlot.left + i, YOf(levels[i])};
    // The clip must be popped before the next iteration, or the axes drawn there would be cut to
    // the plot.
    c.PushClip(kPlot);
    c.DrawLines({0xFF00FF00, 1}, pts);
    c.PopClip();
    benchmark::DoNotOptimize(c.Data());
  }
}
BENCHMARK(BM_BandWithPolyline)->Unit(benchmark::kMillisecond);

void BM_BandWithColumns(benchmark::State& state) {
  const std::vector<double> levels = Levels();
  Canvas c(kWidth, kHeight);
  std::vector<Point> ends;
  for (auto _ : state) {
    DrawFrameAndAxes(c);
    // Clearing keeps the capacity, so only the first iteration pays for growing the vector.
    ends.clear();
    // Starts at 1 because each column also reads the level before it. Two ends per column make one
    // segment: with both levels at 60, it runs from y = 198 to 214.
    for (int i = 1; i < kPlot.Width(); ++i) {
      int a = YOf(levels[i]), b = YOf(levels[i - 1] - 3);
      ends.push_back({kPlot.left + i, std::min(a, b)});
      ends.push_back({kPlot.left + i, std::max(a, b)});
    }
    c.DrawSegments({0xFF00FF00, 1}, ends);
    benchmark::DoNotOptimize(c.Data());
  }
}
BENCHMARK(BM_BandWithColumns)->Unit(benchmark::kMillisecond);

// The same columns, one line call each (columns that change colour inside events).
void BM_BandWithColumnLines(benchmark::State& state) {
  const std::vector<double> levels = Levels();
  Canvas c(kWidth, kHeight);
  for (auto _ : state) {
    DrawFrameAndAxes(c);
    for (int i = 1; i < kPlot.Width(); ++i) {
      int a = YOf(levels[i]), b = YOf(levels[i - 1] - 3);
      // The colour switches every 200 columns: green up to 199, the other from 200 to 399, and so
      // on.
      c.DrawLine({(i / 200) % 2 ? 0xFF825742 : 0xFF00FF00, 1}, {kPlot.left + i, std::min(a, b)},
                 {kPlot.left + i, std::max(a, b)});
    }
    benchmark::DoNotOptimize(c.Data());
  }
}
BENCHMARK(BM_BandWithColumnLines)->Unit(benchmark::kMillisecond);

// The baseline: what the other band benchmarks take beyond this is the cost of their curve.
void BM_FrameAndAxesOnly(benchmark::State& state) {
  Canvas c(kWidth, kHeight);
  for (auto _ : state) {
    DrawFrameAndAxes(c);
    benchmark::DoNotOptimize(c.Data());
  }
}
BENCHMARK(BM_FrameAndAxesOnly)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
  Canvas c(kWidth, kHeight);
  // Drawn once, before timing, so that the encoder compresses a realistic picture instead of a
  // blank one and only the encoding is timed.
  DrawFrameAndAxes(c);
  for (auto _ : state) benchmark::DoNotOptimize(c.EncodePng());
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
