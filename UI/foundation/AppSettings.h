#pragma once
// The settings kept in the user's setting.ini (section "App").
#include <string>

class AppSettings {
 public:
  // Reads DeviceName, FlightMatchDelay and FlightMatchPeriod; missing keys or a missing file
  // give "NX3140+", "60" and "180".
  void Load();

  std::string GetDeviceName() const { return m_deviceName; }
  // Stores the name and writes it to the file at once (a failed write is ignored).
  void SetDeviceName(const std::string& name);
  // The texts read as whole numbers (atoi); 0, also from a non-numeric text, gives 60 / 180.
  int GetFlightMatchDelay() const;
  int GetFlightMatchPeriod() const;

  // The file: setting.ini in the user's settings folder, first copied from the shipped default.
  static std::string SettingsPath();
  // Reads a key into target, at most 999 bytes (GBK measure) of it.
  static void ReadIniString(const std::string& section, const std::string& key,
                            const std::string& def, std::string& target);
  // Writes a key; the result is ignored.
  static void WriteIniString(const std::string& section, const std::string& key,
                             const std::string& value);

 private:
  std::string m_deviceName;
  std::string m_flightMatchDelay;
  std::string m_flightMatchPeriod;
};

// The one settings object of the process (empty until Load runs).
AppSettings& GetSettings();
