#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "CurveTestSupport.h"
#include "curveview/CurveRecording.h"
#include "curveview/NoiseZipData.h"
#include "platform/canvas/Canvas.h"

using namespace curvetest;
using tarvex::canvas::Argb;
using tarvex::canvas::Canvas;

namespace {

constexpr Argb kRed = 0xFFFF2020;
constexpr Argb kTrace = 0xFF4BF3A7;

bool Near(Argb a, Argb b, int tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// The row of a value in a plot, as the band's value axis laid it out.
int RowOf(const NoiseViewData& v, double value, int top, int bottom) {
  return static_cast<int>(bottom - (value - v.LabelBase() - v.BandBottom()) * (bottom - top) / (v.BandTop() - v.BandBottom()));
}

// Rows of column x whose pixel is near colour c.
std::vector<int> RowsOf(const Canvas& c, int x, Argb colour, int top, int bottom) {
  std::vector<int> rows;
  for (int y = top; y <= bottom; ++y) {
    if (Near(c.GetPixel(x, y), colour)) rows.push_back(y);
  }
  return rows;
}

int BrightPixels(const Canvas& c, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const Argb p = c.GetPixel(x, y);
      if (((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) > 180) ++n;
    }
  }
  return n;
}

class DrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
  ScratchDir dir;
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scope{&host};

  // A log of 4000 levels: 40 dB in its first half, 80 dB in its second.
  void MakeStepLog(NoiseViewData& v, NoiseData& src) {
    std::vector<float> levels(4000, 40.0f);
    std::fill(levels.begin() + 2000, levels.end(), 80.0f);
    MakeLog(src, levels, 1.0f);
    ASSERT_TRUE(v.SetData(src));
    v.ShowSamplesAs(1);
    v.SetCurveColour(kRed);
    v.SetValueRange(200, 0);
  }
};

TEST_F(DrawTest, ALogBandShowsItsCurveWhereTheDataPutItAndItsAxisLabels) {
  NoiseData src;
  NoiseViewData v;
  MakeStepLog(v, src);
  for (int w : {600, 4000}) {  // plots wider than 3000 pixels draw to their right end
    const BandRect band = BandOfWidth(w, 10, 20);
    const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
    ASSERT_TRUE(v.BuildColumnData(band, 1));
    Canvas c(band.right + 10, band.bottom + 10, 0xFF202020);
    CurveViewSettings view;
    ASSERT_TRUE(v.DrawChannelBand(band, view, c));
    const auto png = dir.path / ("band" + std::to_string(w) + ".png");
    ASSERT_TRUE(c.SavePng(png));
    const auto loaded = Canvas::LoadPng(png);
    ASSERT_TRUE(loaded.has_value());

    const int low = RowOf(v, 40.0, plot.top, plot.bottom);
    const int high = RowOf(v, 80.0, plot.top, plot.bottom);
    ASSERT_LT(high, low);
    for (int k : {0, 5, w / 4, 3 * w / 4, w - 3}) {  // the flat first column is a single point
      const int x = plot.left + k + 1;
      const auto rows = RowsOf(*loaded, x, kRed, plot.top, plot.bottom);
      ASSERT_FALSE(rows.empty()) << "no curve in column " << k << " of " << w;
      const int want = k < w / 2 ? low : high;
      EXPECT_LE(std::abs(rows.front() - want), 1) << k;
      EXPECT_LE(std::abs(rows.back() - want), 1) << k;
    }
    // The step joins the two halves in the middle column.
    const auto mid = RowsOf(*loaded, plot.left + w / 2 + 1, kRed, plot.top, plot.bottom);
    ASSERT_FALSE(mid.empty());
    EXPECT_LE(mid.front(), high + 1);
    EXPECT_GE(mid.back(), low - 1);

    // Value labels in the axis at the right, clock-time labels under the plot.
    EXPECT_GT(BrightPixels(*loaded, band.right - 39, band.top + 30, band.right - 6, band.bottom - 35), 30);
    EXPECT_GT(BrightPixels(*loaded, plot.left, band.bottom - 29, plot.right, band.bottom - 10), 30);
    // The plot background away from the curve.
    EXPECT_FALSE(Near(loaded->GetPixel(plot.left + 5, (low + plot.bottom) / 2 + 3), kRed));
  }
}

TEST_F(DrawTest, ALogOfFewerSamplesThanPixelsEndsLevelAtThePlotsRightEdge) {
  NoiseData src;
  MakeLog(src, std::vector<float>(100, 60.0f), 1.0f);
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  v.ShowSamplesAs(1);
  v.SetCurveColour(kRed);
  v.SetValueRange(200, 0);
  const BandRect band = BandOfWidth(600);
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  ASSERT_TRUE(v.BuildColumnData(band, 1));
  for (int kind : {1, 2}) {  // polyline and fitted curve
    Canvas c(band.right, band.bottom, 0xFF202020);
    CurveViewSettings view;
    view.m_curveKind = kind;
    ASSERT_TRUE(v.DrawChannelBand(band, view, c));
    const int level = RowOf(v, 60.0, plot.top, plot.bottom);
    for (int x = plot.right - 20; x < plot.right; ++x) {
      const auto rows = RowsOf(c, x, kRed, plot.top, plot.bottom);
      ASSERT_FALSE(rows.empty()) << "kind " << kind << " column " << x;
      EXPECT_LE(std::abs(rows.back() - level), 2) << "kind " << kind << ": the curve drops at column " << x;
    }
  }
}

