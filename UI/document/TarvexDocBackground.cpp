// Background levels of the day periods: the arithmetic mean of the analysed level of the
// samples outside every event, computed on a worker thread after each change of the events or
// of the settings they are computed with (a noise analysis computes them on its own worker, with
// its events: EventIdentify.cpp), and the 20 dB comparison of an event's detection maximum with
// the background of its period.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/DocText.h"
#include "document/DocMetrics.h"
#include "document/TarvexDoc.h"

namespace {

// The background period of a local hour: 0 day, 1 evening, 2 night.
int BackgroundPeriod(int hour, int day, int evening, int night) {
  if (day <= hour && hour < evening) return 0;
  if (evening <= hour && hour < night) return 1;
  return 2;
}


// Local hours of time values that mostly come in order: the local-time conversion runs once
// per hour of samples instead of once per sample.
class HourCache {
 public:
  int Hour(std::time_t t) {
    if (t >= m_from && t < m_to) return m_hour;
    std::tm parts{};
    if (!localtime_r(&t, &parts)) return -1;
    m_hour = parts.tm_hour;
    m_from = t - (parts.tm_min * 60 + parts.tm_sec);
    m_to = m_from + 3600;
    return m_hour;
  }

 private:
  std::time_t m_from = 1;
  std::time_t m_to = 0;
  int m_hour = -1;
};

}  // namespace

CTarvexDoc::AverageSettings CTarvexDoc::CurrentAverageSettings() const {
  return AverageSettings{AnalysedColumn(), m_timeDay, m_timeEvening, m_timeNight, m_event_mindB};
}

void CTarvexDoc::StartAverageWorker() {
  // Copied here, on the thread that changes them, not read by the worker later.
  const AverageSettings settings = CurrentAverageSettings();
  std::lock_guard<std::mutex> guard(m_workerMutex);
  if (m_averageWorker.joinable()) {
    // The earlier run works on the previous event list: stop it, its result is stale.
    m_cancelAverage = true;
    m_averageWorker.join();
  }
  m_cancelAverage = false;
  m_averageWorker = std::thread(&CTarvexDoc::AverageWorkerProc, this, settings);
}

void CTarvexDoc::StopAverageWorker() {
  std::lock_guard<std::mutex> guard(m_workerMutex);
  if (m_averageWorker.joinable()) {
    m_cancelAverage = true;
    m_averageWorker.join();
  }
  m_cancelAverage = false;
}

void CTarvexDoc::AverageWorkerProc(CTarvexDoc* doc, AverageSettings settings) {
  if (!doc->ReadDone()) return;
  doc->CalcAvg(settings);
  if (doc->m_cancelAverage) return;  // a newer run or the document's end: nothing to show
  // The views are told on the UI thread, never from here.
  std::weak_ptr<int> alive = doc->m_alive;
  GetMainFrameServices().PostToUiThread([doc, alive] {
    if (alive.lock()) doc->BackgroundLevelsComputed();
  });
}

void CTarvexDoc::BackgroundLevelsComputed() {
  Announce(DocChange::Background);
}

namespace tarvex::doc {

std::optional<std::array<float, 3>> BackgroundLevels(const CSampleColumns& samples,
                                                     const std::vector<CEventObject>& events,
                                                     const AverageSettings& settings,
                                                     const std::atomic<bool>& cancel) {
  const int column = settings.column;
  if (column < 0 || column >= CDateObject::kMaxValueColumns) {
    throw std::out_of_range("analysed column " + std::to_string(column) + " out of range");
  }
  double sum[3] = {0, 0, 0};
  long long count[3] = {0, 0, 0};
  HourCache hours;
  std::size_t e = 0;
  const std::size_t eventCount = events.size();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if ((i & 0xFFFF) == 0 && cancel) return std::nullopt;
    const long long index = static_cast<long long>(i);
    while (e < eventCount && index > events[e].m_end) ++e;
    if (e < eventCount && index >= events[e].m_start && index <= events[e].m_end) continue;
    int hour = hours.Hour(static_cast<std::time_t>(samples.Time(i)));
    int period = BackgroundPeriod(hour, settings.day, settings.evening, settings.night);
    sum[period] += samples.Value(i, column);
    ++count[period];
  }
  std::array<float, 3> levels{};
  for (int p = 0; p < 3; ++p) levels[std::size_t(p)] = count[p] > 0 ? static_cast<float>(sum[p] / count[p]) : settings.emptyLevel;
  return levels;
}

bool ExceedsBackground(const CEventObject& e, std::span<const float, 3> background, const PeriodHours& hours) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::sscanf(e.m_startTime.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
              &second);
  return (e.m_detectMax - background[std::size_t(BackgroundPeriod(hour, hours.day, hours.evening, hours.night))]) > 20;
}

}  // namespace tarvex::doc

// The levels are gathered aside and set together at the end: a view that draws while a run
// works shows the levels it had, never a run's zeros; a cancelled run changes nothing.
void CTarvexDoc::ComputeAverages(const AverageSettings& settings) {
  const int column = settings.column;
  if (column < 0 || column >= CDateObject::kMaxValueColumns) {
    m_background[0] = m_background[1] = m_background[2] = 0;
  }
  const auto levels = tarvex::doc::BackgroundLevels(m_data.samples, m_data.events, settings, m_cancelAverage);
  if (levels) std::copy(levels->begin(), levels->end(), m_background);
}

void CTarvexDoc::CalcAvg() { CalcAvg(CurrentAverageSettings()); }

void CTarvexDoc::CalcAvg(const AverageSettings& settings) {
  if (!m_readDoneEvent.WaitFor(std::chrono::milliseconds(1000))) return;
  std::string failure;
  {
    std::unique_lock<std::mutex> lock(m_docLock);
    // Tested under the lock: a read that starts now clears the flag before it frees the
    // samples, and it frees them only under this lock.
    if (!ReadDone()) return;
    try {
      ComputeAverages(settings);
    } catch (const std::exception& e) {
      failure = std::string("CalcAvg错误:") + ExceptionText(e);
    } catch (...) {
      failure = "error: CalcAvg()";
    }
  }
  // Shown after the lock is left, so the user interface never waits on the lock behind it, and
  // posted, not waited for: the user interface may be joining this worker right now, and a box
  // that it has to answer first would wait for ever.
  if (!failure.empty() && !m_cancelAverage) DocPostMessageBox(failure);
}

bool CTarvexDoc::CalcDiff(int eventIndex) const {
  try {
    const CEventObject& e = m_data.events.at(static_cast<std::size_t>(eventIndex));
    float background[3];
    {
      std::lock_guard<std::mutex> lock(m_docLock);
      std::copy(std::begin(m_background), std::end(m_background), background);
    }
    return tarvex::doc::ExceedsBackground(e, background, {m_timeDay, m_timeEvening, m_timeNight});
  } catch (const std::exception& ex) {
    DocMessageBox(std::string("CalcDiff错误:") + ExceptionText(ex));
  } catch (...) {
    DocMessageBox("error: CalcDiff()");
  }
  return false;
}
