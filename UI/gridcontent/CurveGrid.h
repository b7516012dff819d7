#pragma once
// The curve view's part of the view-properties grid: the content of a view showing level logs
// (mode 2) or one recording (mode 3), and the rules that write an edited value back into the
// view. The view is reached through CurveGridView, a set of references to its members, so the
// rules run the same on the real view and on a test's plain object. No toolkit here.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "document/NoiseData.h"
#include "gridcontent/GridContent.h"

struct CurveGridView {
  int& m_viewMode;
  int& m_displayMode;
  int& m_curveKind;
  std::array<NoiseData, 8>& m_logData;
  std::array<std::uint32_t, 8>& m_curveColour;
  std::vector<NoiseData>& m_wavLeft;
  std::vector<NoiseData>& m_wavRight;
  std::vector<NoiseViewData>& m_viewLeft;
  std::vector<NoiseViewData>& m_viewRight;
  std::vector<NoiseZipData>& m_zipLeft;
  int& m_currentWav;
  int& m_eventMinLevel;
  int& m_eventMinDuration;
  int& m_statChannel;
  int& m_criterionLevel;
  int& m_thresholdChoice;
  int& m_exchangeRate;
  int& m_statInterval;
  int& m_octIntervalMs;
  int& m_octChannel;
  std::array<int, 6>& m_octBand;
};

// The references of any object with the curve view's member names.
template <class V>
CurveGridView MakeCurveGridView(V& v) {
  return CurveGridView{v.m_viewMode,        v.m_displayMode,    v.m_curveKind,     v.m_logData,
                       v.m_curveColour,     v.m_wavLeft,        v.m_wavRight,      v.m_viewLeft,
                       v.m_viewRight,       v.m_zipLeft,        v.m_currentWav,    v.m_eventMinLevel,
                       v.m_eventMinDuration, v.m_statChannel,   v.m_criterionLevel, v.m_thresholdChoice,
                       v.m_exchangeRate,    v.m_statInterval,   v.m_octIntervalMs, v.m_octChannel,
                       v.m_octBand};
}

// The band fractions of the band lists, in the order of m_octBand.
constexpr std::array<int, 6> kBandFractions = {1, 3, 6, 12, 24, 48};
// The analysis interval's range in ms (the item's own description: 1 ms to 10 s).
constexpr int kMinAnalysisIntervalMs = 1;
constexpr int kMaxAnalysisIntervalMs = 10000;

// The centre-frequency names of 1/N-octave bands at sample rate fs, lowest band first (empty
// when the rate gives no bands). Kept per rate and fraction once asked for.
const std::vector<std::string>& BandNames(float fs, int fraction);
// How many of the names, counted from the last one down, have at least two periods in one
// analysis interval of intervalMs (a name's value at least 2000 / interval). None for an
// interval of 0.
int CountOfferedBands(int intervalMs, const std::vector<std::string>& names);

// Appends the content of a curve view in mode 2 or 3 (other modes add nothing).
void BuildCurveContent(const CurveGridView& view, GridContent& content);

// Applies an edit to a curve view showing logs or a recording. drawRect is the view's own
// drawing rectangle (for the recordings' columns after a magnification change).
GridEditResult ApplyCurveEdit(CurveGridView& view, const GridEdit& edit, const BandRect& drawRect);

// The slot (0..7) whose colour ("颜色") or transparency ("透明度") the caption names, and
// which of the two; -1 when it names none. slotNames are the names the slots hold.
int CurveSlotOfCaption(const std::string& caption, const std::array<NoiseData, 8>& slots,
                       bool& isColour);
