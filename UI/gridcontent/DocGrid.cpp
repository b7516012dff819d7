/*
 * Lists a document's texts, settings and colours as grid items, and passes an edited value to the
 * matching document setter. The magnification is the exception: it is read from the display
 * object, and an edited one travels back in the result for the curve view. ApplyDocEdit finds its
 * rule by caption, so both functions must use the same string-table ids. The result also tells the
 * caller whether to rebuild the grid or refresh the document's views.
 */
#include "gridcontent/DocGrid.h"

#include <cmath>
#include <cstdlib>

#include "curveview/DocDisplay.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"

namespace {

const char* const kStandards[2] = {"CAAC", "GB"};

// Grid items keep only the part of a prompt before the line break, so an edit's caption has to be
// compared with that part and not with the whole string.
std::string Caption(unsigned id) {
  std::string caption, description;
  SplitPrompt(LoadStr(id), caption, description);
  return caption;
}

}  // namespace

bool IsElapsedTimeText(const std::string& t) {
  // The length is checked first so that the fixed positions below exist.
  if (t.size() != 9) return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return false;
  return t[2] == 'h' && t[5] == 'm' && t[8] == 's';
}

void BuildDocContent(const CTarvexDoc& doc, const DocDisplay& display, GridContent& c) {
  const std::string info = c.AddCategory(LoadStr(5063), true).caption;
  c.AddItem(info, GridKind::Text, LoadStr(5066)).text = doc.GetInfoText(CTarvexDoc::kStartDate);
  c.AddItem(info, GridKind::Text, LoadStr(5067)).text = doc.GetInfoText(CTarvexDoc::kStartTime);
  c.AddItem(info, GridKind::Text, LoadStr(5069)).text = doc.GetInfoText(CTarvexDoc::kElapsedTime);

  const std::string events = c.AddCategory(LoadStr(5071), false).caption;
  // The document keeps whole milliseconds: the float's nearest millisecond is what it keeps.
  c.AddItem(events, GridKind::Double, LoadStr(5072)).real =
      std::round(double(doc.EventTs()) * 1000.0) / 1000.0;
  c.AddItem(events, GridKind::Number, LoadStr(5073)).number = int(doc.EventMinValue());
  c.AddItem(events, GridKind::Number, LoadStr(5074)).number = doc.TimeDay();
  c.AddItem(events, GridKind::Number, LoadStr(5075)).number = doc.TimeEvening();
  c.AddItem(events, GridKind::Number, LoadStr(5076)).number = doc.TimeNight();
  for (int i = 0; i < 3; ++i)
    c.AddItem(events, GridKind::Number, LoadStr(130 + i)).number = int(doc.Background()[i]);

  const std::string leq = c.AddCategory(LoadStr(5077), true).caption;
  c.AddItem(leq, GridKind::Number, LoadStr(5078)).number = doc.IntegrationTime();

  const std::string standard = c.AddCategory(LoadStr(5079), true).caption;
  // The category and this item share one caption, so GridContent::Find returns the category, which
  // was added first.
  GridItem& calc = c.AddItem(standard, GridKind::Choice, LoadStr(5079));
  calc.text = doc.IsGbStandard() ? kStandards[1] : kStandards[0];
  calc.choices = {{kStandards[0], 0}, {kStandards[1], 1}};

  const std::string view = c.AddCategory(LoadStr(5082), true).caption;
  c.AddItem(view, GridKind::Colour, LoadStr(5083)).colour = doc.GetPageColor();
  c.AddItem(view, GridKind::Colour, LoadStr(5084)).colour = doc.GetCurveColor();
  c.AddItem(view, GridKind::Colour, LoadStr(5086)).colour = doc.GetOverBackgroundColor();
  c.AddItem(view, GridKind::Colour, LoadStr(62000)).colour = doc.GetUnderBackgroundColor();
  GridItem& band = c.AddItem(view, GridKind::Choice, LoadStr(5085));
  band.text = doc.GetColumnName(doc.SelectedBand());
  const auto& names = doc.GetColumnNames();
  // The list ends at the band count or at the last name, whichever comes first. The position k is
  // what ApplyDocEdit passes to SetLinePoint.
  for (int k = 0; k < doc.BandCount() && k < int(names.size()); ++k) band.choices.push_back({names[k], k});
  c.AddItem(view, GridKind::Number, LoadStr(5087)).number = display.Magnification();
}

DocEditResult ApplyDocEdit(CTarvexDoc& doc, const GridEdit& e) {
  DocEditResult r;
  r.matched = true;
  // Refreshing is the default; the rules that need none switch it off again.
  r.refreshDocument = true;
  const std::string& c = e.caption;
  if (c == Caption(5069)) {
    const std::string current = doc.GetInfoText(CTarvexDoc::kElapsedTime);
    // A typed time is taken only while the document has no nine-character time of its own.
    // Otherwise the current text is set again, and the message differs for a well-formed text
    // (4991) and a malformed one (4990).
    if (IsElapsedTimeText(e.text) && current.size() != 9) {
      doc.SetElapsedTime(e.text);
    } else {
      doc.SetElapsedTime(current);
      // The text that was not taken leaves the grid; the user is told why.
      r.message = LoadStr(IsElapsedTimeText(e.text) ? 4991 : 4990);
      r.rebuild = true;
    }
  } else if (c == Caption(5084)) {
    doc.SetCurveColor(e.colour);
  } else if (c == Caption(5083)) {
    doc.SetPageColor(e.colour);
  } else if (c == Caption(5086)) {
    doc.SetOverBackgroundColor(e.colour);
  } else if (c == Caption(62000)) {
    doc.SetUnderBackgroundColor(e.colour);
  } else if (c == Caption(5085)) {
    doc.SetLinePoint(e.index);
  } else if (c == Caption(5087)) {
    r.lineStep = e.number;
  } else if (c == Caption(5079)) {
    // An index of -1 means that no choice was made, and the standard stays.
    if (e.index >= 0) doc.SetCalcStandard(e.index);
  } else if (c == Caption(5073)) {
    doc.SetEventMinValue(e.number);
    // The view follows only a threshold that the document took.
    if (doc.EventMinValue() == float(e.number)) r.eventMinLevel = e.number;
    r.refreshDocument = false;
  } else if (c == Caption(5072)) {
    // Narrowing to float adds a tiny error, which BuildDocContent rounds away: 0.1 is held as
    // about 0.1000000015 and shows as 0.1.
    doc.SetEventTs(float(e.real));
  } else if (c == Caption(5074)) {
    doc.SetTimeDay(e.number);
  } else if (c == Caption(5075)) {
    doc.SetTimeEvening(e.number);
  } else if (c == Caption(5076)) {
    doc.SetTimeNight(e.number);
  } else if (c == Caption(5078)) {
    // A positive integration time is taken, limited to the measurement's elapsed time when
    // that is known; 0 or less changes nothing.
    if (e.number > 0) {
      // The grid already holds the typed number, so a rebuild is needed only when the setter
      // returns another one, such as 300 for a typed 600.
      r.rebuild = doc.SetIntegrationTime(e.number) != e.number;
    } else {
      r.rebuild = true;
      r.refreshDocument = false;
    }
  } else if (c == Caption(130) || c == Caption(131) || c == Caption(132)) {
    // Computed levels: the grid shows the computed value again.
    r.rebuild = true;
    r.refreshDocument = false;
  } else {
    r.matched = false;
    r.refreshDocument = false;
  }
  return r;
}
