/*
 * Checks how AppSettings loads and stores its values through a setting.ini in a temporary program
 * folder made anew for each test. INI writes can still be pending in the process, so the fixture
 * flushes them before it replaces the file or removes the folder.
 */
#include "foundation/AppSettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os/IniStore.h"
#include "platform/os/Paths.h"

namespace fs = std::filesystem;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tarvex-settings-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so templ holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    tarvex::os::SetProgramFolder(dir_);
  }
  void TearDown() override {
    EXPECT_TRUE(tarvex::os::FlushIniWrites());
    tarvex::os::SetProgramFolder({});
    fs::remove_all(dir_);
  }
  // Another program's write: after this process's writes are on disk.
  void WriteSettings(const std::string& body) {
    // The stream below replaces the whole file; a write still pending could otherwise land on top
    // of the new body.
    EXPECT_TRUE(tarvex::os::FlushIniWrites());
    std::ofstream(dir_ / "setting.ini", std::ios::binary) << "[App]\r\n" << body;
  }
  fs::path dir_;
};

TEST_F(AppSettingsTest, DefaultsWithoutFile) {
  AppSettings s;
  s.Load();
  EXPECT_EQ(AppSettings::SettingsPath(), (dir_ / "setting.ini").string());
  EXPECT_EQ(s.GetDeviceName(), "NX3140+");
  EXPECT_EQ(s.GetFlightMatchDelay(), 60);
  EXPECT_EQ(s.GetFlightMatchPeriod(), 180);
}

TEST_F(AppSettingsTest, NumbersReadLikeAtoi) {
  struct Case { const char* delay; int wantDelay; const char* period; int wantPeriod; };
  // A number that reads as 0, whether "0", "abc" or empty, gives the default of 60 or 180. Leading
  // blanks and trailing letters are tolerated, and -15 is kept as it is.
  const Case cases[] = {{"0", 60, "240", 240}, {"abc", 60, "0", 180}, {"30s", 30, " 90", 90},
                        {"-15", -15, "", 180}};
  for (const auto& c : cases) {
    WriteSettings(std::string("FlightMatchDelay=") + c.delay + "\r\nFlightMatchPeriod=" + c.period + "\r\n");
    AppSettings s;
    s.Load();
    EXPECT_EQ(s.GetFlightMatchDelay(), c.wantDelay) << c.delay;
    EXPECT_EQ(s.GetFlightMatchPeriod(), c.wantPeriod) << c.period;
  }
}

TEST_F(AppSettingsTest, DeviceNameIsWrittenAndLongValuesCut) {
  WriteSettings("FlightMatchDelay=45\r\n");
  AppSettings s;
  s.Load();
  s.SetDeviceName("NX3580 噪声");
  AppSettings later;  // as after a new start
  later.Load();
  EXPECT_EQ(later.GetDeviceName(), "NX3580 噪声");
  EXPECT_EQ(later.GetFlightMatchDelay(), 45);

  WriteSettings("DeviceName=" + std::string(1500, 'x') + "\r\n");
  later.Load();
  // 1500 characters come back as the first 999.
  EXPECT_EQ(later.GetDeviceName(), std::string(999, 'x'));
}

TEST_F(AppSettingsTest, ShippedFileAndTheProcessObject) {
  fs::copy_file(fs::path(TARVEX_SOURCE_DIR) / "UI/res/runtime/setting.ini", dir_ / "setting.ini");
  AppSettings& s = GetSettings();
  EXPECT_EQ(&s, &GetSettings());
  // The object is shared by the whole process, so it is loaded explicitly from this test's folder.
  s.Load();
  EXPECT_EQ(s.GetDeviceName(), "NX3140+");
  EXPECT_EQ(s.GetFlightMatchDelay(), 60);
  EXPECT_EQ(s.GetFlightMatchPeriod(), 180);
}
