// The detection core on level series built by the test.
#include <gtest/gtest.h>

#include <vector>

#include "document/EventDetection.h"

namespace {

std::vector<events::DetectedRange> Detect(const std::vector<float>& v, float threshold,
                                          float minLength) {
  std::vector<events::DetectedRange> found;
  events::DetectEvents(v.data(), static_cast<int>(v.size()), threshold, minLength,
                       [&](const events::DetectedRange& r) { found.push_back(r); });
  return found;
}

std::vector<float> Series(std::initializer_list<std::pair<int, float>> runs) {
  std::vector<float> v;
  for (auto [count, level] : runs) v.insert(v.end(), static_cast<std::size_t>(count), level);
  return v;
}

TEST(EventDetection, NothingAboveTheThresholdFindsNothing) {
  EXPECT_TRUE(Detect(Series({{50, 64.9f}}), 65, 3).empty());
  EXPECT_TRUE(Detect({}, 65, 3).empty());
}

TEST(EventDetection, ARunMustBeLongerThanTheMinimumLength) {
  // A run of L samples above the threshold is no event; L + 1 samples are.
  EXPECT_TRUE(Detect(Series({{10, 40}, {5, 70}, {10, 40}}), 65, 5).empty());
  auto found = Detect(Series({{10, 40}, {6, 70}, {10, 40}}), 65, 5);
  ASSERT_EQ(found.size(), 1u);
  // Widened one sample to the left and ending on the first sample at or below the threshold.
  EXPECT_EQ(found[0].start, 9);
  EXPECT_EQ(found[0].end, 16);
  EXPECT_FLOAT_EQ(found[0].max, 70);
  EXPECT_EQ(found[0].maxIndex, 10);
}

TEST(EventDetection, TheDropMustExceedTenDecibelsOnBothSides) {
  // Exactly 10 dB below the maximum on the left, and no further: no event.
  EXPECT_TRUE(Detect(Series({{10, 70}, {8, 80}, {10, 60}}), 75, 3).empty());
  auto found = Detect(Series({{10, 69.9f}, {8, 80}, {10, 60}}), 75, 3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, 9);
  EXPECT_EQ(found[0].end, 18);
}

TEST(EventDetection, ZeroMinimumLengthTakesASingleSample) {
  auto found = Detect(Series({{5, 50}, {1, 80}, {5, 50}}), 65, 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, 4);
  EXPECT_EQ(found[0].end, 6);
  EXPECT_EQ(found[0].maxIndex, 5);
}

TEST(EventDetection, ARunStillAboveTheThresholdAtTheEndEndsOnTheLastSample) {
  // The fall inside the run already exceeds 10 dB: an event up to the last sample.
  auto found = Detect(Series({{5, 50}, {4, 90}, {4, 70}}), 65, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].end, 12);
  // Without that fall there is none.
  EXPECT_TRUE(Detect(Series({{5, 50}, {4, 90}, {4, 85}}), 65, 2).empty());
}

TEST(EventDetection, ADipOfLessThanTenDecibelsMergesTwoFlyovers) {
  std::vector<float> v = Series({{10, 50}, {4, 78}, {2, 69}, {4, 80}, {10, 50}});
  auto found = Detect(v, 70, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, 10);
  EXPECT_EQ(found[0].end, 20);
  EXPECT_FLOAT_EQ(found[0].max, 80);
  EXPECT_EQ(found[0].maxIndex, 16);
  // A dip of more than 10 dB keeps them apart.
  v = Series({{10, 50}, {4, 78}, {2, 60}, {4, 80}, {10, 50}});
  EXPECT_EQ(Detect(v, 70, 2).size(), 2u);
}

TEST(EventDetection, NeighbouringEventsMayShareASample) {
  // The second run is widened to the left down to the last sample of the first event.
  std::vector<float> v = Series({{3, 50}, {4, 80}, {1, 62}, {4, 75}, {3, 50}});
  auto found = Detect(v, 70, 2);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].end, 7);
  EXPECT_EQ(found[1].start, 7);
  EXPECT_GE(found[1].start, found[0].end);
}

TEST(EventDetection, FifteenDecibelExtensionStopsAtTheFifteenDecibelPoint) {
  // Long drops on both sides let the extension walk towards 15 dB below the maximum.
  std::vector<float> v = Series({{10, 50}, {3, 67}, {3, 68}, {12, 80}, {3, 68}, {3, 67},
                                 {10, 50}});
  auto found = Detect(v, 70, 5);
  ASSERT_EQ(found.size(), 1u);
  // Left minimum at 15 (68), right minimum at 28 (68): K = 2, one step each side at most.
  EXPECT_EQ(found[0].start, 14);
  EXPECT_EQ(found[0].end, 29);
}

}  // namespace
