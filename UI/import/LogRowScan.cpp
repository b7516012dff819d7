#include "import/LogRowScan.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "import/GbkLineReader.h"
#include "import/TextScan.h"

namespace tarvex::import {

int SplitRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields) {
  int n = 0;
  size_t i = 0;
  const size_t size = line.size();
  const char* p = line.data();
  while (n < kMaxRowFields) {
    while (i < size && IsScanSpace(p[i])) ++i;
    if (i >= size) break;
    const size_t start = i;
    while (i < size && !IsScanSpace(p[i])) ++i;
    fields[n++] = std::string_view(p + start, i - start);
  }
  return n;
}

namespace {

constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr float kPow10f[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// A field of known extent as TextToDouble reads it, rounded to float. Plain decimals (an
// optional sign, digits and an optional fraction, 15 digits at most) are read directly: the
// digits as an exact integer divided by an exact power of ten give the correctly rounded double
// of the text. For digits below 2^24 and up to ten decimals the float quotient equals the
// double quotient rounded to float (both operands are exact floats, and double carries more
// than twice float's precision). Anything else goes through TextToDouble.
inline float FieldValue(const char* p, size_t length) {
  const char* q = p;
  const char* const e = p + length;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  std::uint64_t mantissa = 0;
  const char* digitsStart = q;
  unsigned d;
  while (q < e && (d = static_cast<unsigned char>(*q - '0')) < 10) {
    mantissa = mantissa * 10 + d;
    ++q;
  }
  const char* intEnd = q;
  int fraction = 0;
  if (q < e && *q == '.') {
    ++q;
    const char* fracStart = q;
    while (q < e && (d = static_cast<unsigned char>(*q - '0')) < 10) {
      mantissa = mantissa * 10 + d;
      ++q;
    }
    fraction = static_cast<int>(q - fracStart);
  }
  const long digits = (intEnd - digitsStart) + fraction;
  if (q != e || digits == 0 || digits > 15) {
    return static_cast<float>(TextToDouble(std::string_view(p, length)));
  }
  float v;
  if (mantissa < (1u << 24) && fraction <= 10) {
    v = static_cast<float>(mantissa) / kPow10f[fraction];
  } else {
    v = static_cast<float>(static_cast<double>(mantissa) / kPow10[fraction]);
  }
  return negative ? -v : v;
}

// Rows of up to this many bytes are split by whitespace masks.
constexpr size_t kMaskedRow = 128;

inline int Ctz(std::uint64_t v) { return __builtin_ctzll(v); }
inline int Ctz(unsigned __int128 v) {
  const std::uint64_t low = static_cast<std::uint64_t>(v);
  return low != 0 ? __builtin_ctzll(low)
                  : 64 + __builtin_ctzll(static_cast<std::uint64_t>(v >> 64));
}

// Walks the fields of a row from its whitespace mask (bytes past the row set).
template <typename Mask>
int FieldsFromMask(const char* p, const char* copy, Mask ws,
                   std::array<std::string_view, kMaxRowFields>& fields,
                   const std::array<int, kMaxRowFields>& slotOf,
                   std::array<float, kMaxRowFields>& values, FieldValueCache* cache) {
  const Mask text = ~ws;
  Mask starts = text & ~(text << 1);
  Mask ends = text & ~(text >> 1);
  int n = 0;
  while (starts != 0 && n < kMaxRowFields) {
    const int s = Ctz(starts);
    const int e = Ctz(ends);
    starts &= starts - 1;
    ends &= ends - 1;
    const size_t length = static_cast<size_t>(e - s + 1);
    fields[static_cast<size_t>(n)] = std::string_view(p + s, length);
    const int slot = slotOf[static_cast<size_t>(n)];
    if (slot >= 0) {
      values[static_cast<size_t>(slot)] =
          cache != nullptr ? cache->Value(copy + s, length) : FieldValue(p + s, length);
    }
    ++n;
  }
  return n;
}

int ScanRowFieldsMasked(std::string_view line,
                        std::array<std::string_view, kMaxRowFields>& fields,
                        const std::array<int, kMaxRowFields>& slotOf,
                        std::array<float, kMaxRowFields>& values, FieldValueCache* cache,
                        bool asciiOnly, bool readablePastEnd) {
  // Bit i of ws: byte i is whitespace (' ', '\t' .. '\r'); bytes past the row count as
  // whitespace. The row is tested 16 bytes at a time where it lies when the bytes behind it
  // may be read, else from a copy padded with spaces (8 bytes are read from any field).
  const size_t size = line.size();
  const __m128i space = _mm_set1_epi8(' ');
  alignas(16) char buffer[kMaskedRow + 32];
  const char* source = line.data();
  if (!readablePastEnd) {
    const size_t lastBlock = size & ~size_t{15};
    _mm_store_si128(reinterpret_cast<__m128i*>(buffer + lastBlock), space);
    _mm_store_si128(reinterpret_cast<__m128i*>(buffer + lastBlock + 16), space);
    std::memcpy(buffer, line.data(), size);
    source = buffer;
  }
  const __m128i tab = _mm_set1_epi8(9);
  const __m128i four = _mm_set1_epi8(4);
  __m128i high = _mm_setzero_si128();
  auto block = [&](size_t i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * i));
    if (16 * i + 16 > size) {
      // Bytes past the row are taken as spaces (so only the row's own bytes count as high).
      const __m128i index =
          _mm_add_epi8(_mm_set1_epi8(static_cast<char>(16 * i)),
                       _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
      const __m128i past = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(size - 1)));
      v = _mm_or_si128(_mm_and_si128(past, space), _mm_andnot_si128(past, v));
    }
    high = _mm_or_si128(high, v);
    const __m128i x = _mm_sub_epi8(v, tab);
    const __m128i m =
        _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(_mm_min_epu8(x, four), x));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
  };
  const size_t blocks = (size + 15) / 16;
  if (size <= 64) {
    std::uint64_t ws = 0;
    for (size_t i = 0; i < blocks; ++i) ws |= static_cast<std::uint64_t>(block(i)) << (16 * i);
    if (size < 64) ws |= ~std::uint64_t{0} << size;
    if (asciiOnly && _mm_movemask_epi8(high) != 0) return -1;
    return FieldsFromMask(line.data(), source, ws, fields, slotOf, values, cache);
  }
  unsigned __int128 ws = 0;
  for (size_t i = 0; i < blocks; ++i) ws |= static_cast<unsigned __int128>(block(i)) << (16 * i);
  if (size < kMaskedRow) ws |= ~static_cast<unsigned __int128>(0) << size;
  if (asciiOnly && _mm_movemask_epi8(high) != 0) return -1;
  return FieldsFromMask(line.data(), source, ws, fields, slotOf, values, cache);
}

}  // namespace

