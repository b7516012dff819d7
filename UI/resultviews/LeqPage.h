#pragma once
// The equivalent-level statistics page: the table of basic information and statistics, the
// copy text, the level axis, and the page (curve, axes, table, mouse cursor) on a canvas.
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"

class CTarvexDoc;

namespace leqview {

struct Row {
  std::string label;
  std::string value;
};
// The twenty rows. Throws std::invalid_argument for sample indices outside the sample array.
// Needs at least one sample.
std::vector<Row> TableRows(const CTarvexDoc& doc);

std::string Caption(const CTarvexDoc& doc);
std::string CopyText(const CTarvexDoc& doc);

struct Axis {
  int bottom = 0;
  int top = 0;
};
Axis LevelAxis(float maximum, float minimum);

// The page size for a client area: at least 580 x 360 (plus the 5-pixel margin).
tarvex::canvas::Rect PageRect(int clientWidth, int clientHeight);

// Draws the page into the canvas (its size is the page's right and bottom); mouse is the
// cursor point, if any.
void DrawStatistics(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc,
                    std::optional<tarvex::canvas::Point> mouse);

}  // namespace leqview
