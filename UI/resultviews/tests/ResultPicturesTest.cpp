// Pictures of the result views drawn on a canvas: the octave band picture in both modes, the
// event chart and the statistics page, checked on their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "resultviews/EventDetailChart.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "resultviews/LeqPage.h"
#include "resultviews/OctPicture.h"
#include "resultviews/tests/ResultFixture.h"

using namespace resulttest;
namespace cv = tarvex::canvas;

namespace {

class OctPictureTest : public ::testing::Test, public DocFixture {
 protected:
  void Bands(int samples) {
    std::vector<std::vector<float>> rows;
    for (int s = 0; s < samples; ++s) rows.push_back({41.7f, 60.f, 88.2f, 70.f});
    Samples(rows);
    doctest::SetColumnNames(doc, {"63Hz", "125Hz", "250Hz", "W_A"});
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = 4; });
  }
  int CountColour(const cv::Canvas& c, cv::Argb colour) {
    int n = 0;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) n += c.GetPixel(x, y) == colour;
    return n;
  }
};

TEST_F(OctPictureTest, LayoutAxesAndSlices) {
  auto small = octview::MakeLayout(300, 200);
  EXPECT_EQ(small.width, 580);
  EXPECT_EQ(small.height, 300);
  EXPECT_EQ(small.R(), 20 + 535);
  EXPECT_EQ(small.B(), 10 + 250);

  Bands(1);
  auto a = octview::Axis2D(doc, 0, small);
  EXPECT_EQ(a.bottom, 30);
  EXPECT_EQ(a.top, 100);
  EXPECT_EQ(a.steps, 7);
  EXPECT_EQ(a.scale, 250 / 7);

  // q = 62 at H = 250: a long event takes 62 steps of 16 samples and ends on its last sample;
  // a short one shows every sample, its last one included.
  auto longEvent = octview::SliceCount(0, 999, 62);
  EXPECT_EQ(longEvent.step, 16);
  EXPECT_EQ(longEvent.count, 63);
  EXPECT_EQ(octview::SliceSample(0, 999, longEvent, 62), 999);
  auto shortEvent = octview::SliceCount(5, 7, 62);
  EXPECT_EQ(shortEvent.count, 3);
  EXPECT_EQ(octview::SliceSample(5, 7, shortEvent, 2), 7);
  EXPECT_EQ(octview::ShownLabel("W_A"), "LA");
}

TEST_F(OctPictureTest, BarsArePinkForFrequenciesAndBlueForLevels) {
  Bands(1);
  auto lay = octview::MakeLayout(580, 300);
  cv::Canvas c(lay.width, lay.height);
  auto axis = octview::Draw(c, doc, {-1, 0}, lay, true);
  int w = (lay.R() - lay.L - 10) / 4;
  int floor = lay.B() - 2;
  EXPECT_EQ(c.GetPixel(lay.L + w / 2, floor), octview::kPink);          // 63Hz
  EXPECT_EQ(c.GetPixel(lay.L + 3 * w + w / 2, floor), octview::kBlue);  // W_A
  // The 88.2 dB bar reaches its height; above it is background.
  int top = lay.B() - int((88.2f - float(axis.bottom)) * float(axis.scale) / 10.f);
  EXPECT_EQ(c.GetPixel(lay.L + 2 * w + w / 2, top + 1), octview::kPink);
  EXPECT_EQ(c.GetPixel(lay.L + 2 * w + w / 2 - 3, top - 3), 0xFFFFFFFFu);
  EXPECT_EQ(octview::Caption(doc, {-1, 0}), doc.GetTitle() + "-0二维频谱切片");
  EXPECT_EQ(octview::CopyData(doc, {-1, 0}),
            "Time\t63Hz\t125Hz\t250Hz\tW_A\t\r\n2026-12-14 08:00:00. 0\t41.7\t60.0\t88.2\t70.0\t\r\n");
  EXPECT_EQ(octview::CopyData(doc, {-1, -1}), "");

  // Without band columns the chart stays empty.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = 0; });
  cv::Canvas empty(lay.width, lay.height);
  octview::Draw(empty, doc, {-1, 0}, lay, true);
  EXPECT_EQ(CountColour(empty, octview::kPink), 0);
}

TEST_F(OctPictureTest, ThreeDimensionalGridFollowsTheFlag) {
  Bands(5);
  CEventObject e = MakeEvent(0, 4, 88.2f, 4);
  e.m_lowestBand = 41.7f;
  doctest::TakeFileEvents(doc, {e});
  auto lay = octview::MakeLayout(580, 300);
  cv::Canvas withGrid(lay.width, lay.height), without(lay.width, lay.height);
  octview::Draw(withGrid, doc, {0, -1}, lay, true);
  octview::Draw(without, doc, {0, -1}, lay, false);
  EXPECT_GT(CountColour(withGrid, octview::kBlue), CountColour(without, octview::kBlue) + 50);
  EXPECT_GT(CountColour(without, octview::kPink), 20);  // the slices are drawn either way
  EXPECT_EQ(octview::Caption(doc, {0, -1}), doc.GetTitle() + "-事件1频谱图");
  // An event index beyond the events draws nothing.
  cv::Canvas none(lay.width, lay.height);
  octview::Draw(none, doc, {3, -1}, lay, true);
  EXPECT_EQ(CountColour(none, 0xFFFFFFFF), lay.width * lay.height);
  // The readout acts inside the plot only.
  cv::Canvas overlay(lay.width, lay.height, 0);
  auto axis = octview::Axis3D(doc, 0, lay);
  EXPECT_FALSE(octview::DrawReadout(overlay, doc, {0, -1}, lay, axis, 5, 5));
  EXPECT_TRUE(octview::DrawReadout(overlay, doc, {0, -1}, lay, axis, lay.L + 30, lay.B() - 2));
}

