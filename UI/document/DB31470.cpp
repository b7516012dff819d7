// The DB31/470 evaluation of the measurement document.
#include "document/DB31470.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "document/EventMethods.h"
#include "document/LeqStatistics.h"

namespace db31470 {

namespace {

// Bin j stands for 0.1 * j dB, so 10^(0.01 * j) is its energy. One sample in bin 600 and one in
// bin 700 give (10^6 + 10^7) / 2, or 67.4 dB. count must not be 0; Evaluate checks this before
// each call.
double EnergyMean(const std::vector<long long>& histogram, long long count) {
  double sum = 0;
  for (int j = 0; j < kBins; ++j) {
    if (histogram[j] != 0) sum += static_cast<double>(histogram[j]) * std::pow(10.0, 0.01 * j);
  }
  return 10 * std::log10(sum / static_cast<double>(count));
}

}  // namespace

// Keeps five maxima and replaces the smallest whenever a later one is higher, then takes the plain
// mean of the decibel values. 70, 72, 74, 76, 78 followed by 75 drops the 70 and gives 75.
float MeanOfHighestMaxima(const std::vector<CEventObject>& entries) {
  if (entries.size() < 5) return 0;
  float kept[5];
  for (int i = 0; i < 5; ++i) kept[i] = entries[i].m_detectMax;
  auto smallest = [&] {
    int index = 0;
    float value = 10000;
    for (int i = 0; i < 5; ++i) {
      if (kept[i] < value) {
        value = kept[i];
        index = i;
      }
    }
    return index;
  };
  int low = smallest();
  for (std::size_t i = 5; i < entries.size(); ++i) {
    if (entries[i].m_detectMax > kept[low]) {
      kept[low] = entries[i].m_detectMax;
      low = smallest();
    }
  }
  return (kept[0] + kept[1] + kept[2] + kept[3] + kept[4]) / 5;
}

// Differences below 3 also get -3; Judge marks those results as invalid.
int Correction(int difference) {
  if (difference >= 10) return 0;
  if (difference >= 6) return -1;
  if (difference >= 4) return -2;
  return -3;
}

// Truncation after adding 0.45 to an even whole part, or 0.55 to an odd one, sends 64.5 to 64 and
// 65.5 to 66. This holds for x from 0 up, as the cast cuts towards zero.
float HalvesToEven(float x) {
  const int whole = static_cast<int>(x);
  if (whole % 2 == 0) return static_cast<float>(static_cast<int>(x + 0.45f));
  return static_cast<float>(static_cast<int>(x + 0.55f));
}

void Judge(float background, Result& r) {
  r.background = background;
  // Each level is rounded half up before subtracting. A total of 70.5 and a background of 67.4
  // give 71 - 67 = 4, so the corrected level is 70 - 2 = 68.
  const int difference =
      static_cast<int>(r.total + 0.5f) - static_cast<int>(r.background + 0.5f);
  r.invalid = difference < 3 ? 1 : 0;
  r.corrected = HalvesToEven(r.total) + static_cast<float>(Correction(difference));
}

Result Evaluate(std::span<const float> v, const std::vector<CEventObject>& entries,
                float rate) {
  if (!IsUsableSampleRate(rate)) {
    throw std::invalid_argument("sample rate outside the usable range");
  }
  if (v.empty()) throw std::invalid_argument("no samples");
  const int n = static_cast<int>(v.size());
  std::vector<long long> outside(kBins, 0), all(kBins, 0);
  long long outsideCount = 0, allCount = 0;
  const std::size_t entryCount = entries.size();
  std::size_t e = 0;
  // The position is a double so that long measurements keep their one-second steps.
  for (double p = 0; p < n; p += rate) {
    const int k = static_cast<int>(p);
    const int bin = leq::LevelBin(v[static_cast<std::size_t>(k)]);
    // e moves forward only, hence the time order of the entries. It advances after this test, so a
    // sample exactly at m_end still counts as inside.
    const bool inside = e < entryCount && entries[e].m_start <= p;
    if (!inside && bin >= 0) {
      ++outside[bin];
      ++outsideCount;
    }
    if (e < entryCount && p >= entries[e].m_end) ++e;
    if (bin >= 0) {
      ++all[bin];
      ++allCount;
    }
  }
  Result r;
  r.count = static_cast<float>(entryCount);
  r.meanMax = MeanOfHighestMaxima(entries);
  if (allCount == 0) throw std::invalid_argument("no level within 0 to 170 dB");
  r.total = static_cast<float>(EnergyMean(all, allCount));
  if (outsideCount == 0) {
    r.background = 0;
    r.invalid = 1;
    r.corrected = HalvesToEven(r.total);
    return r;
  }
  Judge(static_cast<float>(EnergyMean(outside, outsideCount)), r);
  return r;
}

}  // namespace db31470

