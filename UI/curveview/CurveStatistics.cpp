/*
 * Computes sound level statistics over a range of a channel's samples and works out which ranges
 * the rows of a statistics list cover. The row functions turn marked events, the whole copy or the
 * visible window into a first sample, a count and a start time. ComputeStatistics reads its range
 * twice: the first pass gathers counts, sums, extremes and a histogram, and the second needs the
 * resulting mean for the deviation and also sums the dose.
 */
#include "curveview/CurveStatistics.h"

#include <array>
#include <cmath>

#include "foundation/VirtualMemoryManage.h"

namespace {

constexpr int kBins = 2000;  // 0.1 dB each, 0 .. 199.9 dB

}  // namespace

float ThresholdLevel(int thresholdChoice) {
  return thresholdChoice == 0 ? 0.0f : thresholdChoice == 1 ? 70.0f : 80.0f;
}

void ComputeStatistics(NoiseViewData& copy, std::int64_t i0, std::int64_t n,
                       const StatisticsSettings& settings, StatisticsRecord& rec) {
  const float dt = copy.Data().m_interval;
  const double lt = settings.threshold;
  const double lc = settings.criterion;
  const double q = settings.exchangeRate;
  const int marker = copy.Data().InvalidValueMarker();
  const std::int64_t available = copy.StoreCount();
  // A negative start moves to 0 without shortening n. A start past the end makes available - i0
  // negative, which becomes a count of 0.
  if (i0 < 0) i0 = 0;
  if (n > available - i0) n = std::max<std::int64_t>(available - i0, 0);

  std::array<std::int64_t, kBins> hist{};
  std::int64_t gaps = 0;
  std::int64_t unread = 0;
  std::int64_t above = 0;
  float lmax = -100.0f;
  float lmin = 200000.0f;
  double sum = 0.0;
  float power = 0.0f;
  double exposure = 0.0;
  copy.ForEachFloatBlock(i0, n, [&](std::int64_t, const float* v, int c, const unsigned char* valid) {
    for (int k = 0; k < c; ++k) {
      if (valid != nullptr && !valid[k]) {
        ++unread;
        continue;
      }
      const float x = v[k];
      if (std::fabs(x) < 0.000001f) {
        ++gaps;
        continue;
      }
      lmax = std::max(lmax, x);
      lmin = std::min(lmin, x);
      sum += x;
      // The small addend lets a level stored a hair under the threshold still count. The sums for
      // leq, lex8h and exposure start at the threshold, while the extremes and the mean ignore it.
      if (static_cast<double>(x) + 0.000001 >= lt) {
        power += std::pow(10.0f, 0.1f * x);
        ++above;
        const double pa = 0.00002 * std::pow(10.0, x / 20.0);
        exposure += pa * pa * dt;
      }
      // Levels outside the histogram's range, and the invalid-value marker, take no bin.
      const double binValue = 10.0 * (static_cast<double>(x) + 0.000001);
      if (binValue >= 0.0 && binValue < kBins && static_cast<int>(x + 0.000001f) != marker) {
        ++hist[static_cast<std::size_t>(binValue)];
      }
    }
  });
  // Clears every field but start, so the early return below leaves zeros instead of an earlier
  // result.
  rec = StatisticsRecord{rec.start};
  const std::int64_t used = n - gaps - unread;
  if (above > 0) {
    rec.leq = static_cast<float>(10.0 * std::log10(power / static_cast<double>(above)));
    // Spreads the energy over eight hours: 4 h above the threshold add 10 * log10(0.5), so lex8h
    // lies about 3 dB under leq.
    rec.lex8h = static_cast<float>(10.0 * std::log10(static_cast<double>(above) * dt / 3600.0 * 0.125) + rec.leq);
  }
  rec.exposure = std::trunc(exposure / 3600.0 * 1000.0) / 1000.0;
  rec.ts = dt;
  rec.exchangeRate = static_cast<float>(q);
  rec.threshold = static_cast<float>(lt);
  rec.criterion = static_cast<float>(lc);
  if (used <= 0) {
    rec.dose = 0.0f;
    return;
  }
  rec.lmax = lmax;
  rec.lmin = lmin;
  float* targets[5] = {&rec.l5, &rec.l10, &rec.l50, &rec.l90, &rec.l95};
  const int limits[5] = {5, 10, 50, 90, 95};
  bool set[5] = {};
  std::int64_t running = 0;
  // Walks from the loudest bin down, so p is the whole percentage of used samples counted so far.
  // A percentile takes the first bin where p exceeds its limit: of 1000 used samples, l10 is set
  // once 110 are counted. Samples without a bin still count in used, so a percentile that is not
  // reached stays 0.
  for (int b = kBins - 1; b >= 0; --b) {
    running += hist[static_cast<std::size_t>(b)];
    const std::int64_t p = running * 100 / used;
    for (int t = 0; t < 5; ++t) {
      if (!set[t] && p > limits[t]) {
        set[t] = true;
        *targets[t] = static_cast<float>(b) / 10.0f;
      }
    }
  }
  const double mean = sum / static_cast<double>(used);
  double var = 0.0;
  double dose = 0.0;
  copy.ForEachFloatBlock(i0, n, [&](std::int64_t, const float* v, int c, const unsigned char* valid) {
    for (int k = 0; k < c; ++k) {
      if ((valid != nullptr && !valid[k]) || std::fabs(v[k]) < 0.000001f) continue;
      var += (v[k] - mean) * (v[k] - mean);
      if (static_cast<double>(v[k]) + 0.000001 >= lt) dose += std::pow(2.0, (v[k] - lc) / q);
    }
  });
  rec.sd = static_cast<float>(std::sqrt(var / static_cast<double>(used)));
  rec.tm = static_cast<float>(static_cast<double>(used) * dt);
  // Without a sample at the threshold the dose sum is 0 and its logarithm would be minus infinity,
  // so twa is set to 0.
  rec.twa = dose != 0.0 ? static_cast<float>(10.0 * std::log10(dose * dt) + lc - 44.6) : 0.0f;
  // A twa equal to the criterion gives 100 %, and one exchange rate more doubles it: 88 dB with
  // criterion 85 and rate 3 gives 200 %.
  rec.dose = static_cast<float>(std::pow(2.0, (rec.twa - lc) / q) * 100.0);
}

