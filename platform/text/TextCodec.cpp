#include "platform/text/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tarvex::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One iconv descriptor per direction and thread, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("无法建立文字编码转换 ") + from + " -> " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of [in, in+len) as possible, appending to out. Returns the number of
  // input bytes consumed; stops at the first byte sequence iconv rejects (errno in err).
  std::size_t Run(const char* in, std::size_t len, std::string& out, int& err) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = len;
    err = 0;
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        err = errno;
        break;
      }
    }
    return len - left;
  }

 private:
  iconv_t cd_;
};

Converter& GbkDecoder() {
  thread_local Converter c("UTF-8", "CP936");
  return c;
}

Converter& GbkEncoder() {
  thread_local Converter c("CP936", "UTF-8");
  return c;
}

bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Length of the well-formed UTF-8 sequence at s[pos], or 0 when malformed.
std::size_t ValidUtf8Length(std::string_view s, std::size_t pos) {
  std::size_t len = 0;
  char32_t cp = DecodeUtf8(s, pos, len);
  if (cp == kReplacement) {
    // U+FFFD itself is a valid three-byte sequence; a malformed one reports length 1.
    if (len == 3) return 3;
    return 0;
  }
  return len;
}

}  // namespace

char32_t DecodeUtf8(std::string_view s, std::size_t pos, std::size_t& len) {
  len = 1;
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3; cp = b0 & 0x07; min = 0x10000;
  } else {
    return kReplacement;
  }
  if (pos + need >= s.size()) return kReplacement;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  len = need + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = ValidUtf8Length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

// The decoding of every GBK byte sequence, taken once from the converter: GBK is stateless and
// its characters take one or two bytes, so the converter's answer for a high byte and the byte
// after it is its answer within any text.
class GbkTable {
 public:
  struct Entry {
    std::uint8_t used = 0;    // bytes that form the character: 0 none (rejected), 1 or 2
    std::uint8_t length = 0;  // its UTF-8 bytes
    char utf8[4] = {};
  };

  // A sequence the converter answers in a form GBK does not have (more than two bytes used,
  // more than four UTF-8 bytes) is kept as rejected.
  GbkTable() {
    Converter& c = GbkDecoder();
    std::string out;
    int err = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char one = static_cast<char>(b);
      out.clear();
      const std::size_t usedAlone = c.Run(&one, 1, out, err);
      Store(m_last[b - 0x80], usedAlone, out);
      for (int t = 0; t <= 0xFF; ++t) {
        if (usedAlone == 1) {
          // A character of one byte (0x80, the euro sign): whatever follows is decoded on its own.
          m_pair[b - 0x80][t] = m_last[b - 0x80];
          continue;
        }
        const char in[2] = {static_cast<char>(b), static_cast<char>(t)};
        std::string pair;
        const std::size_t used = c.Run(in, 2, pair, err);
        Store(m_pair[b - 0x80][t], used, pair);
      }
    }
  }

  // The character at a high byte b followed by next.
  const Entry& Pair(unsigned char b, unsigned char next) const { return m_pair[b - 0x80][next]; }
  // The character at a high byte b that ends the text.
  const Entry& Last(unsigned char b) const { return m_last[b - 0x80]; }

 private:
  static void Store(Entry& e, std::size_t used, const std::string& out) {
    if (used > 2 || out.size() > sizeof e.utf8 || (used == 0) != out.empty()) return;
    e.used = static_cast<std::uint8_t>(used);
    e.length = static_cast<std::uint8_t>(out.size());
    std::memcpy(e.utf8, out.data(), out.size());
  }

  Entry m_pair[0x80][0x100];
  Entry m_last[0x80];
};

const GbkTable& Gbk() {
  static const GbkTable* table = new GbkTable();  // kept for the life of the process
  return *table;
}

// Length of the run of bytes below 0x80 at the start of [p, p + n).
std::size_t AsciiRun(const char* p, std::size_t n) {
  std::size_t pos = 0;
  while (n - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p + pos, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    pos += 8;
  }
  while (pos < n && static_cast<unsigned char>(p[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

void GbkToUtf8(std::string_view gbk, std::string& out) {
  out.clear();
  std::size_t pos = AsciiRun(gbk.data(), gbk.size());
  out.reserve(gbk.size() + gbk.size() / 2);
  out.append(gbk.data(), pos);
  if (pos == gbk.size()) return;
  const GbkTable& table = Gbk();
  const char* text = gbk.data();
  const std::size_t size = gbk.size();
  while (pos < size) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      const std::size_t run = AsciiRun(text + pos, size - pos);
      out.append(text + pos, run);
      pos += run;
      continue;
    }
    const GbkTable::Entry& e =
        pos + 1 < size ? table.Pair(b, static_cast<unsigned char>(text[pos + 1])) : table.Last(b);
    if (e.used != 0) {
      out.append(e.utf8, e.length);
      pos += e.used;
      continue;
    }
    // A rejected sequence: an undefined pair counts as one character, anything else as a byte.
    if (IsGbkLead(b) && pos + 1 < size && IsGbkTrail(static_cast<unsigned char>(text[pos + 1])))
      pos += 2;
    else
      pos += 1;
    out.push_back('?');
  }
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  GbkToUtf8(gbk, out);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Copy ASCII directly, hand each well-formed run to iconv, replace malformed bytes.
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < utf8.size()) {
      if (static_cast<unsigned char>(utf8[end]) < 0x80) break;
      std::size_t n = ValidUtf8Length(utf8, end);
      if (n == 0) break;
      end += n;
    }
    if (end == pos) {
      out.push_back('?');
      ++pos;
      continue;
    }
    while (pos < end) {
      int err = 0;
      pos += GbkEncoder().Run(utf8.data() + pos, end - pos, out, err);
      if (pos < end) {
        out.push_back('?');
        std::size_t n = ValidUtf8Length(utf8, pos);
        pos += n ? n : 1;
      }
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = 1;
    char32_t cp = DecodeUtf8(utf8, i, len);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3 / 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t GbkByteLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

std::string Utf8TruncateToGbkBytes(std::string_view utf8, std::size_t maxGbkBytes) {
  if (utf8.size() <= maxGbkBytes) {
    // Every character takes at least as many UTF-8 bytes as GBK bytes.
    return std::string(utf8);
  }
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t n = ValidUtf8Length(utf8, pos);
    if (n == 0) n = 1;
    std::size_t cost = Utf8ToGbk(utf8.substr(pos, n)).size();
    if (used + cost > maxGbkBytes) break;
    used += cost;
    pos += n;
  }
  return std::string(utf8.substr(0, pos));
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace tarvex::text
