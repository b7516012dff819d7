// Opening workbooks of both formats, and saving XML workbooks.
#include "platform/excel/Workbook.h"
#include "platform/os/ErrorText.h"

#include "platform/excel/ReadMeter.h"
#include "platform/excel/XlsChild.h"
#include "platform/os/FileReplace.h"
#include "platform/os/UserFile.h"

#include <cerrno>
#include <expat.h>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace tarvex::excel {

namespace {

// The floor of a read's budget of memory: what any workbook may hold however small its file.
constexpr std::uint64_t kFloorBytes = 64ull << 20;
// The floor of the budget of unpacked XML.
constexpr std::uint64_t kFloorXmlBytes = 256ull << 20;
// Pieces of XML handed to expat at a time.
constexpr std::size_t kFeedBytes = 1 << 20;
// What a node of a std::map holds beside its value (links and colour).
constexpr std::uint64_t kMapNodeBytes = 4 * sizeof(void*);

// Expat's own memory (its buffers, the tags it holds open, the attributes of a tag, entity
// expansions) is charged to the meter of the parse running on this thread: each block carries
// its size in a header, so that what is freed is given back.
thread_local ReadMeter* t_parserMeter = nullptr;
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
  if (size > old && t_parserMeter && !t_parserMeter->Hold(size - old)) return nullptr;
  char* moved = static_cast<char*>(std::realloc(block, size + kBlockHeader));
  if (!moved) return nullptr;
  if (size < old && t_parserMeter) t_parserMeter->Free(old - size);
  std::memcpy(moved, &size, sizeof size);
  return moved + kBlockHeader;
}

// Element and attribute names are compared without their namespace prefix ("x:row" is "row").
std::string_view XmlLocal(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
bool XmlPrefixed(std::string_view n, std::string_view name) {
  return n.size() > name.size() && n.ends_with(name) && XmlLocal(n) == name;
}
// The attribute named name, else the first whose local name (after a prefix) is name; null
// when there is none.
const char* XmlAttr(const char** atts, std::string_view name) {
  const char* prefixed = nullptr;
  for (int i = 0; atts[i]; i += 2) {
    const std::string_view n = atts[i];
    if (n == name) return atts[i + 1];
    if (!prefixed && XmlPrefixed(n, name)) prefixed = atts[i + 1];
  }
  return prefixed;
}

// Expat over XML that source hands over piece by piece: source gets a sink (a pointer and a
// size; false stops the hand-over) and says whether it handed over all of it. The parser's own
// memory is charged to meter, and each element goes through the meter's Enter (the read's
// budget, nesting and cancel check) before start sees it. The handlers get user; *handle is
// the parser while it runs (for a handler's XML_StopParser), null after. True when the XML was
// read to its end without an error and bad was never set.
template <typename Source>
bool ParseWithExpat(ReadMeter& meter, void* user, XML_Parser* handle,
                    XML_StartElementHandler start, XML_EndElementHandler end,
                    XML_CharacterDataHandler text, const bool& bad, Source&& source) {
  struct Charged {
    ReadMeter* previous;
    explicit Charged(ReadMeter* meter) : previous(t_parserMeter) { t_parserMeter = meter; }
    ~Charged() { t_parserMeter = previous; }
  } charged(&meter);
  static const XML_Memory_Handling_Suite kSuite = {ChargedMalloc, ChargedRealloc, ChargedFree};
  XML_Parser xml = XML_ParserCreate_MM("UTF-8", &kSuite, nullptr);
  if (!xml) return false;
  struct Context {
    ReadMeter* meter;
    void* user;
    XML_Parser xml;
    XML_StartElementHandler start;
    XML_EndElementHandler end;
    XML_CharacterDataHandler text;
    bool stopped = false;
  } context{&meter, user, xml, start, end, text};
  struct Free {
    XML_Parser p;
    XML_Parser* handle;
    ~Free() {
      *handle = nullptr;
      XML_ParserFree(p);
    }
  } free{xml, handle};
  *handle = xml;
  meter.ResetDepth();
  XML_SetUserData(xml, &context);
  XML_SetElementHandler(
      xml,
      [](void* data, const XML_Char* el, const XML_Char** atts) {
        Context& c = *static_cast<Context*>(data);
        if (!c.meter->Enter()) {
          c.stopped = true;
          XML_StopParser(c.xml, XML_FALSE);
          return;
        }
        c.start(c.user, el, atts);
      },
      [](void* data, const XML_Char* el) {
        Context& c = *static_cast<Context*>(data);
        c.meter->Leave();
        c.end(c.user, el);
      });
  XML_SetCharacterDataHandler(xml, [](void* data, const XML_Char* s, int len) {
    Context& c = *static_cast<Context*>(data);
    c.text(c.user, s, len);
  });
  auto sink = [&](const char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kFeedBytes)
      if (XML_Parse(xml, data + at, static_cast<int>(std::min(kFeedBytes, size - at)), XML_FALSE) !=
              XML_STATUS_OK ||
          bad || context.stopped)
        return false;
    return true;
  };
  const bool fed = source(sink);
  return fed && XML_Parse(xml, nullptr, 0, XML_TRUE) == XML_STATUS_OK && !bad && !context.stopped &&
         !meter.Stopped();
}

// A zip package read from a file descriptor that is already open, through a window of the
// file held in memory: minizip reads its headers a few bytes at a time, and a seek to a place
// inside the window costs no system call. The window is given to minizip as its "file name".
struct ReadWindow {
  static constexpr std::size_t kBytes = 1 << 16;
  int fd = -1;
  std::uint64_t size = 0;     // the file's size
  std::uint64_t at = 0;       // where the next read begins
  std::uint64_t start = 0;    // the file offset of buf[0]
  std::size_t held = 0;       // bytes of buf that hold the file
  bool failed = false;
  std::unique_ptr<char[]> buf{new char[kBytes]};

  unsigned long Read(char* to, unsigned long count) {
    unsigned long done = 0;
    while (done < count && at < size) {
      if (at < start || at >= start + held) {
        // A large read goes straight into the caller's buffer.
        if (count - done >= kBytes) {
          const ssize_t n = ::pread(fd, to + done, count - done, static_cast<off_t>(at));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            failed = n < 0;
            break;
          }
          done += static_cast<unsigned long>(n);
          at += static_cast<std::uint64_t>(n);
          continue;
        }
        const ssize_t n = ::pread(fd, buf.get(), kBytes, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed = n < 0;
          break;
        }
        start = at;
        held = static_cast<std::size_t>(n);
      }
      const std::size_t offset = static_cast<std::size_t>(at - start);
      const std::size_t n = std::min<std::size_t>(held - offset, count - done);
      std::memcpy(to + done, buf.get() + offset, n);
      done += n;
      at += n;
    }
    return done;
  }
};
voidpf OpenWindow(voidpf, const void* window, int) { return const_cast<void*>(window); }
uLong ReadFromWindow(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<ReadWindow*>(stream)->Read(static_cast<char*>(buf), size);
}
uLong WriteToWindow(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T TellWindow(voidpf, voidpf stream) { return static_cast<ReadWindow*>(stream)->at; }
long SeekWindow(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ReadWindow& w = *static_cast<ReadWindow*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = w.at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = w.size; break;
    default: return -1;
  }
  // As fseek: a place past the end may be chosen (reads there give nothing).
  if (offset > UINT64_MAX - base) return -1;
  w.at = base + offset;
  return 0;
}
int CloseWindow(voidpf, voidpf) { return 0; }  // the window belongs to its reader
int WindowError(voidpf, voidpf stream) { return static_cast<ReadWindow*>(stream)->failed ? 1 : 0; }
zlib_filefunc64_def WindowFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenWindow;
  functions.zread_file = ReadFromWindow;
  functions.zwrite_file = WriteToWindow;
  functions.ztell64_file = TellWindow;
  functions.zseek64_file = SeekWindow;
  functions.zclose_file = CloseWindow;
  functions.zerror_file = WindowError;
  functions.opaque = nullptr;
  return functions;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// Element names are compared without their namespace prefix ("x:row" is "row").
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name) return c;
  return {};
}

template <typename F>
void ForChildren(const pugi::xml_node& node, std::string_view name, F&& f) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name) f(c);
}

// An attribute by its local name ("r:id" is found as "id" with prefix r).
pugi::xml_attribute Attribute(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n = a.name();
    if (n == name) return a;
  }
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n = a.name();
    std::size_t colon = n.find(':');
    if (colon != std::string_view::npos && n.substr(colon + 1) == name) return a;
  }
  return {};
}

