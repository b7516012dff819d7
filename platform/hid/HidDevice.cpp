/*
 * Talks to HID devices through hidapi and decides which back-end the process uses. GetBackend
 * hands out the installed back-end, or the system one when none is installed, by shared_ptr, so
 * replacing it does not destroy one a caller still holds. Enumerating and opening take turns on
 * the back-end's own mutex; reads and writes on an open device take no lock here.
 */
#include "platform/hid/HidDevice.h"

#include <hidapi/hidapi.h>

#include <mutex>

#include "platform/hid/MountLookup.h"

namespace hid {
namespace {

class HidapiDevice : public Device {
 public:
  explicit HidapiDevice(hid_device* handle) : m_handle(handle) {}
  ~HidapiDevice() override { hid_close(m_handle); }
  int Write(const std::uint8_t* data, std::size_t length) override {
    return hid_write(m_handle, data, length);
  }
  int Read(std::uint8_t* data, std::size_t length, int timeoutMs) override {
    // hidraw hands over the report without its id when the device uses none; keep byte 0 as
    // the id so that callers always see the report layout with its leading id.
    if (length < 2) return -1;
    // With a 65-byte buffer this asks for 64 bytes and a full report returns 65. Time-out (0) and
    // failure (-1) pass through unshifted.
    int n = hid_read_timeout(m_handle, data + 1, length - 1, timeoutMs);
    if (n <= 0) return n;
    data[0] = 0;
    return n + 1;
  }

 private:
  hid_device* m_handle;
};

class HidapiBackend : public Backend {
 public:
  HidapiBackend() { m_ok = hid_init() == 0; }
  ~HidapiBackend() override { hid_exit(); }

  std::vector<DeviceInfo> Enumerate(unsigned short vendorId, unsigned short productId) override {
    std::vector<DeviceInfo> result;
    if (!m_ok) return result;
    std::lock_guard lock(m_mutex);
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (hid_device_info* d = list; d; d = d->next) {
      if (!d->path) continue;
      // The path is copied into a string, because freeing the list below frees its paths too.
      result.push_back({d->path, d->vendor_id, d->product_id});
    }
    hid_free_enumeration(list);
    return result;
  }

  std::unique_ptr<Device> Open(const std::string& path) override {
    if (!m_ok) return nullptr;
    std::lock_guard lock(m_mutex);
    hid_device* handle = hid_open_path(path.c_str());
    if (!handle) return nullptr;
    return std::make_unique<HidapiDevice>(handle);
  }

  std::string FindMountPoint(const std::string& path) override {
    return FindUsbMountPoint(path, "/sys", "/proc/self/mounts");
  }

 private:
  bool m_ok = false;
  std::mutex m_mutex;
};

std::mutex g_mutex;
std::shared_ptr<Backend> g_installed;

}  // namespace

std::shared_ptr<Backend> SystemBackend() {
  // Built on the first call, so hid_init does not run in a process that installs its own back-end
  // first and never asks for this one.
  static std::shared_ptr<Backend> system = std::make_shared<HidapiBackend>();
  return system;
}

std::shared_ptr<Backend> GetBackend() {
  {
    std::lock_guard lock(g_mutex);
    if (g_installed) return g_installed;
  }
  return SystemBackend();
}

void SetBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(g_mutex);
  g_installed = std::move(backend);
}

}  // namespace hid
