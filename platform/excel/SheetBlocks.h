#pragma once
// How the rows of a large worksheet are read: cut into blocks that workers read side by side
// while the part is unpacked, taken in order by the read's thread. Internal to platform/excel.
#include <cstddef>

namespace tarvex::excel {

struct SheetBlockPlan {
  int workers = 0;                    // 0: the rows are read on the read's thread alone
  std::size_t blockBytes = 0;         // about this much of the sheet's XML a block
  unsigned long long fromBytes = 0;   // parts that unpack to less are read on the read's thread
};

// The plan every read follows (by default a few of the machine's cores, for parts of some
// megabytes); a test may change it between reads.
SheetBlockPlan& SheetBlocksPlan();

}  // namespace tarvex::excel
