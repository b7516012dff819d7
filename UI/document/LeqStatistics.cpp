// The equivalent-level statistics command of the measurement document and the computation
// behind it.
#include "document/LeqStatistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <optional>
#include <string>

#include "document/DocText.h"
#include "document/EventMethods.h"
#include "platform/sync/ModalWait.h"

namespace leq {

int LevelBin(float level) {
  if (!(level >= 0.0f)) return -1;  // below 0 dB, or not a number
  const int bin = static_cast<int>(level * 10.0f);
  return bin < kBins ? bin : -1;
}

void ExceededLevels(const std::vector<int>& histogram, int n, float out[5]) {
  static const int kPercent[5] = {5, 10, 50, 90, 95};
  int j = kBins - 1;
  long long accumulated = histogram[j];
  for (int p = 0; p < 5; ++p) {
    while (n > 0 && accumulated * 100 / n < kPercent[p] && j > 0) {
      --j;
      accumulated += histogram[j];
    }
    out[p] = static_cast<float>(j) / 10.0f;
  }
}

Result Compute(std::span<const float> levels, int first, int seconds, float rate,
               int integration) {
  if (levels.empty()) throw std::invalid_argument("empty stretch");
  if (seconds < 1) throw std::invalid_argument("stretch shorter than one second");
  Result result;
  const int s = first;
  const int e = first + static_cast<int>(levels.size()) - 1;
  auto v = [&](int k) { return levels[static_cast<std::size_t>(k - s)]; };
  // Positions are doubles: a float cannot tell neighbouring samples apart beyond 2^24, and a
  // rounded position could fall before the stretch.
  const double r = static_cast<double>(e - s) / seconds;
  auto at = [&](double position) { return std::clamp(static_cast<int>(position), s, e); };

  // One-second levels.
  double energy = 0;
  int positions = 0;
  float loudest = 0;
  int loudestIndex = s;
  double p = s;
  for (int i = 0;; ++i) {
    if (i > 0) {
      const double next = p + r;
      // A step too small to move the position any more ends the list.
      if (!(next > p)) break;
      p = next;
      if (!(static_cast<long long>(p) < e)) break;
    }
    const int k = at(p);
    const float level = v(k);
    result.list.emplace_back(level, k);
    if (level > result.listMax) result.listMax = level;
    if (level < result.listMin) result.listMin = level;
    if (i == 0 || level > loudest) {
      loudest = level;
      loudestIndex = k;
    }
    energy += std::pow(10.0, 0.1 * level);
    ++positions;
  }
  CLeqStatisticInfo& info = result.info;
  info.Set(CLeqStatisticInfo::kLeq, static_cast<float>(10 * std::log10(energy / positions)));

  // Sound exposure level of the stretch (squared sound pressures over the reference).
  constexpr double kReference = 4e-10;
  if (IsUsableSampleRate(rate)) {
    double pressure = 0;
    for (int k = s; k < e; ++k) pressure += kReference * std::pow(10.0, 0.1 * v(k));
    if (pressure > 0) info.Set(CLeqStatisticInfo::kLAE, static_cast<float>(10 * std::log10(pressure / rate / kReference)));
  }

  // Maximum-value period from the loudest second. Its exceeded levels and standard deviation
  // describe one population: the samples inside the histogram's range.
  std::vector<int> histogram(kBins, 0);
  double sum = 0;  // of the samples inside the histogram's range
  float lmax = 0, lmin = 1000;
  int inRange = 0;
  for (int i = 0; i < seconds; ++i) {
    const double position = loudestIndex + i * r;
    if (!(position < e)) break;
    const float level = v(at(position));
    const int bin = LevelBin(level);
    if (bin >= 0) {
      ++histogram[bin];
      ++inRange;
      sum += level;
    }
    if (level > lmax) lmax = level;
    if (level < lmin) lmin = level;
  }
  info.Set(CLeqStatisticInfo::kLmax, lmax);
  info.Set(CLeqStatisticInfo::kLmin, lmin);
  float exceeded[5] = {0, 0, 0, 0, 0};
  if (inRange > 0) ExceededLevels(histogram, inRange, exceeded);
  info.Set(CLeqStatisticInfo::kL5, exceeded[0]);
  info.Set(CLeqStatisticInfo::kL10, exceeded[1]);
  info.Set(CLeqStatisticInfo::kL50, exceeded[2]);
  info.Set(CLeqStatisticInfo::kL90, exceeded[3]);
  info.Set(CLeqStatisticInfo::kL95, exceeded[4]);
  if (inRange > 1) {
    const double mean = sum / inRange;
    double squares = 0;
    for (int j = 0; j < kBins; ++j) {
      if (histogram[j] == 0) continue;
      const double d = mean - j / 10.0;
      squares += histogram[j] * d * d;
    }
    info.Set(CLeqStatisticInfo::kSD, static_cast<float>(std::sqrt(squares / (inRange - 1))));
  }
  info.SetStartIndex(loudestIndex);
  info.Set(CLeqStatisticInfo::kTm, static_cast<float>(seconds));
  info.Set(CLeqStatisticInfo::kTs, static_cast<float>(integration));
  return result;
}

}  // namespace leq

