/*
 * Formats, splits, trims, recases, hex-codes and converts text, keeping nothing between calls but
 * constant tables. The public functions are mostly thin: formatting ends in the AppendFormatV of
 * its character type, while trimming and case changes run through templates shared by narrow and
 * wide strings. Unicode conversions meet in a string of code points: UTF-8 or UTF-16 input is
 * decoded as a whole first, and only then encoded in the target form, so a failed decode yields an
 * empty result rather than a partial one. The encoding checks walk a raw buffer and build no text.
 */
#include "foundation/StringUtil.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace StringUtil {
namespace {

// Counted in characters of the string's own type: bytes for narrow text, wchar_t for wide text.
// The terminator takes one of them.
constexpr std::size_t kFirstBuffer = 1024;
constexpr std::size_t kLargestBuffer = 33554432;  // 32 Mi characters

template <typename Ch>
bool IsBlank(Ch c) {
  // Plain char may be signed, so a byte such as 0xE9 would compare as -23 and pass the test for 29
  // or less. The unsigned value keeps bytes from 0x80 up out of the blanks.
  const auto v = static_cast<std::make_unsigned_t<Ch>>(c);
  return v == 32 || v <= 29;
}

template <typename S>
S& TrimLeftT(S& s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  s.erase(0, i);
  return s;
}

template <typename S>
S& TrimRightT(S& s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  s.erase(n);
  return s;
}

template <typename S>
void LowerT(S& s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<typename S::value_type>(c - 'A' + 'a');
}

template <typename S>
void UpperT(S& s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<typename S::value_type>(c - 'a' + 'A');
}

// A trimmed copy of the text (a null pointer reads as ""): right end, then left end.
template <typename Ch>
std::basic_string<Ch> TrimCopyT(const Ch* text, bool left, bool right) {
  std::basic_string<Ch> s = text ? std::basic_string<Ch>(text) : std::basic_string<Ch>();
  // Cutting the right end first leaves fewer characters for the left erase to move down. A text of
  // blanks alone is already empty when the left trim runs.
  if (right) TrimRightT(s);
  if (left) TrimLeftT(s);
  return s;
}

// Takes the string by value, so the caller's text stays as it was and the copy is changed in
// place.
template <typename S>
S LowerCopyT(S s) {
  LowerT(s);
  return s;
}

template <typename S>
S UpperCopyT(S s) {
  UpperT(s);
  return s;
}

// Trailing byte count by lead byte, as the reference converter counts it (5- and 6-byte leads
// included, so that they are found illegal).
int TrailingBytes(unsigned char b) {
  // A continuation byte (0x80 to 0xBF) also counts as 0 here; as a sequence of length 1 it is then
  // refused by IsLegalUtf8.
  if (b < 0xC0) return 0;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  if (b < 0xFC) return 4;
  return 5;
}

// Checks one sequence of the length its lead byte announces, from the last byte back to the lead,
// each case falling into the next. The caller must have made sure that all length bytes are
// readable.
bool IsLegalUtf8(const unsigned char* s, int length) {
  if (length > 4) return false;
  unsigned char a;
  const unsigned char* p = s + length;
  switch (length) {
    case 4:
      if ((a = *--p) < 0x80 || a > 0xBF) return false;
      [[fallthrough]];
    case 3:
      if ((a = *--p) < 0x80 || a > 0xBF) return false;
      [[fallthrough]];
    case 2:
      if ((a = *--p) > 0xBF) return false;
      switch (*s) {
        // The second byte's range depends on the lead. The lower bounds for 0xE0 and 0xF0 refuse
        // overlong forms: E0 9F BF would give 0x7FF, which fits in two bytes. The upper bound for
        // 0xED refuses surrogates (ED A0 80 would be 0xD800), and the one for 0xF4 refuses values
        // past 0x10FFFF (F4 90 80 80 would be 0x110000).
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xED: if (a > 0x9F) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a > 0x8F) return false; break;
        default: if (a < 0x80) return false;
      }
      [[fallthrough]];
    case 1:
      // Refuses a continuation byte standing as a lead, and 0xC0 and 0xC1, which could only start
      // overlong forms of ASCII.
      if (*s >= 0x80 && *s < 0xC2) return false;
  }
  return *s <= 0xF4;
}

