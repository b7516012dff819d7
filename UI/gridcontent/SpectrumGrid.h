#pragma once
// The spectrum view's part of the view-properties grid: its colours and which bars it shows,
// for the spectrum bars (kind 1) and the time-domain display (kind 2); a waterfall (kind 3)
// has none. The view hands its values over as SpectrumGridValues and takes them back after an
// edit. No toolkit here.
#include <cstdint>

#include "gridcontent/GridContent.h"

struct SpectrumGridValues {
  int kind = 1;                   // 1 spectrum bars, 2 time domain, 3 waterfall
  std::uint32_t background = 0;   // colours 0xAARRGGBB
  std::uint32_t yAxis = 0;
  std::uint32_t xAxis = 0;
  std::uint32_t equivalent = 0;   // the equivalent-level bars; the curve of the time domain
  std::uint32_t maximum = 0;
  std::uint32_t minimum = 0;
  std::uint32_t text = 0;
  int showEquivalent = 1;         // 1 shown
  int showMaximum = 1;
  int showMinimum = 1;
};

void BuildSpectrumContent(const SpectrumGridValues& values, GridContent& content);
// Writes the edited value into values; result.redraw tells which drawing to run.
GridEditResult ApplySpectrumEdit(SpectrumGridValues& values, const GridEdit& edit);
