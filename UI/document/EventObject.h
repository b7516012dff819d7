#pragma once
// One noise event of a measurement. Which quantity each numeric field holds depends on the
// identification method that made the event (simple: LAmax, estimated LEPN, 10-dB-down
// duration; precise: PNLTM, EPNL, effective duration).
#include <string>

class CEventObject {
public:
  CEventObject() = default;
  CEventObject(const CEventObject&) = default;
  CEventObject& operator=(const CEventObject&) = default;
  virtual ~CEventObject() = default;

  int m_start = 0;            // index of the first sample
  int m_end = 0;              // index of the last sample (included)
  float m_max = 0.0f;         // dB: LAmax or PNLTM
  float m_min = 0.0f;         // dB: lowest level of the range
  float m_lepn = 0.0f;        // dB: estimated LEPN or EPNL
  float m_duration = 0.0f;    // s: Td or the effective duration
  std::string m_startTime;    // time label of the start sample
  std::string m_endTime;      // time label of the end sample
  int m_left10 = 0;           // start of the 10-dB-down span
  int m_right10 = 0;          // end of the 10-dB-down span
  int m_maxIndex = 0;         // position of the maximum
  float m_detectMax = 0.0f;   // dB: highest level of the analysed column in the range
  float m_lowestBand = 0.0f;  // dB: lowest level of any band column (1000 when none lower)
  int m_included = 0;         // 1 when the event counts in the day figures
  float m_lae10 = 0.0f;       // dB: LAE over the samples within 10 dB of the maximum
  float m_lae15 = 0.0f;       // dB: LAE within 15 dB
  int m_detectMaxIndex = 0;   // sample index of the detection maximum
  int m_lae10Count = 0;       // samples summed for LAE within 10 dB
  int m_lae15Count = 0;       // samples summed for LAE within 15 dB
  bool m_db31470Removed = false;  // the user took the event out of the DB31/470 list
};
