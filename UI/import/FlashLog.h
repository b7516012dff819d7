#pragma once
// An instrument log read from the pages of its file in the instrument's flash memory, straight
// into the curve view's eight channel slots. The file's first page holds the record header (the
// text of the log's header file); from page 16 on the data file's text follows, cut into pages
// without regard to line ends: the column line, the unit line, then one row per sample.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import/InstrumentLog.h"
#include "import/RecordBound.h"

class NoiseData;

class FlashLogReader {
 public:
  // The page at which the rows begin, in the file's first block.
  static constexpr int kFirstLogPage = 16;
  // The longest unfinished row kept from the end of one page for the next.
  static constexpr std::size_t kMaxCarry = 1000;

  // slots: the view's eight channel records (Fi-1, Si-1, Ii-1, eqt-1, Fi-2, Si-2, Ii-2, eqt-2).
  explicit FlashLogReader(NoiseData* slots) : m_slots(slots) {}

  // Reads the record header: start and end time, range and sample interval, in any layout a
  // header file may have. Every slot takes the times and interval and lets go of its samples.
  // False (nothing changed) when the header's lines are not there or describe no log (an end
  // before the start, a span of more than a year, an interval under 0.01 s).
  bool ParseFlashRecordHeader(const std::uint8_t* page, int length);

  // Reads the rows of one page. The first log page (laterPage false) begins with the column
  // line, which sets up the slots, and the unit line. A row cut by the end of a page is
  // completed from the next. Missing rows (a time gap of whole intervals) are zero samples.
  // True while the log wants more samples; false at its end: all samples read, an empty or
  // unreadable row, a page without its lines. A header that claims more samples than a
  // header alone may (kHeaderSizedRecords) gets stores that grow with the rows; rows that
  // describe more records than the budget of the bytes read so far (RecordBudget), or memory
  // that cannot be had, end the read with every slot emptied (Refused).
  bool ParseFlashLogPage(const std::uint8_t* page, int length, bool laterPage);

  const tarvex::import::NxHeader& Header() const { return m_header; }
  std::int64_t SampleIndex() const { return m_placer.Reached(); }
  std::int64_t SampleCount() const { return m_count; }
  // Samples placed so far, in percent of the count.
  int Percent() const {
    return m_count > 0 ? int(std::min(m_placer.Reached(), m_count) * 100 / m_count) : 0;
  }
  // The read was ended for want of memory; RefusalMessage says why.
  bool Refused() const { return m_placer.Refused() || m_outOfMemory; }
  std::string RefusalMessage() const;
  // The unfinished row carried to the next page.
  const std::string& Carry() const { return m_carry; }

 private:
  // One row; false when it ends the data.
  bool PlaceRow(std::string_view row);
  // Raises the count of every slot in use to records (stores that grow with the rows).
  bool GrowSlots(std::int64_t records);

  NoiseData* m_slots;
  tarvex::import::NxHeader m_header;
  bool m_headerRead = false;
  int m_step = 0;               // the sample interval in whole hundredths of a second
  std::int64_t m_count = 0;     // samples of each channel the header claims
  bool m_grows = false;         // the stores grow with the rows
  bool m_outOfMemory = false;
  std::uint64_t m_rowBytes = 0;  // bytes of rows read so far
  tarvex::import::RowPlacer m_placer{0, 1, 0};
  std::vector<int> m_columnSlot;  // per value column: its slot (1..8) or 0
  std::string m_carry;
};
