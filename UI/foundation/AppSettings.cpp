/*
 * Keeps a few program settings in memory as text and moves them to and from one section of an ini
 * file. Load fills the members, and the getters then work on these copies without touching the
 * file; the numeric ones convert their text again at each call. SetDeviceName changes the copy and
 * the file together. The process shares one object through GetSettings, and until Load has run its
 * texts are empty.
 */
#include "foundation/AppSettings.h"

#include <climits>

#include "foundation/Conversions.h"
#include "platform/os/Paths.h"
#include "platform/os/Profile.h"

namespace {

constexpr const char* kSection = "App";

// atoi: leading blanks, optional sign, digits; anything else ends the number. Saturates
// instead of overflowing.
int AToI(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // One past INT_MAX is let through so that "-2147483648" still comes out exactly. Stopping here
    // also keeps v far from overflow however many digits follow.
    if (v > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

std::string AppSettings::SettingsPath() { return tarvex::os::SettingsFile("setting.ini").string(); }

void AppSettings::ReadIniString(const std::string& section, const std::string& key,
                                const std::string& def, std::string& target) {
  target = tarvex::os::GetPrivateProfileString(section.c_str(), key.c_str(), def.c_str(), 1000,
                                               SettingsPath());
}

void AppSettings::WriteIniString(const std::string& section, const std::string& key,
                                 const std::string& value) {
  tarvex::os::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), SettingsPath());
}

void AppSettings::Load() {
  ReadIniString(kSection, "DeviceName", "NX3140+", m_deviceName);
  ReadIniString(kSection, "FlightMatchDelay", "60", m_flightMatchDelay);
  ReadIniString(kSection, "FlightMatchPeriod", "180", m_flightMatchPeriod);
}

void AppSettings::SetDeviceName(const std::string& name) {
  m_deviceName = name;
  WriteIniString(kSection, "DeviceName", name);
}

int AppSettings::GetFlightMatchDelay() const {
  // An empty text, as before Load, reads as 0 and so gives 60, while a negative one such as "-5"
  // is returned as it is.
  const int v = AToI(m_flightMatchDelay);
  return v == 0 ? 60 : v;
}

int AppSettings::GetFlightMatchPeriod() const {
  const int v = AToI(m_flightMatchPeriod);
  return v == 0 ? 180 : v;
}

AppSettings& GetSettings() {
  static AppSettings settings;
  return settings;
}
