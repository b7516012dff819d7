/*
 * Holds the forms' rules as functions that work on their arguments alone, so they can be called
 * without a window. One group builds error texts, button states and list selections; another cuts
 * an edit's text to a length counted in UTF-16 units while handling it as whole characters. The
 * layout group converts dialog units, places each control against the client size and then
 * separates neighbours in a row. SpreadRows changes rectangles that have already been placed, so
 * it has to come after the placing.
 */
#include "airportviews/FormSupport.h"

#include <algorithm>

#include "foundation/ExceptionText.h"
#include "platform/text/TextCodec.h"

namespace formsupport {

std::string StandardExceptionText(const std::string& handler, const std::exception& e) {
  return handler + "：" + ExceptionText(e);
}

std::string DatabaseExceptionText(const std::string& handler, const CppSQLite3Exception& e) {
  return handler + "：" + e.UserText();
}

std::string OtherExceptionText(const std::string& handler) { return "error：" + handler; }

MaintenanceButtons ButtonsFor(FormState state, int listCount) {
  // All flags start false, so each branch names only the buttons it enables.
  MaintenanceButtons b;
  if (state == Browse) {
    b.add = true;
    b.modify = b.del = listCount > 0;
  } else {
    b.cancel = b.save = true;
  }
  return b;
}

// A character above U+FFFF counts as two.
std::size_t Utf16Length(std::string_view utf8) { return tarvex::text::Utf8ToUtf16(utf8).size(); }

int MatchEntry(const std::vector<std::string>& entries, std::string_view name) {
  // Every text starts with the empty one, so without this test an empty name would select the
  // first entry.
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == name) return int(i);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (std::string_view(entries[i]).starts_with(name)) return int(i);
  return -1;
}

CodedEntries CodedEntries::Of(const std::vector<CodeItem>* items) {
  CodedEntries entries;
  if (!items) return entries;
  for (const CodeItem& item : *items) {
    entries.names.push_back(item.displayName);
    entries.codes.push_back(item.code);
  }
  return entries;
}

std::string CodedEntries::CodeOf(std::string_view name) const {
  // The lists pair up by index, and the shorter one bounds the search. Among equal names the first
  // one's code is returned.
  for (std::size_t i = 0; i < names.size() && i < codes.size(); ++i)
    if (names[i] == name) return codes[i];
  return {};
}

int CodedEntries::IndexToKeep(std::string_view code) const {
  // An empty code means no earlier choice and goes straight to the first entry.
  if (!code.empty())
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == code) return int(i);
  return names.empty() ? -1 : 0;
}

namespace {

std::u32string Characters(std::string_view utf8) {
  std::u32string out;
  // DecodeUtf8 reports in len how many bytes it read, which moves the loop on.
  for (std::size_t at = 0, len = 0; at < utf8.size(); at += len)
    out.push_back(tarvex::text::DecodeUtf8(utf8, at, len));
  return out;
}

std::string Utf8Of(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) tarvex::text::AppendUtf8(out, c);
  return out;
}

}  // namespace

// Example: "abcd" becomes "abXYZcd" with the caret at 5 and a limit of 5. The tail is "cd", the
// head "ab" and the insertion "XYZ"; four units around it leave room for one, giving "abXcd" with
// the caret at 3.
LimitedText LimitInsertion(std::string_view before, std::string_view after, std::size_t caret,
                           std::size_t maxLength) {
  const std::u32string now = Characters(after);
  // Keeps now.size() - caret below from wrapping around.
  caret = std::min(caret, now.size());
  if (Utf16Length(after) <= maxLength) return {std::string(after), caret, false};
  const std::u32string old = Characters(before);
  // The text behind the caret is the old text's end; when it is not (the caret was moved),
  // the longest common end stands in for it.
  std::size_t commonEnd = 0;
  while (commonEnd < now.size() && commonEnd < old.size() &&
         now[now.size() - 1 - commonEnd] == old[old.size() - 1 - commonEnd])
    ++commonEnd;
  const std::size_t tail = std::min(now.size() - caret, commonEnd);
  std::size_t head = 0;
  // Head and tail may not overlap in either text. For "aa" changed to "aaa" with the caret at 3,
  // the tail is 0 and the head 2, so only the last "a" counts as inserted.
  const std::size_t headLimit = std::min(now.size(), old.size()) - tail;
  while (head < headLimit && now[head] == old[head]) ++head;
  const std::u32string_view all(now);
  const std::string front = Utf8Of(all.substr(0, head));
  const std::string inserted = Utf8Of(all.substr(head, now.size() - tail - head));
  const std::string back = Utf8Of(all.substr(now.size() - tail));
  const std::size_t around = Utf16Length(front) + Utf16Length(back);
  // When the surrounding text alone reaches the limit, nothing of the insertion is kept.
  const std::size_t room = maxLength > around ? maxLength - around : 0;
  std::u32string keptChars;
  std::size_t used = 0;
  for (char32_t c : Characters(inserted)) {
    const std::size_t units = c > 0xFFFF ? 2 : 1;
    // Stops at the first character that does not fit, so what is kept is an unbroken beginning of
    // the insertion and no surrogate pair is split.
    if (used + units > room) break;
    used += units;
    keptChars.push_back(c);
  }
  const std::string kept = Utf8Of(keptChars);
  return {front + kept + back, head + keptChars.size(), true};
}

