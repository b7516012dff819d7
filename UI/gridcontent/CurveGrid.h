#pragma once
// The curve view's part of the view-properties grid: the content of a view showing level logs
// or one recording, and the rules that write an edited value back into what the view shows
// (its CurveViewState, the same on the real view and in a test). No toolkit here.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "curveview/CurveViewState.h"
#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "document/NoiseData.h"
#include "gridcontent/GridContent.h"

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

// Appends the content of a curve view showing logs or a recording (others add nothing).
void BuildCurveContent(const CurveViewState& view, GridContent& content);

// Applies an edit to a curve view showing logs or a recording. drawRect is the view's own
// drawing rectangle (for the recordings' columns after a magnification change).
GridEditResult ApplyCurveEdit(CurveViewState& view, const GridEdit& edit, const BandRect& drawRect);

// The slot (0..7) whose colour ("颜色") or transparency ("透明度") the caption names, and
// which of the two; -1 when it names none. slotNames are the names the slots hold.
int CurveSlotOfCaption(const std::string& caption, std::span<const CurveLogSlot, 8> slots,
                       bool& isColour);
