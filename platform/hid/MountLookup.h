#pragma once
// The mount point of an instrument's mass storage: from the hidraw node to the USB device that
// holds it (sysfs), to the block devices below the same USB device, to the mounts table.
#include <string>

namespace hid {

// path: the hidraw node (/dev/hidrawN, or its name). sysRoot: the sysfs root ("/sys").
// mountsFile: a mounts table ("/proc/self/mounts"). Returns the first mount folder of a block
// device (or one of its partitions) that sits below the same USB device; empty when none.
std::string FindUsbMountPoint(const std::string& path, const std::string& sysRoot,
                              const std::string& mountsFile);

// The folder of a mounts-table field: the octal escapes (\040 for a blank, ...) decoded.
std::string UnescapeMountField(const std::string& field);

}  // namespace hid
