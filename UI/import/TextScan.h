#pragma once
// A small scanner over one line of text with the conversions that the instrument files need:
// whole numbers, decimal numbers, literal text, whitespace and whitespace-separated fields.
// It follows the rules of the C scanning functions (a number skips the whitespace in front
// of it, literal text must match exactly where the scan stands) but never depends on the
// process locale: the decimal point is always '.'.
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace tarvex::import {

inline bool IsScanSpace(char c) {
  // ' ' and '\t' .. '\r'
  const unsigned char u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= '\t' && u <= '\r');
}

class TextScan {
 public:
  explicit TextScan(std::string_view text) : m_text(text) {}

  // Skips any run of whitespace (also none).
  void SkipSpace() {
    while (m_pos < m_text.size() && IsScanSpace(m_text[m_pos])) ++m_pos;
  }

  // Matches literal text exactly at the current position.
  bool Literal(std::string_view literal) {
    if (m_text.substr(m_pos, literal.size()) != literal) return false;
    m_pos += literal.size();
    return true;
  }

  bool Literal(char c) {
    if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
    ++m_pos;
    return true;
  }

  // A whole number after optional whitespace and an optional sign. Values beyond int wrap
  // to their low 32 bits rather than failing, as the C functions' undefined result would.
  bool Int(int& value) {
    SkipSpace();
    size_t p = m_pos;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) {
      negative = m_text[p] == '-';
      ++p;
    }
    size_t digitsStart = p;
    std::uint64_t v = 0;
    while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9') {
      v = v * 10 + static_cast<unsigned>(m_text[p] - '0');
      ++p;
    }
    if (p == digitsStart) return false;
    std::uint32_t low = static_cast<std::uint32_t>(negative ? (0 - v) : v);
    value = static_cast<int>(low);
    m_pos = p;
    return true;
  }

  // A decimal number after optional whitespace (sign, digits, point, exponent; "inf", "nan"
  // and hexadecimal "0x" numbers as the C functions accept them).
  template <typename T>
  bool Number(T& value) {
    SkipSpace();
    size_t p = m_pos;
    bool negative = false;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) {
      negative = m_text[p] == '-';
      ++p;
    }
    const char* last = m_text.data() + m_text.size();
    T v{};
    const char* first = m_text.data() + p;
    if (first < last && (*first == '+' || *first == '-')) return false;
    std::from_chars_result r{};
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X') &&
        first[2] != '+' && first[2] != '-') {
      r = std::from_chars(first + 2, last, v, std::chars_format::hex);
      if (r.ec == std::errc::invalid_argument) r = std::from_chars(first, first + 1, v);  // "0"
    } else {
      r = std::from_chars(first, last, v, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) return false;
    // Out of range: from_chars leaves v as it was (0), which no instrument writes anyway.
    value = negative ? -v : v;
    m_pos = static_cast<size_t>(r.ptr - m_text.data());
    return true;
  }
  bool Float(float& value) { return Number(value); }

  // A run of non-whitespace characters after optional whitespace.
  bool Token(std::string_view& token) {
    SkipSpace();
    size_t p = m_pos;
    while (p < m_text.size() && !IsScanSpace(m_text[p])) ++p;
    if (p == m_pos) return false;
    token = m_text.substr(m_pos, p - m_pos);
    m_pos = p;
    return true;
  }

  bool AtEnd() const { return m_pos >= m_text.size(); }
  std::string_view Rest() const { return m_text.substr(m_pos); }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

// A decimal number at the start of text as the C function atof reads it: leading whitespace
// skipped, 0 when no number is there.
inline double TextToDouble(std::string_view text) {
  TextScan scan(text);
  double v = 0;
  return scan.Number(v) ? v : 0.0;
}

}  // namespace tarvex::import
