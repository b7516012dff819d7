// The XML of a workbook's parts: expat's memory charged to the read, and the scanner of cells.
#include "platform/excel/XmlScan.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace tarvex::excel {

namespace {

// Expat's memory callbacks take no user pointer, so the meter to charge reaches them through this
// thread's variable; while it is null, blocks are made without a charge.
thread_local ReadMeter* t_parserMeter = nullptr;
// A whole alignment unit, though only a size_t is stored in it, so that the pointer handed to
// expat stays as aligned as malloc's own.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* ChargedMalloc(std::size_t size) {
  if (t_parserMeter && !t_parserMeter->Hold(size + kBlockHeader)) return nullptr;
  char* block = static_cast<char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kBlockHeader;
}
void ChargedFree(void* ptr) {
  if (!ptr) return;
  char* block = static_cast<char*>(ptr) - kBlockHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  if (t_parserMeter) t_parserMeter->Free(size + kBlockHeader);
  std::free(block);
}
void* ChargedRealloc(void* ptr, std::size_t size) {
  if (!ptr) return ChargedMalloc(size);
  char* block = static_cast<char*>(ptr) - kBlockHeader;
  std::size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  // Only the growth is charged, and before realloc: a refusal leaves the old block and its header
  // untouched, as expat expects of a failed realloc.
  if (size > old && t_parserMeter && !t_parserMeter->Hold(size - old)) return nullptr;
  char* moved = static_cast<char*>(std::realloc(block, size + kBlockHeader));
  if (!moved) return nullptr;
  if (size < old && t_parserMeter) t_parserMeter->Free(old - size);
  std::memcpy(moved, &size, sizeof size);
  return moved + kBlockHeader;
}

}  // namespace

ChargedParserMemory::ChargedParserMemory(ReadMeter* meter) : m_previous(t_parserMeter) {
  t_parserMeter = meter;
}
// ParseWithExpat declares this object before the guard that frees the parser, so the parser's last
// blocks are given back while its meter is still set. Restoring the previous meter lets scopes
// nest on one thread.
ChargedParserMemory::~ChargedParserMemory() { t_parserMeter = m_previous; }
const XML_Memory_Handling_Suite& ChargedParserMemory::Suite() {
  static const XML_Memory_Handling_Suite kSuite = {ChargedMalloc, ChargedRealloc, ChargedFree};
  return kSuite;
}

std::string_view XmlLocal(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
bool XmlPrefixed(std::string_view n, std::string_view name) {
  // "x:row" matches "row"; "row" itself fails the size test, and "xrow" fails the last one, having
  // no colon.
  return n.size() > name.size() && n.ends_with(name) && XmlLocal(n) == name;
}
const char* XmlAttr(const char** atts, std::string_view name) {
  const char* prefixed = nullptr;
  for (int i = 0; atts[i]; i += 2) {
    const std::string_view n = atts[i];
    if (n == name) return atts[i + 1];
    // Remembered but not returned yet, since an attribute with the exact name may still follow and
    // wins.
    if (!prefixed && XmlPrefixed(n, name)) prefixed = atts[i + 1];
  }
  return prefixed;
}

bool ParseDouble(std::string_view text, double& value) {
  text = TrimNumberSpace(text);
  // from_chars does not accept a leading '+'.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12abc" gives false, though value has by then been set to 12.
  return ec == std::errc() && end == text.data() + text.size();
}

std::size_t StartTagEnd(std::string_view xml, std::size_t open) {
  char quote = 0;
  for (std::size_t at = open + 1; at < xml.size(); ++at) {
    if (quote) {
      if (xml[at] == quote) quote = 0;
    } else if (xml[at] == '"' || xml[at] == '\'') {
      quote = xml[at];
    } else if (xml[at] == '>') {
      return at;
    }
  }
  return std::string_view::npos;
}

int FindSheetDataStart(std::string_view xml, std::size_t& from, bool all,
                       std::size_t& bodyStart, std::string& name) {
  auto isName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           (c & 0x80);
  };
  std::size_t open = std::string_view::npos;
  for (std::size_t at = xml.find("sheetData", from); at != std::string_view::npos;
       at = xml.find("sheetData", at + 1)) {
    std::size_t start = at;
    if (start > 0 && xml[start - 1] == ':') {
      --start;
      while (start > 0 && isName(xml[start - 1])) --start;
    }
    const std::size_t after = at + 9;
    // The bytes end right after the name, so it could still go on as a longer one; from stays on
    // it to be tested again with more bytes.
    if (start > 0 && xml[start - 1] == '<' && after >= xml.size()) {
      from = at;
      return all ? -1 : 0;
    }
    // A longer name such as "sheetDataX" is passed over here, and so is "<sheetData/>", which has
    // no content.
    if (start > 0 && xml[start - 1] == '<' &&
        (xml[after] == '>' || std::isspace(static_cast<unsigned char>(xml[after])))) {
      open = start - 1;
      break;
    }
  }
  if (open == std::string_view::npos) {
    // A name cut off at the end shows at most 8 of its 9 letters, so the last 8 bytes are searched
    // again: with 100 bytes held, from becomes 92.
    from = std::max<std::size_t>(xml.size(), 8) - 8;
    return all ? -1 : 0;
  }
  const std::size_t at = StartTagEnd(xml, open);
  if (at == std::string_view::npos) {
    from = open + 1;
    return all ? -1 : 0;
  }
  // An element closed in its own start tag, as "<sheetData />", has no content to read.
  if (xml[at - 1] == '/') return -1;
  bodyStart = at + 1;
  const std::string_view tag = xml.substr(open + 1, at - open - 1);
  name.assign(tag.substr(0, tag.find_first_of(" \t\r\n>")));
  return 1;
}

// Output is appended as it is decoded, so after a false out may already hold the text before the
// fault.
bool DecodeText(std::string_view text, std::string& out, bool attribute) {
  // (A plain loop: find_first_of looks each character up in the set with a call of its own.)
  auto special = [attribute](char c) {
    return c == '<' || c == '&' || c == '\r' || (attribute && (c == '\n' || c == '\t'));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain runs are copied whole.
    std::size_t plain = i;
    while (plain < text.size() && !special(text[plain])) ++plain;
    if (plain == text.size()) plain = std::string_view::npos;
    if (plain != i) {
      out.append(text.substr(i, plain == std::string_view::npos ? std::string_view::npos : plain - i));
      if (plain == std::string_view::npos) break;
      i = plain;
    }
    char c = text[i];
    if (c == '<') return false;
    if (c == '\r') {
      // "\r\n" counts as one line end: the '\n' is skipped here, so a single character is written
      // for the pair.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
      continue;
    }
    if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const std::size_t semi = text.find(';', i);
    // Bounds the reference to 11 characters between '&' and ';', enough for the highest code
    // point, "#x10FFFF" or "#1114111".
    if (semi == std::string_view::npos || semi - i > 12) return false;
    const std::string_view entity = text.substr(i + 1, semi - i - 1);
    i = semi;
    if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "amp") out += '&';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      unsigned long code = 0;
      const bool hex = entity[1] == 'x';
      std::string_view digits = entity.substr(hex ? 2 : 1);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code,
                                       hex ? 16 : 10);
      // Digits must be used up entirely, and zero, surrogates and values past the last code point
      // are refused.
      if (ec != std::errc() || end != digits.data() + digits.size() || code == 0 ||
          code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
      if (code < 0x80) {
        out += char(code);
      } else if (code < 0x800) {
        // UTF-8 in two bytes: "&#233;" is 0xE9, whose top bits give 0xC3 and low six bits 0xA9.
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
      } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace tarvex::excel
