#pragma once
// Helpers shared by the identification methods, the event editing and the evaluations of the
// document.
#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/EventText.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"

namespace eventmethods {

// An analysed column, checked against the record's value slots.
inline int CheckedColumn(int column) {
  if (column < 0 || column >= CDateObject::kMaxValueColumns) {
    throw std::out_of_range("analysed column " + std::to_string(column) + " out of range");
  }
  return column;
}

// The document's analysed column, checked.
inline int CheckedAnalysedColumn(const CTarvexDoc& doc) { return CheckedColumn(doc.AnalysedColumn()); }

// Durations and sound exposure levels are counted in samples: without a sample rate they
// have no value in seconds. False (after a message) when the rate is unknown or outside the
// usable range.
inline bool RateKnown(const CTarvexDoc& doc) {
  if (IsUsableSampleRate(doc.SampleRate())) return true;
  DocMessageBox(LoadStr(IDS_TD_NO_RATE));
  return false;
}

// The index of sample k, checked against the samples.
inline std::size_t Sample(const CTarvexDoc& doc, int k) {
  if (k < 0 || k >= static_cast<int>(doc.Samples().size())) {
    throw std::out_of_range("sample index " + std::to_string(k) + " out of range");
  }
  return static_cast<std::size_t>(k);
}

// The level of every sample in the analysed column, in order, read where the samples hold
// them (no copy); a column no sample fills reads 0, from zeros, which is filled for it.
inline std::span<const float> AnalysedLevelsInPlace(const CTarvexDoc& doc, std::vector<float>& zeros) {
  const int column = CheckedAnalysedColumn(doc);
  const auto& held = doc.Samples().ColumnValues(column);
  if (!held.empty()) return held;
  zeros.assign(doc.Samples().size(), 0.0f);
  return zeros;
}

// The level of every sample in value column `column` (checked), as a copy of its own for a
// method that changes it; a column no sample fills reads 0.
inline std::vector<float> ColumnLevels(const CSampleColumns& samples, int column) {
  const auto& held = samples.ColumnValues(CheckedColumn(column));
  if (held.empty()) return std::vector<float>(samples.size(), 0.0f);
  return std::vector<float>(held.begin(), held.end());
}

// The same of the document's analysed column.
inline std::vector<float> AnalysedLevels(const CTarvexDoc& doc) {
  return ColumnLevels(doc.Samples(), doc.AnalysedColumn());
}

// The lowest level of value columns first..first+count-1 of a sample (only columns a record
// holds are read), starting from `lowest`.
inline float LowestBandLevel(const CSampleColumns& samples, std::size_t i, int first, int count,
                             float lowest) {
  const int begin = std::max(first, 0);
  const int end = std::min(first + count, CDateObject::kMaxValueColumns);
  for (int c = begin; c < end; ++c) lowest = std::min(lowest, samples.Value(i, c));
  return lowest;
}

}  // namespace eventmethods
