/*
 * Checks how NoiseViewData keeps its visible window, selection and event ranges as zooming,
 * scrolling and mouse input change them. The window is held as two cuts, the pixels hidden left
 * and right, on a scale equal to the plot width; a scale of 0 means the full view. Selection ends
 * are fractions of the visible window, while the cursor is a fraction of the whole channel.
 */
#include <gtest/gtest.h>

#include "CurveTestSupport.h"

using namespace curvetest;

namespace {

// A band at (0, 0) whose plot is 500 pixels wide: plot x 7..507, y 33..333.
const BandRect kBand{0, 0, 554, 370};

// Only the count and times are set, no sample values: one sample per second from time 1000.
NoiseViewData Channel(int samples) {
  NoiseDataCore channel;
  channel.m_sampleCount = samples;
  channel.m_startTime = 1000;
  channel.m_endTime = 1000 + samples;
  NoiseViewData v;
  v.TakeChannel(std::move(channel));
  return v;
}

TEST(ZoomStateTest, ZonesOfABand) {
  NoiseViewData v = Channel(1000);
  // Hides 100 of 500 on each side, so the thumb spans x 107..407 in the bar above the plot: 50 is
  // left of it, 300 on it, 480 right of it.
  v.ShowWindow(100, 100, 500);
  struct Case { int x, y, zone; };
  for (const Case c : {Case{50, 10, 2}, Case{300, 10, 1}, Case{480, 10, 3}, Case{300, 100, 4},
                       Case{300, 350, 5}, Case{520, 100, 6}, Case{3, 100, 0}}) {
    EXPECT_EQ(v.HitTestPlotZone(c.x, c.y, kBand), c.zone) << c.x << "," << c.y;
  }
}

TEST(ZoomStateTest, ZoomingInCutsTenPercentOfTheWindowPerSideAndOutRestoresTheFullView) {
  NoiseViewData v = Channel(100000);
  v.ZoomX(kBand, 1);
  EXPECT_EQ(v.ZoomScale(), 500);
  EXPECT_FLOAT_EQ(v.CutLeft(), 50);
  EXPECT_FLOAT_EQ(v.CutRight(), 50);
  v.ZoomX(kBand, 1);  // 10 % of the 400 visible
  EXPECT_FLOAT_EQ(v.CutLeft(), 90);
  v.ZoomX(kBand, 0);  // 8 % of the 320 visible
  EXPECT_FLOAT_EQ(v.CutLeft(), 90 - 25.6f);
  // Each step out widens the window by 16 %, so the full view is reached long before the 40th; the
  // cuts stop at 0 and the scale goes back to 0.
  for (int i = 0; i < 40; ++i) v.ZoomX(kBand, 0);
  EXPECT_FLOAT_EQ(v.CutLeft(), 0);
  EXPECT_FLOAT_EQ(v.CutRight(), 0);
  EXPECT_EQ(v.ZoomScale(), 0);
  v.ZoomX(kBand, 0);  // out from the full view
  EXPECT_EQ(v.ZoomScale(), 0);
}

TEST(ZoomStateTest, ZoomingInOnFewerThanEightSamplesPagesRightAndStopsAtTheEnd) {
  NoiseViewData v = Channel(70);  // 7 visible samples when 1/10 of the scale shows
  v.ShowWindow(0, 450, 500);
  // Instead of narrowing, the window moves right by its own width of 50: cuts 0 and 450 become 50
  // and 400.
  v.ZoomX(kBand, 1);
  EXPECT_FLOAT_EQ(v.CutLeft(), 50);
  EXPECT_FLOAT_EQ(v.CutRight(), 400);
  // Only 20 remain on the right, so the move is cut to 20 and the width stays 50.
  v.SetZoomCuts(430, 20);
  v.ZoomX(kBand, 1);
  EXPECT_FLOAT_EQ(v.CutRight(), 0);
  EXPECT_FLOAT_EQ(v.CutLeft(), 450);
}

TEST(ZoomStateTest, WheelZoomSplitsTheCutByThePointer) {
  NoiseViewData v = Channel(100000);
  EXPECT_FALSE(v.PlotMouseWheel(2, kBand, 120));
  ASSERT_TRUE(v.PlotMouseWheel(7 + 125, kBand, 120));  // a quarter across: 20 % split 1:3
  EXPECT_FLOAT_EQ(v.CutLeft(), 25);
  EXPECT_FLOAT_EQ(v.CutRight(), 75);
  EXPECT_EQ(v.ZoomScale(), 500);
  ASSERT_TRUE(v.PlotMouseWheel(7 + 125, kBand, -120));
  // Zooming out takes 16 % of the 400 visible, 64, of which the quarter left of the pointer is 16:
  // 25 becomes 9.
  EXPECT_FLOAT_EQ(v.CutLeft(), 25 - 125 * 80 * 4.0f / 500 / 5);
}

TEST(ZoomStateTest, PagingLeftAtTheStartKeepsTheVisibleWidth) {
  NoiseViewData v = Channel(1000);
  // A page is the visible 200, but only 30 are hidden on the left, so just 30 move over to the
  // right cut.
  v.ShowWindow(30, 270, 500);
  EXPECT_EQ(v.PlotMouseDown(kBand, 8, 10), 1);  // left of the thumb
  EXPECT_FLOAT_EQ(v.CutLeft(), 0);
  EXPECT_FLOAT_EQ(v.CutRight(), 300);
  EXPECT_EQ(v.PlotMouseDown(kBand, 400, 10), 1);  // right of the thumb: one page on
  EXPECT_FLOAT_EQ(v.CutLeft(), 200);
  EXPECT_FLOAT_EQ(v.CutRight(), 100);
}

TEST(ZoomStateTest, DraggingTheThumbScrollsAndStopsAtBothEnds) {
  NoiseViewData v = Channel(1000);
  v.ShowWindow(100, 100, 500);
  EXPECT_EQ(v.PlotMouseDown(kBand, 250, 10), 1);
  EXPECT_TRUE(v.Dragging());
  EXPECT_EQ(v.PlotMouseMove(230, 10, kBand, 1), 1);
  EXPECT_FLOAT_EQ(v.CutLeft(), 80);
  EXPECT_FLOAT_EQ(v.CutRight(), 120);
  // The pointer went 130 further left but only 80 are hidden there, so the cut stops at 0 and the
  // sum stays 200.
  EXPECT_EQ(v.PlotMouseMove(100, 10, kBand, 1), 1);
  EXPECT_FLOAT_EQ(v.CutLeft(), 0);
  EXPECT_FLOAT_EQ(v.CutRight(), 200);
  EXPECT_EQ(v.PlotMouseMove(100, 10, kBand, 0), 0);  // no button
  EXPECT_EQ(v.PlotMouseMove(100, 200, kBand, 1), 0);
  EXPECT_EQ(v.PlotMouseMove(5, 360 - 100, kBand, 1), 0);  // leaving ends the drag
  EXPECT_FALSE(v.Dragging());
}

TEST(ZoomStateTest, SelectionsAreOrderedAndEndAtTheRightEdgeInZoneSix) {
  NoiseViewData v = Channel(1000);
  EXPECT_EQ(v.PlotMouseDown(kBand, 7 + 250, 100), 2);
  EXPECT_FLOAT_EQ(v.SelStart(), 0.5f);
  EXPECT_FLOAT_EQ(v.CursorPos(), 0.5f);
  EXPECT_EQ(v.PlotMouseMove(7 + 100, 100, kBand, 1), 2);  // leftwards: the ends swap
  EXPECT_FLOAT_EQ(v.SelStart(), 0.2f);
  EXPECT_FLOAT_EQ(v.SelEnd(), 0.5f);
  v.Select(0.5f, 0.5f);
  EXPECT_EQ(v.PlotMouseMove(530, 100, kBand, 1), 2);
  EXPECT_FLOAT_EQ(v.SelEnd(), 1.0f);
  EXPECT_FALSE(v.Selecting());

  // A press in a zoomed window puts the cursor at the point's fraction of the whole channel.
  v.ShowWindow(100, 300, 500);
  v.PlotMouseDown(kBand, 7 + 250, 100);
  // (100 + half of the 100 visible) / 500 = 0.3.
  EXPECT_FLOAT_EQ(v.CursorPos(), 0.3f);
}

TEST(ZoomStateTest, ZoomToSelectionResizeAndValueZoom) {
  NoiseViewData v = Channel(1000);
  v.Select(0.2f, 0.6f);
  ASSERT_TRUE(v.ZoomToSelection(kBand));
  // 0.2 and 0.6 of 500 are 100 and 300, so 500 - 300 = 200 is cut on the right, and the selection
  // fills the new window.
  EXPECT_FLOAT_EQ(v.CutLeft(), 100);
  EXPECT_FLOAT_EQ(v.CutRight(), 200);
  EXPECT_FLOAT_EQ(v.SelStart(), 0);
  EXPECT_FLOAT_EQ(v.SelEnd(), 1);
  v.ResizePlot(BandRect{0, 0, 1054, 370});  // twice as wide: the fractions stay
  EXPECT_EQ(v.ZoomScale(), 1000);
  EXPECT_FLOAT_EQ(v.CutLeft(), 200);
  EXPECT_FLOAT_EQ(v.CutRight(), 400);

  NoiseViewData never = Channel(1000);
  never.ResizePlot(BandRect{0, 0, 1054, 370});
  EXPECT_EQ(never.ZoomScale(), 0);

  v.SetValueZoom(10);
  v.ZoomY(0);
  EXPECT_EQ(v.ValueZoom(), 10);
  v.SetValueZoom(-15);
  v.ZoomY(1);
  EXPECT_EQ(v.ValueZoom(), -15);
}

TEST(ZoomStateTest, SelectionByTimeMapsIntoTheWindowAndShortChannelsSelectNothing) {
  NoiseViewData v = Channel(1000);
  v.SetSelectionByTime(1100, 1300);
  EXPECT_FLOAT_EQ(v.SelStart(), 0.1f);
  EXPECT_FLOAT_EQ(v.SelEnd(), 0.3f);
  v.ShowWindow(0, 250, 500);
  v.SetSelectionByTime(1100, 1300);
  // The window now shows 1000..1500, so 1100 lies 100 of 500 seconds in.
  EXPECT_FLOAT_EQ(v.SelStart(), 0.2f);
  EXPECT_FLOAT_EQ(v.SelEnd(), 0.6f);
  v.SetSelectionByTime(1100, 1600);  // ends behind the window
  EXPECT_FLOAT_EQ(v.SelStart(), 0);
  EXPECT_FLOAT_EQ(v.SelEnd(), 0);

  NoiseDataCore under;  // under one second
  // A span of zero leaves no length to divide by, so no fraction can be formed and the selection
  // is expected to be empty.
  under.m_startTime = under.m_endTime = 1000;
  NoiseViewData shortOne;
  shortOne.TakeChannel(std::move(under));
  shortOne.SetSelectionByTime(1000, 1000);
  EXPECT_FLOAT_EQ(shortOne.SelStart(), 0);
  EXPECT_FLOAT_EQ(shortOne.SelEnd(), 0);
}

TEST(ZoomStateTest, SelectionByTimeAfterACutSelectsTheRowsRecordedThen) {
  NoiseData log;
  curvetest::MakeLog(log, std::vector<float>(120, 60.0f), 1.0f, 1000);
  NoiseViewData v;
  ASSERT_TRUE(v.SetData(log));
  ASSERT_TRUE(v.DeleteLogRange(50, 59));  // 1050..1059 are gone; 1080 is shown at row 70
  v.SetSelectionByTime(1080, 1090);
  EXPECT_FLOAT_EQ(v.SelStart(), 70.0f / 110.0f);
  EXPECT_FLOAT_EQ(v.SelEnd(), 80.0f / 110.0f);
  v.SetSelectionByTime(1052, 1070);  // starts in the rows cut out
  EXPECT_FLOAT_EQ(v.SelStart(), 0);
  EXPECT_FLOAT_EQ(v.SelEnd(), 0);
}

TEST(ZoomStateTest, EventsMapToPixelRanges) {
  NoiseDataCore channel;
  channel.m_paged = 0;
  channel.m_samples.assign(1000, 0);
  channel.m_sampleCount = 1000;
  NoiseViewData v;
  v.TakeChannel(std::move(channel));
  v.ShowEventRanges(1);
  ViewEventList ev{{-100 + 100, 999, true}, {100, 199, true}, {2000, 2100, true}};
  std::vector<int> x1, x2;
  v.GetEventPixelRanges(7, 507, ev, x1, x2);
  EXPECT_EQ(x1[0], 7);
  EXPECT_EQ(x2[0], 507);  // the whole window
  EXPECT_EQ(x1[1], 7 + 50);
  // The end sample counts as covered: 199 ends at 200 / 1000 of 500 pixels, which is 100.
  EXPECT_EQ(x2[1], 7 + 100);
  EXPECT_EQ(x1[2], -1);
  // 80 lies inside both event 0 (7..507) and event 1 (57..107); with the ranges hidden the same
  // point gives 0.
  EXPECT_EQ(v.HitTestEvent(7, 507, 80, ev), 1);
  v.ShowEventRanges(0);
  EXPECT_EQ(v.HitTestEvent(7, 507, 80, ev), 0);
}

}  // namespace