TEST_F(DrawTest, TimeAxisLabelsNeverTouchAndTheAxisKeepsLabels) {
  struct Case {
    int samples;
    int width;
  };
  // Among them plots whose major ticks lie closer than a clock-time label is wide (a minute
  // over 1201 pixels, a day over 380).
  for (const Case& k : {Case{120, 300}, Case{120, 620}, Case{60, 1201}, Case{4000, 700}, Case{86400, 380},
                        Case{86400, 999}}) {
    NoiseData src;
    MakeLog(src, std::vector<float>(size_t(k.samples), 50.0f), 1.0f);
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    v.ShowSamplesAs(1);
    const BandRect band = BandOfWidth(k.width);
    ASSERT_TRUE(v.BuildColumnData(band, 1));
    Canvas c(band.right, band.bottom, 0xFF202020);
    CurveViewSettings view;
    ASSERT_TRUE(v.DrawChannelBand(band, view, c));
    SCOPED_TRACE(std::to_string(k.samples) + " samples over " + std::to_string(k.width));
    ASSERT_FALSE(v.TimeLabels().empty());
    for (size_t i = 1; i < v.TimeLabels().size(); ++i)
      EXPECT_GE(v.TimeLabels()[i].left, v.TimeLabels()[i - 1].right + 4)
          << v.TimeLabels()[i - 1].text << " / " << v.TimeLabels()[i].text;
    for (const auto& label : v.TimeLabels()) EXPECT_LE(label.right, band.right);
  }
}

TEST_F(DrawTest, LowCaptionedPlotsShowTheWholeNameAndLabelsThatDoNotTouch) {
  NoiseData src;
  NoiseViewData v;
  MakeStepLog(v, src);
  for (int height : {60, 79, 120, 300}) {  // eight bands of a low window up to one band
    const BandRect rect{0, 40, 600, 40 + height};
    ASSERT_TRUE(v.BuildColumnData(rect, 1));
    Canvas c(rect.right, rect.bottom + 40, 0xFF202020);
    CurveViewSettings view;
    ASSERT_TRUE(v.DrawCaptionedPlot(rect, view, c));
    SCOPED_TRACE("band height " + std::to_string(height));
    EXPECT_EQ(v.Caption().text, "L\nA\nF\ni\n-\n1");
    EXPECT_GE(v.Caption().top, rect.top);
    EXPECT_LE(v.Caption().bottom, rect.bottom);
    ASSERT_FALSE(v.ValueLabels().empty());
    for (size_t i = 0; i < v.ValueLabels().size(); ++i) {
      EXPECT_GE(v.ValueLabels()[i].top, rect.top);
      EXPECT_LE(v.ValueLabels()[i].bottom, rect.bottom);
      for (size_t j = i + 1; j < v.ValueLabels().size(); ++j)
        EXPECT_TRUE(v.ValueLabels()[i].bottom < v.ValueLabels()[j].top || v.ValueLabels()[j].bottom < v.ValueLabels()[i].top)
            << v.ValueLabels()[i].text << " and " << v.ValueLabels()[j].text;
    }
  }
}

TEST_F(DrawTest, SelectionFillsBlendOverThePlot) {
  NoiseData src;
  NoiseViewData v;
  MakeStepLog(v, src);
  const BandRect band = BandOfWidth(500);
  ASSERT_TRUE(v.BuildColumnData(band, 1));
  Canvas c(band.right, band.bottom, 0xFF202020);
  CurveViewSettings view;
  v.DrawChannelBand(band, view, c);
  const int x = band.left + 7 + 100;
  const int y = band.bottom - 40;
  const Argb before = c.GetPixel(x, y);
  v.Select(0.1f, 0.5f);
  ASSERT_TRUE(v.DrawSelection(band, c));
  const Argb after = c.GetPixel(x, y);
  const double a = 0xC8 / 255.0;
  Argb expect = 0xFF000000;
  for (int shift : {0, 8, 16}) {
    const double ch = ((before >> shift) & 0xFF) * (1 - a) + 255 * a;
    expect |= Argb(std::lround(ch)) << shift;
  }
  EXPECT_TRUE(Near(after, expect, 2)) << std::hex << after << " " << expect;
  EXPECT_FALSE(Near(after, before, 20));
  // Outside the selection the plot is untouched.
  EXPECT_EQ(c.GetPixel(band.left + 7 + 300, y), c.GetPixel(band.left + 7 + 300, y));
  EXPECT_TRUE(Near(c.GetPixel(band.left + 7 + 300, y), before, 2));
}

