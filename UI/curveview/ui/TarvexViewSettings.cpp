/*
 * Converts the curve settings to and from text values in the sections of an ini file. Reading and
 * writing share the section names, the value phrases and the colour keys, so that what one stores
 * the other recognises. Reading fetches key by key and changes the caller's settings in place,
 * while writing collects all entries and hands them over in one call. The two open-mode values
 * come in as arguments and are only written here.
 */
#include "curveview/ui/TarvexViewSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/os/Paths.h"
#include "platform/os/Profile.h"

// The index is the colour slot, and the name is also part of the slot's key in the file, so
// renaming one loses the colour stored under the old name.
const char* const kCurveSlotNames[8] = {"LAFi1", "LASi1", "LAIi1", "LAeqt1",
                                        "LAFi2", "LASi2", "LAIi2", "LAeqt2"};

namespace {

// Section names are file content, Chinese part included; a changed name no longer finds what was
// saved before.
constexpr const char* kPlaySection = "Wave Curve Play Setup(wave曲线播放设置)";
constexpr const char* kLogSection = "Log Curve Setup(log曲线设置)";
constexpr const char* kEventSection = "Event Setup(事件设置)";
constexpr const char* kOpenModeSection = "Open Mode(打开方式)";

// Of each pair only the first phrase is compared in reading, so any other text counts as the
// second choice.
constexpr const char* kUnit = "Unit(聚合)";
constexpr const char* kDivide = "Divide(分开)";
constexpr const char* kFoldLine = "Fold Line(折线)";
constexpr const char* kCurveFitting = "Curve Fitting(曲线拟合)";
constexpr const char* kAbsolute = "Absolute Coordinate(绝对坐标)";
constexpr const char* kRelative = "Relative Coordinate(相对坐标)";

// Slot 0 gives "LAFi1 Color(颜色)".
std::string ColourKey(int slot) { return std::string(kCurveSlotNames[slot]) + " Color(颜色)"; }

std::string Get(const char* section, const std::string& key, const char* def,
                const std::filesystem::path& ini) {
  return tarvex::os::GetPrivateProfileString(section, key.c_str(), def, 256, ini);
}

}  // namespace

std::filesystem::path TarvexViewSettingsPath() { return tarvex::os::SettingsFile("init.ini"); }

void ReadCurveSettings(const std::filesystem::path& ini, CurveSettings& s) {
  // Without this return a missing file would replace every field with the defaults below.
  if (!tarvex::os::ProfileFileExists(ini)) return;
  // Text that is no number reads as 0, and "150" is held to 100.
  s.m_volume = std::clamp(std::atoi(Get(kPlaySection, "Volumn(音量)", "100", ini).c_str()), 0, 100);
  static const char* const kColourDefaults[4] = {"4283167655", "2015245537", "1358954342",
                                                 "684484351"};
  // The four defaults serve both halves of the slots: slot 5 takes the same one as slot 1.
  for (int i = 0; i < 8; ++i) {
    std::string text = Get(kLogSection, ColourKey(i), kColourDefaults[i % 4], ini);
    // Read as a double since a colour such as 4283167655 exceeds a 32-bit int. A negative value
    // wraps: "-1" becomes 4294967295.
    double value = std::atof(text.c_str());
    // Truncated to a 64-bit integer, low 32 bits kept; out-of-range values keep the default.
    if (value > -9.2e18 && value < 9.2e18)
      s.m_curveColour[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
  }
  s.m_displayMode = Get(kLogSection, "Display Mode(显示模式)", kUnit, ini) == kUnit ? 2 : 1;
  s.m_curveKind = Get(kLogSection, "Curve Kind(曲线类型)", kFoldLine, ini) == kFoldLine ? 1 : 2;
  s.m_xAxisMode = Get(kLogSection, "X-Axis Coordinate(X轴坐标)", kAbsolute, ini) == kAbsolute ? 0 : 1;
  // atoi stops at the first non-digit, so "1s" gives 1 and, below, "60dB" gives 60.
  s.m_eventMinDuration = std::atoi(Get(kEventSection, "Last Time(持续时间)", "1s", ini).c_str());
  s.m_eventMinLevel = std::atoi(Get(kEventSection, "Min Data(最小阈值)", "60dB", ini).c_str());
  s.m_criterionLevel = std::atoi(Get(kEventSection, "Criterion Level(限值声级)", "85dB", ini).c_str());
  s.m_exchangeRate = std::atoi(Get(kEventSection, "Exchange Rate(交换率)", "3", ini).c_str());
  // Text other than these three leaves the choice as the caller had it.
  std::string threshold = Get(kEventSection, "Threshold(门限声级)", "N/A", ini);
  if (threshold == "N/A")
    s.m_thresholdChoice = 0;
  else if (threshold == "70dB")
    s.m_thresholdChoice = 1;
  else if (threshold == "80dB")
    s.m_thresholdChoice = 2;
}

bool WriteCurveSettings(const std::filesystem::path& ini, const CurveSettings& s, int openWav, int skipDialog) {
  // Every key is gathered first and the file is replaced once.
  std::vector<tarvex::os::ProfileEntry> entries;
  auto put = [&](const char* section, const std::string& key, const std::string& value) {
    entries.push_back({section, key, value});
  };
  char text[64];
  std::snprintf(text, sizeof text, "%d", s.m_volume);
  put(kPlaySection, "Volumn(音量)", text);
  for (int i = 0; i < 8; ++i) {
    // A double holds every 32-bit integer exactly, so the colour is written as a plain whole
    // number and reads back unchanged.
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(s.m_curveColour[i]));
    put(kLogSection, ColourKey(i), text);
  }
  put(kLogSection, "Display Mode(显示模式)", s.m_displayMode == 2 ? kUnit : kDivide);
  put(kLogSection, "Curve Kind(曲线类型)", s.m_curveKind == 1 ? kFoldLine : kCurveFitting);
  put(kLogSection, "X-Axis Coordinate(X轴坐标)", s.m_xAxisMode == 0 ? kAbsolute : kRelative);
  // Written without the "s" of the default; the reader accepts both forms.
  std::snprintf(text, sizeof text, "%d", s.m_eventMinDuration);
  put(kEventSection, "Last Time(持续时间)", text);
  std::snprintf(text, sizeof text, "%ddB", s.m_eventMinLevel);
  put(kEventSection, "Min Data(最小阈值)", text);
  std::snprintf(text, sizeof text, "%ddB", s.m_criterionLevel);
  put(kEventSection, "Criterion Level(限值声级)", text);
  std::snprintf(text, sizeof text, "%d", s.m_exchangeRate);
  put(kEventSection, "Exchange Rate(交换率)", text);
  // Any choice but 0 and 1 is stored as "80dB".
  put(kEventSection, "Threshold(门限声级)",
      s.m_thresholdChoice == 0 ? "N/A" : (s.m_thresholdChoice == 1 ? "70dB" : "80dB"));
  put(kOpenModeSection, "Log Open Mode(Log打开方式)", openWav ? "true" : "false");
  // Inverted: the key says whether the dialog is shown, the argument whether it is skipped.
  put(kOpenModeSection, "Show Dilaog(显示对话框)", skipDialog ? "false" : "true");
  return tarvex::os::WritePrivateProfileStrings(entries, ini);
}
