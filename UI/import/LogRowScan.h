#pragma once
// Scanning the rows of instrument logs: splitting a row into its whitespace-separated fields
// and reading its date and time field the way ParseDateTimeHundredths does.
#include <array>
#include <cstdint>
#include <string_view>

#include "import/LocalTime.h"

namespace tarvex::import {

constexpr int kMaxRowFields = 10;

// Splits a row into at most ten whitespace-separated fields; returns how many it found.
int SplitRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields);

// The same, also converting the fields that slotOf names (slotOf[field] >= 0) into
// values[slotOf[field]] as FieldToFloat does, in the one pass over the row.
int ScanRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields,
                  const std::array<int, kMaxRowFields>& slotOf,
                  std::array<float, kMaxRowFields>& values);

// Remembers the date text of the last row and what it gave (rows share their date).
struct RowDateCache {
  char text[32] = {};
  size_t length = 0;
  bool valid = false;
  int year = 0, month = 0, day = 0;
};

// dateText "%d-%d-%d", timeText "%d:%d:%d.%f" (the number after the point into fraction as it
// stands). A year outside 1950..2499 gives false with time unwritten and fraction undivided;
// otherwise fraction / 100, the other parts corrected, time = local date and time. The caches
// may be null.
bool ScanRowTime(std::int64_t& time, std::string_view dateText, std::string_view timeText,
                 float& fraction, LocalTimeCache* times, RowDateCache* dates);

}  // namespace tarvex::import
