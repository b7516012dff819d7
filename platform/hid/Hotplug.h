#pragma once
// Hot-plug notifications: a udev monitor of the hidraw and block subsystems on a thread of its
// own. The callback runs on that thread; the receiver hands the news on to its own thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace hid {

class HotplugMonitor {
 public:
  // subsystem ("hidraw", "block", or "mounts" when the mounts table changed), action ("add", "remove", "change", ...).
  using Callback = std::function<void(const std::string& subsystem, const std::string& action)>;

  HotplugMonitor() = default;
  ~HotplugMonitor() { Stop(); }
  HotplugMonitor(const HotplugMonitor&) = delete;
  HotplugMonitor& operator=(const HotplugMonitor&) = delete;

  // Starts watching. Notifications of an installed back-end (NotifyDeviceChange) reach the
  // callback too. False when udev cannot be watched; the back-end's news still arrive then.
  bool Start(Callback callback);
  // Stops the thread and waits for it; no callback runs after it returns.
  void Stop();

 private:
  void Run(void* monitor);

  Callback m_callback;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  bool m_registered = false;
  int m_wake = -1;  // an eventfd that Stop writes to end the thread's wait
};

// Delivers a device change to every started monitor (used by back-ends other than the system's).
void NotifyDeviceChange(const std::string& subsystem, const std::string& action);

}  // namespace hid