class ChartPictureTest : public ::testing::Test, public DocFixture {};

TEST_F(ChartPictureTest, EventChartCursorAndRedDownTimes) {
  Levels({60, 70, 87.3f, 70, 62.5f});
  CEventObject e = MakeEvent(0, 4, 87.3f, 3);
  e.m_left10 = 1;
  e.m_right10 = 3;
  e.m_lepn = 0;  // the 10 dB down line is red
  doctest::TakeFileEvents(doc, {e});
  cv::Canvas c(400, 300);
  eventdetail::Draw(c, doc, 0, 4);
  // The green cursor at the last point: the right edge of the plot frame.
  int x = eventdetail::PointX(4, 5, 400);
  EXPECT_EQ(x, 400 - 30);
  EXPECT_EQ(c.GetPixel(x, 100), 0xFF00FF00u);
  bool red = false;
  for (int y = 300 - 40; y < 300 - 25 && !red; ++y)
    for (int px = 10; px < 200 && !red; ++px) {
      cv::Argb p = c.GetPixel(px, y);
      red = cv::RedOf(p) > 200 && cv::GreenOf(p) < 80 && cv::BlueOf(p) < 80;
    }
  EXPECT_TRUE(red);
  cv::Canvas bad(400, 300);
  EXPECT_THROW(eventdetail::Draw(bad, doc, 7, 0), std::invalid_argument);
}

TEST_F(ChartPictureTest, StatisticsPageOnlyFillsWithoutLevels) {
  doc.SetPageColor(0x00FFEEDD);
  Levels(std::vector<float>(10, 60.f));
  auto page = leqview::PageRect(300, 200);
  EXPECT_EQ(page.right, 580);
  EXPECT_EQ(page.bottom, 360);
  cv::Canvas c(page.right, page.bottom);
  leqview::DrawStatistics(c, doc, std::nullopt);
  EXPECT_EQ(c.GetPixel(300, 200), cv::FromColorRef(0x00FFEEDD));
  EXPECT_EQ(c.GetPixel(0, 0), 0xFF000000u);  // framed

  for (int i = 0; i < 10; ++i) CTarvexDocTestAccess::LeqList(doc).emplace_back(40.f + float(i) * 5.f, i);
  CTarvexDocTestAccess::ListMax(doc) = 85;
  CTarvexDocTestAccess::ListMin(doc) = 40;
  doc.SetCurveColor(0x000000FF);  // red
  cv::Canvas d(page.right, page.bottom);
  leqview::DrawStatistics(d, doc, cv::Point{200, 100});
  int reds = 0, overs = 0;
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < 330; ++x) {
      reds += d.GetPixel(x, y) == 0xFFFF0000u;
      overs += d.GetPixel(x, y) == cv::FromColorRef(doc.GetOverBackgroundColor());
    }
  EXPECT_GT(reds, 100);   // the curve
  EXPECT_GT(overs, 100);  // the cursor cross
}

// The page as shown while the mouse moves: at every step equal to the page drawn afresh with
// that mouse point, changed only inside the areas the move names, and unchanged (no area) while
// the cursor keeps its column.
TEST_F(ChartPictureTest, StatisticsPageMovesItsCursorAsAFreshDrawShowsIt) {
  std::vector<float> levels;
  for (int i = 0; i < 300; ++i) levels.push_back(45.f + float((i * 37) % 41));
  Levels(levels);
  for (int i = 0; i < 300; ++i) CTarvexDocTestAccess::LeqList(doc).emplace_back(levels[std::size_t(i)], i);
  CTarvexDocTestAccess::ListMax(doc) = 85;
  CTarvexDocTestAccess::ListMin(doc) = 45;
  const int W = 700, H = 400;
  leqview::PagePicture shown;
  shown.Show(doc, W, H);
  struct Move {
    std::optional<cv::Point> mouse;
    bool changes;
  };
  const Move moves[] = {
      {cv::Point{200, 100}, true},  {cv::Point{200, 250}, false},  // same column: same read-out
      {cv::Point{201, 100}, true},  {cv::Point{36, 300}, true},    // the curve's left edge
      {cv::Point{459, 30}, true},   {cv::Point{460, 30}, true},    // the table: no cursor
      {cv::Point{600, 200}, false}, {cv::Point{100, 390}, false},  // below the curve
      {cv::Point{120, 60}, true},   {std::nullopt, true},
  };
  cv::Canvas before = shown.Show(doc, W, H).Clone();
  for (const Move& m : moves) {
    const std::vector<cv::Rect> areas = shown.MoveMouse(doc, m.mouse);
    const cv::Canvas& after = shown.Show(doc, W, H);
    cv::Canvas fresh(W, H);
    leqview::DrawStatistics(fresh, doc, m.mouse);
    const std::string at = m.mouse ? std::to_string(m.mouse->x) + "," + std::to_string(m.mouse->y) : "none";
    EXPECT_EQ(!areas.empty(), m.changes) << at;
    int wrong = 0, outside = 0, changed = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        wrong += after.GetPixel(x, y) != fresh.GetPixel(x, y);
        if (after.GetPixel(x, y) == before.GetPixel(x, y)) continue;
        ++changed;
        outside += std::none_of(areas.begin(), areas.end(), [&](const cv::Rect& r) {
          return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        });
      }
    EXPECT_EQ(wrong, 0) << at;
    EXPECT_EQ(outside, 0) << at;
    EXPECT_EQ(changed > 0, m.changes) << at;
    before = after.Clone();
  }
}

}  // namespace
