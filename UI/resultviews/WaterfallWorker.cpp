/*
 * Hands drawing jobs from the caller's thread to one worker thread through a single waiting slot.
 * Draw and Cancel change that slot under m_mutex; Run empties it and renders unlocked. m_cancel is
 * atomic because rendering polls it without the mutex.
 */
#include "resultviews/WaterfallWorker.h"

#include <utility>

namespace spectrum {

WaterfallWorker::WaterfallWorker(Done done) : m_done(std::move(done)) {}

WaterfallWorker::~WaterfallWorker() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_next.reset();
    m_cancel = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void WaterfallWorker::Draw(WaterfallJob job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next = std::move(job);
    if (m_drawing != 0) m_cancel = true;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_wake.notify_all();
}

void WaterfallWorker::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_next.reset();
  if (m_drawing != 0) m_cancel = true;
}

std::uint64_t WaterfallWorker::Pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The waiting job wins: with 7 being drawn and 8 waiting, this returns 8.
  return m_next ? m_next->generation : m_drawing;
}

void WaterfallWorker::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_next.has_value(); });
    if (m_stop) return;
    WaterfallJob job = std::move(*m_next);
    m_next.reset();
    m_drawing = job.generation;
    // Cleared under the lock that took the job, so an earlier cancel cannot stop this job and a
    // later one is not lost.
    m_cancel = false;
    lock.unlock();
    std::optional<tarvex::canvas::Canvas> picture = RenderWaterfall(job, &m_cancel);
    // Handed over before the job counts as done, so that Pending() == 0 means the picture has
    // gone to the callback (or was cancelled).
    if (picture && !m_cancel.load()) m_done(job.generation, std::move(*picture));
    lock.lock();
    m_drawing = 0;
  }
}

}  // namespace spectrum