// Walks outwards from the maximum to the first sample at least 10 dB below it, or to the end of
// the range. With a maximum of 80, levels 68, 75, 80, 74, 70 give the span from the 68 to the 70.
CEventObject CTarvexDoc::Db31470Span(const CEventObject& ev, int start, int end) const {
  const int slot = eventmethods::CheckedAnalysedColumn(*this) + 1;
  auto level = [&](int k) { return m_data.samples.Value(eventmethods::Sample(*this, k), slot - 1); };
  const float limit = ev.m_detectMax - 10;
  int left = ev.m_detectMaxIndex;
  while (left > start && !(level(left) <= limit)) --left;
  int right = ev.m_detectMaxIndex;
  while (right < end && !(level(right) <= limit)) ++right;
  CEventObject entry = ev;
  entry.m_start = left;
  entry.m_end = right;
  return entry;
}

void CTarvexDoc::BuildDb31470Events() {
  std::vector<CEventObject> list;
  for (const CEventObject& ev : m_data.events)
    if (!ev.m_db31470Removed) list.push_back(Db31470Span(ev, ev.m_start, ev.m_end));
  // Replaced only once the whole list is built, so an exception leaves the old list in place.
  m_db31470Events = std::move(list);
}

void CTarvexDoc::SyncDb31470() {
  try {
    BuildDb31470Events();
  } catch (...) {
    m_db31470Events.clear();  // an event outside the samples: nothing to evaluate
  }
  EvaluateDb31470();
}

void CTarvexDoc::DeleteDb31470Entries(const std::vector<int>& selected) {
  // Entry i of the list is the i-th event not yet left out.
  std::vector<CEventObject*> listed;
  // All positions are collected before any flag is set, so the selected indices keep their
  // meaning. With the second of three events already left out, item 1 is the third event.
  for (CEventObject& ev : m_data.events)
    if (!ev.m_db31470Removed) listed.push_back(&ev);
  for (int item : selected)
    if (item >= 0 && item < int(listed.size())) listed[std::size_t(item)]->m_db31470Removed = true;
  SyncDb31470();
  // SyncDb31470 evaluates silently; this second run reports an obstacle or announces the new
  // figures.
  ReCalculateDb31470();
}

bool CTarvexDoc::OnDb31470() {
  try {
    if (m_data.samples.empty() || m_data.events.empty()) return false;
    BuildDb31470Events();
  } catch (...) {
    DocMessageBox("error: OnDb31470()");
    return false;
  }
  // The evaluation reports why it cannot run; the figures are then left as they were.
  const bool usable = IsUsableSampleRate(m_data.sampleRate);
  ReCalculateDb31470();
  return usable;
}

bool CTarvexDoc::EvaluateDb31470() {
  try {
    eventmethods::CheckedAnalysedColumn(*this);
    if (!IsUsableSampleRate(m_data.sampleRate) || m_data.samples.empty()) return false;
    std::vector<float> zeros;
    // Assigned only when Evaluate returns, so an exception keeps the old figures.
    m_db31 = db31470::Evaluate(eventmethods::AnalysedLevelsInPlace(*this, zeros), m_db31470Events, m_data.sampleRate);
    return true;
  } catch (...) {
    return false;
  }
}

void CTarvexDoc::ReCalculateDb31470() {
  try {
    eventmethods::CheckedAnalysedColumn(*this);
    if (!IsUsableSampleRate(m_data.sampleRate)) {
      DocMessageBox(LoadStr(IDS_DB31470_NO_RATE));
      return;
    }
    if (m_data.samples.empty()) {
      DocMessageBox(LoadStr(IDS_NO_DATA));
      return;
    }
    std::vector<float> zeros;
    m_db31 = db31470::Evaluate(eventmethods::AnalysedLevelsInPlace(*this, zeros), m_db31470Events, m_data.sampleRate);
    Announce(DocChange::Figures);
  } catch (...) {
    DocMessageBox("error: ReCalculateDb31470()");
  }
}
