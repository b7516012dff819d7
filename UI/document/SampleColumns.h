#pragma once
// The samples of a measurement, held as columns: one time and one hundredths value per sample,
// one column of floats per value column that some sample fills, the perceived-noise fields only
// once an identification method writes them, and time labels only where a file gave its own.
// A sample takes 12 bytes and 4 per value column held, so a read's store stays in proportion to
// the file it came from; a cell budget (samples x value columns held) set before a read makes
// an append past it throw CellBudgetExceeded, before anything is allocated for it. A column is
// held from the first sample that fills it (a non-zero value): columns before it that no
// sample fills are neither stored nor charged.
//
// CDateObject is the one-row form: readers fill one as their work row and append it; Row()
// gives a sample back in that form.
#include <bitset>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "document/DateObject.h"
#include "document/LargePageAllocator.h"

// Thrown by an append that would pass the cell budget.
struct CellBudgetExceeded {
  std::int64_t budget;
};

class CSampleColumns {
 public:
  // A column of the store: one value per sample, long ones in large pages.
  template <typename T>
  using Column = std::vector<T, tarvex::document::LargePageAllocator<T>>;
  static constexpr std::int64_t kNoBudget = std::numeric_limits<std::int64_t>::max();

  std::size_t size() const { return m_time.size(); }
  bool empty() const { return m_time.empty(); }
  // One past the last value column held; a column past it, or one below it that no sample
  // fills, reads 0 in every sample.
  int ColumnCount() const { return static_cast<int>(m_values.size()); }
  // The value columns held (those some sample fills).
  int HeldColumns() const { return static_cast<int>(m_held.size()); }

  std::int64_t Time(std::size_t i) const { return m_time[i]; }
  int Hundredths(std::size_t i) const { return m_hundredths[i]; }
  // The times of the first and the last sample (the store must not be empty).
  std::int64_t FirstTime() const { return m_time.front(); }
  std::int64_t LastTime() const { return m_time.back(); }
  // Value column `column` (from 0) of sample i: 0 for a column that no sample fills;
  // std::out_of_range for a column no record has (as CDateObject::Column).
  float Value(std::size_t i, int column) const;
  // The values of one column, one per sample; empty for a column that no sample fills.
  const Column<float>& ColumnValues(int column) const;
  // The time label: the one the file gave, else "%Y-%m-%d %H:%M:%S.%2d" of the time.
  std::string TimeLabel(std::size_t i) const;
  // The label of the time alone, "%Y-%m-%d %H:%M:%S.%2d", whatever label the file gave.
  std::string OwnTimeLabel(std::size_t i) const;
  // The perceived-noise fields (0 until a method writes them).
  float N(std::size_t i) const { return m_N.empty() ? 0.0f : m_N[i]; }
  float PNL(std::size_t i) const { return m_PNL.empty() ? 0.0f : m_PNL[i]; }
  float C(std::size_t i) const { return m_C.empty() ? 0.0f : m_C[i]; }
  float PNLT(std::size_t i) const { return m_PNLT.empty() ? 0.0f : m_PNLT[i]; }
  // Sample i as one record (values, time, fields and label).
  CDateObject Row(std::size_t i) const;

  // Appends the values of row with a time; the label is the time's own.
  void Append(const CDateObject& row, std::int64_t time, int hundredths);
  // The same with the label the file gave (at most CDateObject::kTimeLabelSize - 1 bytes).
  void AppendLabelled(const CDateObject& row, std::int64_t time, int hundredths,
                      std::string_view label);
  // Re-stamps sample i; a label the file gave is replaced by the time's own. Constant time
  // whatever the labels around it.
  void SetTime(std::size_t i, std::int64_t time, int hundredths);
  void SetPerceived(std::size_t i, float n, float pnl, float c, float pnlt);

  // The perceived-noise fields of every sample and the marks of the labels a file gave, built
  // aside from the store (on a worker, while the store is only read) and taken over whole by
  // TakeRewrite: writing a whole analysis into the samples then costs no per-sample step.
  class Rewrite {
   public:
    void SetPerceived(std::size_t i, float n, float pnl, float c, float pnlt);
    // Sample i shows its time's own label (as SetTime to its own time).
    void DropLabel(std::size_t i);

   private:
    friend class CSampleColumns;
    std::size_t m_size = 0;
    std::vector<float> m_N, m_PNL, m_C, m_PNLT;
    bool m_labels = false;  // m_labelEnd is the store's, marks dropped
    Column<std::uint64_t> m_labelEnd;
  };
  // What the store holds now, to be changed; with labels, the label marks too.
  Rewrite BeginRewrite(bool labels) const;
  // Takes rewrite over in constant time; std::logic_error, nothing changed, when it was begun
  // on a store of another length.
  void TakeRewrite(Rewrite&& rewrite);

  // Room for samples samples in every column, those filled later included (a read that knows
  // its length ahead grows no column twice).
  void Reserve(std::size_t samples);
  // The store's room past its samples, block by block (the memory its columns, labels
  // included, hold for the samples to come, Reserve's room): for a helper that takes the pages
  // of that memory from the system before the samples reach them, and only takes them (it
  // never writes there). Valid while the store neither grows past its room nor is changed but
  // by appends; Rooms() of an empty room is empty.
  struct Room {
    const char* begin;
    std::size_t bytes;
  };
  std::vector<Room> Rooms() const;
  // Samples the room holds beside those held.
  std::size_t RoomSamples() const { return m_time.capacity() - m_time.size(); }
  // Empties the store and frees its memory (the budget stays).
  void clear();
  // Gives back the spare room of a finished read.
  void ShrinkToFit();
  // Samples x value columns held may not pass budget (kNoBudget: no limit).
  void SetCellBudget(std::int64_t budget) { m_budget = budget; }
  std::int64_t CellBudget() const { return m_budget; }

 private:
  void AppendValues(const CDateObject& row, std::int64_t time, int hundredths);

  Column<std::int64_t> m_time;
  Column<std::int32_t> m_hundredths;
  bool Held(int column) const {
    return column >= 0 && column < ColumnCount() && m_isHeld.test(static_cast<std::size_t>(column));
  }

  // Indexed by column; a column no sample fills is an empty vector.
  std::vector<Column<float>> m_values;
  std::vector<int> m_held;  // the columns held, ascending
  std::bitset<CDateObject::kMaxValueColumns> m_isHeld;
  std::vector<float> m_N, m_PNL, m_C, m_PNLT;
  // Labels a file gave: their text end to end, and each sample's end in it, marked with
  // kLabelled where the sample has one (both empty while no sample has one). A re-stamped
  // sample loses the mark only; its text stays in place.
  static constexpr std::uint64_t kLabelled = std::uint64_t{1} << 63;
  std::uint64_t LabelBegin(std::size_t i) const { return i == 0 ? 0 : m_labelEnd[i - 1] & ~kLabelled; }
  std::string m_labelText;
  Column<std::uint64_t> m_labelEnd;
  std::int64_t m_budget = kNoBudget;
};
