#pragma once
// Reading the XML parts of a workbook package within the read's budget: expat with its memory
// charged to the read's meter, and a small scanner of its own for the bulk of a worksheet (its
// cells), with the helpers both share. Internal to platform/excel.
#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/excel/ReadMeter.h"

namespace tarvex::excel {

// Pieces of XML handed to expat at a time.
constexpr std::size_t kFeedBytes = 1 << 20;

// Expat's own memory (its buffers, the tags it holds open, the attributes of a tag, entity
// expansions) is charged to the meter of the parse running on this thread: each block carries
// its size in a header, so that what is freed is given back. The meter is set while an object
// of this class lives.
class ChargedParserMemory {
 public:
  explicit ChargedParserMemory(ReadMeter* meter);
  ~ChargedParserMemory();
  ChargedParserMemory(const ChargedParserMemory&) = delete;
  ChargedParserMemory& operator=(const ChargedParserMemory&) = delete;
  // The memory functions for XML_ParserCreate_MM.
  static const XML_Memory_Handling_Suite& Suite();

 private:
  ReadMeter* m_previous;
};

// Element and attribute names are compared without their namespace prefix ("x:row" is "row").
std::string_view XmlLocal(std::string_view name);
bool XmlPrefixed(std::string_view n, std::string_view name);
// The attribute named name, else the first whose local name (after a prefix) is name; null
// when there is none.
const char* XmlAttr(const char** atts, std::string_view name);
// An attribute's value as found by XmlAttr, "" for none.
inline std::string_view AttrText(const char* value) { return value ? value : ""; }

// A number as a cell's value writes it (spaces around it and a leading '+' allowed).
bool ParseDouble(std::string_view text, double& value);
// The spaces ParseDouble allows around a number: those of std::isspace in the C locale (a
// UTF-8 locale has no others below 0x80 and none among the bytes of longer characters),
// tested in line.
inline bool NumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// text without the spaces around it.
inline std::string_view TrimNumberSpace(std::string_view text) {
  while (!text.empty() && NumberSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && NumberSpace(text.back())) text.remove_suffix(1);
  return text;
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
  const ChargedParserMemory charged(&meter);
  XML_Parser xml = XML_ParserCreate_MM("UTF-8", &ChargedParserMemory::Suite(), nullptr);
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

// Reads the body in what buffer holds (scan(xml, rest): rest, how much it read) while inBody();
// once the body has ended, what follows it goes to sink(data, size) and buffer is emptied.
template <class InBody, class Scan, class Sink>
bool ReadBufferedBody(std::string& buffer, InBody&& inBody, Scan&& scan, Sink&& sink) {
  if (inBody()) {
    std::size_t rest = 0;
    if (!scan(std::string_view(buffer), rest)) return false;
    buffer.erase(0, rest);
    if (inBody()) return true;
  }
  const bool fed = sink(buffer.data(), buffer.size());
  buffer.clear();
  return fed;
}

// The body of a part read in pieces, read where each unpacked piece lies: only a tag or text cut
// at a piece's end waits in buffer, joined there with the start of the next piece. inBody()
// says whether the body is still being read; room(n) whether buffer may grow by n bytes;
// joined() reads what buffer holds once the piece's first tag is joined to it; scan(xml, rest)
// reads the body in xml up to a cut at its end (rest: how much it read); sink(data, size) takes
// what follows the body.
template <class InBody, class Room, class Joined, class Scan, class Sink>
bool ReadBodyPiece(std::string& buffer, std::string_view xml, InBody&& inBody, Room&& room, Joined&& joined,
                   Scan&& scan, Sink&& sink) {
  if (!buffer.empty()) {
    const std::size_t lt = xml.find('<');
    const std::size_t head = lt == std::string_view::npos ? xml.size() : lt;
    if (!room(head)) return false;
    buffer.append(xml.data(), head);
    if (lt == std::string_view::npos) return true;
    if (!joined()) return false;
    xml.remove_prefix(lt);
    if (!inBody()) return sink(xml.data(), xml.size());
  }
  std::size_t rest = 0;
  if (!scan(xml, rest)) return false;
  xml.remove_prefix(rest);
  if (!inBody()) return sink(xml.data(), xml.size());
  if (!room(xml.size())) return false;
  buffer.assign(xml);
  return true;
}

// The end ('>') of the start tag that opens at xml[open] ('<'): quoted attribute values may
// hold '>'. npos when xml ends first.
std::size_t StartTagEnd(std::string_view xml, std::size_t open);

// Where the content of a worksheet part's sheetData element starts, in the first bytes of the
// part (xml; more may follow unless all is set): 1 with bodyStart just after the start tag and
// the element's name as written, 0 while the start tag has not come whole, -1 when the part has
// no sheetData element with content. from is where the search for the name begins, moved on
// while the answer is 0 to where the next search (with more bytes) needs to begin.
int FindSheetDataStart(std::string_view xml, std::size_t& from, bool all,
                       std::size_t& bodyStart, std::string& name);

// Appends text with its entities decoded and its line ends made "\n", as an XML parser gives
// it; false for an entity that is not predefined or numeric, or a '<'.
bool DecodeText(std::string_view text, std::string& out, bool attribute);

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

// Whether two names are the same, compared in line (the names of a sheet are a letter or a few).
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Where c is next in text from from, npos for nowhere: the runs between the marks of a sheet are
// a few characters, which a loop in line finds sooner than a library call.
inline std::size_t FindShort(std::string_view text, char c, std::size_t from) {
  const std::size_t near = std::min(text.size(), from + 32);
  for (std::size_t i = from; i < near; ++i)
    if (text[i] == c) return i;
  return near < text.size() ? text.find(c, near) : std::string_view::npos;
}

// Reads the elements of a piece of XML content, calling start (name and a null-ended list of
// attribute names and values), end and text. False, at the first thing it does not read
// (comments, CDATA, processing instructions, unknown entities, tags that do not pair up), or
// when stop() says so; what it holds from the content is charged to meter (false past it).
// The content may come in pieces that each end before a '<': open holds the names of the
// elements open between pieces. A close tag named closing while no element is open ends the
// content: *endAt is its place in xml (npos while it has not come). shortcut(xml, i) is asked
// first at each start tag (i at its '<'): it may read a common element whole, giving its start,
// text and end as the scan would, and answer where it ended; npos leaves the tag to the scan.
template <typename Start, typename End, typename Text, typename Stop, typename Shortcut>
bool ScanElements(std::string_view xml, ReadMeter& meter, ScanState& open, std::string_view closing,
                  std::size_t* endAt, Start&& start, End&& end, Text&& text, Stop&& stop,
                  Shortcut&& shortcut) {
  *endAt = std::string_view::npos;
  std::string& decoded = open.decoded;
  std::string& storage = open.storage;
  std::vector<std::size_t>& offsets = open.offsets;
  std::vector<const char*>& atts = open.atts;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Appends piece and a '\0' to storage.
  auto putEnded = [&storage](std::string_view piece) {
    storage.append(piece);
    storage += '\0';
  };
  std::size_t i = 0;
  const std::size_t n = xml.size();
  while (i < n) {
    if (stop()) return true;
    if (xml[i] != '<') {
      std::size_t next = FindShort(xml, '<', i);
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
      const std::size_t close = FindShort(xml, '>', i);
      if (close == std::string_view::npos) return false;
      std::string_view tag = xml.substr(i + 2, close - i - 2);
      while (!tag.empty() && space(tag.back())) tag.remove_suffix(1);
      if (open.empty() && tag == closing) {
        *endAt = i;
        return true;
      }
      if (open.empty() || !SameName(open.backView(), tag)) return false;
      end(open.back());
      open.pop();
      i = close + 1;
      continue;
    }
    if (xml[i + 1] == '!' || xml[i + 1] == '?') return false;
    if (const std::size_t after = shortcut(xml, i); after != std::string_view::npos) {
      i = after;
      continue;
    }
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
      const std::size_t valueEnd = FindShort(xml, quote, at);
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

}  // namespace tarvex::excel