bool ParseDouble(std::string_view text, double& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string NumberText(double value) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// The folder part of a zip entry name ("xl/workbook.xml" -> "xl/").
std::string Folder(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of the part that names it.
std::string ResolveTarget(const std::string& base, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base + target;
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string piece;
  while (std::getline(in, piece, '/')) {
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string RelsPart(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

std::string ToXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

bool ValidSheetName(std::string_view name) {
  if (name.empty() || name.size() > 93) return false;  // 31 characters of up to 3 bytes
  std::size_t chars = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars > 31) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of(":\\/?*[]") == std::string_view::npos;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Where the content of a worksheet part's sheetData element starts, in the first bytes of the
// part (xml; more may follow unless all is set): 1 with bodyStart just after the start tag and
// the element's name as written, 0 while the start tag has not come whole, -1 when the part has
// no sheetData element with content. from is where the search for the name begins, moved on
// while the answer is 0 to where the next search (with more bytes) needs to begin.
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
    if (start > 0 && xml[start - 1] == '<' && after >= xml.size()) {
      from = at;
      return all ? -1 : 0;
    }
    if (start > 0 && xml[start - 1] == '<' &&
        (xml[after] == '>' || std::isspace(static_cast<unsigned char>(xml[after])))) {
      open = start - 1;
      break;
    }
  }
  if (open == std::string_view::npos) {
    from = std::max<std::size_t>(xml.size(), 8) - 8;
    return all ? -1 : 0;
  }
  // The start tag's end (attribute values may hold '>').
  std::size_t at = open + 1;
  char quote = 0;
  for (; at < xml.size(); ++at) {
    if (quote) {
      if (xml[at] == quote) quote = 0;
    } else if (xml[at] == '"' || xml[at] == '\'') {
      quote = xml[at];
    } else if (xml[at] == '>') {
      break;
    }
  }
  if (at >= xml.size()) {
    from = open + 1;
    return all ? -1 : 0;
  }
  if (xml[at - 1] == '/') return -1;
  bodyStart = at + 1;
  const std::string_view tag = xml.substr(open + 1, at - open - 1);
  name.assign(tag.substr(0, tag.find_first_of(" \t\r\n>")));
  return 1;
}

// Appends text with its entities decoded and its line ends made "\n", as an XML parser gives
// it; false for an entity that is not predefined or numeric, or a '<'.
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
      if (ec != std::errc() || end != digits.data() + digits.size() || code == 0 ||
          code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
      if (code < 0x80) {
        out += char(code);
      } else if (code < 0x800) {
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

// The scanner's state between the pieces of a part: the names of the elements open, end to
// end in one block, each ended by a '\0', and the scratch of one tag or text (kept, so that its
// room is made, and charged, once).
struct ScanState {
  std::string names;
  std::vector<std::size_t> starts;
  std::string decoded, storage;
  std::vector<std::size_t> offsets;
  std::vector<const char*> atts;
  bool empty() const { return starts.empty(); }
  const char* back() const { return names.c_str() + starts.back(); }
  std::string_view backView() const {
    return std::string_view(names).substr(starts.back(), names.size() - 1 - starts.back());
  }
  bool push(ReadMeter& meter, std::string_view name) {
    if (!meter.Room(starts) || !meter.Room(names, name.size() + 1)) return false;
    starts.push_back(names.size());
    names.append(name);
    names += '\0';
    return true;
  }
  void pop() {
    names.resize(starts.back());
    starts.pop_back();
  }
};

// Reads the elements of a piece of XML content, calling start (name and a null-ended list of
// attribute names and values), end and text. False, at the first thing it does not read
// (comments, CDATA, processing instructions, unknown entities, tags that do not pair up), or
// when stop() says so; what it holds from the content is charged to meter (false past it).
// The content may come in pieces that each end before a '<': open holds the names of the
// elements open between pieces. A close tag named closing while no element is open ends the
// content: *endAt is its place in xml (npos while it has not come).
template <typename Start, typename End, typename Text, typename Stop>
bool ScanElements(std::string_view xml, ReadMeter& meter, ScanState& open, std::string_view closing,
                  std::size_t* endAt, Start&& start, End&& end, Text&& text, Stop&& stop) {
  *endAt = std::string_view::npos;
  std::string& decoded = open.decoded;
  std::string& storage = open.storage;
  std::vector<std::size_t>& offsets = open.offsets;
  std::vector<const char*>& atts = open.atts;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Appends piece and a '\0' to storage.
  auto putEnded = [&storage](std::string_view piece) {
    const std::size_t old = storage.size();
    storage.resize(old + piece.size() + 1);
    std::memcpy(storage.data() + old, piece.data(), piece.size());
    storage[old + piece.size()] = '\0';
  };
  std::size_t i = 0;
  const std::size_t n = xml.size();
  while (i < n) {
    if (stop()) return true;
    if (xml[i] != '<') {
      std::size_t next = xml.find('<', i);
      if (next == std::string_view::npos) next = n;
      std::string_view piece = xml.substr(i, next - i);
      i = next;
      if (open.empty() && std::all_of(piece.begin(), piece.end(), space)) continue;
      // Text without entities or line ends is handed over as it stands.
      if (std::none_of(piece.begin(), piece.end(), [](char c) { return c == '&' || c == '\r'; })) {
        text(piece);
        continue;
      }
      decoded.clear();
      if (!meter.Room(decoded, piece.size()) || !DecodeText(piece, decoded, false)) return false;
      text(std::string_view(decoded));
      continue;
    }
    if (i + 1 >= n) return false;
    if (xml[i + 1] == '/') {
      const std::size_t close = xml.find('>', i);
      if (close == std::string_view::npos) return false;
      std::string_view tag = xml.substr(i + 2, close - i - 2);
      while (!tag.empty() && space(tag.back())) tag.remove_suffix(1);
      if (open.empty() && tag == closing) {
        *endAt = i;
        return true;
      }
      if (open.empty() || open.backView() != tag) return false;
      end(open.back());
      open.pop();
      i = close + 1;
      continue;
    }
    if (xml[i + 1] == '!' || xml[i + 1] == '?') return false;
    std::size_t at = i + 1;
    while (at < n && !space(xml[at]) && xml[at] != '>' && xml[at] != '/') ++at;
    if (at == i + 1 || at >= n) return false;
    const std::string_view name = xml.substr(i + 1, at - i - 1);
    storage.clear();
    offsets.clear();
    bool selfClosing = false;
    for (;;) {
      while (at < n && space(xml[at])) ++at;
      if (at >= n) return false;
      if (xml[at] == '>') {
        ++at;
        break;
      }
      if (xml[at] == '/') {
        if (at + 1 >= n || xml[at + 1] != '>') return false;
        selfClosing = true;
        at += 2;
        break;
      }
      const std::size_t nameStart = at;
      while (at < n && !space(xml[at]) && xml[at] != '=' && xml[at] != '>' && xml[at] != '/') ++at;
      if (at == nameStart) return false;
      if (!meter.Room(offsets, 2) || !meter.Room(storage, at - nameStart + 1)) return false;
      offsets.push_back(storage.size());
      putEnded(xml.substr(nameStart, at - nameStart));
      while (at < n && space(xml[at])) ++at;
      if (at >= n || xml[at] != '=') return false;
      ++at;
      while (at < n && space(xml[at])) ++at;
      if (at >= n || (xml[at] != '"' && xml[at] != '\'')) return false;
      const char quote = xml[at++];
      const std::size_t valueEnd = xml.find(quote, at);
      if (valueEnd == std::string_view::npos) return false;
      offsets.push_back(storage.size());
      const std::string_view value = xml.substr(at, valueEnd - at);
      if (!meter.Room(storage, value.size() + 1)) return false;
      // A value without entities, '<' or line ends and tabs is held as it stands.
      if (std::none_of(value.begin(), value.end(), [](char c) {
            return c == '&' || c == '<' || c == '\r' || c == '\n' || c == '\t';
          })) {
        putEnded(value);
      } else {
        if (!DecodeText(value, storage, true)) return false;
        storage += '\0';
      }
      at = valueEnd + 1;
    }
    atts.clear();
    if (!meter.Room(atts, offsets.size() + 1)) return false;
    for (std::size_t offset : offsets) atts.push_back(storage.c_str() + offset);
    atts.push_back(nullptr);
    // The name is held on the open list while start reads it.
    if (!open.push(meter, name)) return false;
    start(open.back(), atts.data());
    if (selfClosing) {
      end(open.back());
      open.pop();
    }
    i = at;
  }
  return true;
}

const char* kSheetSkeleton =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/></worksheet>";

const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char* kTypeWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* kTypeSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

}  // namespace

// The zip package of an XML workbook: every part in order, and what saving needs. A part as
// read stays compressed (its zip entry's raw bytes, copied unchanged when saving); a part
// written since holds its plain bytes.
struct Workbook::Package {
  struct Part {
    std::string name;
    std::string bytes;
    bool raw = false;  // bytes are the entry's compressed data
    int method = 0;    // zip method of raw bytes: 0 stored, 8 deflated
    unsigned long crc = 0;
    unsigned long long size = 0;  // unpacked size
  };
  std::vector<Part> parts;
  std::string workbookPart;
  std::string sharedStringsPart;  // empty when the workbook has none
  std::size_t originalStrings = 0;
  std::map<std::string, int> addedStrings;
  bool sheetsAdded = false;
  // The largest part read whole (when saving).
  std::uint64_t readLimit = kFloorBytes;
  // The budget of the read in progress (null once the read is over): what Load holds and
  // Stream unpacks is charged to it.
  ReadMeter* meter = nullptr;

  // Whether the part is small enough to be read whole (or held while it is read).
  bool Fits(const std::string& name) {
    Part* p = Find(name);
    return p && p->size <= readLimit;
  }
  Part* Find(const std::string& name) {
    for (Part& p : parts)
      if (p.name == name) return &p;
    return nullptr;
  }
  void Set(const std::string& name, std::string bytes) {
    Part* p = Find(name);
    if (!p) {
      parts.push_back(Part{});
      p = &parts.back();
      p->name = name;
    }
    p->bytes = std::move(bytes);
    p->raw = false;
    p->size = p->bytes.size();
  }
  void Remove(const std::string& name) {
    std::erase_if(parts, [&](const Part& p) { return p.name == name; });
  }
  // Whether the part's compressed bytes can unpack to the size its entry declares: deflate
  // makes at most 1032 bytes of each byte it reads, a stored part is its bytes.
  static bool SizePossible(const Part& p) {
    if (!p.raw) return true;
    if (p.method == 0) return p.bytes.size() == p.size;
    return p.size <= 1032ull * p.bytes.size();
  }
  // Hands the part's plain bytes to sink in pieces; false when the part is missing, damaged
  // (bad data, size or checksum) or sink returns false. A part whose declared size its bytes
  // cannot reach is damaged before anything is unpacked.
  template <typename Sink>
  bool Stream(const std::string& name, Sink&& sink) {
    Part* p = Find(name);
    if (!p) return false;
    if (!p->raw) return sink(p->bytes.data(), p->bytes.size());
    if (!SizePossible(*p)) return false;
    if (p->method == 0) {
      return p->bytes.size() == p->size &&
             crc32(0, reinterpret_cast<const Bytef*>(p->bytes.data()),
                   static_cast<uInt>(p->bytes.size())) == p->crc &&
             (!meter || meter->Unpacked(p->bytes.size())) && sink(p->bytes.data(), p->bytes.size());
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    struct End {
      z_stream* z;
      ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = reinterpret_cast<Bytef*>(p->bytes.data());
    z.avail_in = static_cast<uInt>(p->bytes.size());
    // Pieces of up to 256 KB; a part that declares less gets room for that and one byte more
    // (which shows a part that unpacks past its size), not cleared first.
    const std::size_t room =
        static_cast<std::size_t>(std::min<unsigned long long>(p->size + 1, 1 << 18));
    std::unique_ptr<char[]> out(new char[room]);
    unsigned long crc = crc32(0, nullptr, 0);
    unsigned long long total = 0;
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(out.get());
      z.avail_out = static_cast<uInt>(room);
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return false;
      std::size_t got = room - z.avail_out;
      total += got;
      if (total > p->size) return false;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(out.get()), static_cast<uInt>(got));
      if (meter && !meter->Unpacked(got)) return false;
      if (got && !sink(out.get(), got)) return false;
      if (rc == Z_STREAM_END) break;
      if (got == 0 && z.avail_in == 0) return false;  // truncated
    }
    return total == p->size && crc == p->crc;
  }
  // Reads the entries of the package (those listed in only, when given), charged to meter.
  bool Load(int fd, const std::set<std::string>* only, ReadMeter& meter);
  // The workbook's index: date system, relationship targets (id -> type, part) and the
  // worksheets (name, part) in order.
  struct Index {
    bool date1904 = false;
    std::map<std::string, std::pair<std::string, std::string>> targets;
    std::vector<std::pair<std::string, std::string>> sheets;
  };
  std::string FindWorkbookPart();
  bool ReadIndex(Index& index);
  // Which cell formats (xf indexes) of the styles part show dates; empty when it cannot be read.
  bool ReadDateStyles(const std::string& part, std::vector<bool>& dateStyles);
  // Hands the start of each element of a part to f(depth, local name, attributes), the root at
  // depth 1, read by expat as the part is unpacked: an index part builds no tree. False when
  // the part is missing or damaged, or the read stopped.
  template <typename F>
  bool Elements(const std::string& name, F&& f) {
    struct State {
      F* f;
      int depth = 0;
      XML_Parser xml = nullptr;
      bool bad = false;
    } state{&f};
    return Find(name) &&
           ParseWithExpat(
               *meter, &state, &state.xml,
               [](void* data, const XML_Char* el, const XML_Char** atts) {
                 State& st = *static_cast<State*>(data);
                 (*st.f)(++st.depth, XmlLocal(el), atts);
               },
               [](void* data, const XML_Char*) { --static_cast<State*>(data)->depth; },
               [](void*, const XML_Char*, int) {}, state.bad,
               [&](auto& sink) { return Stream(name, sink); });
  }
  // Holds a text kept from an index part.
  bool Keep(std::string_view text) { return meter->Hold(ReadMeter::StringBytes(text.size())); }
  // The part's plain bytes (parts read whole are limited in size).
  bool Read(const std::string& name, std::string& bytes) {
    bytes.clear();
    Part* p = Find(name);
    if (!p || p->size > readLimit || !SizePossible(*p)) return false;
    bytes.reserve(static_cast<std::size_t>(p->size));
    return Stream(name, [&](const char* data, std::size_t size) {
      bytes.append(data, size);
      return true;
    });
  }
};

// Reads the entries of a zip package, compressed as they are (names listed in only, when
// given, are the only ones kept). The entries' bytes lie apart within the file: entries whose
// compressed bytes add up to more than the file holds name the same bytes twice (damage). All
// that is kept is charged to meter; entries that declare more XML than its budget together are
// over budget.
bool Workbook::Package::Load(int fd, const std::set<std::string>* only, ReadMeter& meter) {
  ReadWindow window;
  window.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  window.size = static_cast<std::uint64_t>(st.st_size);
  zlib_filefunc64_def functions = WindowFunctions();
  unzFile zip = unzOpen2_64(&window, &functions);
  if (!zip) return false;
  struct Closer {
    unzFile z;
    ~Closer() { unzClose(z); }
  } closer{zip};
  unsigned long long total = 0, packed = 0;
  for (int rc = unzGoToFirstFile(zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip)) {
    if (rc != UNZ_OK || meter.AskCancel()) return false;
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    if (only && !only->count(name)) continue;
    if ((total += info.uncompressed_size) > meter.Budget().xmlBytes) {
      meter.SetOverBudget();
      return false;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return false;
    // The parts' compressed bytes lie within the file, each apart from the others: a larger
    // claim is damage, refused before room for it is made.
    if (info.compressed_size > window.size || (packed += info.compressed_size) > window.size)
      return false;
    if (!meter.Room(parts) ||
        !meter.Hold(ReadMeter::StringBytes(std::strlen(name)) + info.compressed_size))
      return false;
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
    Part part;
    part.name = name;
    part.raw = true;
    part.method = method;
    part.crc = info.crc;
    part.size = info.uncompressed_size;
    part.bytes.resize(static_cast<std::size_t>(info.compressed_size));
    int got = part.bytes.empty() ? 0
                                 : unzReadCurrentFile(zip, part.bytes.data(),
                                                      static_cast<unsigned>(part.bytes.size()));
    char extra;
    int more = unzReadCurrentFile(zip, &extra, 1);
    if (unzCloseCurrentFile(zip) != UNZ_OK || got != static_cast<int>(part.bytes.size()) ||
        more != 0)
      return false;
    parts.push_back(std::move(part));
  }
  return true;
}

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

ReadBudget WorkbookBudget(std::uint64_t fileBytes) {
  // A real workbook's package takes a few bytes per cell (an .xls file more), and a cell held
  // takes some 40 bytes; its texts are compressed a few times at most and its XML some ten
  // times: the budget leaves each of them far below, a package built to take more reaches it.
  ReadBudget budget;
  const std::uint64_t bytes = std::min<std::uint64_t>(fileBytes, 1ull << 40);
  budget.bytes = std::max(kFloorBytes, 96 * bytes);
  budget.xmlBytes = std::max(kFloorXmlBytes, 128 * bytes);
  return budget;
}

namespace {

// The user's file at path for reading, or -1 with the message of a file that cannot be read.
int OpenWorkbookFile(const fs::path& path, std::string* error, std::uint64_t& size) {
  const int fd = tarvex::os::OpenUserFile(path);
  if (fd < 0) {
    SetError(error, errno == ENOENT ? "工作簿文件 " + path.string() + " 不存在"
                                    : "文件 " + path.string() + " 不是可读的 Excel 工作簿（不是可以读取的文件）");
    return -1;
  }
  struct stat st {};
  size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return fd;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string Workbook::StopText(const fs::path& path, const std::string& fallback) const {
  if (m_meter && m_meter->Cancelled()) return "工作簿 " + path.string() + " 的读取已取消";
  if (m_meter && m_meter->OverBudget()) return OverBudgetText(path);
  return fallback;
}

std::unique_ptr<Workbook> Workbook::Open(const fs::path& path, std::string* error,
                                         const CancelCheck& cancelled, RowReader* rows,
                                         const ReadBudget* budget) {
  std::unique_ptr<Workbook> book(new Workbook());
  std::uint64_t size = 0;
  const int fd = OpenWorkbookFile(path, error, size);
  if (fd < 0) return nullptr;
  FdCloser closer{fd};
  book->m_meter = std::make_unique<ReadMeter>(budget ? *budget : WorkbookBudget(size), &cancelled);
  bool ok = EndsWithNoCase(path.string(), ".xlsx") ? book->LoadXlsx(path, fd, error, rows)
                                                   : book->LoadXls(path, error);
  // The read is over: what the workbook holds from now on is the user's to change.
  if (book->m_package) book->m_package->meter = nullptr;
  book->m_meter.reset();
  if (!ok) return nullptr;
  if (book->m_sheets.empty()) {
    SetError(error, "工作簿 " + path.string() + " 没有工作表");
    return nullptr;
  }
  return book;
}

Sheet* Workbook::GetSheet(int index) {
  if (index < 0 || index >= SheetCount()) return nullptr;
  return m_sheets[index].get();
}

Sheet* Workbook::FindSheet(std::string_view name) {
  for (auto& s : m_sheets)
    if (s->Name() == name) return s.get();
  return nullptr;
}

bool Workbook::IsDateStyle(int style) const {
  return style >= 0 && style < static_cast<int>(m_dateStyles.size()) && m_dateStyles[style];
}

// ---- The binary format --------------------------------------------------------------------

bool Workbook::LoadXls(const fs::path& path, std::string* error) {
  m_format = Format::Xls;
  ReadMeter& meter = *m_meter;
  // Parsed by a child process: a file that crashes or hangs the parser only fails to open.
  // The answer carries each cell's text, and is read into some three times its size: a
  // quarter of the budget at most.
  XlsContents contents;
  XlsChildLimits limits;
  limits.cells = meter.Budget().bytes / sizeof(Sheet::StoredCell);
  limits.textBytes = meter.Budget().bytes;
  limits.answerBytes = std::min<std::uint64_t>(limits.answerBytes, meter.Budget().bytes / 4);
  const CancelCheck* cancel = meter.Cancel();
  if (cancel && *cancel) limits.cancelled = *cancel;
  if (!ReadXlsInChild(path, contents, error, limits)) {
    if (limits.cancelled && limits.cancelled()) {
      meter.SetCancelled();
      SetError(error, StopText(path, ""));
    }
    return false;
  }
  m_1904 = contents.uses1904;
  for (XlsSheet& read : contents.sheets) {
    if (!meter.Room(m_sheets) || !meter.Hold(sizeof(Sheet) + ReadMeter::StringBytes(read.name.size()))) {
      SetError(error, StopText(path, ""));
      return false;
    }
    std::unique_ptr<Sheet> sheet(new Sheet(this, std::move(read.name)));
    Sheet::Row* row = nullptr;
    int rowIndex = -1;
    for (XlsCell& cell : read.cells) {
      const bool text = cell.value.type == CellType::String || cell.value.type == CellType::Error;
      bool room = true;
      if (!row || cell.row != rowIndex) {
        room = meter.Hold(kMapNodeBytes + sizeof(std::pair<const int, Sheet::Row>));
        rowIndex = cell.row;
        row = &sheet->m_rows[rowIndex];
      }
      if (!room || !meter.Room(row->cells) ||
          (text && (!meter.Room(sheet->m_texts.bytes, cell.value.text.size()) ||
                    !meter.Room(sheet->m_texts.ends)))) {
        SetError(error, StopText(path, ""));
        return false;
      }
      sheet->SetValue(rowIndex, cell.col, cell.value);
    }
    read.cells = std::vector<XlsCell>();
    m_sheets.push_back(std::move(sheet));
  }
  return true;
}

// ---- The XML format -----------------------------------------------------------------------

namespace {
std::string_view Text(const char* value) { return value ? value : ""; }
}  // namespace

// The workbook part, named by the package's relationships ("" when there is none).
std::string Workbook::Package::FindWorkbookPart() {
  std::string found;
  bool root = false;
  const bool read = Elements("_rels/.rels", [&](int depth, std::string_view name, const char** atts) {
    if (depth == 1) root = name == "Relationships";
    if (depth != 2 || !root || name != "Relationship" || !found.empty()) return;
    if (Text(XmlAttr(atts, "Type")).ends_with("/officeDocument")) {
      const std::string_view target = Text(XmlAttr(atts, "Target"));
      if (Keep(target)) found = ResolveTarget("", std::string(target));
    }
  });
  return read ? found : std::string();
}

bool Workbook::Package::ReadIndex(Index& index) {
  if (workbookPart.empty()) return false;
  // The workbook part: its date system and its worksheets (name, relationship id) in order.
  std::vector<std::pair<std::string, std::string>> listed;
  bool root = false, inSheets = false, prSeen = false;
  int sheetsSeen = 0;
  if (!Elements(workbookPart, [&](int depth, std::string_view name, const char** atts) {
        if (depth == 1) root = name == "workbook";
        if (!root) return;
        if (depth == 2) {
          inSheets = name == "sheets" && sheetsSeen++ == 0;
          if (name == "workbookPr" && !prSeen) {
            prSeen = true;
            const std::string_view pr = Text(XmlAttr(atts, "date1904"));
            index.date1904 = pr == "1" || pr == "true";
          }
        } else if (depth == 3 && inSheets && name == "sheet") {
          const std::string_view sheetName = Text(XmlAttr(atts, "name")), id = Text(XmlAttr(atts, "id"));
          if (meter->Room(listed) && Keep(sheetName) && Keep(id)) listed.emplace_back(sheetName, id);
        }
      }))
    return false;

  // Targets of the workbook's relationships (none when they cannot be read).
  const std::string base = Folder(workbookPart);
  const std::string rels = RelsPart(workbookPart);
  root = false;
  if (Find(rels) && !Elements(rels, [&](int depth, std::string_view name, const char** atts) {
        if (depth == 1) root = name == "Relationships";
        if (depth != 2 || !root || name != "Relationship") return;
        const std::string_view type = Text(XmlAttr(atts, "Type")), target = Text(XmlAttr(atts, "Target")),
                               id = Text(XmlAttr(atts, "Id"));
        if (!meter->Hold(kMapNodeBytes + sizeof(*index.targets.begin())) || !Keep(type) || !Keep(id) ||
            !Keep(target))
          return;
        std::string part = ResolveTarget(base, std::string(target));
        if (type.ends_with("/sharedStrings")) sharedStringsPart = part;
        index.targets[std::string(id)] = {std::string(type), std::move(part)};
      })) {
    if (meter->Stopped()) return false;
    index.targets.clear();
    sharedStringsPart.clear();
  }
  // Worksheets, in the workbook's order (chart sheets and other kinds are left out).
  for (auto& [name, id] : listed) {
    auto t = index.targets.find(id);
    if (t == index.targets.end() || !t->second.first.ends_with("/worksheet")) continue;
    if (!meter->Room(index.sheets) || !Keep(t->second.second)) return false;
    index.sheets.emplace_back(std::move(name), t->second.second);
  }
  return !meter->Stopped();
}

bool Workbook::Package::ReadDateStyles(const std::string& part, std::vector<bool>& dateStyles) {
  // Custom number formats by id, and the number format of each cell format in order.
  std::map<int, bool> custom;
  std::vector<int> formats;
  bool root = false;
  int block = 0, numFmtsSeen = 0, cellXfsSeen = 0;  // block: 1 numFmts, 2 cellXfs
  const bool read = Elements(part, [&](int depth, std::string_view name, const char** atts) {
    if (depth == 1) root = name == "styleSheet";
    if (!root) return;
    if (depth == 2) {
      block = name == "numFmts" && numFmtsSeen++ == 0 ? 1 : name == "cellXfs" && cellXfsSeen++ == 0 ? 2 : 0;
    } else if (depth == 3 && block == 1 && name == "numFmt") {
      if (meter->Hold(kMapNodeBytes + sizeof(*custom.begin())))
        custom[std::atoi(Text(XmlAttr(atts, "numFmtId")).data())] =
            IsDateFormatCode(Text(XmlAttr(atts, "formatCode")));
    } else if (depth == 3 && block == 2 && name == "xf") {
      if (meter->Room(formats)) formats.push_back(std::atoi(Text(XmlAttr(atts, "numFmtId")).data()));
    }
  });
  if (!read || !meter->Room(dateStyles, formats.size())) return false;
  for (int id : formats) {
    auto c = custom.find(id);
    dateStyles.push_back(c != custom.end() ? c->second : IsBuiltinDateFormat(id));
  }
  return true;
}

bool Workbook::SheetNames(const fs::path& path, std::vector<std::string>& names,
                          std::string* error, const CancelCheck& cancelled) {
  names.clear();
  if (!EndsWithNoCase(path.string(), ".xlsx")) {
    std::unique_ptr<Workbook> book = Open(path, error, cancelled);
    if (!book) return false;
    for (auto& sheet : book->m_sheets) names.push_back(sheet->Name());
    return true;
  }
  std::uint64_t size = 0;
  const int fd = OpenWorkbookFile(path, error, size);
  if (fd < 0) return false;
  FdCloser closer{fd};
  // Only the index parts are read: the package relationships, then the workbook part and its
  // relationships, within the budget of the file's size.
  ReadMeter meter(WorkbookBudget(size), &cancelled);
  Package package;
  package.meter = &meter;
  Package::Index index;
  std::set<std::string> first{"_rels/.rels"};
  bool ok = package.Load(fd, &first, meter);
  if (ok) {
    package.workbookPart = package.FindWorkbookPart();
    std::set<std::string> second{package.workbookPart, RelsPart(package.workbookPart)};
    ok = !package.workbookPart.empty() && package.Load(fd, &second, meter) && package.ReadIndex(index);
  }
  if (!ok) {
    SetError(error, meter.Cancelled()    ? "工作簿 " + path.string() + " 的读取已取消"
                    : meter.OverBudget() ? OverBudgetText(path)
                                         : "文件 " + path.string() + " 不是可读的 Excel 工作簿（已损坏或不完整）");
    return false;
  }
  if (index.sheets.empty()) {
    SetError(error, "工作簿 " + path.string() + " 没有工作表");
    return false;
  }
  for (auto& [name, part] : index.sheets) names.push_back(name);
  return true;
}

bool Workbook::LoadXlsx(const fs::path& path, int fd, std::string* error, RowReader* rows) {
  m_format = Format::Xlsx;
  const std::string damaged =
      "文件 " + path.string() + " 不是可读的 Excel 工作簿（已损坏或不完整）";
  ReadMeter& meter = *m_meter;
  auto package = std::make_unique<Package>();
  package->readLimit = meter.Budget().bytes;
  package->meter = &meter;
  Package::Index index;
  if (!package->Load(fd, nullptr, meter) ||
      (package->workbookPart = package->FindWorkbookPart()).empty() ||
      !package->ReadIndex(index)) {
    SetError(error, StopText(path, damaged));
    return false;
  }
  m_1904 = index.date1904;
  m_package = std::move(package);
  Package& pkg = *m_package;

  // Shared strings, read as a stream: each item's text (its t element, or the t elements of
  // its runs, phonetic runs left out), held as they grow.
  if (!pkg.sharedStringsPart.empty()) {
    if (!LoadSharedStrings()) {
      m_package.reset();
      SetError(error, StopText(path, damaged));
      return false;
    }
    pkg.originalStrings = m_sharedStrings.size();
  }

  // Styles: which cell formats show dates (none when the part cannot be read).
  for (const auto& [id, target] : index.targets) {
    if (!target.first.ends_with("/styles")) continue;
    if (!pkg.ReadDateStyles(target.second, m_dateStyles)) {
      if (meter.Stopped()) {
        m_package.reset();
        SetError(error, StopText(path, damaged));
        return false;
      }
      m_dateStyles.clear();
    }
    break;
  }

  int handed = -1;
  if (rows) {
    std::vector<std::string> names;
    for (auto& [name, part] : index.sheets) names.push_back(name);
    handed = rows->ChooseSheet(names);
  }
  for (std::size_t i = 0; i < index.sheets.size(); ++i) {
    const auto& [name, part] = index.sheets[i];
    if (!meter.Room(m_sheets) ||
        !meter.Hold(sizeof(Sheet) + ReadMeter::StringBytes(name.size()) + ReadMeter::StringBytes(part.size()))) {
      m_package.reset();
      SetError(error, StopText(path, damaged));
      return false;
    }
    std::unique_ptr<Sheet> sheet(new Sheet(this, name));
    sheet->m_part = part;
    if (!LoadXlsxSheet(*sheet, part, int(i) == handed ? rows : nullptr)) {
      m_package.reset();
      SetError(error, StopText(path, damaged));
      return false;
    }
    m_sheets.push_back(std::move(sheet));
  }
  return true;
}

bool Workbook::LoadSharedStrings() {
  struct Parser {
    Workbook* book = nullptr;
    ReadMeter* meter = nullptr;
    XML_Parser xml = nullptr;
    bool inItem = false, inText = false, inPhonetic = false, bad = false;
    std::string text;
    void Stop() {
      bad = true;
      XML_StopParser(xml, XML_FALSE);
    }
  } parser;
  parser.book = this;
  parser.meter = m_meter.get();
  return ParseWithExpat(
      *m_meter, &parser, &parser.xml,
      [](void* data, const XML_Char* el, const XML_Char**) {
        Parser& p = *static_cast<Parser*>(data);
        const std::string_view name = XmlLocal(el);
        if (name == "si") {
          p.inItem = true;
          p.text.clear();
        } else if (p.inItem && name == "rPh") {
          p.inPhonetic = true;
        } else if (p.inItem && !p.inPhonetic && name == "t") {
          p.inText = true;
        }
      },
      [](void* data, const XML_Char* el) {
        Parser& p = *static_cast<Parser*>(data);
        const std::string_view name = XmlLocal(el);
        if (name == "t") {
          p.inText = false;
        } else if (name == "rPh") {
          p.inPhonetic = false;
        } else if (name == "si" && p.inItem) {
          p.inItem = false;
          // The item's text was held as it grew; the list's room is held here.
          if (!p.meter->Room(p.book->m_sharedStrings)) return p.Stop();
          p.book->m_sharedStrings.push_back(std::move(p.text));
          p.text = std::string();
        }
      },
      [](void* data, const XML_Char* s, int len) {
        Parser& p = *static_cast<Parser*>(data);
        if (!p.inText) return;
        if (!p.meter->Room(p.text, std::size_t(len))) return p.Stop();
        p.text.append(s, static_cast<std::size_t>(len));
      },
      parser.bad,
      [&](auto& sink) { return m_package->Stream(m_package->sharedStringsPart, sink); });
}

// A worksheet's cells and merged ranges, read from its part as a stream of XML events, so that
// a large sheet costs its cells and no document tree.
bool Workbook::LoadXlsxSheet(Sheet& sheet, const std::string& part, RowReader* rows) {
  struct Parser {
    Parser(Workbook* b, Sheet* s, RowReader* r) : book(b), meter(b->m_meter.get()), sheet(s), reader(r) {}
    Workbook* book;
    ReadMeter* meter;
    Sheet* sheet;
    RowReader* reader;             // takes the rows instead of the sheet, when set
    Sheet::Row handed;             // the row being read for the reader
    std::vector<RowCell> handedCells;
    XML_Parser xml = nullptr;
    bool bad = false;
    bool inSheetData = false;
    Sheet::Row* row = nullptr;
    std::size_t lastRowCells = 0;
    int rowIndex = -1, nextRow = 0, nextCol = 0;
    // The cell being read.
    bool inCell = false, hasV = false, hasF = false, sharedF = false, inIs = false, inRph = false;
    int cellCol = 0, style = -1;
    // The cell's t attribute: s, inlineStr, str, b, e, or any other (a number).
    enum class Type : char { Other, Shared, Inline, Str, Bool, Error } type = Type::Other;
    std::string v, f, inlineText;
    std::string* capture = nullptr;

    static std::string_view Local(const XML_Char* name) { return XmlLocal(name); }
    static bool Prefixed(std::string_view n, std::string_view name) { return XmlPrefixed(n, name); }
    static const XML_Char* Attr(const XML_Char** atts, std::string_view name) { return XmlAttr(atts, name); }
    // A cell's r, s and t attributes, as Attr finds them, in one pass.
    static void CellAttrs(const XML_Char** atts, const XML_Char* found[3]) {
      static constexpr std::string_view kNames[3] = {"r", "s", "t"};
      const XML_Char* prefixed[3] = {nullptr, nullptr, nullptr};
      found[0] = found[1] = found[2] = nullptr;
      for (int i = 0; atts[i]; i += 2) {
        const XML_Char* n = atts[i];
        if (n[0] && !n[1]) {
          for (int k = 0; k < 3; ++k)
            if (n[0] == kNames[k][0] && !found[k]) found[k] = atts[i + 1];
          continue;
        }
        for (int k = 0; k < 3; ++k)
          if (!prefixed[k] && Prefixed(n, kNames[k])) prefixed[k] = atts[i + 1];
      }
      for (int k = 0; k < 3; ++k)
        if (!found[k]) found[k] = prefixed[k];
    }
    static Type TypeOf(const XML_Char* t) {
      if (!t) return Type::Other;
      const std::string_view text = t;
      if (text == "s") return Type::Shared;
      if (text == "inlineStr") return Type::Inline;
      if (text == "str") return Type::Str;
      if (text == "b") return Type::Bool;
      if (text == "e") return Type::Error;
      return Type::Other;
    }
    void Fail() {
      bad = true;
      if (xml) XML_StopParser(xml, XML_FALSE);
    }
    // The answer of a charge to the read's budget (meter->Room, meter->Hold): false (the read
    // then fails) past it.
    bool Held(bool charged) {
      if (!charged) Fail();
      return charged;
    }
    void Start(const XML_Char* el, const XML_Char** atts) {
      if (bad) return;
      // A cell and its value or inline text, the bulk of a sheet, without a prefix.
      if (el[0] == 'c' && !el[1] && row) return StartCell(atts);
      if (el[0] == 'v' && !el[1] && inCell && !inIs) {
        hasV = true;
        capture = &v;
        return;
      }
      if (el[0] == 't' && !el[1] && inIs && !inRph) {
        capture = &inlineText;
        return;
      }
      std::string_view name = Local(el);
      if (name == "sheetData") {
        inSheetData = true;
      } else if (inSheetData && name == "row") {
        const XML_Char* r = Attr(atts, "r");
        int index = nextRow;
        if (r) {
          double number = 0;
          if (!ParseDouble(r, number) || number != std::floor(number)) return Fail();
          index = number >= 1 && number <= 1048576 ? static_cast<int>(number) - 1 : -1;
        }
        if (index < 0 || index >= 1048576) return Fail();
        rowIndex = index;
        nextRow = index + 1;
        nextCol = 0;
        if (reader) {
          // The reader keeps what each row gives it: a row handed over is held as a cell.
          if (!Held(meter->Hold(sizeof(Sheet::StoredCell)))) return;
          handed.cells.clear();
          handed.attributes.clear();
          row = &handed;
        } else {
          if (!Held(meter->Hold(kMapNodeBytes + sizeof(std::pair<const int, Sheet::Row>)))) return;
          row = &sheet->m_rows.emplace_hint(sheet->m_rows.end(), index, Sheet::Row{})->second;
        }
        for (int i = 0; atts[i]; i += 2) {
          std::string_view n = atts[i];
          if (n == "r" || n == "spans") continue;
          if (!Held(meter->Room(row->attributes)) ||
              !Held(meter->Hold(ReadMeter::StringBytes(n.size()) + ReadMeter::StringBytes(std::strlen(atts[i + 1])))))
            return;
          row->attributes.emplace_back(atts[i], atts[i + 1]);
        }
      } else if (row && name == "c") {
        StartCell(atts);
      } else if (inCell && !inIs && name == "v") {
        hasV = true;
        capture = &v;
      } else if (inCell && !inIs && name == "f") {
        hasF = true;
        sharedF = Attr(atts, "t") != nullptr;
        capture = &f;
      } else if (inCell && name == "is") {
        inIs = true;
      } else if (inIs && name == "rPh") {
        inRph = true;
      } else if (inIs && !inRph && name == "t") {
        capture = &inlineText;
      } else if (reader && !inSheetData && name == "dimension") {
        // "A1:Z86401" or a single cell: its last row.
        const XML_Char* refText = Attr(atts, "ref");
        std::string_view ref = refText ? refText : "";
        const std::size_t colon = ref.find(':');
        int lastRow = 0, lastCol = 0;
        if (ParseCellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), lastRow, lastCol))
          reader->Dimension(lastRow);
      } else if (name == "mergeCell") {
        const XML_Char* refText = Attr(atts, "ref");
        std::string_view ref = refText ? refText : "";
        std::size_t colon = ref.find(':');
        MergeRange range;
        if (colon != std::string_view::npos &&
            ParseCellRef(ref.substr(0, colon), range.firstRow, range.firstCol) &&
            ParseCellRef(ref.substr(colon + 1), range.lastRow, range.lastCol)) {
          if (!Held(meter->Room(sheet->m_merges))) return;
          sheet->m_merges.push_back(range);
        }
      }
    }
    void StartCell(const XML_Char** atts) {
      const XML_Char* found[3];
      CellAttrs(atts, found);
      int cr = rowIndex, cc = nextCol;
      if (const XML_Char* ref = found[0])
        if (!ParseCellRef(ref, cr, cc) || cr != rowIndex) return Fail();
      nextCol = cc + 1;
      inCell = true;
      cellCol = cc;
      const XML_Char* s = found[1];
      style = s ? std::atoi(s) : -1;
      type = TypeOf(found[2]);
      hasV = hasF = sharedF = inIs = inRph = false;
      v.clear();
      f.clear();
      inlineText.clear();
    }
    void End(const XML_Char* el) {
      capture = nullptr;
      // A cell's end and its value's or inline text's, without a prefix.
      if ((el[0] == 'v' || el[0] == 't') && !el[1]) return;
      if (el[0] == 'c' && !el[1]) {
        if (inCell) {
          inCell = false;
          EndCell();
        }
        return;
      }
      std::string_view name = Local(el);
      if (name == "sheetData") {
        inSheetData = false;
      } else if (name == "row" && row) {
        if (!row->cells.empty()) lastRowCells = row->cells.size();
        if (reader && !row->cells.empty()) {
          handedCells.clear();
          if (!Held(meter->Room(handedCells, row->cells.size()))) return;
          for (const Sheet::StoredCell& c : row->cells) {
            RowCell cell;
            cell.col = c.col;
            cell.view.type = c.type;
            cell.view.number = c.number;
            cell.view.isDate = c.isDate;
            if (c.type == CellType::String || c.type == CellType::Error) cell.view.text = sheet->TextOf(c);
            handedCells.push_back(cell);
          }
          if (!reader->Row(*book, rowIndex, handedCells)) {
            row = nullptr;
            return Fail();
          }
          // The row's own texts and formulas went with it.
          sheet->m_texts.clear();
          sheet->m_formulas.clear();
        }
        row = nullptr;
      } else if (name == "rPh") {
        inRph = false;
      } else if (name == "is") {
        inIs = false;
      } else if (name == "c" && inCell) {
        inCell = false;
        EndCell();
      }
    }
    void EndCell() {
      Sheet::StoredCell cell;
      cell.col = cellCol;
      cell.style = style;
      std::string_view value = v;
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
      bool text = false;
      if (hasF && value.empty() && type != Type::Inline) {
        // A formula whose value was never calculated (as some writers leave it): no value.
      } else if (type == Type::Shared) {
        double number = -1;
        if (!hasV || !ParseDouble(v, number) || number < 0 ||
            number >= static_cast<double>(book->m_sharedStrings.size()) ||
            static_cast<int>(number) != number)
          return Fail();
        cell.type = CellType::String;
        cell.text = static_cast<int>(number);
        cell.shared = true;
      } else if (type == Type::Inline) {
        text = true;
        cell.type = CellType::String;
      } else if (type == Type::Str) {
        text = true;
        cell.type = CellType::String;
      } else if (type == Type::Bool) {
        cell.type = CellType::Boolean;
        cell.number = value == "1" ? 1.0 : 0.0;
      } else if (type == Type::Error) {
        text = true;
        cell.type = CellType::Error;
      } else if (hasV) {
        double number = 0;
        if (!ParseDouble(v, number)) return Fail();
        cell.type = CellType::Number;
        cell.number = number;
        cell.isDate = book->IsDateStyle(style);
      }
      const bool formula = hasF && !sharedF && !f.empty();
      if (cell.type == CellType::Empty && cell.style < 0 && !formula) return;
      const std::string& textOf = type == Type::Inline ? inlineText : v;
      if (formula && (!Held(meter->Room(sheet->m_formulas)) || !Held(meter->Hold(ReadMeter::StringBytes(f.size()))))) return;
      if (text && (!Held(meter->Room(sheet->m_texts.bytes, textOf.size())) || !Held(meter->Room(sheet->m_texts.ends)))) return;
      // Rows of a sheet mostly hold as many cells as the one before: room for them at once
      // when the first comes.
      const std::size_t room = row->cells.empty() ? std::max<std::size_t>(lastRowCells, 1) : 1;
      if (!Held(meter->Room(row->cells, room))) return;
      if (row->cells.capacity() < room) row->cells.reserve(room);
      // The reader keeps what each row gives it: a cell handed over is held as kept.
      if (reader && !Held(meter->Hold(sizeof(Sheet::StoredCell) + textOf.size() * text))) return;
      if (formula) {
        cell.formula = static_cast<int>(sheet->m_formulas.size());
        sheet->m_formulas.push_back({f, type == Type::Str ? "str" : ""});
      }
      Sheet::StoredCell& slot = Sheet::Slot(*row, cellCol);
      slot = cell;
      if (text) sheet->SetCellText(slot, cell.type, textOf);
    }
  };

  // Expat over what source hands over (by default the whole part as a stream).
  auto runExpat = [&](Parser& parser, auto&& source) {
    return ParseWithExpat(
        *m_meter, &parser, &parser.xml,
        [](void* data, const XML_Char* el, const XML_Char** atts) {
          static_cast<Parser*>(data)->Start(el, atts);
        },
        [](void* data, const XML_Char* el) { static_cast<Parser*>(data)->End(el); },
        [](void* data, const XML_Char* s, int len) {
          Parser* p = static_cast<Parser*>(data);
          if (p->capture && p->Held(p->meter->Room(*p->capture, std::size_t(len))))
            p->capture->append(s, static_cast<std::size_t>(len));
        },
        parser.bad, source);
  };

  // The cells of a sheet are the bulk of it: the sheetData element is read by a small scanner
  // of its own (elements, attributes, text and the predefined and numeric entities), the rest
  // of the part by expat, all as the part is unpacked. Anything the scanner does not expect
  // (comments, CDATA, unknown entities, unbalanced tags) hands the whole part to expat instead.
  ReadMeter& meter = *m_meter;
  // What the sheet's read leaves held from here on: its cells, texts and what a reader took.
  const std::uint64_t heldBefore = meter.Held();
  bool ok = false, scanned = false;
  if (m_package->Fits(part)) {
    Parser parser(this, &sheet, rows);
    std::string buffer;  // unpacked bytes not yet read
    enum class Phase { Head, Body, Tail } phase = Phase::Head;
    std::size_t from = 0;
    std::string name;
    ScanState open;
    bool refused = false;  // the scanner cannot read this part
    ok = runExpat(parser, [&](auto& sink) {
      // Reads what buffer holds so far (all: the part has ended).
      auto advance = [&](bool all) {
        if (phase == Phase::Head) {
          std::size_t bodyStart = 0;
          const int found = FindSheetDataStart(buffer, from, all, bodyStart, name);
          if (found < 0) refused = true;
          if (found <= 0) return !refused;
          if (!sink(buffer.data(), bodyStart)) return false;
          buffer.erase(0, bodyStart);
          parser.inSheetData = true;
          phase = Phase::Body;
        }
        if (phase == Phase::Body) {
          // Pieces end before a '<', so that no tag or text is cut.
          const std::size_t lt = all ? buffer.size() : buffer.rfind('<');
          if (lt == std::string::npos || lt == 0) {
            if (all) refused = true;
            return !all;
          }
          std::size_t endAt = std::string_view::npos;
          // Each element goes through the read's meter (its budget, nesting and cancel check).
          const bool read = ScanElements(
              std::string_view(buffer).substr(0, lt), meter, open, name, &endAt,
              [&](const char* el, const char** atts) {
                if (!meter.Enter()) return parser.Fail();
                parser.Start(el, atts);
              },
              [&](const char* el) {
                meter.Leave();
                parser.End(el);
              },
              [&](std::string_view text) {
                if (parser.capture && parser.Held(meter.Room(*parser.capture, text.size())))
                  parser.capture->append(text);
              },
              [&] { return parser.bad; });
          if (parser.bad || meter.Stopped()) return false;
          if (!read || (all && endAt == std::string_view::npos)) {
            refused = true;
            return false;
          }
          if (endAt == std::string_view::npos) {
            buffer.erase(0, lt);
            return true;
          }
          parser.inSheetData = false;
          scanned = true;
          buffer.erase(0, endAt);
          phase = Phase::Tail;
        }
        const bool fed = sink(buffer.data(), buffer.size());
        buffer.clear();
        return fed;
      };
      return m_package->Stream(part,
                               [&](const char* data, std::size_t size) {
                                 if (!meter.Room(buffer, size)) return false;
                                 buffer.append(data, size);
                                 return advance(false);
                               }) &&
             advance(true);
    });
    if (parser.bad || meter.Stopped()) return false;
    if (refused) scanned = false;
    // The scratch of the scan is freed with this block.
    meter.Free(buffer.capacity() + open.names.capacity() + open.decoded.capacity() +
               open.storage.capacity() +
               sizeof(std::size_t) * (open.starts.capacity() + open.offsets.capacity()) +
               sizeof(const char*) * open.atts.capacity());
  }
  if (!scanned) {
    // Read again by expat from the start: what the scanner held is given back.
    sheet.m_rows.clear();
    sheet.m_merges.clear();
    sheet.m_texts.clear();
    sheet.m_formulas.clear();
    meter.Free(meter.Held() - std::min(meter.Held(), heldBefore));
    if (rows) rows->Restart();
    Parser parser(this, &sheet, rows);
    ok = runExpat(parser, [&](auto& sink) { return m_package->Stream(part, sink); });
  }
  for (auto& [index, row] : sheet.m_rows) row.cells.shrink_to_fit();
  return ok;
}

int Workbook::AddSharedString(const std::string& text) {
  auto it = m_package->addedStrings.find(text);
  if (it != m_package->addedStrings.end()) return it->second;
  int index = static_cast<int>(m_sharedStrings.size());
  m_sharedStrings.push_back(text);
  m_package->addedStrings.emplace(text, index);
  return index;
}

Sheet* Workbook::AddSheet(std::string_view name) {
  if (ReadOnly() || !m_package || !ValidSheetName(name)) return nullptr;
  for (auto& s : m_sheets)
    if (SameNoCase(s->Name(), name)) return nullptr;
  std::set<std::string> used;
  for (const Package::Part& p : m_package->parts) used.insert(p.name);
  std::string part;
  for (int n = 1;; ++n) {
    part = Folder(m_package->workbookPart) + "worksheets/sheet" + std::to_string(n) + ".xml";
    if (!used.count(part)) break;
  }
  m_package->Set(part, kSheetSkeleton);
  std::unique_ptr<Sheet> sheet(new Sheet(this, std::string(name)));
  sheet->m_part = part;
  sheet->m_dirty = true;
  m_sheets.push_back(std::move(sheet));
  m_package->sheetsAdded = true;
  return m_sheets.back().get();
}

// The sheet's part with its cells, dimension and merged ranges written from the model; the
// rest of the part (columns, views, page set-up...) stays as it was.
std::string Workbook::SheetXml(Sheet& sheet) {
  pugi::xml_document doc;
  std::string bytes;
  if (!m_package->Read(sheet.m_part, bytes) ||
      !doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full, pugi::encoding_utf8))
    doc.load_string(kSheetSkeleton);
  pugi::xml_node ws = Child(doc, "worksheet");
  std::string ns;  // the prefix the part uses for its elements
  {
    std::string_view n = ws.name();
    std::size_t colon = n.find(':');
    if (colon != std::string_view::npos) ns = std::string(n.substr(0, colon + 1));
  }
  auto name = [&](const char* local) { return ns + local; };

  pugi::xml_node data = Child(ws, "sheetData");
  if (!data) data = ws.append_child(name("sheetData").c_str());
  while (data.first_child()) data.remove_child(data.first_child());
  int minRow = -1, maxRow = -1, minCol = -1, maxCol = -1;
  for (auto& [r, row] : sheet.m_rows) {
    if (row.cells.empty() && row.attributes.empty()) continue;
    pugi::xml_node rowNode = data.append_child(name("row").c_str());
    rowNode.append_attribute("r") = r + 1;
    for (auto& [n, v] : row.attributes) rowNode.append_attribute(n.c_str()) = v.c_str();
    for (Sheet::StoredCell& cell : row.cells) {
      const int c = cell.col;
      pugi::xml_node cn = rowNode.append_child(name("c").c_str());
      cn.append_attribute("r") = CellRef(r, c).c_str();
      if (cell.style >= 0) cn.append_attribute("s") = cell.style;
      if (minRow < 0 || r < minRow) minRow = r;
      maxRow = std::max(maxRow, r);
      if (minCol < 0 || c < minCol) minCol = c;
      maxCol = std::max(maxCol, c);
      const std::string text(sheet.TextOf(cell));
      if (cell.formula >= 0 && std::size_t(cell.formula) < sheet.m_formulas.size()) {
        const Sheet::Formula& formula = sheet.m_formulas[std::size_t(cell.formula)];
        if (!formula.resultType.empty()) cn.append_attribute("t") = formula.resultType.c_str();
        else if (cell.type == CellType::Boolean) cn.append_attribute("t") = "b";
        else if (cell.type == CellType::Error) cn.append_attribute("t") = "e";
        cn.append_child(name("f").c_str()).text() = formula.text.c_str();
        if (cell.type == CellType::String || cell.type == CellType::Error)
          cn.append_child(name("v").c_str()).text() = text.c_str();
        else if (cell.type != CellType::Empty)
          cn.append_child(name("v").c_str()).text() = NumberText(cell.number).c_str();
        continue;
      }
      switch (cell.type) {
        case CellType::Empty:
          break;
        case CellType::Number:
          cn.append_child(name("v").c_str()).text() = NumberText(cell.number).c_str();
          break;
        case CellType::String: {
          int index = cell.shared ? cell.text : AddSharedString(text);
          cell.text = index;
          cell.shared = true;
          cn.append_attribute("t") = "s";
          cn.append_child(name("v").c_str()).text() = index;
          break;
        }
        case CellType::Boolean:
          cn.append_attribute("t") = "b";
          cn.append_child(name("v").c_str()).text() = cell.number != 0 ? "1" : "0";
          break;
        case CellType::Error:
          cn.append_attribute("t") = "e";
          cn.append_child(name("v").c_str()).text() = text.c_str();
          break;
      }
    }
  }

  // The used range.
  std::string ref = minRow < 0 ? "A1"
                               : (minRow == maxRow && minCol == maxCol
                                      ? CellRef(minRow, minCol)
                                      : CellRef(minRow, minCol) + ":" + CellRef(maxRow, maxCol));
  pugi::xml_node dim = Child(ws, "dimension");
  if (!dim) dim = ws.prepend_child(name("dimension").c_str());
  if (pugi::xml_attribute a = dim.attribute("ref"))
    a.set_value(ref.c_str());
  else
    dim.append_attribute("ref") = ref.c_str();

  // Merged ranges, in their place in the element order of a worksheet.
  pugi::xml_node merges = Child(ws, "mergeCells");
  if (sheet.m_merges.empty()) {
    if (merges) ws.remove_child(merges);
  } else {
    if (!merges) {
      pugi::xml_node after = data;
      for (const char* prior : {"sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios",
                                "autoFilter", "sortState", "dataConsolidate", "customSheetViews"})
        if (pugi::xml_node p = Child(ws, prior)) after = p;
      merges = ws.insert_child_after(name("mergeCells").c_str(), after);
    }
    while (merges.first_child()) merges.remove_child(merges.first_child());
    merges.remove_attribute("count");
    merges.append_attribute("count") = static_cast<unsigned>(sheet.m_merges.size());
    for (const MergeRange& m : sheet.m_merges)
      merges.append_child(name("mergeCell").c_str()).append_attribute("ref") =
          (CellRef(m.firstRow, m.firstCol) + ":" + CellRef(m.lastRow, m.lastCol)).c_str();
  }
  return ToXml(doc);
}

namespace {

// The zip writer's output: the descriptor of the replacement's new file (its opaque), never a
// name; the other file functions are the library's own, on the stream opened here.
voidpf OpenSavingDescriptor(voidpf opaque, const void*, int) {
  const int fd = ::dup(*static_cast<const int*>(opaque));
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, "wb");
  if (!stream) ::close(fd);
  return stream;
}

}  // namespace

bool Workbook::Save(const fs::path& path, std::string* error) {
  if (ReadOnly() || !m_package) {
    SetError(error, "只能保存 .xlsx 格式的工作簿");
    return false;
  }
  Package& pkg = *m_package;
  std::vector<std::pair<std::string, std::string>> changed;  // parts to replace
  bool anySheetChanged = false;
  for (auto& sheet : m_sheets)
    if (sheet->m_dirty) {
      changed.emplace_back(sheet->m_part, SheetXml(*sheet));
      anySheetChanged = true;
    }

  auto load = [&](const std::string& part, pugi::xml_document& doc) {
    std::string bytes;
    return pkg.Read(part, bytes) &&
           doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_full, pugi::encoding_utf8);
  };
  std::vector<std::string> removed;
  pugi::xml_document types, wb, wbRels;
  bool typesChanged = false, wbChanged = false, relsChanged = false;
  const std::string relsPart = RelsPart(pkg.workbookPart);
  if (!load("[Content_Types].xml", types) || !load(pkg.workbookPart, wb)) {
    SetError(error, "工作簿的文件包不完整，无法保存");
    return false;
  }
  if (!load(relsPart, wbRels)) {
    wbRels.load_string(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
    relsChanged = true;
  }
  pugi::xml_node relRoot = Child(wbRels, "Relationships");
  auto newRelId = [&]() {
    std::set<std::string> ids;
    ForChildren(relRoot, "Relationship",
                [&](pugi::xml_node r) { ids.insert(Attribute(r, "Id").as_string()); });
    for (int n = 1;; ++n)
      if (!ids.count("rId" + std::to_string(n))) return "rId" + std::to_string(n);
  };
  auto addOverride = [&](const std::string& part, const char* type) {
    pugi::xml_node root = Child(types, "Types");
    pugi::xml_node o = root.append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type;
    typesChanged = true;
  };
  auto relTarget = [&](const std::string& part) {
    std::string base = Folder(pkg.workbookPart);
    return part.starts_with(base) ? part.substr(base.size()) : "/" + part;
  };

  // The calculation chain lists formula cells by position; after an edit Excel rebuilds it.
  if (anySheetChanged) {
    ForChildren(relRoot, "Relationship", [&](pugi::xml_node r) {
      if (std::string(Attribute(r, "Type").as_string()).ends_with("/calcChain"))
        removed.push_back(ResolveTarget(Folder(pkg.workbookPart), Attribute(r, "Target").as_string()));
    });
    for (const std::string& part : removed) {
      for (pugi::xml_node r = relRoot.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (ResolveTarget(Folder(pkg.workbookPart), Attribute(r, "Target").as_string()) == part) {
          relRoot.remove_child(r);
          relsChanged = true;
        }
        r = next;
      }
      pugi::xml_node root = Child(types, "Types");
      for (pugi::xml_node o = root.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        if (std::string(Attribute(o, "PartName").as_string()) == "/" + part) {
          root.remove_child(o);
          typesChanged = true;
        }
        o = next;
      }
    }
  }

  // New sheets: the workbook lists them, its relationships and the content types name them.
  if (pkg.sheetsAdded) {
    pugi::xml_node workbook = Child(wb, "workbook");
    pugi::xml_node sheets = Child(workbook, "sheets");
    std::set<std::string> listed;
    unsigned maxId = 0;
    ForChildren(sheets, "sheet", [&](pugi::xml_node s) {
      listed.insert(Attribute(s, "name").as_string());
      maxId = std::max(maxId, Attribute(s, "sheetId").as_uint());
    });
    std::string prefix;
    {
      std::string_view n = sheets.name();
      std::size_t colon = n.find(':');
      if (colon != std::string_view::npos) prefix = std::string(n.substr(0, colon + 1));
    }
    for (auto& sheet : m_sheets) {
      if (listed.count(sheet->Name())) continue;
      std::string id = newRelId();
      pugi::xml_node rel = relRoot.append_child("Relationship");
      rel.append_attribute("Id") = id.c_str();
      rel.append_attribute("Type") = kRelWorksheet;
      rel.append_attribute("Target") = relTarget(sheet->m_part).c_str();
      pugi::xml_node s = sheets.append_child((prefix + "sheet").c_str());
      s.append_attribute("name") = sheet->Name().c_str();
      s.append_attribute("sheetId") = ++maxId;
      if (!workbook.attribute("xmlns:r"))
        workbook.append_attribute("xmlns:r") =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
      s.append_attribute("r:id") = id.c_str();
      addOverride(sheet->m_part, kTypeWorksheet);
      relsChanged = wbChanged = true;
    }
    pkg.sheetsAdded = false;
  }

  // Texts written since the workbook was read join the shared strings.
  if (m_sharedStrings.size() > pkg.originalStrings) {
    pugi::xml_document sst;
    if (pkg.sharedStringsPart.empty()) {
      pkg.sharedStringsPart = Folder(pkg.workbookPart) + "sharedStrings.xml";
      sst.load_string(
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
      pugi::xml_node rel = relRoot.append_child("Relationship");
      rel.append_attribute("Id") = newRelId().c_str();
      rel.append_attribute("Type") = kRelSharedStrings;
      rel.append_attribute("Target") = relTarget(pkg.sharedStringsPart).c_str();
      addOverride(pkg.sharedStringsPart, kTypeSharedStrings);
      relsChanged = true;
    } else if (!load(pkg.sharedStringsPart, sst)) {
      SetError(error, "无法读取工作簿的共享字符串，无法保存");
      return false;
    }
    pugi::xml_node root = Child(sst, "sst");
    std::string prefix;
    {
      std::string_view n = root.name();
      std::size_t colon = n.find(':');
      if (colon != std::string_view::npos) prefix = std::string(n.substr(0, colon + 1));
    }
    for (std::size_t i = pkg.originalStrings; i < m_sharedStrings.size(); ++i) {
      pugi::xml_node t = root.append_child((prefix + "si").c_str()).append_child((prefix + "t").c_str());
      const std::string& text = m_sharedStrings[i];
      if (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                            std::isspace(static_cast<unsigned char>(text.back()))))
        t.append_attribute("xml:space") = "preserve";
      t.text() = text.c_str();
    }
    root.remove_attribute("uniqueCount");
    root.append_attribute("uniqueCount") = static_cast<unsigned>(m_sharedStrings.size());
    root.remove_attribute("count");
    changed.emplace_back(pkg.sharedStringsPart, ToXml(sst));
    pkg.originalStrings = m_sharedStrings.size();
    pkg.addedStrings.clear();
  }
  if (typesChanged) changed.emplace_back("[Content_Types].xml", ToXml(types));
  if (wbChanged) changed.emplace_back(pkg.workbookPart, ToXml(wb));
  if (relsChanged) changed.emplace_back(relsPart, ToXml(wbRels));

  for (auto& [part, bytes] : changed) pkg.Set(part, std::move(bytes));
  for (const std::string& part : removed) pkg.Remove(part);
  for (auto& sheet : m_sheets) sheet->m_dirty = false;

  // Written into the replacement's new file beside the target (the one the user's own link
  // names), which is renamed over it once complete and keeps its permissions.
  tarvex::os::FileReplacement out;
  if (!out.Open(path.string())) {
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(errno));
    return false;
  }
  int outFd = out.Fd();
  zlib_filefunc64_def io{};
  fill_fopen64_filefunc(&io);
  io.zopen64_file = OpenSavingDescriptor;
  io.opaque = &outFd;
  errno = 0;
  zipFile zip = zipOpen2_64(out.Target().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip) {
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(errno));
    return false;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  zip_fileinfo info{};
  info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
  bool ok = true;
  errno = 0;
  for (const Package::Part& part : pkg.parts) {
    const std::string& bytes = part.bytes;
    const int zip64 = part.size >= 0xffffffffull ? 1 : 0;
    // A part as read is copied in its compressed form.
    ok = zipOpenNewFileInZip2_64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 part.raw ? part.method : Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                 part.raw ? 1 : 0, zip64) == ZIP_OK &&
         (bytes.empty() ||
          zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK) &&
         (part.raw ? zipCloseFileInZipRaw64(zip, part.size, part.crc)
                   : zipCloseFileInZip(zip)) == ZIP_OK;
    if (!ok) break;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  int cause = ok ? 0 : errno;
  if (ok) {
    ok = out.Commit();
    if (!ok) cause = errno;
  }
  if (!ok) {
    out.Abandon();
    SetError(error, "无法写入工作簿文件 " + path.string() + "：" + tarvex::os::ErrorText(cause));
    return false;
  }
  return true;
}

}  // namespace tarvex::excel
