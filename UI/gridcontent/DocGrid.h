#pragma once
// The document's part of the view-properties grid, shown for a curve view of the document's
// data (mode 5): its header texts, event and day-period settings, equivalent-level and
// calculation settings, colours, analysed band and magnification; and the rules that hand an
// edited value to the document's setters. No toolkit here.
#include <optional>
#include <string>

#include "gridcontent/GridContent.h"

class CTarvexDoc;
class DocDisplay;

// display: what the curve view showing the records shows of them (its magnification).
void BuildDocContent(const CTarvexDoc& doc, const DocDisplay& display, GridContent& content);

// Applies an edit of the document content. Another band chosen while the document's events
// list is open empties the events (through the document, so that every figure and view
// follows).
struct DocEditResult : GridEditResult {
  // The event threshold the document took, which the curve view showing it follows.
  std::optional<int> eventMinLevel;
  // The magnification typed, for the curve view that shows the records.
  std::optional<int> lineStep;
};
DocEditResult ApplyDocEdit(CTarvexDoc& doc, const GridEdit& edit);

// An elapsed-time text as the document keeps it: "12h05m30s".
bool IsElapsedTimeText(const std::string& text);
