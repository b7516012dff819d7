#pragma once
// One sample record of a measurement: the values of one time step, its time and the
// perceived-noise fields that the precise identification method writes.
#include <cstdint>

class CDateObject {
public:
  // Slots 0..43; a data row's value column k (from 0, time columns not counted) lives in slot
  // k + 1, so slot 0 is never used and a record takes at most 43 value columns.
  static constexpr int kSlotCount = 44;
  static constexpr int kMaxValueColumns = kSlotCount - 1;
  static constexpr int kTimeLabelSize = 32;

  float m_value[kSlotCount] = {};
  std::int64_t m_time = 0;   // whole seconds since the epoch; shown in local time
  int m_hundredths = 0;      // 0..99 (the one-third-octave export keeps milliseconds here)
  float m_N = 0.0f;          // total noisiness of the sample
  float m_PNL = 0.0f;        // perceived noise level
  float m_C = 0.0f;          // tone correction
  float m_PNLT = 0.0f;       // tone-corrected perceived noise level (simple method: the level)
  char m_timeLabel[kTimeLabelSize] = {};  // "%Y-%m-%d %H:%M:%S.%2d", zero-terminated

  // Stores value column `column` (counted from 0) in slot column + 1. A column outside
  // 0..42 does not fit a record: throws std::out_of_range naming the column and the limit,
  // and the record is left unchanged.
  void SetColumn(int column, float value);
  // Value column `column` (slot column + 1); throws std::out_of_range like SetColumn.
  float Column(int column) const;

  // Sets the time and hundredths and writes the time label from them.
  void SetTime(std::int64_t time, int hundredths);
  // Rewrites the time label from m_time and m_hundredths.
  void UpdateTimeLabel();

  // The time label of a time and its hundredths: the local time as "%Y-%m-%d %H:%M:%S", a
  // point and the hundredths as "%2d" (blank-padded: 5 hundredths give " 5"). Writes at most
  // size - 1 characters and the terminating zero.
  static void FormatTimeLabel(std::int64_t time, int hundredths, char* out, int size);
};
