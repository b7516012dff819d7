#pragma once
// HID devices: enumerate by vendor and product id, open by path, write reports, read reports
// with a time-out. The system back-end is hidapi over hidraw; a process may install another
// back-end (the simulated instrument) in its place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hid {

// Size of one report with its leading report id.
constexpr std::size_t kReportSize = 65;

struct DeviceInfo {
  std::string path;  // the device node, e.g. /dev/hidraw3
  unsigned short vendorId = 0;
  unsigned short productId = 0;
};

// One open device. Write and Read may be called from different threads at the same time.
class Device {
 public:
  virtual ~Device() = default;
  // Writes one report (byte 0 the report id). Bytes written, or -1 on failure.
  virtual int Write(const std::uint8_t* data, std::size_t length) = 0;
  // Reads one report into data, waiting at most timeoutMs (0: do not wait). Bytes read,
  // 0 on time-out, -1 when the device failed or went away.
  virtual int Read(std::uint8_t* data, std::size_t length, int timeoutMs) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Present devices whose ids match, in the system's order.
  virtual std::vector<DeviceInfo> Enumerate(unsigned short vendorId, unsigned short productId) = 0;
  // Opens the device at path; null when it cannot be opened.
  virtual std::unique_ptr<Device> Open(const std::string& path) = 0;
  // The folder where the mass storage of the same USB device as the HID node at path is
  // mounted; empty when it is not mounted.
  virtual std::string FindMountPoint(const std::string& path) = 0;
};

// The back-end in use: the installed one, else the system's (hidapi).
std::shared_ptr<Backend> GetBackend();
// Installs a back-end for the whole process; null restores the system's.
void SetBackend(std::shared_ptr<Backend> backend);
// The system back-end itself.
std::shared_ptr<Backend> SystemBackend();

}  // namespace hid
