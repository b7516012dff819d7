// Event and day metrics of the measurement document: the maximum, 10-dB-down duration and
// sound exposure level of one event range, and the day figures (mean LEPN, the period counts
// with LWECPN, LAeq,T from the events' LAE).
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

#include "document/DocText.h"
#include "document/DocMetrics.h"
#include "document/SampleRate.h"
#include "document/DocServices.h"

namespace {

// Level of sample k in value column `column` (slot column + 1). Throws std::out_of_range for
// an index outside the samples or a column outside the record.
float Level(const CSampleColumns& samples, int k, int column) {
  if (k < 0 || k >= static_cast<int>(samples.size())) {
    throw std::out_of_range("sample index " + std::to_string(k) + " out of range");
  }
  if (column < 0 || column + 1 >= CDateObject::kSlotCount) {
    throw std::out_of_range("value column " + std::to_string(column) + " out of range");
  }
  return samples.Value(std::size_t(k), column);
}

// Local hour of a time value, -1 when it cannot be converted.
int LocalHour(std::int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return -1;
  return parts.tm_hour;
}

// Sets an LAeq,T figure from compute(). No samples, a duration T of 0 or no included event
// leave it without a value; another standard exception is shown as "<name>:<text>", anything
// else as otherError.
template <class Compute>
void SetLaeqT(const CSampleColumns& samples, float& level, bool& valid,
              const char* name, const char* otherError, Compute compute) {
  level = 0;
  valid = false;
  if (samples.empty() || samples.LastTime() <= samples.FirstTime()) return;
  try {
    level = compute();
    valid = true;
  } catch (const std::domain_error&) {
    level = 0;
  } catch (const std::exception& e) {
    DocMessageBox(std::string(name) + ":" + ExceptionText(e));
  } catch (...) {
    DocMessageBox(otherError);
  }
}

}  // namespace

