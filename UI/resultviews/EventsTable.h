#pragma once
// The events list of a measurement document as text: list columns and rows, the short-event
// rule, the summary table, the copy text and the export file; and the list's actions on the
// document (include flags, deletion, the recording of an event).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "resultviews/ResultText.h"

class CTarvexDoc;
class CorrelationManager;

namespace eventsview {

// The precise-method columns of the list and the ninth export column: 10, 11, 12, 14, 17.
bool PreciseListCode(int code);
// The "LAeq,T" summary labels and a disabled save button: 10, 11, 12, 17.
bool PreciseSummaryCode(int code);
// The "La-T" export headers and the simple export columns: 20, 21, 24, 26, 27.
bool LaTExportCode(int code);

std::vector<resultviews::ColumnSpec> ListColumns(int code);

// The nine texts of event i's row (the ninth is shown only where the list has nine columns).
// Throws std::invalid_argument when the event's samples lie outside the sample array.
std::vector<std::string> RowTexts(const CTarvexDoc& doc, int i);

// Red rows: a duration text that reads below 5.0.
bool IsShortDuration(const std::string& durationText);

// The frame caption of the list.
std::string Caption(const CTarvexDoc& doc);

// Copy text of event i.
std::string CopyText(const CTarvexDoc& doc, int i);

// The summary table: 12 cells, row 0..5, pair 0 (left) or 1 (right).
struct SummaryCell {
  int row = 0;
  int pair = 0;
  std::string label;
  std::string value;  // empty without samples
};
std::vector<SummaryCell> Summary(const CTarvexDoc& doc);
// Draws the summary table on the canvas (top-left at the origin).
void DrawSummary(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc);
// Draws every label of the summary and every character of its values once, out of sight, so
// that the fonts they take are found and their glyphs made before the first summary is shown
// (on the UI thread: its text is drawn there).
void PrepareSummaryText();
// True when the save button is enabled for the code.
bool SaveEnabled(int code);

// The export text (UTF-8, "\r\n" lines): summary header and values, column header, and the
// rows (the list's texts) of the included events.
std::string ExportText(const CTarvexDoc& doc, const std::vector<std::vector<std::string>>& rows);

// The recording of event i: a *.wav file (any case) in the folder of the document's file
// whose last-write time lies less than 3 s from the event's start. The last such file in name
// order; empty when none.
std::filesystem::path FindRecording(const CTarvexDoc& doc, int i);

// Hands the measured period and the included events to the correlation manager for matching
// with flights. False (nothing handed over) when no event is included. Throws
// std::invalid_argument for an event whose samples lie outside the sample array (the events
// handed over until then stay).
bool HandOverEvents(const CTarvexDoc& doc, CorrelationManager& manager);

}  // namespace eventsview
