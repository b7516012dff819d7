// How long a sample lasts in files that give only their rows' times.
#include <gtest/gtest.h>

#include <vector>

#include "document/SampleColumns.h"
#include "import/Readers.h"

namespace {

// Rows at these times, in hundredths of a second from an hour's start.
CSampleColumns RowsAt(const std::vector<long long>& hundredths) {
  CSampleColumns samples;
  CDateObject row;
  row.SetColumn(0, 60);
  for (long long h : hundredths) samples.Append(row, 1700000000 + h / 100, static_cast<int>(h % 100));
  return samples;
}

// n rows step hundredths apart from `from`, then (when pause > 0) the rest of them pause later.
std::vector<long long> Even(int n, long long step, long long from = 0, int pauseAfter = 0,
                            long long pause = 0) {
  std::vector<long long> times;
  for (int i = 0; i < n; ++i) times.push_back(from + i * step + (pauseAfter > 0 && i >= pauseAfter ? pause : 0));
  return times;
}

}  // namespace

TEST(RowStep, TheMostCommonStepBetweenRowsIsASamplesLength) {
  std::vector<long long> missingSecond = Even(400, 100);
  missingSecond.erase(missingSecond.begin() + 150);
  struct Case {
    const char* what;
    std::vector<long long> times;
    long long step;  // hundredths; 0: none
  } const cases[] = {
      {"1-s rows with an hour's pause", Even(400, 100, 0, 200, 360000), 100},
      {"1-s rows with one second missing", missingSecond, 100},
      {"100-ms rows", Even(50, 10, 95), 10},
      {"0.5-s rows across whole seconds", Even(9, 50, 75), 50},
      // Steps of 1 s and 2.5 s, once each: the smaller.
      {"three uneven rows", {0, 100, 350}, 100},
      // Two steps of 2 s outnumber one of 1 s.
      {"the more common step, not the smaller", {0, 100, 300, 500}, 200},
      {"rows of one instant are no steps", {0, 0, 0, 100, 200}, 100},
      {"a row out of order", {0, 100, 200, 150, 250}, 100},
      {"one row", {0}, 0},
      {"rows all of one instant", {40, 40}, 0},
      {"no rows", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tarvex::readers::CommonRowStep(RowsAt(c.times)), c.step);
  }
}
