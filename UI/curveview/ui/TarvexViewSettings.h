#pragma once
// The curve view's settings file (the user's init.ini): curve colours, display
// mode, curve kind, time axis, event and statistics settings and the playback volume, read
// when a view is made and written when it goes. No toolkit here.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "curveview/CurveViewState.h"

struct TarvexViewSettings {
  static constexpr std::array<std::uint32_t, 8> kDefaultColours = kDefaultCurveColours;

  int m_volume = 50;                 // 0..100
  std::array<std::uint32_t, 8> m_curveColour = kDefaultColours;
  int m_displayMode = 2;             // 2 one shared plot, 1 one band per channel
  int m_curveKind = 1;               // 1 polyline, 2 fitted curve
  int m_xAxisMode = 0;               // 0 absolute time, 1 relative time
  int m_eventMinDuration = 1;        // s
  int m_eventMinLevel = 60;          // dB
  int m_criterionLevel = 85;         // dB
  int m_exchangeRate = 3;            // dB
  int m_thresholdChoice = 0;         // 0 "N/A", 1 70 dB, 2 80 dB

  // Reads the keys when the file exists; otherwise every member keeps its value.
  void Read(const std::filesystem::path& ini);
  // Writes every key, then the two open-mode keys of the main frame. False when a write fails.
  bool Write(const std::filesystem::path& ini, int openWav, int skipDialog) const;
};

// The settings file of the curve view: the user's init.ini.
std::filesystem::path TarvexViewSettingsPath();

// Colour slot names in slot order ("LAFi1" .. "LAeqt2").
extern const char* const kCurveSlotNames[8];