namespace tarvex::doc {

RangeMax RangeMaximum(const CSampleColumns& samples, int a, int b, int column, float minimum) {
  RangeMax r;
  r.minimum = minimum;
  r.maximum = Level(samples, a, column);
  r.index = a;
  for (int k = a; k <= b; ++k) {
    float v = Level(samples, k, column);
    if (k > a && v > r.maximum) {
      r.maximum = v;
      r.index = k;
    }
    if (v < r.minimum) r.minimum = v;
  }
  return r;
}

TenDecibelSpan TenDecibelDuration(const CSampleColumns& samples, int a, int b, int column) {
  try {
    // The maximum's range must hold samples.
    Level(samples, a, column);
    Level(samples, b, column);
    TenDecibelSpan span;
    span.max = RangeMaximum(samples, a, b, column);
    const float threshold = span.max.maximum - 10;
    const int m = span.max.index;
    int p = m - 1;
    for (int k = m - 1; k >= a; --k) {
      if (Level(samples, k, column) <= threshold) {
        p = k;
        break;
      }
    }
    int q = m + 1;
    for (int k = m + 1; k <= b; ++k) {
      if (Level(samples, k, column) <= threshold) {
        q = k;
        break;
      }
    }
    // With the maximum on the first or last sample of the measurement the crossing points
    // stay on samples that exist.
    const int last = static_cast<int>(samples.size()) - 1;
    if (p < 0) p = 0;
    if (q > last) q = last;
    span.left = p - a;
    span.right = q - a;
    span.duration = q - p + 1;
    span.threshold = threshold;
    return span;
  } catch (...) {
    DocMessageBox("error: ZAircraftTd()");
    return TenDecibelSpan{};
  }
}

std::optional<Exposure> SoundExposure(const CSampleColumns& samples, float rate, int start, int end,
                                      int column, float maxLevel, int maxIndex, int below) {
  try {
    const float x = maxLevel - static_cast<float>(below);
    const int m = maxIndex;
    // The walks stay on samples that exist, whatever range the caller derived.
    if (start < 0) start = 0;
    if (end > static_cast<int>(samples.size()) - 1) end = static_cast<int>(samples.size()) - 1;
    if (m < start || m > end) {
      throw std::out_of_range("index of the maximum " + std::to_string(m) + " outside the event");
    }
    if (!IsUsableSampleRate(rate)) throw std::domain_error("sample rate not known");
    double sum = 0;
    int visited = 0;
    bool maxAdded = false;
    for (int k = m; k <= end; ++k) {
      float v = Level(samples, k, column);
      if (!(v >= x)) break;
      sum += std::pow(10.0, 0.1 * v);
      ++visited;
      if (k == m) maxAdded = true;
    }
    for (int k = m; k >= start; --k) {
      float v = Level(samples, k, column);
      if (!(v >= x)) break;
      sum += std::pow(10.0, 0.1 * v);
      ++visited;
    }
    Exposure e;
    e.count = visited;
    // The maximum's sample is summed by both passes; its energy counts once.
    if (maxAdded) sum -= std::pow(10.0, 0.1 * Level(samples, m, column));
    if (sum > 0) e.lae = static_cast<float>(10 * std::log10(sum) - 10 * std::log10(rate));
    return e;
  } catch (...) {
    DocMessageBox(below == 15 ? "error: OnCalculateLae15()" : "error: OnCalculateLae()");
    return std::nullopt;
  }
}

int PeriodOfHour(int hour, const PeriodHours& hours) {
  if (hour < hours.day) return 2;
  if (hour < hours.evening) return 0;
  if (hour < hours.night) return 1;
  return 2;
}

namespace {

void MeanLepn(const std::vector<CEventObject>& events, DayFigures& day) {
  try {
    int included = 0;
    double sum = 0;
    for (const CEventObject& e : events) {
      if (!e.m_included) continue;
      ++included;
      sum += std::pow(10.0, e.m_lepn / 10.0);
    }
    day.includedEvents = included;
    if (included > 0) {
      day.avgLepn = static_cast<float>(10 * std::log10(sum / included));
      day.avgLepnValid = true;
    } else {
      // No included event: the mean has no value.
      day.avgLepn = 0;
      day.avgLepnValid = false;
    }
  } catch (...) {
    DocMessageBox("error: OnCalculateAvgLepn()");
  }
}

void PeriodCounts(const CSampleColumns& samples, const std::vector<CEventObject>& events,
                  const PeriodHours& hours, DayFigures& day) {
  try {
    for (int& n : day.periodEvents) n = 0;
    for (const CEventObject& e : events) {
      if (!e.m_included) continue;
      if (e.m_start < 0 || e.m_start >= static_cast<int>(samples.size())) {
        throw std::out_of_range("event start " + std::to_string(e.m_start) + " out of range");
      }
      ++day.periodEvents[PeriodOfHour(LocalHour(samples.Time(std::size_t(e.m_start))), hours)];
    }
    const int w = day.periodEvents[0] + 3 * day.periodEvents[1] + 10 * day.periodEvents[2];
    if (w > 0 && day.avgLepnValid) {
      day.lwecpn = static_cast<float>(10 * std::log10(static_cast<double>(w)) + day.avgLepn - 39.4);
      day.lwecpnValid = true;
    } else {
      // No included event: no value, rather than the figure of an earlier event list.
      day.lwecpn = 0;
      day.lwecpnValid = false;
    }
  } catch (...) {
    DocMessageBox("error: OnCalculateAvgwecpn()");
  }
}

float LaeqT(const CSampleColumns& samples, const std::vector<CEventObject>& events, bool use15) {
  if (samples.empty()) throw std::logic_error("no samples");
  const int t = static_cast<int>(samples.LastTime() - samples.FirstTime());
  if (t <= 0) throw std::domain_error("duration T of 0");
  const float tf = static_cast<float>(t);
  float sum = 0;
  for (const CEventObject& e : events) {
    if (!e.m_included) continue;
    float lae = use15 ? e.m_lae15 : e.m_lae10;
    sum += static_cast<float>(std::pow(10.0, 0.1 * lae)) / tf;
  }
  if (!(sum > 0)) throw std::domain_error("no included event");
  return static_cast<float>(10 * std::log10(sum));
}

}  // namespace

DayFigures ComputeDayFigures(const CSampleColumns& samples, const std::vector<CEventObject>& events,
                             const PeriodHours& hours, DayFigures day) {
  MeanLepn(events, day);
  PeriodCounts(samples, events, hours, day);
  SetLaeqT(samples, day.laeqT, day.laeqTValid, "OnCalculateAvgLaeqT", "error: OnCalculateAvgLaeqT",
           [&] { return LaeqT(samples, events, false); });
  SetLaeqT(samples, day.laeqT15, day.laeqT15Valid, "OnCalculateAvgLaeqT15",
           "error: OnCalculateAvgLaeqT15()", [&] { return LaeqT(samples, events, true); });
  return day;
}

std::string WavFileName(const std::string& path) {
  return path.size() >= 3 ? path.substr(0, path.size() - 3) + "wav" : std::string("wav");
}

}  // namespace tarvex::doc