// Decodes UTF-8 into code points; false for a cut-off or ill-formed sequence.
bool DecodeAll(const char* bytes, std::size_t length, std::u32string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = s + length;
  while (s < end) {
    const int extra = TrailingBytes(*s);
    // The sequence needs extra + 1 bytes, and this must be known before IsLegalUtf8 reads them.
    // With E2 82 at the end of the text, two bytes are left and extra is 2, so the text is
    // refused.
    if (end - s <= extra) return false;
    if (!IsLegalUtf8(s, extra + 1)) return false;
    char32_t cp = 0;
    // Strips the length marker from the lead byte. Leads with 4 or 5 trailing bytes were refused
    // above, so the default case sees ASCII only.
    switch (extra) {
      case 3: cp = *s++ & 0x07; break;
      case 2: cp = *s++ & 0x0F; break;
      case 1: cp = *s++ & 0x1F; break;
      default: cp = *s++; break;
    }
    // Each trailing byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    for (int i = 0; i < extra; ++i) cp = (cp << 6) | (*s++ & 0x3F);
    out.push_back(cp);
  }
  return true;
}

// Picks the shortest form for the value, so 0x20AC becomes E2 82 AC. The range is not checked
// here: Utf32ToUtf8 refuses values above 0x10FFFF before calling, and a UTF-16 pair cannot exceed
// that value.
void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-16 to code points: pairs combined, other surrogates carried over; false when the text
// ends with a high surrogate.
bool Utf16Decode(const char16_t* chars, std::size_t count, std::u32string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = chars[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= count) return false;
      const char32_t d = chars[i + 1];
      if (d >= 0xDC00 && d <= 0xDFFF) {
        // Each half carries ten bits, and pairs start at 0x10000: D83D DE00 gives 0xF400 + 0x200 +
        // 0x10000 = 0x1F600. The extra step of i keeps the low half from being read again as a
        // unit of its own.
        c = ((c - 0xD800) << 10) + (d - 0xDC00) + 0x10000;
        ++i;
      }
    }
    out.push_back(c);
  }
  return true;
}

