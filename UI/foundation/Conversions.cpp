/*
 * Converts numbers to and from text, and narrow text to and from UTF-16. The number functions
 * share ReadDouble for parsing, TruncateTo for cutting decimals and TrimZeros for the final form.
 * The text functions wrap the codec and differ mainly in who owns the result: a string object, a
 * new[] buffer or a malloc buffer. No state is kept between calls.
 */
#include "foundation/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/TextCodec.h"

namespace {

// Removes trailing zeros after a point, then a point left last. Exponent forms keep their
// digits.
std::string TrimZeros(std::string s) {
  // Without a point the zeros are part of the number: "100" must not become "1". With one,
  // "1.500000" becomes "1.5" and "2.000000" becomes "2".
  if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

bool ReadDouble(const std::string& text, double& value) {
  // Text after the number is ignored, so "12abc" reads as 12. When no number is found, value is
  // left untouched.
  return !text.empty() && std::sscanf(text.c_str(), "%lf", &value) == 1;
}

double TruncateTo(double value, int decimals) {
  const double factor = std::pow(10.0, decimals);
  // trunc cuts toward zero on both sides: with 2 decimals 1.239 gives 1.23 and -1.239 gives -1.23.
  return std::trunc(value * factor) / factor;
}

std::size_t Length16(const char16_t* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

std::uint32_t TextToUInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint64_t magnitude = 0;
  bool any = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    any = true;
    magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    // Leaving at the first excess keeps the 64-bit sum from overflowing on long digit runs. The
    // sign is not looked at here, so a too large negative number gives the maximum too.
    if (magnitude > UINT32_MAX) return UINT32_MAX;
  }
  if (!any) return 0;
  const auto v = static_cast<std::uint32_t>(magnitude);
  // A minus sign wraps modulo 2^32 as strtoul does: "-1" gives 4294967295.
  return negative ? 0u - v : v;
}

bool IsNumberText(const std::string& text) {
  double v;
  return ReadDouble(text, v);
}

std::string DoubleToFixedText(double value) {
  // Six decimals need up to 309 integer digits for the largest doubles: size the text first.
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%lf", value);
  if (n < 0) return std::string();
  // n does not count the closing zero, so a text of exactly 64 characters, such as that of 1e56,
  // already takes the longer way below.
  if (static_cast<std::size_t>(n) < sizeof buf) return TrimZeros(buf);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%lf", value);
  text.resize(static_cast<std::size_t>(n));
  return TrimZeros(std::move(text));
}

std::string DoubleToText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lg", value);
  return TrimZeros(buf);
}

bool TruncateDecimals(const std::string& text, std::string& target, int decimals) {
  double value;
  if (!ReadDouble(text, value)) {
    target.clear();
    return false;
  }
  // The number has been read by now, so text and target may be the same string.
  target = DoubleToFixedText(TruncateTo(value, decimals));
  return true;
}

std::string FormatTruncated(const std::string& text, int decimals) {
  if (text.empty()) return text;
  double value = 0;
  if (!ReadDouble(text, value)) value = 0;
  char buf[64];
  // Two decimals are written whatever the decimals argument is: "1.29" cut to 1 decimal gives
  // "1.20".
  std::snprintf(buf, sizeof buf, "%0.2lf", TruncateTo(value, decimals));
  return buf;
}

std::u16string AnsiToWide(const std::string& text) { return tarvex::text::Utf8ToUtf16(text); }

char16_t* AnsiToWideNew(const char* text) {
  const std::u16string w = AnsiToWide(text ? text : "");
  auto* buf = new char16_t[w.size() + 1];
  std::copy(w.begin(), w.end(), buf);
  buf[w.size()] = 0;
  return buf;
}

char16_t* AnsiToWideAlloc(const std::string& text) {
  const std::u16string w = AnsiToWide(text);
  auto* buf = static_cast<char16_t*>(std::malloc((w.size() + 1) * sizeof(char16_t)));
  // Unlike the new[] version, which throws, a shortage of memory shows as a null result that the
  // caller has to check.
  if (!buf) return nullptr;
  std::copy(w.begin(), w.end(), buf);
  buf[w.size()] = 0;
  return buf;
}

std::string WideToAnsi(const std::u16string& text) { return tarvex::text::Utf16ToUtf8(text); }

std::string WideToAnsi(const char16_t* text) {
  return text ? tarvex::text::Utf16ToUtf8(std::u16string_view(text, Length16(text))) : std::string();
}

char* WideToAnsiNew(const char16_t* text) {
  const std::string s = WideToAnsi(text);
  auto* buf = new char[s.size() + 1];
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return buf;
}

std::string WideToOem(const char16_t* text) {
  if (!text) return {};
  const std::u16string_view w(text, Length16(text));
  // Surrogates are checked before converting, because the UTF-8 step would replace an unpaired one
  // by U+FFFD and the loss could no longer be told from real text.
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char16_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return {};
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return {};
    }
  }
  return tarvex::text::Utf8ToGbk(tarvex::text::Utf16ToUtf8(w));
}
