#pragma once
// The curve view's settings: one value, read and written whole by the view's state, the
// user's settings file (init.ini) and a saved log (its first lines), each keeping the part it
// knows and leaving the rest as it was. No toolkit here.
#include <array>
#include <cstdint>

// The default curve colours of the eight log slots (ARGB, alpha first).
inline constexpr std::array<std::uint32_t, 8> kDefaultCurveColours = {
    0xFF4BF3A7u, 0x781E34E1u, 0x50FFFF66u, 0x28CC66FFu,
    0xFF4BF3A7u, 0x781E34E1u, 0x50FFFF66u, 0x28CC66FFu};

// The settings file keeps the colours, the display mode, the curve kind, the time labels, the
// event settings but the statistics' channel, and the volume; a saved log keeps the colours,
// the display mode, the curve kind, the time labels and the event settings.
struct CurveSettings {
  std::array<std::uint32_t, 8> m_curveColour = kDefaultCurveColours;
  int m_displayMode = 2;  // 2 one shared plot, 1 one band per channel
  int m_curveKind = 1;    // 1 polyline, 2 fitted curve
  int m_xAxisMode = 0;    // the user's choice of time labels: 0 absolute, 1 relative
  int m_eventMinLevel = 60;
  int m_eventMinDuration = 1;
  int m_statChannel = 1;
  int m_criterionLevel = 85;
  int m_exchangeRate = 3;
  int m_statInterval = 60;
  int m_thresholdChoice = 0;
  int m_octChannel = 0;
  int m_octIntervalMs = 100;
  std::array<int, 6> m_octBand{};
  int m_volume = 50;  // playback volume, 0..100 (what plays and where is WavePlayback's)
};

