/*
 * Cuts a cell text into delimited pieces and finds the link under a point. Pieces does the cutting
 * for both HyperlinkSpans and HyperlinkPieces, which keeps link k and piece k in step. Byte ranges
 * are turned into character counts, because HitTestHyperlink looks up edges by character.
 */
#include "airportviews/controls/HyperlinkText.h"

namespace {

// Bytes from 0x80 up belong to multi-byte characters and must not count as blank; where char is
// signed they are negative, and c >= 0 keeps them out.
bool IsBlank(char c) { return c == ' ' || (c >= 0 && c < 30); }

bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Pieces of the text between its leading and trailing blanks, each with its byte range; the
// delimiter that ends a piece belongs to it.
struct Piece {
  std::size_t begin;
  std::size_t end;  // one past the piece's last byte, delimiter included
  std::string content;  // trimmed, without the delimiter
};

std::vector<Piece> Pieces(const std::string& text, char delimiter) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  std::vector<Piece> pieces;
  std::size_t begin = first;
  while (begin < last) {
    std::size_t cut = text.find(delimiter, begin);
    // "A1, B2" gives the byte ranges [0,3) and [3,6): the comma belongs to the first piece, the
    // blank after it to the second.
    std::size_t end = (cut == std::string::npos || cut >= last) ? last : cut + 1;
    std::size_t contentEnd = (cut == std::string::npos || cut >= last) ? last : cut;
    std::size_t a = begin;
    std::size_t b = contentEnd;
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && IsBlank(text[b - 1])) --b;
    // A blank piece is skipped but its bytes still count: "A,,B" gives the spans {0,2} and {3,1}.
    if (a < b) pieces.push_back({begin, end, text.substr(a, b - a)});
    begin = end;
  }
  return pieces;
}

int CharIndex(const std::string& text, std::size_t byte) {
  int n = 0;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i)
    if (IsLeadByte(text[i])) ++n;
  return n;
}

}  // namespace

int Utf8Length(const std::string& text) { return CharIndex(text, text.size()); }

std::vector<HyperlinkSpan> HyperlinkSpans(const std::string& text, char delimiter) {
  std::vector<HyperlinkSpan> spans;
  for (const Piece& p : Pieces(text, delimiter)) {
    int start = CharIndex(text, p.begin);
    spans.push_back({start, CharIndex(text, p.end) - start});
  }
  return spans;
}

std::vector<std::string> HyperlinkPieces(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  for (Piece& p : Pieces(text, delimiter)) pieces.push_back(std::move(p.content));
  return pieces;
}

int HitTestHyperlink(const std::vector<HyperlinkSpan>& spans, const std::vector<int>& charRight,
                     int x) {
  if (x < 0) return -1;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const HyperlinkSpan& s = spans[k];
    // A span reaching past the measured characters is passed over, so charRight is not read out of
    // range.
    if (s.length <= 0 || s.start < 0 || s.start + s.length > int(charRight.size())) continue;
    int left = s.start == 0 ? 0 : charRight[s.start - 1];
    int right = charRight[s.start + s.length - 1];
    // The right edge is exclusive, so a point on the border of two adjoining links belongs to the
    // later one.
    if (x >= left && x < right) return int(k);
  }
  return -1;
}
