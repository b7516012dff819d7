#pragma once
// An event that stays signalled once set until it is reset, and releases every waiter while
// it is set. A document's "read done" state is one of these.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvex::sync {

class ManualResetEvent {
public:
  explicit ManualResetEvent(bool initiallySet = false);
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  // Signals the event and wakes every waiter.
  void Set();
  // Clears the signal.
  void Reset();
  // True while the event is signalled (a zero-time wait).
  bool IsSet() const;
  // Waits until the event is signalled.
  void Wait() const;
  // Waits at most timeout; true when the event is signalled.
  bool WaitFor(std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  bool m_set;
};

}  // namespace tarvex::sync
