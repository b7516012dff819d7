#pragma once
// The hyperlinks of a grid cell's text: one link per delimiter-separated piece, as spans of
// characters (code points of the UTF-8 text), and the piece that link k stands for.
#include <string>
#include <vector>

struct HyperlinkSpan {
  int start = 0;   // first character of the link
  int length = 0;  // characters covered, the delimiter that ends the piece included

  bool operator==(const HyperlinkSpan&) const = default;
};

// The links of a cell text. Blanks around the text get no link; a text without the delimiter
// is one link over the whole (trimmed) text; otherwise every piece is linked from its first
// character up to and including the delimiter that ends it, the last piece to the end of the
// text. A piece that is empty or blank gets no link, so link k always stands for piece k of
// HyperlinkPieces (the pieces that a split keeps).
std::vector<HyperlinkSpan> HyperlinkSpans(const std::string& text, char delimiter = ',');

// The non-empty pieces of the text cut at the delimiter, each trimmed, in order: piece k is
// what link k of HyperlinkSpans covers, without the delimiter.
std::vector<std::string> HyperlinkPieces(const std::string& text, char delimiter = ',');

// The link that a point lies on. charRight[i] is the right edge of character i measured from
// the left edge of the text; x is measured from there too. -1 when the point is on no link.
int HitTestHyperlink(const std::vector<HyperlinkSpan>& spans, const std::vector<int>& charRight,
                     int x);

// Number of characters (code points) of a UTF-8 text.
int Utf8Length(const std::string& text);
