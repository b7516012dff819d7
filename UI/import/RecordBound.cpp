#include "import/RecordBound.h"

#include <algorithm>

#include "import/ImportStrings.h"

namespace tarvex::import {

std::int64_t RecordBudget(std::uint64_t rowBytes) {
  const std::uint64_t perBytes = std::min<std::uint64_t>(rowBytes / 2 + 1, std::uint64_t{1} << 62);
  return std::max<std::int64_t>(kHeaderSizedRecords, static_cast<std::int64_t>(perBytes));
}

std::int64_t ClaimedRecords(std::int64_t count, std::uint64_t rowBytes) {
  if (count <= RecordBudget(rowBytes)) return std::max<std::int64_t>(count, 0);
  return -1;
}

std::string RecordBudgetMessage(std::int64_t budget) {
  return std::string(kTextTooManyRecords) + "（此文件的数据行最多可描述" + std::to_string(budget) +
         "个记录）";
}

std::string CellBudgetMessage(std::int64_t budget) {
  return std::string(kTextTooManyValues) + "（此文件的数据行最多可描述" + std::to_string(budget) +
         "个数值）";
}

std::int64_t RowPlacer::Place(bool timeOk, std::int64_t time, float fraction) {
  if (m_refused) return m_count;
  if (timeOk) {
    const std::int64_t h = static_cast<std::int64_t>((fraction + 0.000001) * 100);
    const std::int64_t gap = (time * 100 + h - m_prevHundredths) / m_step - 1;
    if (gap > 0 && m_index < m_count) m_index += std::min(gap, m_count - m_index);
    m_prevHundredths = time * 100 + h;
  } else {
    m_prevHundredths += m_step;
  }
  // The row needs the records up to its own index, and one that lies at or past the end of
  // the store makes the store hold every record of the count: either way past the budget is
  // refused.
  if (m_index >= m_budget && m_budget < m_count) {
    m_refused = true;
    return m_count;
  }
  const std::int64_t index = m_index;
  if (m_index < m_count) ++m_index;
  return index;
}

}  // namespace tarvex::import
