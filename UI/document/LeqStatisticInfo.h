#pragma once
// The equivalent-level statistics of a measurement, with their display texts.
#include <string>

class CLeqStatisticInfo {
public:
  CLeqStatisticInfo() = default;
  virtual ~CLeqStatisticInfo() = default;

  int m_stretchStart = 0;  // the analysed stretch: its first and last sample
  int m_stretchEnd = 0;
  int m_startIndex = 0;  // start of the maximum-value period
  float m_Leq = 0.0f;    // dB
  int m_Tm = 0;          // s
  int m_Ts = 0;          // s
  float m_Lmax = 0.0f;
  float m_Lmin = 0.0f;
  float m_L5 = 0.0f;
  float m_L10 = 0.0f;
  float m_L50 = 0.0f;
  float m_L90 = 0.0f;
  float m_L95 = 0.0f;
  float m_SD = 0.0f;
  float m_LAE = 0.0f;

  // Display texts, one per value from Leq to LAE ("%.1f dB", "%d s", "%d s", "%.1f dB" x 8,
  // "%.1f", "%.1f dB"); empty until the statistics are computed.
  std::string m_strLeq;
  std::string m_strTm;
  std::string m_strTs;
  std::string m_strLmax;
  std::string m_strLmin;
  std::string m_strL5;
  std::string m_strL10;
  std::string m_strL50;
  std::string m_strL90;
  std::string m_strL95;
  std::string m_strSD;
  std::string m_strLAE;
};