TEST_F(DrawTest, ARecordingTraceIsDrawnInItsColourAtItsSamples) {
  std::vector<std::int64_t> raw(20000, 0);
  for (int i = 15000; i < 20000; ++i) raw[i] = 10000;
  const std::string path = WriteRecording(dir.path, "trace.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, 20000, 2, 1000));
  src.m_sampleScale = 50000;
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  v.SetValueRange(-100, 100);
  const BandRect band = BandOfWidth(400);
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  ASSERT_TRUE(v.BuildColumnData(band, 0));
  Canvas c(band.right, band.bottom, 0xFF000000);
  CurveViewSettings view;
  ASSERT_TRUE(v.DrawChannelBand(band, view, c));
  // PCM 16-bit: the value range is +-983010000 / scale around the label base 0.
  const double t = 983010000.0 / 50000;
  auto row = [&](double value) { return static_cast<int>(plot.bottom - (value + t) * (plot.bottom - plot.top) / (2 * t)); };
  const auto zero = RowsOf(c, plot.left + 50, kTrace, plot.top, plot.bottom);
  ASSERT_FALSE(zero.empty());
  EXPECT_LE(std::abs(zero.front() - row(0)), 1);
  const auto loud = RowsOf(c, plot.left + 350, kTrace, plot.top, plot.bottom);
  ASSERT_FALSE(loud.empty());
  EXPECT_LE(std::abs(loud.front() - row(10000)), 1);
}

// A picture from part of a recording's samples carries its mark in the strip over the plot,
// and nothing else of the picture changes; without the mark the strip is the band's own.
TEST_F(DrawTest, APreviewIsMarkedInTheStripOverThePlotOnly) {
  std::vector<std::int64_t> raw(20000, 0);
  for (int i = 0; i < 20000; ++i) raw[i] = (i % 50) * 200 - 5000;
  const std::string path = WriteRecording(dir.path, "preview.wav", {raw}, 2);
  NoiseData src;
  ASSERT_TRUE(MakeMappedWave(src, path, 20000, 2, 1000));
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  const BandRect band = BandOfWidth(400);
  ASSERT_TRUE(v.BuildColumnData(band, 0));
  CurveViewSettings view;
  Canvas exact(band.right, band.bottom, 0xFF000000);
  ASSERT_TRUE(v.DrawChannelBand(band, view, exact));
  Canvas marked(band.right, band.bottom, 0xFF000000);
  ASSERT_TRUE(v.DrawChannelBand(band, view, marked));
  NoiseViewData::DrawPreviewMark(band, marked);
  int inStrip = 0, outside = 0;
  for (int y = 0; y < band.bottom; ++y)
    for (int x = 0; x < band.right; ++x) {
      if (marked.GetPixel(x, y) == exact.GetPixel(x, y)) continue;
      const bool strip = y >= band.top + 17 && y < band.top + 30 && x >= band.left + 7 && x < band.right - 47;
      ++(strip ? inStrip : outside);
    }
  EXPECT_GT(inStrip, 40) << "the mark's text is drawn";
  EXPECT_EQ(outside, 0) << "the mark covers nothing of the plot, axes or scroll bar";
  EXPECT_GT(BrightPixels(marked, band.left + 7, band.top + 17, band.right - 47, band.top + 30),
            BrightPixels(exact, band.left + 7, band.top + 17, band.right - 47, band.top + 30));
}

TEST_F(DrawTest, PointsGetMarkersFromEightPixelsPerSample) {
  std::vector<float> levels;
  for (int i = 0; i < 100; ++i) levels.push_back(i % 2 ? 60.0f : 50.0f);
  NoiseData src;
  MakeLog(src, levels, 1.0f);
  for (int pixelsPerSample : {7, 8}) {
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    v.ShowSamplesAs(1);
    v.SetCurveColour(kRed);
    v.SetValueRange(200, 0);
    const int w = 50 * pixelsPerSample;
    const BandRect band = BandOfWidth(w);
    const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
    v.ShowWindow(0, w / 2.0f, w);  // 50 samples visible
    ASSERT_TRUE(v.BuildColumnData(band, 1));
    Canvas c(band.right, band.bottom, 0xFF000000);
    CurveViewSettings view;
    ASSERT_TRUE(v.DrawChannelBand(band, view, c));
    // Point 10: x = left + W * 10 / V - 2; its marker covers x-4..x-1, y-2..y+1.
    const int x = plot.left + w * 10 / 50 - 2;
    const int y = RowOf(v, 50.0, plot.top, plot.bottom);
    int filled = 0;
    for (int dx = -4; dx < 0; ++dx) {
      for (int dy = -2; dy < 2; ++dy) filled += Near(c.GetPixel(x + dx, y + dy), kRed) ? 1 : 0;
    }
    if (pixelsPerSample == 8) {
      EXPECT_EQ(filled, 16);
    } else {
      EXPECT_LT(filled, 16);
    }
    // The polyline between the points (smoothed edges: reddish, not exactly the colour).
    int reddish = 0;
    for (int yy = plot.top; yy <= plot.bottom; ++yy) {
      const Argb p = c.GetPixel(plot.left + 3 * pixelsPerSample + 1, yy);
      reddish += ((p >> 16) & 0xFF) > 100 && ((p >> 8) & 0xFF) < 60 ? 1 : 0;
    }
    EXPECT_GT(reddish, 0);
  }
}

// The fitted curve at several zooms, below and above the 8 pixels per sample where the drawing
// changes from a Bezier chain to B-spline segments: a level log with curve kind 2, and a
// recording (always fitted). It passes through every sample (a one-sample peak, a step up, a
// drop) and swings past them by no more than a smooth curve through them does (a tenth of a
// jump, here 2 dB: 3 dB are allowed, where the control points drawn as a Bezier chain spiked
// by 8 dB).
TEST_F(DrawTest, AFittedCurvePassesThroughItsSamplesAtEveryZoom) {
  // In dB for the log; the recording holds 1000 times these less 50 dB (0 to 20000).
  std::vector<float> levels(60, 50.0f);
  levels[10] = 59.9f;                                         // a one-sample peak
  std::fill(levels.begin() + 25, levels.begin() + 40, 70.0f);  // a step up at 25, a drop at 40
  const int n = static_cast<int>(levels.size());
  NoiseData log;
  MakeLog(log, levels, 1.0f);
  NoiseData recording;
  std::vector<std::int64_t> samples;
  for (float level : levels) samples.push_back(std::lround((level - 50.0f) * 1000.0f));
  MakeMemoryWave(recording, samples, 2, 1000);
  recording.m_sampleScale = 40000;  // the plot spans +-24575

  for (const bool isLog : {true, false}) {
    for (int pixelsPerSample : {2, 3, 5, 7, 8, 12}) {
      SCOPED_TRACE(std::string(isLog ? "log, " : "recording, ") + std::to_string(pixelsPerSample) +
                   " pixels per sample");
      NoiseViewData v;
      ASSERT_TRUE(v.SetData(isLog ? log : recording));
      v.SetCurveColour(kRed);
      if (isLog) {
        v.ShowSamplesAs(1);
        v.SetValueRange(40, 80);
      }
      const int w = n * pixelsPerSample;
      const BandRect band = BandOfWidth(w);
      const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
      ASSERT_TRUE(v.BuildColumnData(band, isLog ? 1 : 0));
      Canvas c(band.right, band.bottom, 0xFF000000);
      CurveViewSettings view;
      view.m_curveKind = 2;
      ASSERT_TRUE(v.DrawChannelBand(band, view, c));
      // The row of level `level` and the curve's rows in a column (smoothed edges included).
      const double top = isLog ? v.BandTop() : 983010000.0 / 40000, bottom = isLog ? v.BandBottom() : -top;
      auto row = [&](double level) {
        const double value = isLog ? level - v.LabelBase() : (level - 50.0) * 1000.0;
        return static_cast<int>(plot.bottom - (value - bottom) * (plot.bottom - plot.top) / (top - bottom));
      };
      auto curveRows = [&](int x) {
        std::vector<int> rows;
        for (int y = plot.top; y <= plot.bottom; ++y) {
          const Argb p = c.GetPixel(x, y);
          const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
          if (isLog ? r > 100 && g < 60 : g > 120 && r < 120) rows.push_back(y);
        }
        return rows;
      };
      ASSERT_GT(row(50.0) - row(51.0), 4);  // a dB is several rows: a miss of 1 dB shows
      // Through each sample: sample i is drawn at x = left + W * i / N - 2. A curve pixel lies
      // within two pixels of it each way (where the curve is steep, a pixel across is many
      // rows); the sample's own marker (x-4 .. x-1, y-2 .. y+1) is no curve pixel.
      for (int i = 1; i + 1 < n; ++i) {
        const int x = plot.left + w * i / n - 2;
        const int want = row(levels[i]);
        bool passes = false;
        for (int dx = -2; dx <= 2; ++dx) {
          for (int y : curveRows(x + dx)) {
            const bool marker = pixelsPerSample >= 8 && dx < 0 && y >= want - 2 && y <= want + 1;
            passes = passes || (!marker && std::abs(y - want) <= 2);
          }
        }
        EXPECT_TRUE(passes) << "sample " << i << " (" << levels[i] << " dB) missed";
      }
      // Within the levels, less the swing of a smooth curve through a 20 dB jump.
      const int highest = row(70.0 + 3.0);
      const int lowest = row(50.0 - 3.0);
      for (int x = plot.left + 1; x < plot.right; ++x) {
        const auto rows = curveRows(x);
        if (rows.empty()) continue;
        EXPECT_GE(rows.front(), highest) << "column " << x - plot.left << " rises " << highest - rows.front()
                                         << " rows above 73 dB";
        EXPECT_LE(rows.back(), lowest) << "column " << x - plot.left << " drops " << rows.back() - lowest
                                       << " rows below 47 dB";
      }
    }
  }
}

// Below 8 pixels per sample the fitted curve is drawn as Bezier runs split where the event
// membership changes: inside an event in the event colour, outside in the curve's own.
TEST_F(DrawTest, AFittedCurveTakesTheEventColourInsideAnEvent) {
  NoiseData src;
  MakeLog(src, std::vector<float>(60, 60.0f), 1.0f);
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  v.ShowSamplesAs(1);
  v.SetCurveColour(kRed);
  v.SetValueRange(40, 80);
  v.ShowEventRanges(1);
  const BandRect band = BandOfWidth(300);  // 5 pixels per sample
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  ASSERT_TRUE(v.BuildColumnData(band, 1));
  ViewEventList events{{20, 39, false}};  // samples 20 to 39
  CurveViewSettings view;
  view.m_curveKind = 2;
  view.m_events = &events;
  Canvas c(band.right, band.bottom, 0xFF000000);
  ASSERT_TRUE(v.DrawChannelBand(band, view, c));
  const int level = RowOf(v, 60.0, plot.top, plot.bottom);
  for (int x : {50, 150, 250}) {
    const bool inside = x == 150;
    SCOPED_TRACE(x);
    EXPECT_EQ(RowsOf(c, plot.left + x, 0xFF825742, level - 1, level + 1).empty(), !inside);
    EXPECT_EQ(RowsOf(c, plot.left + x, kRed, level - 1, level + 1).empty(), inside);
  }
}

TEST_F(DrawTest, TickStepsAndElapsedLabels) {
  double step = 0;
  int q = 0;
  // A 65-second window: five-second labels that begin with 00:.
  ASSERT_TRUE(NoiseViewData::CalcTimeTickStep(0, 1000, 65.0, 10, step, q));
  EXPECT_DOUBLE_EQ(step, 1.0);
  EXPECT_EQ(q, 5);
  EXPECT_EQ(NoiseViewData::FormatElapsedLabel(5.0, step, 65.0), "00:05");
  EXPECT_EQ(NoiseViewData::FormatElapsedLabel(65.0, step, 65.0), "01:05");
  EXPECT_EQ(NoiseViewData::FormatElapsedLabel(3725.0, 5.0, 7200.0), "01:02:05");
  // Under one second: hundredths.
  ASSERT_TRUE(NoiseViewData::CalcTimeTickStep(0, 1000, 0.6, 10, step, q));
  EXPECT_NEAR(step, 0.01, 1e-12);
  EXPECT_EQ(NoiseViewData::FormatElapsedLabel(5 * step, step, 0.6), "00.05");
  // No duration, or no room: no ticks, and no endless loop.
  EXPECT_FALSE(NoiseViewData::CalcTimeTickStep(0, 1000, 0.0, 10, step, q));
  EXPECT_FALSE(NoiseViewData::CalcTimeTickStep(0, 15, 10.0, 10, step, q));

  int n = 4;
  int vstep = 0;
  for (int pixels : {0, 3, 15, 16, 40, 300, 2000}) {
    n = 4;
    const int r = NoiseViewData::CalcValueTickStep(pixels, n, 120, vstep);
    EXPECT_TRUE(r == 5 || r == 2) << pixels;
    EXPECT_GT(vstep, 0) << pixels;
    EXPECT_GE(n, 1) << pixels;
  }
}

// Zoomed deeper than 10 samples, the curves still show 10 samples across the plot: the time
// labels stand over the samples of their times all the same.
TEST_F(DrawTest, TimeLabelsStandOverTheirSamplesWhenFewerThanTenShow) {
  NoiseData src;
  MakeLog(src, std::vector<float>(120, 50.0f), 1.0f);  // 08:00:00 on, one a second
  const int w = 800;
  for (const double shown : {8.0, 4.0, 12.0}) {
    SCOPED_TRACE(shown);
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    v.ShowSamplesAs(1);
    const BandRect band = BandOfWidth(w);
    v.ShowWindow(v.CutLeft(), v.CutRight(), w);
    const double firstShown = 59.2;
    v.SetZoomCuts(static_cast<float>(w * firstShown / 120), static_cast<float>(w - w * (firstShown + shown) / 120));
    ASSERT_TRUE(v.BuildColumnData(band, 1));
    Canvas c(band.right, band.bottom, 0xFF202020);
    ASSERT_TRUE(v.DrawChannelBand(band, CurveViewSettings{}, c));
    ASSERT_GE(v.TimeLabels().size(), 2u);
    // The drawers' window: from the sample the cut begins at, at least 10 samples wide.
    const int first = 59;
    const double across = std::max(shown, 10.0);
    for (const auto& label : v.TimeLabels()) {
      int h = 0, m = 0;
      double sec = 0;
      ASSERT_EQ(std::sscanf(label.text.c_str(), "%d:%d:%lf", &h, &m, &sec), 3) << label.text;
      const double at = (h - 8) * 3600 + m * 60 + sec;
      const double sampleX = band.left + 7 + w * (at - first) / across;
      EXPECT_NEAR((label.left + label.right) / 2.0, sampleX, 2.0) << label.text;
    }
  }
}

TEST_F(DrawTest, ClockLabelsUnderASecondApartShowTheFractionTheirStepNeeds) {
  const std::int64_t start = 1433116800;  // 08:00:00 here
  struct Case {
    double at, step;
    const char* text;
  };
  for (const Case& c : {Case{32.0, 1.0, "08:00:32"}, Case{32.7, 1.0, "08:00:32"}, Case{32.5, 0.1, "08:00:32.5"},
                        Case{3 * 0.1, 0.1, "08:00:00.3"}, Case{7 * 0.1, 0.1, "08:00:00.7"},
                        Case{32.25, 0.05, "08:00:32.25"}, Case{29 * 0.01, 0.01, "08:00:00.29"},
                        Case{59.96, 0.02, "08:00:59.96"}, Case{59.999, 0.01, "08:00:59.99"},
                        Case{3600.0 + 0.002, 0.001, "09:00:00.002"}}) {
    EXPECT_EQ(NoiseViewData::FormatClockLabel(start, c.at, c.step), c.text) << c.at << " by " << c.step;
  }

  // On the axis: one second of a recording over 1000 pixels, zoomed to its second half.
  NoiseData src;
  MakeMemoryWave(src, std::vector<std::int64_t>(1000, 0), 2, 1000, start + 32);
  for (const float cut : {0.0f, 500.0f}) {
    SCOPED_TRACE(cut);
    NoiseViewData v;
    ASSERT_TRUE(v.SetData(src));
    const BandRect band = BandOfWidth(1000);
    v.ShowWindow(v.CutLeft(), v.CutRight(), cut == 0 ? 0 : 1000);
    v.SetZoomCuts(cut, v.CutRight());
    ASSERT_TRUE(v.BuildColumnData(band, 0));
    Canvas c(band.right, band.bottom, 0xFF000000);
    ASSERT_TRUE(v.DrawChannelBand(band, CurveViewSettings{}, c));
    ASSERT_GE(v.TimeLabels().size(), 4u);
    for (std::size_t i = 0; i < v.TimeLabels().size(); ++i) {
      const std::string& text = v.TimeLabels()[i].text;
      EXPECT_EQ(text.rfind("08:00:32.", 0), 0u) << text;
      if (i > 0) { EXPECT_LT(v.TimeLabels()[i - 1].text, text) << "labels repeat or go back"; }
    }
    if (cut != 0) { EXPECT_GE(v.TimeLabels().front().text, "08:00:32.5"); }
  }
}

TEST_F(DrawTest, ShortAxesAndCollapsedRangesDrawAndReturn) {
  NoiseData src;
  NoiseViewData v;
  MakeStepLog(v, src);
  Canvas c(300, 300, 0xFF000000);
  // A value range of 2 units shows -1 .. 1 and raises the zoom level.
  v.SetValueRange(-1, 1);
  v.SetValueZoom(0);
  ASSERT_TRUE(v.DrawValueAxis(BandRect{200, 0, 246, 200}, 7, c));
  EXPECT_EQ(v.ValueZoom(), 1);
  // A band too low for its minimum tick spacing.
  v.SetValueRange(30, 90);
  ASSERT_TRUE(v.DrawValueAxis(BandRect{200, 0, 246, 8}, 7, c));
  // A window without duration: the frame only.
  src.m_duration = 0;
  ASSERT_TRUE(v.SetData(src));
  CurveViewSettings view;
  EXPECT_FALSE(v.DrawTimeAxis(BandRect{5, 250, 280, 285}, view, c));
  EXPECT_FALSE(v.DrawTimeAxis(BandRect{5, 250, 20, 285}, view, c));
  // Zoom level 4 multiplies the extents by 20, level -4 divides them by 20.
  v.SetValueRange(0, 100);
  v.SetValueZoom(4);
  v.DrawValueAxis(BandRect{200, 0, 246, 290}, 7, c);
  const int zoomedIn = v.BandTop();
  v.SetValueZoom(-4);
  v.DrawValueAxis(BandRect{200, 0, 246, 290}, 7, c);
  EXPECT_GT(zoomedIn, 100 * v.BandTop());
}

TEST_F(DrawTest, EventsAreHighlightedAndTheirColumnsDrawnInTheEventColour) {
  NoiseData src;
  NoiseViewData v;
  MakeStepLog(v, src);
  v.ShowEventRanges(1);
  const BandRect band = BandOfWidth(400);
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  ASSERT_TRUE(v.BuildColumnData(band, 1));
  // The first event is only shown, the second is also selected (highlighted).
  ViewEventList events{{1000, 1499, false}, {2500, 2999, true}};
  CurveViewSettings view;
  view.m_events = &events;
  Canvas c(band.right, band.bottom, 0xFF000000);
  ASSERT_TRUE(v.DrawChannelBand(band, view, c));
  const int low = RowOf(v, 40.0, plot.top, plot.bottom);
  EXPECT_FALSE(RowsOf(c, plot.left + 120, 0xFF825742, low - 1, low + 1).empty());
  EXPECT_TRUE(RowsOf(c, plot.left + 120, kRed, low - 1, low + 1).empty());
  EXPECT_FALSE(RowsOf(c, plot.left + 50, kRed, low - 1, low + 1).empty());
  // The highlight blends over the plot background.
  const int y = plot.bottom - 5;
  const Argb plain = c.GetPixel(plot.left + 50, y);
  const Argb lit = c.GetPixel(plot.left + 280, y);
  const double a = 0xA0 / 255.0;
  Argb expect = 0xFF000000;
  for (int shift : {0, 8, 16}) {
    expect |= Argb(std::lround(((plain >> shift) & 0xFF) * (1 - a) + ((0x626C7Bu >> shift) & 0xFF) * a)) << shift;
  }
  EXPECT_TRUE(Near(lit, expect, 2)) << std::hex << lit << " " << expect;
}

}  // namespace

