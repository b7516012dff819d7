/*
 * Holds the program's one marked range, made on first use.
 */
#include "curveview/MarkedRange.h"

MarkedRange& MarkedRange::Shared() {
  static MarkedRange range;
  return range;
}
