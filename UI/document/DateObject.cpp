/*
 * Keeps the value columns of a sample record within bounds and turns its time into a readable
 * label. Both column accessors go through one range check before they touch the array, and SetTime
 * stores the time first because the label is made from the stored fields.
 */
#include "document/DateObject.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

void CheckColumn(int column) {
  if (column < 0 || column >= CDateObject::kMaxValueColumns) {
    // The message counts from 1: index 43 is reported as value column 44.
    throw std::out_of_range("value column " + std::to_string(column + 1) +
                            " does not fit a sample record, which holds at most " +
                            std::to_string(CDateObject::kMaxValueColumns) + " value columns");
  }
}

}  // namespace

void CDateObject::SetColumn(int column, float value) {
  CheckColumn(column);
  m_value[column + 1] = value;
}

float CDateObject::Column(int column) const {
  CheckColumn(column);
  return m_value[column + 1];
}

void CDateObject::SetTime(std::int64_t time, int hundredths) {
  m_time = time;
  m_hundredths = hundredths;
  UpdateTimeLabel();
}

void CDateObject::UpdateTimeLabel() {
  FormatTimeLabel(m_time, m_hundredths, m_timeLabel, kTimeLabelSize);
}

void CDateObject::FormatTimeLabel(std::int64_t time, int hundredths, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  char seconds[32] = {};
  if (localtime_r(&t, &parts) != nullptr) {
    std::strftime(seconds, sizeof seconds, "%Y-%m-%d %H:%M:%S", &parts);
  }
  // When the conversion to local time fails, seconds is empty and 5 hundredths give ". 5".
  std::snprintf(out, static_cast<std::size_t>(size), "%s.%2d", seconds, hundredths);
}
