#pragma once
// Small rules of the curve view that need no window: file names, value ranges of display
// copies, and which loader a recording calls for. No toolkit here.
#include <string>

#include "curveview/NoiseViewData.h"

class NoiseViewData;

// The text after the last backslash or slash of a path; the whole text when it has none.
std::string GetFileNameFromPath(const std::string& path);

// WaveValueRange, the value range of a recording's copy, is the copy's (NoiseViewData.h).

// True when the recording's FACT chunk carries the sound level meter's "Modify:" text, so
// that its second loader reads it.
bool IsLevelMeterRecording(const std::string& path);