namespace {

// The stretch the statistics are computed on: the last event, else every sample.
struct LeqStretch {
  int first = 0;
  int last = 0;
  int column = 0;
  long long seconds = 0;  // time(last) - time(first)
};

// 0 and the stretch of the data as it stands, or the string id of why there is none.
unsigned LeqStretchOf(const CTarvexDoc& doc, LeqStretch& out) {
  if (doc.Samples().empty()) return IDS_NO_DATA;
  out.first = 0;
  out.last = static_cast<int>(doc.Samples().size()) - 1;
  if (!doc.Events().empty()) {
    out.first = doc.Events().back().m_start;
    out.last = doc.Events().back().m_end;
  }
  if (out.first < 0 || out.last >= static_cast<int>(doc.Samples().size()) || out.first > out.last) {
    throw std::out_of_range("event range " + std::to_string(out.first) + ".." +
                            std::to_string(out.last) + " outside the samples");
  }
  out.column = eventmethods::CheckedAnalysedColumn(doc);
  out.seconds = doc.Samples().Time(std::size_t(out.last)) - doc.Samples().Time(std::size_t(out.first));
  if (out.seconds < 1) return IDS_LEQ_TOO_SHORT;  // no one-second step fits the stretch
  return 0;
}

std::vector<float> LeqLevels(const CTarvexDoc& doc, const LeqStretch& stretch) {
  std::vector<float> levels;
  levels.reserve(static_cast<std::size_t>(stretch.last - stretch.first + 1));
  for (int k = stretch.first; k <= stretch.last; ++k)
    levels.push_back(doc.Samples().Value(std::size_t(k), stretch.column));
  return levels;
}

}  // namespace

void CTarvexDoc::TakeLeqResult(int first, int last, leq::Result&& result) {
  ResetLeqStatistics();
  m_leqComputed = true;  // from now on the statistics follow the events
  m_leqStatistics = std::move(result.info);
  m_leqStatistics.SetStretch(first, last);
  m_leqList = std::move(result.list);
  m_listMax = result.listMax;
  m_listMin = result.listMin;
  FormatLeqStatistics();
}

unsigned CTarvexDoc::ComputeLeqStatistics() {
  ResetLeqStatistics();
  m_leqComputed = true;  // from now on the statistics follow the events, also when empty
  FormatLeqStatistics();  // the texts follow the reset values until computed
  LeqStretch stretch;
  if (const unsigned why = LeqStretchOf(*this, stretch)) return why;
  TakeLeqResult(stretch.first, stretch.last,
                leq::Compute(LeqLevels(*this, stretch), stretch.first, static_cast<int>(stretch.seconds),
                             m_data.sampleRate, m_data.integrationTime));
  return 0;
}

bool CTarvexDoc::OnCalculateLeq() {
  try {
    LeqStretch stretch;
    if (const unsigned why = LeqStretchOf(*this, stretch)) {
      // Refused: the statistics are reset (and follow the events from now on).
      ResetLeqStatistics();
      m_leqComputed = true;
      LeqStatisticsRefused();
      DocMessageBox(LoadStr(why));
      return false;
    }
    // The statistics are worked out on a worker behind the progress window, reading the
    // samples; closing the window keeps the statistics shown before.
    std::optional<leq::Result> computed;
    tarvex::sync::RunModalWait(LoadStr(IDS_ANALYSING_LEQ), [&](tarvex::sync::ProgressSink& sink) {
      std::vector<float> levels = LeqLevels(*this, stretch);
      if (sink.IsClosed()) return;
      sink.SetPercent(50);
      leq::Result result = leq::Compute(levels, stretch.first, static_cast<int>(stretch.seconds),
                                        m_data.sampleRate, m_data.integrationTime);
      if (!sink.IsClosed()) computed = std::move(result);
    });
    if (!computed) return false;
    TakeLeqResult(stretch.first, stretch.last, std::move(*computed));
    // Only the statistics changed: the views that show them redraw, the others stay as they are.
    Announce(DocChange::Leq);
    return true;
  } catch (const std::exception& ex) {
    ResetLeqStatistics();
    LeqStatisticsRefused();
    DocMessageBox(std::string("OnCalculateLeq:") + ExceptionText(ex));
  } catch (...) {
    ResetLeqStatistics();
    LeqStatisticsRefused();
    DocMessageBox("error: OnCalculateLeq()");
  }
  return false;
}

void CTarvexDoc::LeqStatisticsRefused() {
  FormatLeqStatistics();  // the texts follow the reset values
  Announce(DocChange::Leq);
}
