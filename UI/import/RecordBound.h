#pragma once
// How many records the store of a level log may hold, one rule for every reader of such logs
// (the instrument log, its copy in flash and the saved log).
//
// A log's rows describe its records: one per row and, before each row, the missing records of
// its time gap since the row before. However its gaps are spread, a log never gets more
// records than RecordBudget of its rows' bytes: at least 2^20, else one record per two bytes of
// rows. An instrument writes one row per sample interval and a row holds a date, a time and a
// value at the least (over 20 bytes), so a real log's records stay near a tenth of that budget
// even with its pauses; a pause shorter than the 2^20 floor (14.5 hours at the shortest interval
// an instrument offers, 0.05 s) fits in any log. A log that would pass it is refused with
// RecordBudgetMessage() before any store is allocated.
#include <cstdint>
#include <limits>
#include <string>

namespace tarvex::import {

// The floor of the budget, and the most records a header's claim gets without looking at rows.
inline constexpr std::int64_t kHeaderSizedRecords = std::int64_t{1} << 20;

// The most records rowBytes bytes of rows may describe.
std::int64_t RecordBudget(std::uint64_t rowBytes);

// The store a claim of count records gets for rowBytes bytes of rows, or -1 when the claim is
// past the budget and the rows must be placed to tell (RowPlacer with the budget).
std::int64_t ClaimedRecords(std::int64_t count, std::uint64_t rowBytes);

// The message of a read refused for describing more records than its budget: the file is at
// fault, not the memory.
std::string RecordBudgetMessage(std::int64_t budget);
// The same for a document read whose samples hold more values (samples x value columns) than
// the budget.
std::string CellBudgetMessage(std::int64_t budget);

// Places rows at record indices: each row at the next index after the missing records of a
// time gap of whole steps since the row before it; a row whose time was refused lies one step
// after the last. Indices never pass count. A row that would need more than budget records
// stops the placing (Refused).
class RowPlacer {
 public:
  static constexpr std::int64_t kNoBudget = std::numeric_limits<std::int64_t>::max();

  RowPlacer(std::int64_t startTime, int step, std::int64_t count, std::int64_t budget = kNoBudget)
      : m_prevHundredths(startTime * 100), m_step(step), m_count(count), m_budget(budget) {}

  // The index of the row (count when it lies past the store, or when the row is refused).
  std::int64_t Place(bool timeOk, std::int64_t time, float fraction);
  bool Full() const { return m_index >= m_count || m_refused; }
  bool Refused() const { return m_refused; }
  // The records from the start up to and including the last row placed.
  std::int64_t Reached() const { return m_index; }
  std::int64_t Budget() const { return m_budget; }
  // A budget that grows as more of the rows' bytes arrive (a log read page by page).
  void SetBudget(std::int64_t budget) { m_budget = budget; }

 private:
  std::int64_t m_prevHundredths;
  std::int64_t m_index = 0;
  int m_step;
  std::int64_t m_count;
  std::int64_t m_budget;
  bool m_refused = false;
};

}  // namespace tarvex::import
