/*
 * Thins a job's progress to rising whole percents, and records reports under one mutex so that
 * they can be read while a worker still adds more.
 */
#include "platform/sync/ProgressSink.h"

namespace tarvex::sync {

void PercentReporter::Update(long long done) {
  // Without a positive total there is no percent to work out, so nothing is reported.
  if (m_total <= 0) return;
  int percent = static_cast<int>(static_cast<double>(done) / static_cast<double>(m_total) * 100.0);
  // Since m_last starts at -1, a first 0 is passed on; with a total of 200, done 3 gives 1.5, cut
  // to 1.
  if (percent > m_last) {
    m_last = percent;
    m_sink.SetPercent(percent);
  }
}

void RecordingProgressSink::SetPercent(int percent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_percents.push_back(percent);
}

void RecordingProgressSink::SetCaption(const std::string& caption) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_captions.push_back(caption);
}

void RecordingProgressSink::Done() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_done;
}

std::vector<int> RecordingProgressSink::Percents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_percents;
}

std::vector<std::string> RecordingProgressSink::Captions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_captions;
}

int RecordingProgressSink::DoneCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_done;
}

}  // namespace tarvex::sync
