#pragma once
// One event of a measurement sample by sample: the sample list's columns and rows, the chart
// (level-time curve with its 10 dB down markers, a cursor and the event's metrics), the copy
// text and the export file.
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "resultviews/ResultText.h"

class CTarvexDoc;

namespace eventdetail {

// List columns and row contents with the perceived-noise quantities: 10, 11, 12.
bool PreciseListCode(int code);
// Chart title and texts of the A-weighted level: 21, 24, 27.
bool LaChartCode(int code);
// Two-column export: 20, 21, 24, 26, 27.
bool TwoColumnExportCode(int code);

std::vector<resultviews::ColumnSpec> ListColumns(int code);
// "title--事件N详细信息".
std::string Caption(const CTarvexDoc& doc, int eventIndex);
// Rows from the event's start sample to its end sample. Throws std::invalid_argument when the
// event or a sample lies outside its array.
std::vector<std::vector<std::string>> Rows(const CTarvexDoc& doc, int eventIndex);

// The level axis of an event: top (trunc(max) / 10 + 2) * 10, bottom trunc(min) / 10 * 10 - 10.
struct Axis {
  int top = 0;
  int bottom = 0;
};
Axis LevelAxis(float maximum, float minimum);

// Whole seconds between two time texts ("YYYY-MM-DD hh:mm:ss", first 19 characters).
int DurationSeconds(const std::string& startText, const std::string& endText);

// The three chart texts: cursor, 10 dB down times, metrics.
struct ChartTexts {
  std::string cursor;
  std::string downTimes;
  std::string metrics;
};
ChartTexts Texts(const CTarvexDoc& doc, int eventIndex, int cursor, bool laLabels);

// The text copy: the three lines joined by "\n"; LA labels for A-weighted events.
std::string CopyText(const CTarvexDoc& doc, int eventIndex, int cursor);

// The export text of the list rows.
std::string ExportText(int code, const std::vector<std::vector<std::string>>& rows);

// Draws the chart into the whole canvas. Throws std::invalid_argument for an event outside the
// event array (after the frame is drawn).
void Draw(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc, int eventIndex, int cursor);

// x of curve point k of n points on a chart of width w.
int PointX(int k, int n, int w);

}  // namespace eventdetail