void Utf16Encode(char32_t c, std::u16string& out) {
  // A value with no UTF-16 form becomes the replacement character, so encoding to UTF-16 has no
  // failure case.
  if (IsSurrogate(c) || c > 0x10FFFF) {
    out.push_back(0xFFFD);
  } else if (c >= 0x10000) {
    // Leaves a 20-bit value to split into halves: 0x1F600 becomes 0xF600, whose upper ten bits
    // give D83D and lower ten DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

std::u32string FromUtf8Lenient(const char* bytes, std::size_t length) {
  std::u32string cps;
  // The code points decoded before the bad sequence are dropped. An empty result therefore stands
  // for both empty and ill-formed input, and callers cannot tell the two apart.
  if (!DecodeAll(bytes, length, cps)) return {};
  for (char32_t& c : cps)
    if (IsSurrogate(c)) c = 0xFFFD;
  return cps;
}

}  // namespace

// ---- formatting ----

void AppendFormatV(std::string& target, const char* pattern, va_list args) {
  char local[kFirstBuffer];
  va_list first;
  // A va_list cannot be read again once vsnprintf has used it. Each pass formats from its own
  // copy, so args is still usable for the second one.
  va_copy(first, args);
  const int n = std::vsnprintf(local, sizeof local, pattern, first);
  va_end(first);
  if (n < 0) return;
  // n leaves out the terminator, so up to 1023 characters fit here; at 1024 the text was cut and
  // is formatted again below.
  if (static_cast<std::size_t>(n) < kFirstBuffer) {
    target.append(local, static_cast<std::size_t>(n));
    return;
  }
  // The retry sizes double from 2048 up to 32 Mi; the text fits the first one larger than it.
  if (static_cast<std::size_t>(n) >= kLargestBuffer) return;
  // The first pass gave the exact length, so one retry with room for the terminator is enough.
  std::string buf(static_cast<std::size_t>(n) + 1, '\0');
  va_list again;
  va_copy(again, args);
  const int m = std::vsnprintf(buf.data(), buf.size(), pattern, again);
  va_end(again);
  if (m < 0 || m != n) return;
  target.append(buf.data(), static_cast<std::size_t>(m));
}

void FormatToV(std::string& target, const char* pattern, va_list args) {
  // The target is emptied before the arguments are read, so none of them may point into its text.
  // AppendFormatV formats into a separate buffer first and touches the target last.
  target.clear();
  AppendFormatV(target, pattern, args);
}

void AppendFormat(std::string& target, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  AppendFormatV(target, pattern, args);
  va_end(args);
}

std::string& FormatTo(std::string& target, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  FormatToV(target, pattern, args);
  va_end(args);
  return target;
}

std::string Format(const char* pattern, ...) {
  std::string out;
  va_list args;
  va_start(args, pattern);
  AppendFormatV(out, pattern, args);
  va_end(args);
  return out;
}

void AppendFormatV(std::wstring& target, const wchar_t* pattern, va_list args) {
  // The wide routine reports only failure when the buffer is too small, so the sizes double.
  std::wstring buf;
  // Tries 1024, 2048 and so on up to the limit. A failure for any other reason looks the same as a
  // short buffer, so it runs through all the sizes before giving up with the target unchanged.
  for (std::size_t size = kFirstBuffer; size <= kLargestBuffer; size *= 2) {
    buf.assign(size, L'\0');
    va_list copy;
    va_copy(copy, args);
    const int n = std::vswprintf(buf.data(), size, pattern, copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < size) {
      target.append(buf.data(), static_cast<std::size_t>(n));
      return;
    }
  }
}

void FormatToV(std::wstring& target, const wchar_t* pattern, va_list args) {
  target.clear();
  AppendFormatV(target, pattern, args);
}

void AppendFormat(std::wstring& target, const wchar_t* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  AppendFormatV(target, pattern, args);
  va_end(args);
}

std::wstring& FormatTo(std::wstring& target, const wchar_t* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  FormatToV(target, pattern, args);
  va_end(args);
  return target;
}

std::wstring Format(const wchar_t* pattern, ...) {
  std::wstring out;
  va_list args;
  va_start(args, pattern);
  AppendFormatV(out, pattern, args);
  va_end(args);
  return out;
}

// ---- splitting and replacing ----

std::vector<std::string> Split(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  SplitToList(text, delimiters, tokens);
  return tokens;
}

std::size_t SplitToList(const std::string& text, const std::string& delimiters,
                        std::vector<std::string>& list) {
  // The list is emptied before text is read, so neither text nor delimiters may be one of its
  // elements.
  list.clear();
  // Skipping the leading delimiters here, and each run of them below, is what drops empty fields:
  // ",a,,b" split at "," gives "a" and "b". With no delimiters a non-empty text comes back as a
  // single token.
  std::size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const std::size_t end = text.find_first_of(delimiters, start);
    list.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
  return list.size();
}

std::size_t ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text would match at every position without moving on, so the loop would never
  // end.
  if (from.empty() || text.empty()) return 0;
  std::size_t count = 0;
  std::string out;
  std::size_t pos = 0;
  // The search goes on behind the match in the untouched source, so inserted text is not searched
  // again and replacing "a" with "aa" ends. Replacing "aa" with "b" in "aaa" finds one match and
  // gives "ba".
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
    ++count;
  }
  // Without a match the text is left alone, its buffer included.
  if (count) {
    out.append(text, pos, std::string::npos);
    text.swap(out);
  }
  return count;
}

// ---- trimming ----

