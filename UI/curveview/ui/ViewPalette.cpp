/*
 * Maps a palette index to a fixed, fully opaque ARGB colour.
 */
#include "curveview/ui/ViewPalette.h"

std::uint32_t TabPaletteColour(int index) {
  static constexpr std::uint32_t kTable[] = {
      0xFF8AA8E4u,  // 0
      0xFFB0C4DEu,  // 1 grid (light steel blue)
      0xFF6A8CC7u,  // 2 selection frame
      0xFFE1A73Du,  // 3
      0xFF404040u,  // 4 axes
      0xFFA4C25Cu,  // 5
      0xFFD58AB7u,  // 6
      0xFFC0504Du,  // 7 cross-hair
  };
  // An index outside 0 to 7, such as -1 or 8, gives opaque black and never reaches the table.
  if (index < 0 || index >= int(sizeof kTable / sizeof kTable[0])) return 0xFF000000u;
  return kTable[index];
}