FieldValueCache::FieldValueCache(size_t textBytes) : m_textBytes(textBytes) {}

void FieldValueCache::MakeTable() {
  // A level field and its separator take four bytes or more: a slot for every two fields.
  size_t slots = kSlots;
  if (m_textBytes > 0) {
    slots = 16;
    while (slots < kSlots && slots < m_textBytes / 8) slots *= 2;
  }
  m_shift = 64 - std::countr_zero(slots);
  m_slots.reset(new Slot[slots]());
}

float FieldValueCache::Convert(const char* p, size_t length) { return FieldValue(p, length); }

int SplitTabFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields) {
  int n = 0;
  size_t from = 0;
  while (n < kMaxRowFields) {
    const size_t tab = line.find('\t', from);
    std::string_view field = line.substr(from, tab == std::string_view::npos ? line.npos : tab - from);
    while (!field.empty() && IsScanSpace(field.front())) field.remove_prefix(1);
    while (!field.empty() && IsScanSpace(field.back())) field.remove_suffix(1);
    fields[static_cast<size_t>(n++)] = field;
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return n;
}

float RowFieldValue(std::string_view field) {
  return field.empty() ? 0.0f : FieldValue(field.data(), field.size());
}

int ScanRowFields(std::string_view line, std::array<std::string_view, kMaxRowFields>& fields,
                  const std::array<int, kMaxRowFields>& slotOf,
                  std::array<float, kMaxRowFields>& values, FieldValueCache* cache,
                  bool asciiOnly, bool readablePastEnd) {
  if (line.size() <= kMaskedRow) {
    return ScanRowFieldsMasked(line, fields, slotOf, values, cache, asciiOnly, readablePastEnd);
  }
  if (asciiOnly && !IsAsciiText(line)) return -1;
  // Long rows: split, then convert.
  const int n = SplitRowFields(line, fields);
  for (int f = 0; f < n; ++f) {
    const int slot = slotOf[static_cast<size_t>(f)];
    const std::string_view field = fields[static_cast<size_t>(f)];
    if (slot >= 0) values[static_cast<size_t>(slot)] = FieldValue(field.data(), field.size());
  }
  return n;
}

namespace {

inline unsigned Digit(char c) { return static_cast<unsigned char>(c - '0'); }

void ScanDate(std::string_view text, TimeParts& p) {
  // "YYYY-MM-DD" directly.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    unsigned v[8] = {Digit(text[0]), Digit(text[1]), Digit(text[2]), Digit(text[3]),
                     Digit(text[5]), Digit(text[6]), Digit(text[8]), Digit(text[9])};
    if ((v[0] | v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7]) < 10) {
      p.year = static_cast<int>(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3]);
      p.month = static_cast<int>(v[4] * 10 + v[5]);
      p.day = static_cast<int>(v[6] * 10 + v[7]);
      return;
    }
  }
  TextScan s(text);
  if (!s.Int(p.year) || !s.Literal('-') || !s.Int(p.month) || !s.Literal('-')) return;
  s.Int(p.day);
}

