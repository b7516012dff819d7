/*
 * Tests the lookup that leads from a hidraw node to the mount point of a disk on the same USB
 * device, and the decoding of mount-table fields. The fixture builds a sysfs tree in a temporary
 * folder, a test writes its own mounts file, and Lookup hands both paths to FindUsbMountPoint, so
 * the machine's real devices and mounts play no part.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/hid/MountLookup.h"

namespace fs = std::filesystem;

namespace {

// A sysfs tree as the kernel lays out an instrument: one USB device with a HID interface
// (hidraw node) and a mass-storage interface (disk with a partition), plus a second USB device
// with a stick of its own.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; a folder left behind under the same name
    // is removed first.
    root = fs::temp_directory_path() / ("tarvex-sysfs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    sys = root / "sys";
    auto usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    MakeUsbDevice(usb, "c253", "1302");
    MakeNode("hidraw", "hidraw3", usb / "1-2:1.0/0003:C253:1302.0007/hidraw/hidraw3");
    auto disk = usb / "1-2:1.1/host6/target6:0:0/6:0:0:0/block/sdb";
    MakeNode("block", "sdb", disk);
    MakeNode("block", "sdb1", disk / "sdb1");

    auto other = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-3";
    MakeUsbDevice(other, "0781", "5567");
    MakeNode("block", "sdc", other / "1-3:1.0/host7/target7:0:0/7:0:0:0/block/sdc");
    MakeNode("hidraw", "hidraw4", other / "1-3:1.1/0003:0781:5567.0008/hidraw/hidraw4");
    // A SATA disk with no USB device above it: its mounts must not be taken for an instrument's.
    MakeNode("block", "sda", sys / "devices/pci0000:00/0000:00:17.0/ata1/host0/block/sda");
    mounts = root / "mounts";
  }
  void TearDown() override { fs::remove_all(root); }

  void MakeUsbDevice(const fs::path& dir, const char* vid, const char* pid) {
    fs::create_directories(dir);
    std::ofstream(dir / "idVendor") << vid << "\n";
    std::ofstream(dir / "idProduct") << pid << "\n";
  }
  void MakeNode(const char* cls, const char* name, const fs::path& target) {
    fs::create_directories(target);
    fs::create_directories(sys / "class" / cls);
    // As in sysfs, the class entry is only a link; the target path shows which USB device a node
    // belongs to. hidraw3 and sdb both lie below 1-2.
    fs::create_symlink(target, sys / "class" / cls / name);
  }
  void WriteMounts(const std::string& text) { std::ofstream(mounts) << text; }
  std::string Lookup(const std::string& node) {
    return hid::FindUsbMountPoint(node, sys.string(), mounts.string());
  }

  fs::path root, sys, mounts;
};

TEST_F(FakeSysfs, FindsThePartitionOfTheSameUsbDeviceWithEscapedBlanks) {
  // The matching line comes last, so picking the first mount or the first USB disk would fail. In
  // the file the blank is written \040, octal for 32.
  WriteMounts(
      "/dev/sda2 / ext4 rw 0 0\n"
      "/dev/sdc /media/u/STICK vfat rw 0 0\n"
      "/dev/sdb1 /media/u/NX\\040DISK vfat rw,nosuid 0 0\n");
  EXPECT_EQ(Lookup("/dev/hidraw3"), "/media/u/NX DISK");
  EXPECT_EQ(Lookup("hidraw3"), "/media/u/NX DISK");
  // The other device's HID node finds the other device's stick, never the instrument's disk.
  EXPECT_EQ(Lookup("/dev/hidraw4"), "/media/u/STICK");
}

TEST_F(FakeSysfs, AWholeDiskMountCountsAndNothingMountedGivesEmpty) {
  WriteMounts("/dev/sdb /mnt/nx vfat rw 0 0\n");
  EXPECT_EQ(Lookup("/dev/hidraw3"), "/mnt/nx");
  // Writing truncates the file, so the sdb mount from above is gone and only foreign disks remain
  // mounted.
  WriteMounts("/dev/sda2 / ext4 rw 0 0\n/dev/sdc /media/u/STICK vfat rw 0 0\n");
  EXPECT_EQ(Lookup("/dev/hidraw3"), "");
  EXPECT_EQ(Lookup("/dev/hidraw9"), "");  // no such node
  fs::remove(mounts);
  EXPECT_EQ(Lookup("/dev/hidraw3"), "");
}

// Three octal digits make an escape: \011 is 9, a tab. The short \0 and the non-octal \9xy must
// stay as they are.
TEST(MountField, DecodesOctalEscapesOnly) {
  EXPECT_EQ(hid::UnescapeMountField("/a\\040b\\011c"), "/a b\tc");
  EXPECT_EQ(hid::UnescapeMountField("/a\\0"), "/a\\0");
  EXPECT_EQ(hid::UnescapeMountField("/a\\9xy"), "/a\\9xy");
}

}  // namespace