void TrimInPlace(std::string& text) { TrimLeftT(TrimRightT(text)); }
// Returns the caller's own string, not a copy, so calls can be chained.
std::string& Trim(std::string& text) { return TrimLeftT(TrimRightT(text)); }
std::string& TrimLeft(std::string& text) { return TrimLeftT(text); }
std::string& TrimRight(std::string& text) { return TrimRightT(text); }
std::string TrimCopy(const char* text) { return TrimCopyT(text, true, true); }
std::string TrimLeftCopy(const char* text) { return TrimCopyT(text, true, false); }
std::string TrimRightCopy(const char* text) { return TrimCopyT(text, false, true); }
void TrimInPlace(std::wstring& text) { TrimLeftT(TrimRightT(text)); }
std::wstring& Trim(std::wstring& text) { return TrimLeftT(TrimRightT(text)); }
std::wstring& TrimLeft(std::wstring& text) { return TrimLeftT(text); }
std::wstring& TrimRight(std::wstring& text) { return TrimRightT(text); }
std::wstring TrimCopy(const wchar_t* text) { return TrimCopyT(text, true, true); }
std::wstring TrimLeftCopy(const wchar_t* text) { return TrimCopyT(text, true, false); }
std::wstring TrimRightCopy(const wchar_t* text) { return TrimCopyT(text, false, true); }

// ---- case ----

void ToLowerInPlace(std::string& text) { LowerT(text); }
void ToUpperInPlace(std::string& text) { UpperT(text); }
std::string ToLower(const std::string& text) { return LowerCopyT(text); }
std::string ToUpper(const std::string& text) { return UpperCopyT(text); }
void ToLowerInPlace(std::wstring& text) { LowerT(text); }
void ToUpperInPlace(std::wstring& text) { UpperT(text); }
std::wstring ToLower(const std::wstring& text) { return LowerCopyT(text); }
std::wstring ToUpper(const std::wstring& text) { return UpperCopyT(text); }

// ---- hex ----

void ToHex(const void* bytes, std::size_t length, std::string& target) {
  static const char digits[] = "0123456789abcdef";
  const auto* b = static_cast<const unsigned char*>(bytes);
  // Cleared before the input is read, so bytes must not point into target.
  target.clear();
  target.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    target += digits[b[i] >> 4];
    target += digits[b[i] & 15];
  }
}

std::string ToHex(const void* bytes, std::size_t length) {
  std::string s;
  ToHex(bytes, length, s);
  return s;
}

std::string ToHex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }

unsigned char HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  // 255 lies outside the digit values 0 to 15, so it can mark a failure.
  return 255;
}

std::size_t FromHex(const char* digits, std::size_t length, std::string& target) {
  target.clear();
  if (!digits) return 0;
  // Needs both digits of a pair, so an odd last digit is ignored: "4a6" gives the single byte
  // 0x4A.
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    const unsigned char hi = HexDigitValue(digits[i]);
    const unsigned char lo = HexDigitValue(digits[i + 1]);
    if (hi == 255 || lo == 255) break;
    target += static_cast<char>((hi << 4) | lo);
  }
  return target.size();
}

std::string FromHex(const std::string& digits) {
  std::string s;
  FromHex(digits.data(), digits.size(), s);
  return s;
}

// ---- Unicode ----

std::u16string Utf8ToUtf16(const char* bytes, std::size_t length) {
  std::u16string out;
  for (char32_t c : FromUtf8Lenient(bytes, length)) Utf16Encode(c, out);
  return out;
}
std::u16string Utf8ToUtf16(const std::string& text) { return Utf8ToUtf16(text.data(), text.size()); }

std::string Utf16ToUtf8(const char16_t* chars, std::size_t count) {
  std::u32string cps;
  // Fails only on a high surrogate as the last unit; the units decoded before it are dropped too.
  if (!Utf16Decode(chars, count, cps)) return {};
  std::string out;
  for (char32_t c : cps) EncodeUtf8(c, out);
  return out;
}
std::string Utf16ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text.data(), text.size()); }

std::u32string Utf8ToUtf32(const char* bytes, std::size_t length) { return FromUtf8Lenient(bytes, length); }
std::u32string Utf8ToUtf32(const std::string& text) { return Utf8ToUtf32(text.data(), text.size()); }

