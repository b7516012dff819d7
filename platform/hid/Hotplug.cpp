/*
 * Brings device changes to callbacks from two sources: a thread per monitor that polls udev and
 * the mounts table, and NotifyDeviceChange, which runs the registered callbacks on its caller's
 * thread. Both hold g_mutex during a callback, so callbacks run one at a time and must not call
 * Start, Stop or NotifyDeviceChange themselves.
 */
#include "platform/hid/Hotplug.h"

#include <libudev.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hid {
namespace {

std::mutex g_mutex;
std::vector<HotplugMonitor::Callback*> g_monitors;

}  // namespace

bool HotplugMonitor::Start(Callback callback) {
  Stop();
  m_callback = std::move(callback);
  {
    // Registered before udev is tried, so the early returns below still leave the callback
    // reachable by NotifyDeviceChange until Stop removes it.
    std::lock_guard lock(g_mutex);
    g_monitors.push_back(&m_callback);
    m_registered = true;
  }
  udev* context = udev_new();
  if (!context) return false;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (!monitor) {
    udev_unref(context);
    return false;
  }
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr);
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr);
  if (udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    return false;
  }
  m_stop = false;
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The thread owns monitor and context from here on and releases them once Run has ended.
  m_thread = std::thread([this, monitor, context] {
    Run(monitor);
    udev_monitor_unref(monitor);
    udev_unref(context);
  });
  return true;
}

void HotplugMonitor::Run(void* handle) {
  auto* monitor = static_cast<udev_monitor*>(handle);
  // The mounts table signals a change of mounts (a disk mounted after it appeared).
  int mounts = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
  // Stop wakes the poll at once through the wake-up descriptor (the last one).
  pollfd fds[3] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {mounts, POLLPRI, 0}, {m_wake, POLLIN, 0}};
  while (!m_stop) {
    // A short poll all the same, should the wake-up descriptor be missing.
    int n = poll(fds, 3, 200);
    if (n <= 0) continue;
    // The kernel flags a changed mounts table with POLLPRI and POLLERR; nothing has to be read. If
    // the open failed, poll skips the negative descriptor.
    if (mounts >= 0 && (fds[1].revents & (POLLPRI | POLLERR))) {
      std::lock_guard lock(g_mutex);
      if (!m_stop && m_callback) m_callback("mounts", "change");
    }
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(monitor);
    if (!device) continue;
    const char* subsystem = udev_device_get_subsystem(device);
    const char* action = udev_device_get_action(device);
    std::string s = subsystem ? subsystem : "", a = action ? action : "";
    udev_device_unref(device);
    std::lock_guard lock(g_mutex);
    if (!m_stop && m_callback) m_callback(s, a);
  }
  if (mounts >= 0) close(mounts);
}

void HotplugMonitor::Stop() {
  m_stop = true;
  if (m_wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof one);
  }
  // Join before taking g_mutex: the thread may be waiting for that mutex to deliver a change, and
  // joining with it held would deadlock.
  if (m_thread.joinable()) m_thread.join();
  if (m_wake >= 0) close(m_wake);
  m_wake = -1;
  std::lock_guard lock(g_mutex);
  if (m_registered) {
    g_monitors.erase(std::remove(g_monitors.begin(), g_monitors.end(), &m_callback),
                     g_monitors.end());
    m_registered = false;
  }
}

void NotifyDeviceChange(const std::string& subsystem, const std::string& action) {
  std::lock_guard lock(g_mutex);
  for (auto* callback : g_monitors) {
    if (*callback) (*callback)(subsystem, action);
  }
}

}  // namespace hid