namespace {

TEST_F(DrawTest, TheCursorReadoutSnapsToThePeakAndNothingIsDrawnWithoutACursor) {
  std::vector<float> levels(2000, 50.0f);
  levels[1010] = 90.0f;  // a peak a few columns right of the cursor
  NoiseData src;
  MakeLog(src, levels, 1.0f);
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(src));
  v.ShowSamplesAs(1);
  v.SetCurveColour(kRed);
  v.SetValueRange(200, 0);
  const BandRect band = BandOfWidth(400);
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  ASSERT_TRUE(v.BuildColumnData(band, 1));
  Canvas c(band.right, band.bottom, 0xFF000000);
  CurveViewSettings view;
  ASSERT_TRUE(v.DrawChannelBand(band, view, c));
  const Argb plain = c.GetPixel(plot.left + 250, plot.top + 1);
  const Argb lineBefore = c.GetPixel(plot.left + 202, plot.top + 150);

  v.PlaceCursor(0.499f);
  ASSERT_TRUE(v.DrawCursor(band, view, true, c));
  EXPECT_NEAR(v.CursorPos(), 1010.0 / 2000.0, 0.003);  // moved onto the peak's column
  // The level read-out reads the peak's column, and all five lines lie inside its box.
  EXPECT_NE(v.ReadoutText().find("最大值:    90.0dB\n"), std::string::npos) << v.ReadoutText();
  EXPECT_NE(v.ReadoutText().find("时间段: "), std::string::npos) << v.ReadoutText();
  const int lastLine =
      plot.top + Canvas::MeasureText(v.ReadoutText(), tarvex::canvas::Font::Pixels("Times New Roman", 13)).height - 2;
  // The tall read-out box (the plot is 300 pixels high) starts at the cursor.
  const int x = v.CursorPlotX(band);
  EXPECT_EQ(x, plot.left + 202);
  EXPECT_NE(c.GetPixel(plot.left + 250, plot.top + 1), plain);
  // The cursor line in the plot.
  EXPECT_NE(c.GetPixel(x, plot.top + 150), lineBefore);

