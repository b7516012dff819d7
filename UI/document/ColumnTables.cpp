/*
 * Each function builds its label table on its first call and returns a reference to that same
 * table from then on, so callers may keep the reference.
 */
#include "document/ColumnTables.h"

const std::vector<std::string>& ThirdOctave36Labels() {
  static const std::vector<std::string> table = {
      "12.5Hz", "16Hz",  "20Hz",  "25Hz",  "31.5Hz", "40Hz",   "50Hz",  "63Hz",  "80Hz",
      "100Hz",  "125Hz", "160Hz", "200Hz", "250Hz",  "315Hz",  "400Hz", "500Hz", "630Hz",
      "800Hz",  "1kHz",  "1k2Hz", "1k6Hz", "2kHz",   "2k5Hz",  "3k1Hz", "4kHz",  "5kHz",
      "6k3Hz",  "8kHz",  "10kHz", "12k5Hz", "16kHz", "W_A",    "W_C",   "W_Z",   "W_U"};
  return table;
}

// The spelling differs from the 36-entry table in places, "1k25Hz" and "3k15Hz" against "1k2Hz"
// and "3k1Hz", so labels of one cannot always be looked up in the other.
const std::vector<std::string>& ThirdOctave40Labels() {
  static const std::vector<std::string> table = {
      "SPL(Z)", "SPL(C)", "SPL(A)", "SPL(B)", "SPL(D)", "SPL(T)", "SPL(U)", "20kHz",
      "16kHz",  "12k5Hz", "10kHz",  "8kHz",   "6k3Hz",  "5kHz",   "4kHz",   "3k15Hz",
      "2k5Hz",  "2kHz",   "1k6Hz",  "1k25Hz", "1kHz",   "800Hz",  "630Hz",  "500Hz",
      "400Hz",  "315Hz",  "250Hz",  "200Hz",  "160Hz",  "125Hz",  "100Hz",  "80Hz",
      "63Hz",   "50Hz",   "40Hz",   "31.5Hz", "25Hz",   "20Hz",   "16Hz",   "12.5Hz"};
  return table;
}

const std::vector<std::string>& Weighting4Labels() {
  static const std::vector<std::string> table = {"W_A", "W_C", "W_Z", "W_U"};
  return table;
}
