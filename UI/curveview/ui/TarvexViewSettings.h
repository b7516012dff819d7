#pragma once
// The curve view's settings file (the user's init.ini): curve colours, display
// mode, curve kind, time axis, event and statistics settings and the playback volume, read
// when a view is made and written when it goes. No toolkit here.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "import/CurveSettings.h"

// Reads the keys the file keeps into settings when the file exists (a key it lacks takes its
// default); otherwise settings keep every value. What the file does not keep stays as it was.
void ReadCurveSettings(const std::filesystem::path& ini, CurveSettings& settings);
// Writes every key the file keeps, then the two open-mode keys of the main frame. False when a
// write fails.
bool WriteCurveSettings(const std::filesystem::path& ini, const CurveSettings& settings, int openWav,
                        int skipDialog);

// The settings file of the curve view: the user's init.ini.
std::filesystem::path TarvexViewSettingsPath();

// Colour slot names in slot order ("LAFi1" .. "LAeqt2").
extern const char* const kCurveSlotNames[8];
