#pragma once
// A saved log read as the curve view reads it, with its outcome put where a test looks.
#include <array>
#include <string>
#include <utility>

#include "document/NoiseData.h"
#include "import/SavedLog.h"

// Reads path as the curve view does (aside) and puts what was read where the test looks: the
// settings read, the slots handed on (none of a file that was not read whole; an instrument
// log leaves them alone) and the deleted-data flag of a file read whole.
inline int OpenInto(const std::string& path, std::array<NoiseData, 8>& slots, SavedLogView& view,
                    int* deleted) {
  SavedLogRead read = OpenSavedLog(path, view.settings);
  view.settings = read.settings;
  if (read.result != kSavedLogNotSavedLog) slots = std::move(read.slots);
  if (read.result == kSavedLogRead && deleted != nullptr) *deleted = read.deleted ? 1 : 0;
  return read.result;
}
