#pragma once
// The DB31/470 evaluation as text: the table of basic information and levels, the rows of the
// evaluated events, the export file; the table drawn on a canvas; deleting evaluated events.
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"

class CTarvexDoc;

namespace db31470view {

struct Table {
  std::vector<std::string> labels;  // eleven
  std::vector<std::string> values;
};

// Rows 4 and 5 from the analysed column's label and the information text after the
// weighting text.
struct Weighting {
  std::string label4, value4, value5;
};
Weighting WeightingRows(const std::string& columnLabel, const std::string& noteText);

// The eleven rows. The document must hold samples.
Table BuildTable(const CTarvexDoc& doc);

std::string Caption(const CTarvexDoc& doc);

// The evaluated events: "%d", start and end time, detection maximum. Throws
// std::invalid_argument for samples outside the sample array.
std::vector<std::vector<std::string>> EventRows(const CTarvexDoc& doc);

// The export text; rows are the list's texts.
std::string ExportText(const Table& table, const std::vector<std::vector<std::string>>& rows);

// Draws the table (nothing but the white area without samples).
void DrawTable(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc);

// Removes the selected entries (ascending list indices) of the evaluated events and evaluates
// again.
void DeleteEntries(CTarvexDoc& doc, const std::vector<int>& selected);

}  // namespace db31470view