  Canvas d(band.right, band.bottom, 0xFF000000);
  v.DrawChannelBand(band, view, d);
  EXPECT_NE(c.GetPixel(plot.left + 300, lastLine), d.GetPixel(plot.left + 300, lastLine))
      << "the box reaches below the read-out's last line";
  const Argb before = d.GetPixel(plot.left + 100, plot.top + 5);
  v.PlaceCursor(0.0f);  // no cursor: no read-out, no line
  ASSERT_TRUE(v.DrawCursor(band, view, false, d));
  EXPECT_EQ(d.GetPixel(plot.left + 100, plot.top + 5), before);
}

TEST_F(DrawTest, PlaybackPositionAndARecordingUnderALog) {
  NoiseData src;
  NoiseViewData log;
  MakeStepLog(log, src);  // 4000 s from 2015-06-01 08:00
  const BandRect band = BandOfWidth(400);
  const BandRect plot{band.left + 7, band.top + 33, band.right - 47, band.bottom - 37};
  Canvas c(band.right, band.bottom, 0xFF000000);
  const std::int64_t start = log.Data().m_startTime;
  ASSERT_TRUE(log.DrawPlayPosition(band, start, start + 4000, start + 1000, 0.0f, c));
  const Argb red = 0xFFFF0000;
  EXPECT_EQ(c.GetPixel(plot.left + 100, plot.top + 10), red);
  EXPECT_EQ(c.GetPixel(plot.left + 100, band.top + 10), red);
  EXPECT_NE(c.GetPixel(plot.left + 150, plot.top + 10), red);

  // A recording of 1000 s starting 2000 s into the log fills the second half of its window.
  CurveLogSlot logs[8];
  ASSERT_TRUE(logs[0].copy.SetData(src));
  std::vector<std::int64_t> raw(1000, 0);
  const std::string path = WriteRecording(dir.path, "under.wav", {raw}, 2);
  NoiseData wavSrc;
  ASSERT_TRUE(MakeMappedWave(wavSrc, path, 1000, 2, 1, 1, 1, kWaveFormatPcm, start + 2000));
  NoiseViewData wav;
  ASSERT_TRUE(wav.SetData(wavSrc));
  wav.SetBandLayout(100, -100, 0);
  const BandRect area{0, 0, 454, 300};
  Canvas d(area.right, area.bottom, 0xFF000000);
  ASSERT_TRUE(wav.DrawWaveOverLog(nullptr, area, logs, d));
  const int mid = (3 + 298) / 2;
  auto traced = [&](int x) { return !RowsOf(d, x, kTrace, mid - 2, mid + 2).empty(); };
  EXPECT_FALSE(traced(7 + 50));
  EXPECT_TRUE(traced(7 + 2 + 250));
  EXPECT_TRUE(traced(7 + 2 + 295));
  EXPECT_FALSE(traced(7 + 2 + 330));  // the recording ends at 3000 s

  // A further recording of the same band, from 500 s to 1000 s, is drawn into the same plot
  // at its own time without covering the first one's trace or the frame.
  const std::string earlyPath = WriteRecording(dir.path, "early.wav", {std::vector<std::int64_t>(500, 0)}, 2);
  NoiseData earlySrc;
  ASSERT_TRUE(MakeMappedWave(earlySrc, earlyPath, 500, 2, 1, 1, 1, kWaveFormatPcm, start + 500));
  NoiseViewData early;
  ASSERT_TRUE(early.SetData(earlySrc));
  early.SetBandLayout(100, -100, 0);
  const Argb frame = d.GetPixel(6, 150);
  ASSERT_TRUE(early.DrawWaveTraceAligned(nullptr, BandRect{7, 3, 407, 298}, logs, d));
  EXPECT_FALSE(traced(7 + 2 + 30));
  EXPECT_TRUE(traced(7 + 2 + 60));
  EXPECT_TRUE(traced(7 + 2 + 95));
  EXPECT_FALSE(traced(7 + 2 + 150));
  EXPECT_TRUE(traced(7 + 2 + 250));  // the first recording's trace is still there
  EXPECT_EQ(d.GetPixel(6, 150), frame);
}

