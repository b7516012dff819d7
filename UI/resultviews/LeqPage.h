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
// The page without the cursor.
void DrawPage(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc);
// The column of a page of width x height that the cursor stands on for the mouse at mouse, or
// none (no mouse, no curve, or the mouse off the curve's area). The cursor and its read-out
// follow from the column alone.
std::optional<int> CursorColumn(int width, int height, const CTarvexDoc& doc,
                                std::optional<tarvex::canvas::Point> mouse);
// Draws the cursor at column over a page drawn by DrawPage; returns the areas it may have
// marked, inside the canvas.
std::vector<tarvex::canvas::Rect> DrawCursor(tarvex::canvas::Canvas& canvas, const CTarvexDoc& doc, int column);

// The page as the view shows it: drawn once for its size, then the cursor moved over it by
// drawing again only the areas the cursor leaves and takes. Equal at every moment to the page
// drawn afresh by DrawStatistics with the last mouse point.
class PagePicture {
 public:
  // The page of width x height with the cursor, drawn afresh unless it is drawn at that size.
  const tarvex::canvas::Canvas& Show(const CTarvexDoc& doc, int width, int height);
  // Moves the mouse to mouse; returns the areas of the page that changed: none when the cursor
  // stays on its column (or off the curve), or when the page is not drawn yet.
  std::vector<tarvex::canvas::Rect> MoveMouse(const CTarvexDoc& doc, std::optional<tarvex::canvas::Point> mouse);
  std::optional<tarvex::canvas::Point> Mouse() const { return m_mouse; }
  // What the page shows changed: the next Show draws it afresh.
  void Drop();

 private:
  // Draws the cursor at column on the page shown (made from the page when there is none).
  void DrawCursorAt(const CTarvexDoc& doc, int column);

  std::optional<tarvex::canvas::Point> m_mouse;
  std::optional<tarvex::canvas::Canvas> m_page;   // without the cursor
  std::optional<tarvex::canvas::Canvas> m_shown;  // with it, once a cursor was drawn
  std::optional<int> m_column;                    // the cursor drawn on m_shown
  std::vector<tarvex::canvas::Rect> m_marks;      // and the areas it marked
};

}  // namespace leqview
