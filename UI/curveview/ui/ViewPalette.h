#pragma once
// The colours of the curve view's pictures that come from the toolkit's palette in the
// program's drawing code: one table, ARGB.
#include <cstdint>

// The system window colour (the cleared curve picture).
inline constexpr std::uint32_t kViewWindowColour = 0xFFFFFFFFu;

// The tab palette entries the document picture uses, by their palette index (1 grid, 2
// selection frame, 4 axes, 7 cross-hair).
std::uint32_t TabPaletteColour(int index);