// A log drawn from the overview of its levels (wide columns take the extremes of the whole
// runs they cover, and only the levels at their ends) gives the very pixels of the same log
// drawn from every level, here the same levels held as plain rows: whole, zoomed and scrolled
// windows (columns spanning up to some 150 runs down to a few runs), after a cut inside a
// run, a changed range, and the cut replayed and undone as a copy made again from the channel.
TEST_F(DrawTest, ALogDrawnFromTheOverviewOfItsLevelsEqualsTheLogDrawnFromEveryLevel) {
  const int w = 60;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> level(20.0f, 110.0f);
  std::vector<float> levels(static_cast<std::size_t>(w) * 9500);
  for (float& x : levels) x = level(rng);
  for (std::size_t i = 0; i < levels.size(); i += 1013) levels[i] = 7.0f;  // the invalid marker
  std::fill(levels.begin() + 300000, levels.begin() + 330000, 55.0f);     // flat columns when zoomed
  levels[123456] = 131.5f;  // a peak inside a run, inside the cut below
  levels[200064] = 2.5f;    // a trough at a run's start

  NoiseData overviewLog;
  MakeLog(overviewLog, levels, 0.05f);
  NoiseData rowLog;  // the same levels as rows, which columns are always reduced from
  NoiseDataCore t;
  t.m_columnName = overviewLog.m_columnName;
  t.m_unit = overviewLog.m_unit;
  t.m_modeWord = 1;
  t.m_paged = 0;
  t.m_bytesPerSample = 4;
  t.m_sampleCount = overviewLog.m_sampleCount;
  t.m_startTime = overviewLog.m_startTime;
  rowLog.InitFrom(t);
  rowLog.m_interval = overviewLog.m_interval;
  rowLog.m_duration = overviewLog.m_duration;
  rowLog.m_endTime = overviewLog.m_endTime;
  for (std::size_t i = 0; i < levels.size(); ++i) std::memcpy(&rowLog.m_samples[i], &levels[i], 4);
  for (NoiseData* log : {&overviewLog, &rowLog}) log->m_sampleFormat = 7;

  NoiseViewData fromOverview;
  NoiseViewData fromRows;
  const BandRect band = BandOfWidth(w, 10, 20);
  auto open = [&] {
    for (auto [v, log] : {std::pair{&fromOverview, &overviewLog}, std::pair{&fromRows, &rowLog}}) {
      ASSERT_TRUE(v->SetData(*log));
      v->ShowSamplesAs(1);
      v->SetCurveColour(0x781E34E1u);
    }
  };
  auto expectSamePictures = [&](const std::string& when) {
    struct Window { float left, right; };
    for (const Window win : {Window{0, 0}, Window{7.3f, 0}, Window{0, 11.7f}, Window{13.1f, 9.9f}, Window{20.4f, 25.2f},
                             Window{30.0f, 27.6f}}) {
      SCOPED_TRACE(when + ", window " + std::to_string(win.left) + "/" + std::to_string(win.right));
      std::vector<Canvas> pictures;
      for (NoiseViewData* v : {&fromOverview, &fromRows}) {
        v->SetZoomCuts(win.left, win.right);
        v->ShowWindow(v->CutLeft(), v->CutRight(), win.left == 0 && win.right == 0 ? 0 : w);
        v->SetValueRange(200, 0);
        ASSERT_TRUE(v->BuildColumnData(band, 1));
        pictures.emplace_back(band.right + 10, band.bottom + 10, 0xFF202020);
        ASSERT_TRUE(v->DrawChannelBand(band, CurveViewSettings{}, pictures.back()));
      }
      int visible = 0;
      fromRows.GetVisibleSampleCount(band, visible);
      ASSERT_EQ(fromOverview.ColumnReads(band, 1), std::int64_t(w) * NoiseViewData::kLevelRunSamples)
          << "the case must be drawn from the overview";
      ASSERT_GE(fromRows.ColumnReads(band, 1), visible) << "the reference must be drawn from the rows";
      EXPECT_EQ(fromOverview.ValueMax(), fromRows.ValueMax());
      EXPECT_EQ(fromOverview.ValueMin(), fromRows.ValueMin());
      for (int y = 0; y < pictures[0].Height(); ++y)
        for (int x = 0; x < pictures[0].Width(); ++x)
          ASSERT_EQ(pictures[0].GetPixel(x, y), pictures[1].GetPixel(x, y)) << "at " << x << "," << y;
    }
  };
  open();
  expectSamePictures("as opened");
  for (NoiseViewData* v : {&fromOverview, &fromRows}) ASSERT_TRUE(v->DeleteLogRange(123450, 123450 + 3999));
  expectSamePictures("after a cut");
  for (NoiseViewData* v : {&fromOverview, &fromRows}) ASSERT_TRUE(v->SetRangeValue(250001, 250070, 140.5f));
  expectSamePictures("after a changed range");
  for (NoiseData* log : {&overviewLog, &rowLog}) log->AddEdit(Data_Operate{kEditDeleteRange, 60000, 61999, 0.0f, 1, 0.0f});
  open();
  expectSamePictures("with the cut replayed");
  for (NoiseData* log : {&overviewLog, &rowLog}) log->ClearEditLog();
  open();
  expectSamePictures("with the cut undone");
}

}  // namespace
