/*
 * Names, formats and clears the figures; the enum value indexes both names and values, so their
 * orders must match.
 */
#include "document/LeqStatisticInfo.h"

#include "foundation/StringUtil.h"

using StringUtil::Format;

const char* CLeqStatisticInfo::Name(Figure figure) {
  static constexpr const char* kNames[kFigureCount] = {"Leq", "Tm",  "Ts",  "Lmax", "Lmin", "L5",
                                                        "L10", "L50", "L90", "L95",  "SD",   "LAE"};
  return kNames[figure];
}

std::string CLeqStatisticInfo::Text(Figure figure) const {
  if (!m_textsShown) return {};
  const double v = m_values[figure];
  switch (figure) {
    case kTm:
    case kTs:
      return Format("%d s", static_cast<int>(m_values[figure]));
    case kSD:
      return Format("%.1f", v);
    default:
      return Format("%.1f dB", v);
  }
}

void CLeqStatisticInfo::Reset() {
  m_stretchStart = m_stretchEnd = 0;
  m_startIndex = 0;
  // Relies on the enum running from kLeq to kSD without LAE between. m_textsShown is kept, so
  // shown texts then read zero.
  for (int f = kLeq; f <= kSD; ++f) m_values[f] = 0;
}
