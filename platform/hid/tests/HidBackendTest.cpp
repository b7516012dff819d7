/*
 * Tests the HID layer as callers reach it, through GetBackend. The first test expects the system
 * backend to be the one in use by default. The second installs a simulated backend, follows one
 * instrument through plugging, opening and unplugging, and restores the system backend at the end
 * so that later tests find the default again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/hid/HidDevice.h"
#include "platform/hid/Hotplug.h"
#include "platform/hid/SimInstrument.h"

namespace {

TEST(HidapiBackend, EnumeratesTheRealBus) {
  // Runs the system enumeration for real; a machine without instruments finds none.
  auto backend = hid::SystemBackend();
  auto found = backend->Enumerate(0xC253, 0x1302);
  for (const auto& d : found) {
    EXPECT_EQ(d.vendorId, 0xC253);
    EXPECT_EQ(d.productId, 0x1302);
    EXPECT_FALSE(d.path.empty());
  }
  EXPECT_EQ(backend->Open("/dev/tarvex-no-such-hidraw"), nullptr);
  EXPECT_EQ(hid::GetBackend(), backend);
}

TEST(SimBackend, InstalledBackendEnumeratesOpensAndNotifiesPlugging) {
  auto sim = std::make_shared<hid::SimBackend>();
  hid::SetBackend(sim);
  std::atomic<int> adds{0}, removes{0};
  hid::HotplugMonitor monitor;
  monitor.Start([&](const std::string& subsystem, const std::string& action) {
    if (subsystem != "hidraw") return;  // real udev news may arrive too
    (action == "add" ? adds : removes)++;
  });
  std::string path = sim->Plug(std::make_shared<hid::SimInstrument>("42"), "/media/nx");
  EXPECT_EQ(hid::GetBackend()->Enumerate(0xC253, 0x1302).size(), 1u);
  EXPECT_TRUE(hid::GetBackend()->Enumerate(0x1234, 0x1302).empty());
  EXPECT_EQ(hid::GetBackend()->FindMountPoint(path), "/media/nx");
  auto device = hid::GetBackend()->Open(path);
  ASSERT_NE(device, nullptr);
  // Unplugged while the device is still open: the open object stays usable, but its transfers must
  // return -1.
  sim->Unplug(path);
  std::uint8_t report[hid::kReportSize] = {};
  EXPECT_EQ(device->Read(report, sizeof report, 10), -1);
  EXPECT_EQ(device->Write(report, sizeof report), -1);
  EXPECT_TRUE(hid::GetBackend()->Enumerate(0, 0).empty());
  EXPECT_EQ(hid::GetBackend()->FindMountPoint(path), "");
  // At least one rather than exactly one, because a real hidraw device plugged in meanwhile passes
  // the subsystem filter too. Nothing waits here, so the callbacks must have run by the time Plug
  // and Unplug return.
  EXPECT_GE(adds.load(), 1);
  EXPECT_GE(removes.load(), 1);
  monitor.Stop();
  int seen = adds + removes;
  sim->Replug(path);  // no monitor any more: no callback
  sim->Unplug(path);
  EXPECT_EQ(adds + removes, seen);
  hid::SetBackend(nullptr);
  EXPECT_EQ(hid::GetBackend(), hid::SystemBackend());
}

}  // namespace
