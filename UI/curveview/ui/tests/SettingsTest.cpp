// The curve view's settings file: defaults, the exact-text choices, colours as unsigned
// numbers, the volume's range and the round trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "curveview/ui/TarvexViewSettings.h"
#include "platform/os/IniStore.h"
#include "platform/os/Profile.h"

namespace {

// Gives each test an init.ini in a directory of its own, so no test reads a key that another
// wrote. The file does not exist until a test writes it.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("tarvex-viewini-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ini = dir / "init.ini";
  }
  void TearDown() override {
    // Flushed before the directory goes, so that no write still waiting reaches the file while or
    // after it is removed.
    EXPECT_TRUE(tarvex::os::FlushIniWrites());
    std::filesystem::remove_all(dir);
  }
  void Put(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(tarvex::os::WritePrivateProfileString(section, key, value, ini));
  }
  std::string Get(const char* section, const char* key) {
    return tarvex::os::GetPrivateProfileString(section, key, "<none>", 256, ini);
  }
  std::filesystem::path dir, ini;
};

constexpr const char* kLog = "Log Curve Setup(log曲线设置)";
constexpr const char* kEvent = "Event Setup(事件设置)";
constexpr const char* kPlay = "Wave Curve Play Setup(wave曲线播放设置)";

TEST_F(SettingsFileTest, MissingFileKeepsDefaultsAndAnEmptyFileGivesTheKeyDefaults) {
  CurveSettings s;
  ReadCurveSettings(ini, s);
  // With no file the read leaves the members' initial values alone, hence 50 here and 100 below
  // for the same object.
  EXPECT_EQ(s.m_volume, 50);
  EXPECT_EQ(s.m_displayMode, 2);
  EXPECT_EQ(s.m_curveColour[1], 0x781E34E1u);
  std::ofstream(ini) << "";
  ReadCurveSettings(ini, s);
  EXPECT_EQ(s.m_volume, 100);  // the key's default once the file exists
  EXPECT_EQ(s.m_curveColour[0], 0xFF4BF3A7u);
  EXPECT_EQ(s.m_eventMinLevel, 60);
  EXPECT_EQ(s.m_criterionLevel, 85);
  EXPECT_EQ(s.m_eventMinDuration, 1);
}

TEST_F(SettingsFileTest, ChoicesAreExactTexts) {
  // The member pointer lets one loop check different int fields. "Unit" misses "unit" by its case
  // and gives 2, "abc" reads as 0 rather than the key's default 1, and 250 and -3 are held to 100
  // and 0.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    int CurveSettings::*member;
    int expected;
  } cases[] = {
      {kLog, "Display Mode(显示模式)", "unit(聚合)", &CurveSettings::m_displayMode, 1},
      {kLog, "Display Mode(显示模式)", "Unit(聚合)", &CurveSettings::m_displayMode, 2},
      {kLog, "Curve Kind(曲线类型)", "Spline", &CurveSettings::m_curveKind, 2},
      {kLog, "X-Axis Coordinate(X轴坐标)", "Absolute", &CurveSettings::m_xAxisMode, 1},
      {kEvent, "Threshold(门限声级)", "80dB", &CurveSettings::m_thresholdChoice, 2},
      {kEvent, "Threshold(门限声级)", "75dB", &CurveSettings::m_thresholdChoice, 0},
      {kEvent, "Min Data(最小阈值)", "72dB", &CurveSettings::m_eventMinLevel, 72},
      {kEvent, "Last Time(持续时间)", "abc", &CurveSettings::m_eventMinDuration, 0},
      {kPlay, "Volumn(音量)", "250", &CurveSettings::m_volume, 100},
      {kPlay, "Volumn(音量)", "-3", &CurveSettings::m_volume, 0},
  };
  for (const Case& c : cases) {
    // The last case's write must be out before the file goes, or it could bring its key back into
    // this case.
    ASSERT_TRUE(tarvex::os::FlushIniWrites());
    std::filesystem::remove(ini);
    Put(c.section, c.key, c.value);
    CurveSettings s;
    ReadCurveSettings(ini, s);
    EXPECT_EQ(s.*c.member, c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(SettingsFileTest, ColoursAreUnsignedNumbersAndRoundTrip) {
  // 4283167655 is 0xFF4BF3A7, above the largest signed 32-bit number, so it has to be read as
  // unsigned.
  Put(kLog, "LAFi1 Color(颜色)", "4283167655");
  Put(kLog, "LAeqt2 Color(颜色)", "12345678901");  // more than 32 bits: the low 32 bits
  CurveSettings s;
  ReadCurveSettings(ini, s);
  EXPECT_EQ(s.m_curveColour[0], 0xFF4BF3A7u);
  EXPECT_EQ(s.m_curveColour[7], std::uint32_t(12345678901LL & 0xFFFFFFFF));
  // 0x0012AB34 is 1223476, the text expected below: a zero top byte adds no padding.
  s.m_curveColour[2] = 0x0012AB34u;  // alpha 0
  s.m_xAxisMode = 1;
  s.m_thresholdChoice = 1;
  s.m_displayMode = 1;
  s.m_curveKind = 2;
  ASSERT_TRUE(WriteCurveSettings(ini, s, 1, 0));
  EXPECT_EQ(Get(kLog, "LAIi1 Color(颜色)"), "1223476");
  // Mode 1 is written with this text although "unit(聚合)" also reads as 1: more than one text can
  // be read as a choice, but one is written. Curve kind 2 behaves likewise, being read from
  // "Spline" too.
  EXPECT_EQ(Get(kLog, "Display Mode(显示模式)"), "Divide(分开)");
  EXPECT_EQ(Get(kLog, "Curve Kind(曲线类型)"), "Curve Fitting(曲线拟合)");
  // Nothing set this key, so the default level 60 from the read is written with its unit.
  EXPECT_EQ(Get(kEvent, "Min Data(最小阈值)"), "60dB");
  EXPECT_EQ(Get(kEvent, "Threshold(门限声级)"), "70dB");
  EXPECT_EQ(Get("Open Mode(打开方式)", "Log Open Mode(Log打开方式)"), "true");
  EXPECT_EQ(Get("Open Mode(打开方式)", "Show Dilaog(显示对话框)"), "true");
  CurveSettings back;
  ReadCurveSettings(ini, back);
  EXPECT_EQ(back.m_curveColour, s.m_curveColour);
  EXPECT_EQ(back.m_xAxisMode, 1);
  EXPECT_EQ(back.m_thresholdChoice, 1);
  EXPECT_EQ(back.m_displayMode, 1);
  EXPECT_EQ(back.m_curveKind, 2);
}

}  // namespace