// "%f" on the text after the point: plain digits directly, anything else by the scanner.
void ScanFraction(std::string_view text, float& fraction) {
  if (!text.empty() && text.size() <= 15) {
    std::uint64_t v = 0;
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i] - '0') < 10) {
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    if (i == text.size()) {
      fraction = static_cast<float>(static_cast<double>(v));
      return;
    }
  }
  TextScan s(text);
  s.Float(fraction);
}

void ScanTime(std::string_view text, TimeParts& p, float& fraction) {
  // The instruments' own form "HH:MM:SS.ff" directly.
  if (text.size() >= 10 && text.size() <= 24 && text[2] == ':' && text[5] == ':' &&
      text[8] == '.' && Digit(text[0]) < 10 && Digit(text[1]) < 10 && Digit(text[3]) < 10 &&
      Digit(text[4]) < 10 && Digit(text[6]) < 10 && Digit(text[7]) < 10) {
    p.hour = static_cast<int>(Digit(text[0]) * 10 + Digit(text[1]));
    p.minute = static_cast<int>(Digit(text[3]) * 10 + Digit(text[4]));
    p.second = static_cast<int>(Digit(text[6]) * 10 + Digit(text[7]));
    ScanFraction(text.substr(9), fraction);
    return;
  }
  TextScan s(text);
  if (!s.Int(p.hour) || !s.Literal(':') || !s.Int(p.minute) || !s.Literal(':') ||
      !s.Int(p.second) || !s.Literal('.')) {
    return;
  }
  ScanFraction(s.Rest(), fraction);
}

}  // namespace

bool ScanRowTime(std::int64_t& time, std::string_view dateText, std::string_view timeText,
                 float& fraction, LocalTimeCache* times, RowDateCache* dates) {
  TimeParts p;
  if (dates != nullptr && dates->valid && dateText.size() == dates->length &&
      std::memcmp(dateText.data(), dates->text, dates->length) == 0) {
    p.year = dates->year;
    p.month = dates->month;
    p.day = dates->day;
  } else {
    ScanDate(dateText, p);
    if (dates != nullptr && dateText.size() <= sizeof dates->text) {
      std::memcpy(dates->text, dateText.data(), dateText.size());
      dates->length = dateText.size();
      dates->valid = true;
      dates->year = p.year;
      dates->month = p.month;
      dates->day = p.day;
    }
  }
  ScanTime(timeText, p, fraction);
  if (p.year < 1950 || p.year > 2499) return false;
  // A fraction that is no number or longer than a day gives no time either ("inf", "1e30").
  constexpr float kDayInHundredths = 8640000.0f;
  if (!(std::fabs(fraction) <= kDayInHundredths)) return false;
  fraction /= 100;
  CorrectTimeParts(p);
  time = times != nullptr ? times->Convert(p) : LocalTimeFromParts(p);
  return true;
}

}  // namespace tarvex::import
