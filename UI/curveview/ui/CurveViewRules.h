#pragma once
// Small rules of the curve view that need no window: file names, value ranges of display
// copies, and which loader a recording calls for. No toolkit here.
#include <string>

class NoiseViewData;

// The text after the last backslash or slash of a path; the whole text when it has none.
std::string GetFileNameFromPath(const std::string& path);

// The value range of a recording's copy with this many bytes per sample: -2^(8b-1)..2^(8b-1),
// shifted to 0..256 for unsigned one-byte samples; -256..256 for four-byte samples.
void WaveValueRange(int bytesPerSample, int& lo, int& hi);

// True when the recording's FACT chunk carries the sound level meter's "Modify:" text, so
// that its second loader reads it.
bool IsLevelMeterRecording(const std::string& path);
