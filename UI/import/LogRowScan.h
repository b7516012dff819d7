#pragma once
// Scanning the rows of instrument logs: splitting a row into its whitespace-separated fields
// and reading its date and time field the way ParseDateTimeHundredths does.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "import/LocalTime.h"

namespace tarvex::import {

constexpr int kMaxRowFields = 10;

// Splits a row into at most ten whitespace-separated fields; returns how many it found.
int SplitRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields);

// Splits a row at each tab into at most ten fields, blanks around each field dropped. Unlike
// SplitRowFields an empty field between two tabs is kept: a column without a value in that
// row (an empty sample of its own column), so the later columns keep their places.
int SplitTabFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields);

// The value of a level field as the row scanner reads it (TextToDouble, rounded to float).
float RowFieldValue(std::string_view field);

// Remembers what short field texts (up to 8 bytes) converted to: level columns repeat a few
// thousand different texts such as "65.3". Exact: a text is found only under its own bytes.
class FieldValueCache {
 public:
  // textBytes: the most text the cache will see; a short text gets a small table, 0 (unknown)
  // the full one.
  explicit FieldValueCache(size_t textBytes = 0);
  // The value of the field at p, length bytes; p must be readable for 8 bytes.
  float Value(const char* p, size_t length) {
    if (length > 8) return Convert(p, length);
    std::uint64_t text;
    std::memcpy(&text, p, 8);
    if (length < 8) text &= (std::uint64_t{1} << (8 * length)) - 1;
    if (!m_slots) MakeTable();
    Slot& slot = m_slots[static_cast<size_t>((text * 0x9E3779B97F4A7C15ull) >> m_shift)];
    if (slot.length == length && slot.text == text) return slot.value;
    slot.text = text;
    slot.length = static_cast<std::uint32_t>(length);
    slot.value = Convert(p, length);
    return slot.value;
  }

 private:
  static float Convert(const char* p, size_t length);
  // The table, made at the first field (a piece of text without rows needs none).
  void MakeTable();
  static constexpr size_t kSlots = 4096;
  struct Slot {
    std::uint64_t text;
    std::uint32_t length;  // 0: empty
    float value;
  };
  size_t m_textBytes;
  int m_shift = 52;  // 64 less the bits of the table's size
  std::unique_ptr<Slot[]> m_slots;
};

// The same, also converting the fields that slotOf names (slotOf[field] >= 0) into
// values[slotOf[field]] (as TextToDouble reads them, rounded to float), in the one pass over
// the row (through cache when one is given). With asciiOnly, a row holding a byte of 0x80 or more is not split and
// gives -1 (GBK text is converted to UTF-8 before it is split). readablePastEnd: the 160 bytes
// from the row's start may be read even where they lie behind the row.
int ScanRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields,
                  const std::array<int, kMaxRowFields>& slotOf,
                  std::array<float, kMaxRowFields>& values, FieldValueCache* cache = nullptr,
                  bool asciiOnly = false, bool readablePastEnd = false);

// Remembers the date text of the last row and what it gave (rows share their date).
struct RowDateCache {
  char text[32] = {};
  size_t length = 0;
  bool valid = false;
  int year = 0, month = 0, day = 0;
};

// dateText "%d-%d-%d", timeText "%d:%d:%d.%f" (the number after the point into fraction as it
// stands). A year outside 1950..2499 gives false with time unwritten and fraction undivided;
// otherwise fraction / 100, the other parts corrected, time = local date and time. The caches
// may be null.
bool ScanRowTime(std::int64_t& time, std::string_view dateText, std::string_view timeText,
                 float& fraction, LocalTimeCache* times, RowDateCache* dates);

}  // namespace tarvex::import
