// The budget of a workbook's read.
#include <algorithm>

#include "platform/excel/ReadMeter.h"

namespace tarvex::excel {

ReadBudget WorkbookBudget(std::uint64_t fileBytes) {
  // A real workbook's package takes a few bytes per cell (an .xls file more), and a cell held
  // takes some 40 bytes; its texts are compressed a few times at most and its XML some ten
  // times: the budget leaves each of them far below, a package built to take more reaches it.
  ReadBudget budget;
  const std::uint64_t bytes = std::min<std::uint64_t>(fileBytes, 1ull << 40);
  budget.bytes = std::max(kFloorBytes, 96 * bytes);
  budget.xmlBytes = std::max(kFloorXmlBytes, 128 * bytes);
  return budget;
}

}  // namespace tarvex::excel
