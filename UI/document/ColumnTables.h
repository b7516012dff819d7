#pragma once
// Fixed column-name tables that the noise analysis installs when it re-interprets a
// measurement's columns (each name at most 9 characters).
#include <string>
#include <vector>

// 36 entries: the one-third-octave bands "12.5Hz" to "16kHz", then "W_A", "W_C", "W_Z", "W_U".
const std::vector<std::string>& ThirdOctave36Labels();
// 40 entries: the weightings "SPL(Z)" to "SPL(U)", then the bands "20kHz" down to "12.5Hz".
const std::vector<std::string>& ThirdOctave40Labels();
// 4 entries: "W_A", "W_C", "W_Z", "W_U".
const std::vector<std::string>& Weighting4Labels();
