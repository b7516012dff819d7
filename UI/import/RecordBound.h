#pragma once
// How many records the store of a level log may hold, one rule for every reader of such logs
// (the instrument log, its copy in flash and the saved log).
//
// A log's header claims a count of records (its span over its interval). The claim is taken as
// it stands when it is small or when the bytes of the rows could hold that many rows. Otherwise
// the store holds only what the rows describe: one record per row and, before each row, the
// missing records of its time gap since the row before (or since the start). A gap longer than
// kMaxGapRecords is not taken as missing rows: the read is refused with GapTooLongMessage()
// before the store is allocated, so a small file never costs more than a few MB.
#include <cstdint>
#include <string>

namespace tarvex::import {

// A claim up to this many records is taken without looking at the rows.
inline constexpr std::int64_t kHeaderSizedRecords = std::int64_t{1} << 20;
// The longest run of missing records between two rows of a store sized by its rows.
inline constexpr std::int64_t kMaxGapRecords = 10000;

// The store a claim of count records gets for rowBytes bytes of rows (each row at least a
// character and its line end), or -1 when the rows must be placed to tell (RowPlacer).
std::int64_t ClaimedRecords(std::int64_t count, std::uint64_t rowBytes);

// "内存不足…": the message of a read refused for a gap longer than kMaxGapRecords.
std::string GapTooLongMessage();

// Places rows at record indices: each row at the next index after the missing records of a
// time gap of whole steps since the row before it; a row whose time was refused lies one step
// after the last. Indices never pass count. With limitGaps, a gap of more than kMaxGapRecords
// stops the placing (Refused).
class RowPlacer {
 public:
  RowPlacer(std::int64_t startTime, int step, std::int64_t count, bool limitGaps = false)
      : m_prevHundredths(startTime * 100), m_step(step), m_count(count), m_limitGaps(limitGaps) {}

  // The index of the row (count when it lies past the store, or when the row is refused).
  std::int64_t Place(bool timeOk, std::int64_t time, float fraction);
  bool Full() const { return m_index >= m_count || m_refused; }
  bool Refused() const { return m_refused; }
  // The records from the start up to and including the last row placed.
  std::int64_t Reached() const { return m_index; }

 private:
  std::int64_t m_prevHundredths;
  std::int64_t m_index = 0;
  int m_step;
  std::int64_t m_count;
  bool m_limitGaps;
  bool m_refused = false;
};

}  // namespace tarvex::import
