#include "document/SampleColumns.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

const std::vector<float>& EmptyColumn() {
  static const std::vector<float> empty;
  return empty;
}

// The value columns a row fills: up to its last non-zero slot.
int FilledColumns(const CDateObject& row) {
  int slot = CDateObject::kSlotCount - 1;
  while (slot > 0 && row.m_value[slot] == 0.0f) --slot;
  return slot;
}

}  // namespace

float CSampleColumns::Value(std::size_t i, int column) const {
  if (column < 0 || column >= CDateObject::kMaxValueColumns) {
    CDateObject().Column(column);  // throws the record's out_of_range
  }
  if (column >= ColumnCount()) return 0.0f;
  return m_values[static_cast<std::size_t>(column)][i];
}

const std::vector<float>& CSampleColumns::ColumnValues(int column) const {
  if (column < 0 || column >= ColumnCount()) return EmptyColumn();
  return m_values[static_cast<std::size_t>(column)];
}

std::string CSampleColumns::TimeLabel(std::size_t i) const {
  if (!m_labelEnd.empty() && (m_labelEnd[i] & kLabelled) != 0) {
    const std::uint64_t begin = LabelBegin(i);
    return m_labelText.substr(begin, (m_labelEnd[i] & ~kLabelled) - begin);
  }
  char label[CDateObject::kTimeLabelSize];
  CDateObject::FormatTimeLabel(m_time[i], m_hundredths[i], label, CDateObject::kTimeLabelSize);
  return label;
}

CDateObject CSampleColumns::Row(std::size_t i) const {
  CDateObject row;
  for (int k = 0; k < ColumnCount(); ++k) row.m_value[k + 1] = m_values[std::size_t(k)][i];
  row.m_time = m_time[i];
  row.m_hundredths = m_hundredths[i];
  row.m_N = N(i);
  row.m_PNL = PNL(i);
  row.m_C = C(i);
  row.m_PNLT = PNLT(i);
  const std::string label = TimeLabel(i);
  std::memcpy(row.m_timeLabel, label.data(),
              std::min<std::size_t>(label.size(), CDateObject::kTimeLabelSize - 1));
  return row;
}

void CSampleColumns::AppendValues(const CDateObject& row, std::int64_t time, int hundredths) {
  const std::int64_t columns = std::max(FilledColumns(row), ColumnCount());
  const std::int64_t samples = static_cast<std::int64_t>(size()) + 1;
  if (columns > 0 && samples > m_budget / columns) throw CellBudgetExceeded{m_budget};
  // A column filled for the first time holds 0 for the samples before.
  while (ColumnCount() < columns) {
    m_values.emplace_back();
    m_values.back().reserve(m_time.capacity());
    m_values.back().resize(size(), 0.0f);
  }
  // Reserved ahead, so a failed push leaves every column at the same length.
  if (m_time.size() == m_time.capacity()) {
    const std::size_t next = std::max<std::size_t>(64, m_time.capacity() * 2);
    m_time.reserve(next);
    m_hundredths.reserve(next);
    for (auto& column : m_values) column.reserve(next);
    if (!m_N.empty()) {
      m_N.reserve(next), m_PNL.reserve(next), m_C.reserve(next), m_PNLT.reserve(next);
    }
    if (!m_labelEnd.empty()) m_labelEnd.reserve(next);
  }
  for (int k = 0; k < ColumnCount(); ++k) m_values[std::size_t(k)].push_back(row.m_value[k + 1]);
  if (!m_N.empty()) {
    m_N.push_back(0), m_PNL.push_back(0), m_C.push_back(0), m_PNLT.push_back(0);
  }
  m_hundredths.push_back(hundredths);
  m_time.push_back(time);
}

void CSampleColumns::Append(const CDateObject& row, std::int64_t time, int hundredths) {
  AppendValues(row, time, hundredths);
  if (!m_labelEnd.empty()) m_labelEnd.push_back(m_labelEnd.back() & ~kLabelled);
}

void CSampleColumns::AppendLabelled(const CDateObject& row, std::int64_t time, int hundredths,
                                    std::string_view label) {
  label = label.substr(0, std::min<std::size_t>(label.size(), CDateObject::kTimeLabelSize - 1));
  if (m_labelEnd.empty() && !m_time.empty()) {
    m_labelEnd.reserve(m_time.capacity());
    m_labelEnd.assign(m_time.size(), 0);
  }
  m_labelText.append(label);
  try {
    AppendValues(row, time, hundredths);
    m_labelEnd.push_back(static_cast<std::uint64_t>(m_labelText.size()) | kLabelled);
  } catch (...) {
    m_labelText.resize(m_labelText.size() - label.size());
    if (m_labelEnd.size() > m_time.size()) m_labelEnd.resize(m_time.size());
    throw;
  }
}

void CSampleColumns::SetTime(std::size_t i, std::int64_t time, int hundredths) {
  m_time.at(i) = time;
  m_hundredths[i] = hundredths;
  if (m_labelEnd.empty() || (m_labelEnd[i] & kLabelled) == 0) return;
  // The file's labels before and after i stay; i's own is dropped.
  const std::uint64_t begin = LabelBegin(i);
  const std::uint64_t length = (m_labelEnd[i] & ~kLabelled) - begin;
  m_labelEnd[i] = begin;
  if (length == 0) return;
  m_labelText.erase(begin, length);
  for (std::size_t k = i + 1; k < m_labelEnd.size(); ++k) m_labelEnd[k] -= length;
}

void CSampleColumns::SetPerceived(std::size_t i, float n, float pnl, float c, float pnlt) {
  if (i >= size()) throw std::out_of_range("sample index " + std::to_string(i) + " out of range");
  if (m_N.empty()) {
    m_N.assign(size(), 0), m_PNL.assign(size(), 0), m_C.assign(size(), 0), m_PNLT.assign(size(), 0);
  }
  m_N[i] = n;
  m_PNL[i] = pnl;
  m_C[i] = c;
  m_PNLT[i] = pnlt;
}

void CSampleColumns::Reserve(std::size_t samples) {
  if (samples <= m_time.capacity()) return;
  m_time.reserve(samples);
  m_hundredths.reserve(samples);
  for (auto& column : m_values) column.reserve(samples);
  if (!m_N.empty()) {
    m_N.reserve(samples), m_PNL.reserve(samples), m_C.reserve(samples), m_PNLT.reserve(samples);
  }
  if (!m_labelEnd.empty()) m_labelEnd.reserve(samples);
}

void CSampleColumns::clear() {
  std::vector<std::int64_t>().swap(m_time);
  std::vector<std::int32_t>().swap(m_hundredths);
  std::vector<std::vector<float>>().swap(m_values);
  std::vector<float>().swap(m_N);
  std::vector<float>().swap(m_PNL);
  std::vector<float>().swap(m_C);
  std::vector<float>().swap(m_PNLT);
  std::string().swap(m_labelText);
  std::vector<std::uint64_t>().swap(m_labelEnd);
}

void CSampleColumns::ShrinkToFit() {
  m_time.shrink_to_fit();
  m_hundredths.shrink_to_fit();
  for (auto& column : m_values) column.shrink_to_fit();
  m_labelText.shrink_to_fit();
  m_labelEnd.shrink_to_fit();
}