std::string Utf32ToUtf8(const char32_t* codePoints, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Returning here discards what was already encoded, so one value out of range empties the
    // whole result.
    if (codePoints[i] > 0x10FFFF) return {};
    EncodeUtf8(codePoints[i], out);
  }
  return out;
}
std::string Utf32ToUtf8(const std::u32string& text) { return Utf32ToUtf8(text.data(), text.size()); }

std::u32string Utf16ToUtf32(const char16_t* chars, std::size_t count) {
  std::u32string out;
  // out may already hold the code points before the cut-off pair, so a fresh empty string is
  // returned instead.
  if (!Utf16Decode(chars, count, out)) return {};
  return out;
}
std::u32string Utf16ToUtf32(const std::u16string& text) { return Utf16ToUtf32(text.data(), text.size()); }

std::u16string Utf32ToUtf16(const char32_t* codePoints, std::size_t count) {
  std::u16string out;
  for (std::size_t i = 0; i < count; ++i) Utf16Encode(codePoints[i], out);
  return out;
}
std::u16string Utf32ToUtf16(const std::u32string& text) { return Utf32ToUtf16(text.data(), text.size()); }

// ---- encoding checks ----

bool IsUtf8(const void* bytes, std::size_t length) {
  // Byte classes: 1 to 4 lead bytes of that many bytes, 0 continuation (0x80-0xBF, 0xF8-0xFF).
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      if (b < 0x80) t[b] = 1;
      else if (b < 0xC0) t[b] = 0;
      else if (b < 0xE0) t[b] = 2;
      else if (b < 0xF0) t[b] = 3;
      else if (b < 0xF8) t[b] = 4;
      else t[b] = 0;
    }
    return t;
  }();
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length;) {
    const unsigned n = table[b[i]];
    // The length is tested before the trailing bytes are read. A final C3 announces two bytes, so
    // i + 2 passes the end and the check fails.
    if (n == 0 || i + n > length) return false;
    for (unsigned k = 1; k < n; ++k)
      if (table[b[i + k]] != 0) return false;
    i += n;
  }
  return true;
}

namespace {
// ASCII bytes stand alone and every other byte must start a lead and trail pair. An empty buffer
// passes.
bool IsDoubleByte(const void* bytes, std::size_t length, unsigned char leadLo, unsigned char leadHi,
                  bool (*trail)(unsigned char)) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length;) {
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    // The test for a second byte comes before trail reads it, so a lead at the very end is refused
    // without reading past the buffer.
    if (b[i] < leadLo || b[i] > leadHi || i + 1 >= length || !trail(b[i + 1])) return false;
    // Steps over the trail as well, because it may lie below 0x80 or in the lead range and must
    // not be judged as a character of its own.
    i += 2;
  }
  return true;
}
}  // namespace

// Both byte ranges lie within those of IsGBK, so whatever passes here passes there too. The checks
// can overlap: D6 D0 passes this one, IsGBK and IsBig5, so the order in which a caller asks
// decides the answer.
bool IsGB2312(const void* bytes, std::size_t length) {
  return IsDoubleByte(bytes, length, 0xA1, 0xE7, [](unsigned char t) { return t >= 0xA1 && t <= 0xFE; });
}

bool IsGBK(const void* bytes, std::size_t length) {
  return IsDoubleByte(bytes, length, 0x81, 0xFE, [](unsigned char t) { return t >= 0x40 && t <= 0xFE; });
}

bool IsBig5(const void* bytes, std::size_t length) {
  // The trail range has a gap from 0x7F to 0xA0, hence the two tests.
  return IsDoubleByte(bytes, length, 0xA1, 0xF9, [](unsigned char t) {
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
  });
}

bool IsLegalUtf8Sequence(const unsigned char* source, const unsigned char* end) {
  if (!source || source >= end) return false;
  const int length = TrailingBytes(*source) + 1;
  // IsLegalUtf8 reads the full announced length, so the room is checked first. Bytes behind this
  // one sequence are not looked at.
  if (end - source < length) return false;
  return IsLegalUtf8(source, length);
}

}  // namespace StringUtil
