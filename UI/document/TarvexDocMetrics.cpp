// Event and day metrics of the measurement document: the maximum, 10-dB-down duration and
// sound exposure level of one event range, and the day figures (mean LEPN, the period counts
// with LWECPN, LAeq,T from the events' LAE).
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

#include "document/DocText.h"
#include "document/TarvexDoc.h"

namespace {

// Level of sample k in value column `column` (slot column + 1). Throws std::out_of_range for
// an index outside the samples or a column outside the record.
float Level(const CTarvexDoc::SampleArray& samples, int k, int column) {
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

// The highest level of samples a..b in the column and its index (the first on a tie), and
// `minimum` lowered to the lowest level of the range.
void RangeMaximum(const CTarvexDoc::SampleArray& samples, int a, int b, int column,
                  float& maximum, int& maxIndex, float& minimum) {
  maximum = Level(samples, a, column);
  maxIndex = a;
  for (int k = a; k <= b; ++k) {
    float v = Level(samples, k, column);
    if (k > a && v > maximum) {
      maximum = v;
      maxIndex = k;
    }
    if (v < minimum) minimum = v;
  }
}

// Sets an LAeq,T figure from compute(). No samples, a duration T of 0 or no included event
// leave it without a value; another standard exception is shown as "<name>:<text>", anything
// else as otherError.
template <class Compute>
void SetLaeqT(const CTarvexDoc::SampleArray& samples, float& level, bool& valid,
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

void CTarvexDoc::ZAircraftLamax(const SampleArray& samples, int a, int b, float& maximum,
                                int& maxIndex, float& minimum) {
  try {
    RangeMaximum(samples, a, b, AnalysedColumn(), maximum, maxIndex, minimum);
  } catch (...) {
    DocMessageBox("error: ZAircraftLamax()");
  }
}

void CTarvexDoc::ZAircraftLdmax(const SampleArray& samples, int a, int b, float& maximum,
                                int& maxIndex, float& minimum) {
  try {
    RangeMaximum(samples, a, b, AnalysedColumn(), maximum, maxIndex, minimum);
  } catch (...) {
    DocMessageBox("error: ZAircraftLdmax()");
  }
}

float CTarvexDoc::ZAircraftTd(const SampleArray& samples, int a, int b, unsigned char flag,
                              float& maximum, int& maxIndex, float& minimum, int& duration,
                              int& leftOffset, int& rightOffset) {
  try {
    const int column = AnalysedColumn();
    // The maximum's range must hold samples: the maximum members report their own errors.
    Level(samples, a, column);
    Level(samples, b, column);
    if (flag) {
      ZAircraftLdmax(samples, a, b, maximum, maxIndex, minimum);
    } else {
      ZAircraftLamax(samples, a, b, maximum, maxIndex, minimum);
    }
    const float threshold = maximum - 10;
    const int m = maxIndex;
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
    leftOffset = p - a;
    rightOffset = q - a;
    duration = q - p + 1;
    return threshold;
  } catch (...) {
    DocMessageBox("error: ZAircraftTd()");
    return 0;
  }
}

void CTarvexDoc::Lae(int start, int end, int column, float& lae, float maxLevel, int maxIndex,
                     int& count, float below) {
  const float x = maxLevel - below;
  const int m = maxIndex;
  // The walks stay on samples that exist, whatever range the caller derived.
  if (start < 0) start = 0;
  if (end > static_cast<int>(m_data.samples.size()) - 1) end = static_cast<int>(m_data.samples.size()) - 1;
  if (m < start || m > end) {
    throw std::out_of_range("index of the maximum " + std::to_string(m) + " outside the event");
  }
  if (!IsUsableSampleRate(m_data.sampleRate)) throw std::domain_error("sample rate not known");
  double sum = 0;
  int visited = 0;
  bool maxAdded = false;
  for (int k = m; k <= end; ++k) {
    float v = Level(m_data.samples, k, column);
    if (!(v >= x)) break;
    sum += std::pow(10.0, 0.1 * v);
    ++visited;
    if (k == m) maxAdded = true;
  }
  for (int k = m; k >= start; --k) {
    float v = Level(m_data.samples, k, column);
    if (!(v >= x)) break;
    sum += std::pow(10.0, 0.1 * v);
    ++visited;
  }
  count = visited;
  // The maximum's sample is summed by both passes; its energy counts once.
  if (maxAdded) sum -= std::pow(10.0, 0.1 * Level(m_data.samples, m, column));
  if (sum > 0) {
    lae = static_cast<float>(10 * std::log10(sum) - 10 * std::log10(m_data.sampleRate));
  }
}

void CTarvexDoc::OnCalculateLae(int start, int end, int column, float& lae, float maxLevel,
                                int maxIndex, int& count) {
  try {
    Lae(start, end, column, lae, maxLevel, maxIndex, count, 10);
  } catch (...) {
    DocMessageBox("error: OnCalculateLae()");
  }
}

void CTarvexDoc::OnCalculateLae15(int start, int end, int column, float& lae, float maxLevel,
                                  int maxIndex, int& count) {
  try {
    Lae(start, end, column, lae, maxLevel, maxIndex, count, 15);
  } catch (...) {
    DocMessageBox("error: OnCalculateLae15()");
  }
}

void CTarvexDoc::OnCalculateAvgLepn() {
  try {
    int included = 0;
    double sum = 0;
    for (const CEventObject& e : m_data.events) {
      if (!e.m_included) continue;
      ++included;
      sum += std::pow(10.0, e.m_lepn / 10.0);
    }
    m_day.includedEvents = included;
    if (included > 0) {
      m_day.avgLepn = static_cast<float>(10 * std::log10(sum / included));
      m_day.avgLepnValid = true;
    } else {
      // No included event: the mean has no value.
      m_day.avgLepn = 0;
      m_day.avgLepnValid = false;
    }
  } catch (...) {
    DocMessageBox("error: OnCalculateAvgLepn()");
  }
}

int CTarvexDoc::PeriodOfHour(int hour) const {
  if (hour < m_timeDay) return 2;
  if (hour < m_timeEvening) return 0;
  if (hour < m_timeNight) return 1;
  return 2;
}

void CTarvexDoc::OnCalculateAvgwecpn() {
  try {
    for (int& n : m_day.periodEvents) n = 0;
    for (const CEventObject& e : m_data.events) {
      if (!e.m_included) continue;
      if (e.m_start < 0 || e.m_start >= static_cast<int>(m_data.samples.size())) {
        throw std::out_of_range("event start " + std::to_string(e.m_start) + " out of range");
      }
      ++m_day.periodEvents[PeriodOfHour(LocalHour(m_data.samples.Time(std::size_t(e.m_start))))];
    }
    const int w = m_day.periodEvents[0] + 3 * m_day.periodEvents[1] + 10 * m_day.periodEvents[2];
    if (w > 0 && m_day.avgLepnValid) {
      m_day.lwecpn = static_cast<float>(10 * std::log10(static_cast<double>(w)) + m_day.avgLepn - 39.4);
      m_day.lwecpnValid = true;
    } else {
      // No included event: no value, rather than the figure of an earlier event list.
      m_day.lwecpn = 0;
      m_day.lwecpnValid = false;
    }
  } catch (...) {
    DocMessageBox("error: OnCalculateAvgwecpn()");
  }
}

float CTarvexDoc::LaeqT(bool use15) {
  if (m_data.samples.empty()) throw std::logic_error("no samples");
  const int t = static_cast<int>(m_data.samples.LastTime() - m_data.samples.FirstTime());
  if (t <= 0) throw std::domain_error("duration T of 0");
  const float tf = static_cast<float>(t);
  float sum = 0;
  for (const CEventObject& e : m_data.events) {
    if (!e.m_included) continue;
    float lae = use15 ? e.m_lae15 : e.m_lae10;
    sum += static_cast<float>(std::pow(10.0, 0.1 * lae)) / tf;
  }
  if (!(sum > 0)) throw std::domain_error("no included event");
  return static_cast<float>(10 * std::log10(sum));
}

void CTarvexDoc::OnCalculateAvgLaeqT() {
  SetLaeqT(m_data.samples, m_day.laeqT, m_day.laeqTValid, "OnCalculateAvgLaeqT", "error: OnCalculateAvgLaeqT",
           [this] { return LaeqT(false); });
}

void CTarvexDoc::OnCalculateAvgLaeqT15() {
  SetLaeqT(m_data.samples, m_day.laeqT15, m_day.laeqT15Valid, "OnCalculateAvgLaeqT15",
           "error: OnCalculateAvgLaeqT15()", [this] { return LaeqT(true); });
}
