#pragma once
// The equivalent-level statistics of a measurement. The display texts are made from the values
// whenever they are read, so a text never tells a value the statistics no longer hold.
#include <array>
#include <string>

class CLeqStatisticInfo {
public:
  // The figures, in the order of their display texts.
  enum Figure { kLeq, kTm, kTs, kLmax, kLmin, kL5, kL10, kL50, kL90, kL95, kSD, kLAE, kFigureCount };

  CLeqStatisticInfo() = default;
  virtual ~CLeqStatisticInfo() = default;

  // The figure's name as the statistics view and the copy name it ("Leq", "Tm", ... "LAE").
  static const char* Name(Figure figure);

  // dB, except Tm and Ts (whole seconds) and SD (dB, shown without its unit).
  float Value(Figure figure) const { return m_values[figure]; }
  float Leq() const { return m_values[kLeq]; }
  int Tm() const { return static_cast<int>(m_values[kTm]); }
  int Ts() const { return static_cast<int>(m_values[kTs]); }
  float Lmax() const { return m_values[kLmax]; }
  float Lmin() const { return m_values[kLmin]; }
  float L5() const { return m_values[kL5]; }
  float L10() const { return m_values[kL10]; }
  float L50() const { return m_values[kL50]; }
  float L90() const { return m_values[kL90]; }
  float L95() const { return m_values[kL95]; }
  float SD() const { return m_values[kSD]; }
  float LAE() const { return m_values[kLAE]; }
  // The sample at which the maximum-value period starts.
  int StartIndex() const { return m_startIndex; }
  // The analysed stretch: its first and last sample.
  int StretchStart() const { return m_stretchStart; }
  int StretchEnd() const { return m_stretchEnd; }

  // The figure's display text: "%.1f dB", "%d s" for Tm and Ts, "%.1f" for SD. Empty until
  // ShowTexts (a new record's texts are empty).
  std::string Text(Figure figure) const;
  // From now on the texts tell the values.
  void ShowTexts() { m_textsShown = true; }

  void Set(Figure figure, float value) { m_values[figure] = value; }
  void SetStartIndex(int sample) { m_startIndex = sample; }
  void SetStretch(int first, int last) {
    m_stretchStart = first;
    m_stretchEnd = last;
  }
  // Zeroes the stretch, the start index and the values from Leq to SD; LAE stays.
  void Reset();

private:
  std::array<float, kFigureCount> m_values{};
  int m_startIndex = 0;
  int m_stretchStart = 0;
  int m_stretchEnd = 0;
  bool m_textsShown = false;
};