std::vector<StatisticsRow> EventStatisticsRows(const NoiseViewData& copy, const ViewEventList& events) {
  std::vector<StatisticsRow> rows;
  for (std::size_t e = 0; e < events.Size(); ++e) {
    if (!events.Marked(e)) continue;
    const int a = events.Start(e);
    const int b = events.End(e);
    if (a < 0 || b < a) continue;
    rows.push_back({a, std::int64_t(b) - a + 1, copy.RecordedTime(a).seconds});
  }
  return rows;
}

std::vector<StatisticsRow> AllDataStatisticsRows(const NoiseViewData& copy) {
  return {{0, copy.Data().m_sampleCount, copy.RecordedTime(0).seconds}};
}

std::vector<StatisticsRow> IntervalStatisticsRows(const NoiseViewData& copy, int minutes) {
  std::vector<StatisticsRow> rows;
  const float dt = copy.Data().m_interval;
  const int u = static_cast<int>(dt * 100.0f);  // whole hundredths of a second
  if (u <= 0 || minutes <= 0) return rows;
  const std::int64_t start = copy.Data().m_startTime;
  std::int64_t vs = start;
  std::int64_t ve = copy.Data().m_endTime;
  if (copy.ZoomScale() != 0) {
    const double span = static_cast<double>(copy.Data().m_sampleCount) * dt;
    // The cuts are parts of the zoom scale: with a scale of 100, a left cut of 25 and a span of
    // 3600 s, the window starts 900 s in.
    vs = start + static_cast<std::int64_t>(copy.CutLeft() * span / copy.ZoomScale());
    ve = copy.Data().m_endTime - static_cast<std::int64_t>(copy.CutRight() * span / copy.ZoomScale());
  }
  if (ve <= vs) return rows;
  const std::int64_t count = copy.Data().m_sampleCount;
  const std::int64_t length = std::int64_t(minutes) * 60;
  std::int64_t a = vs;
  std::int64_t b = std::min(vs + length, ve);
  for (;;) {
    // Seconds divided by hundredths of a second, times 100, give samples: 60 s at an interval of
    // 0.5 s is 60 / 50 * 100 = 120.
    std::int64_t i0 = static_cast<std::int64_t>(static_cast<float>(a - start) / static_cast<float>(u) * 100.0f);
    std::int64_t n = static_cast<std::int64_t>(static_cast<float>(b - a) / static_cast<float>(u) * 100.0f);
    i0 = std::min(i0, count);
    n = std::clamp<std::int64_t>(n, 0, count - i0);
    // The window is reckoned in the rows shown; a row's time is when its first row was recorded.
    rows.push_back({i0, n, copy.RecordedTime(i0).seconds});
    a = b;
    if (a >= ve) break;
    b = std::min(a + length, ve);
  }
  return rows;
}

std::string StatisticsListKey(const std::string& logPath, const NoiseViewData& copy) {
  return VirtualMemoryManage::GetFileName(logPath) + "-" + copy.Data().m_columnName;
}
