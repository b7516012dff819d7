/*
 * Finds where the disk of a USB device is mounted, starting from its hidraw node. The sysfs links
 * are resolved to real folders, the USB device is found by climbing from there, and the block
 * devices below it are matched against the mounts table. A step that finds nothing ends the search
 * with an empty string.
 */
#include "platform/hid/MountLookup.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace hid {
namespace {

// The USB device folder above dir: the nearest ancestor that carries idVendor (an interface
// folder carries bInterfaceNumber instead).
fs::path UsbDeviceOf(fs::path dir) {
  std::error_code ec;
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) return dir;
  }
  return {};
}

// Compares whole path components, so a folder "1-2" is not taken for a parent of "1-21". Equal
// paths count as below.
bool IsBelow(const fs::path& child, const fs::path& parent) {
  auto c = child.begin();
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (c == child.end() || *c != *p) return false;
  }
  return true;
}

}  // namespace

std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char* d = field.c_str() + i + 1;
      // The first digit stops at 3 so that the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 =
      // 32, a blank. Any other backslash is copied as it stands.
      if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
        out += char((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string FindUsbMountPoint(const std::string& path, const std::string& sysRoot,
                              const std::string& mountsFile) {
  std::error_code ec;
  std::string node = fs::path(path).filename().string();
  if (node.empty()) return {};
  fs::path hidraw = fs::path(sysRoot) / "class" / "hidraw" / node;
  fs::path real = fs::canonical(hidraw, ec);
  if (ec) return {};
  fs::path usb = UsbDeviceOf(real);
  if (usb.empty()) return {};

  // Block devices (disks and partitions) below the same USB device.
  std::vector<std::string> devices;
  for (const auto& entry : fs::directory_iterator(fs::path(sysRoot) / "class" / "block", ec)) {
    fs::path target = fs::canonical(entry.path(), ec);
    if (ec) continue;
    if (IsBelow(target, usb)) devices.push_back("/dev/" + entry.path().filename().string());
  }
  if (devices.empty()) return {};

  std::ifstream mounts(mountsFile);
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, folder;
    // Fields are split while still escaped, so a folder name with a blank in it stays one field.
    if (!(fields >> device >> folder)) continue;
    for (const auto& d : devices) {
      if (UnescapeMountField(device) == d) return UnescapeMountField(folder);
    }
  }
  return {};
}

}  // namespace hid