namespace {

// One edge pair: (near, far) design coordinates against the design extent and the client's.
void Follow1(Follow f, int nearD, int farD, int designExtent, int clientExtent, int& nearOut,
             int& farOut) {
  // Dividing as double matters, since an integer quotient would be 0 for most edges. A design
  // extent of 0 leaves the value unscaled.
  auto scaled = [&](int v) {
    return designExtent > 0 ? int(clientExtent * (double(v) / designExtent)) : v;
  };
  nearOut = nearD;
  farOut = farD;
  // For a control at 100 to 200 in a design of 400 and a client of 500: Move gives 200 to 300,
  // Stretch 100 to 300, Scale 100 to 250, ScaleAll 125 to 250 and Slide 125 to 225.
  switch (f) {
    case Follow::Stay: break;
    case Follow::Move:
      farOut = clientExtent - (designExtent - farD);
      nearOut = farOut - (farD - nearD);
      break;
    case Follow::Stretch: farOut = clientExtent - (designExtent - farD); break;
    case Follow::Scale: farOut = scaled(farD); break;
    case Follow::ScaleAll:
      nearOut = scaled(nearD);
      farOut = scaled(farD);
      break;
    case Follow::Slide:
      nearOut = scaled(nearD);
      farOut = nearOut + (farD - nearD);
      break;
  }
}

}  // namespace

Rect PlaceControl(const Rect& design, Size designSize, Size client, LayoutRule rule) {
  Rect r;
  Follow1(rule.horizontal, design.left, design.right, designSize.cx, client.cx, r.left, r.right);
  Follow1(rule.vertical, design.top, design.bottom, designSize.cy, client.cy, r.top, r.bottom);
  return r;
}

void SpreadRows(const std::vector<Rect>& design, std::vector<Rect>& placed,
                const std::vector<bool>& followsRight, int maxGap) {
  const std::size_t n = std::min({design.size(), placed.size(), followsRight.size()});
  auto sideBySide = [&](std::size_t left, std::size_t right) {
    // Height overlap is judged where the controls are now, left-to-right order by the design,
    // because widened controls may already overlap.
    return placed[left].top < placed[right].bottom && placed[right].top < placed[left].bottom &&
           design[left].right <= design[right].left;
  };
  auto gap = [&](std::size_t left, std::size_t right) {
    return std::min(design[right].left - design[left].right, maxGap);
  };
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Right to left among those that follow the right edge: each one on the right of another is
  // where it stays when that one is moved.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return placed[a].right > placed[b].right; });
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = order[k];
    if (!followsRight[i]) continue;
    for (std::size_t m = 0; m < k; ++m) {
      const std::size_t j = order[m];
      if (!followsRight[j] || !sideBySide(i, j)) continue;
      const int limit = placed[j].left - gap(i, j);
      // Moves only controls that are too close. With a gap of 8, one at 100 to 170 beside one
      // starting at 160 has limit 152 and goes to 82 to 152.
      if (placed[i].right > limit) {
        // The left side moves first, while right still holds the old value the shift is taken
        // from.
        placed[i].left -= placed[i].right - limit;
        placed[i].right = limit;
      }
    }
  }
  // Left to right: each one on the left of another is where it stays (those that follow the
  // right edge are apart already, unless one that does not pushes into them).
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return placed[a].left < placed[b].left; });
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = order[k];
    for (std::size_t m = 0; m < k; ++m) {
      const std::size_t i = order[m];
      if (!sideBySide(i, j)) continue;
      const int need = placed[i].right + gap(i, j);
      if (placed[j].left < need) {
        // The right side moves first for the same reason: the shift needs the old left.
        placed[j].right += need - placed[j].left;
        placed[j].left = need;
      }
    }
  }
}

Rect DialogUnitsToPixels(int x, int y, int width, int height) {
  // Both corners are converted, not the width, so controls that touch in dialog units also touch
  // in pixels: x 1 with width 1 ends at 3, where x 2 begins.
  auto px = [](int v) { return int(v * 1.5); };
  auto py = [](int v) { return int(v * 1.625); };
  return Rect{px(x), py(y), px(x + width), py(y + height)};
}

Size DialogUnitsToPixels(Size dialogUnits) {
  // Measured from the origin, the right and bottom edges are the size itself.
  Rect r = DialogUnitsToPixels(0, 0, dialogUnits.cx, dialogUnits.cy);
  return Size{r.right, r.bottom};
}

}  // namespace formsupport
