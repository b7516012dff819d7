/*
 * A flag guarded by a mutex and paired with a condition variable, so that threads sleep until
 * another thread sets it.
 */
#include "platform/sync/ManualResetEvent.h"

namespace tarvex::sync {

ManualResetEvent::ManualResetEvent(bool initiallySet) : m_set(initiallySet) {}

void ManualResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
  }
  m_cv.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_set;
}

void ManualResetEvent::Wait() const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The flag is tested again after each wake-up, so a Reset that gets in before a woken waiter
  // runs sends it back to sleep.
  m_cv.wait(lock, [this] { return m_set; });
}

bool ManualResetEvent::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, timeout, [this] { return m_set; });
}

}  // namespace tarvex::sync
