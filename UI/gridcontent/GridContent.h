#pragma once
// The content of the view-properties grid as a plain list: categories and items with their
// kind, caption, description, value and choices, in the order the grid shows them. The widget
// only renders such a list and hands a changed value back as a GridEdit; the captions are the
// keys by which an edit is recognised. No toolkit here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A colour as the grid shows it: red in the low byte, then green, then blue.
using GridColour = std::uint32_t;

enum class GridKind {
  Category,
  Text,    // free text
  Choice,  // a text picked from the choices' captions
  Option,  // one of the choices, valued by the chosen choice's data
  Number,  // a 32-bit integer
  Double,  // a floating-point number
  Colour,
};

struct GridChoice {
  std::string caption;
  int data = 0;
  bool operator==(const GridChoice&) const = default;
};

struct GridItem {
  GridKind kind = GridKind::Text;
  std::string caption;
  std::string description;
  // The caption of the category or item this one is under; empty for a category.
  std::string parent;
  bool expanded = false;          // a category or an item with sub-items starts expanded
  std::string text;               // Text, Choice: the value's text
  int number = 0;                 // Number: the value; Option: the chosen choice's data
  double real = 0.0;              // Double
  GridColour colour = 0;          // Colour
  std::vector<GridChoice> choices;
  bool limited = false;           // Number: min..max are the editor's limits
  int min = 0;
  int max = 0;
  bool spin = false;              // Number: edited with a spin button
  bool operator==(const GridItem&) const = default;
};

struct GridContent {
  std::vector<GridItem> items;
  bool variableHeights = false;

  // Appends a category; its caption may carry a description after a line break.
  GridItem& AddCategory(const std::string& caption, bool expanded);
  // Appends an item under the category or item `parent`; its caption may carry a description
  // after a line break.
  GridItem& AddItem(const std::string& parent, GridKind kind, const std::string& caption);
  // The first item (or category) with that caption; null when there is none.
  const GridItem* Find(const std::string& caption) const;
  bool operator==(const GridContent&) const = default;
};

// One line per item: "kind|parent|caption|value|choices[|description]", for the tests and
// the test host's dump.
std::string DescribeItem(const GridItem& item, bool withDescription = false);
std::vector<std::string> DescribeContent(const GridContent& content, bool withDescription = false);

// A changed value as the widget hands it back: the item's caption and kind and its new value
// (index: the chosen choice's position, -1 when none).
struct GridEdit {
  std::string caption;
  GridKind kind = GridKind::Text;
  std::string text;
  int number = 0;
  double real = 0.0;
  GridColour colour = 0;
  int index = -1;
};

// What the program does after an edit was applied. (The curve view draws what its rules
// changed on its state's signal.)
enum class GridRedraw {
  None,
  Spectrum,      // the spectrum view's bars
  TimeDomain,    // the spectrum view's time-domain display
};

struct GridEditResult {
  bool matched = false;       // a rule recognised the caption
  GridRedraw redraw = GridRedraw::None;
  bool rebuild = false;       // rebuild the grid for the current view
  bool refreshDocument = false;  // update every view of the document
  std::string message;        // shown to the user when not empty
};

// Codes of the grid's notification; only a changed value is applied.
constexpr int kGridValueChanged = 3;

// 0xAARRGGBB -> R | G << 8 | B << 16 (alpha dropped).
GridColour ArgbToColorRef(std::uint32_t argb);
// The old value's alpha with the red, green and blue of colour.
std::uint32_t ColorRefToArgb(GridColour colour, std::uint32_t oldArgb);

// Splits a string-table text "caption\ndescription" into its two parts.
void SplitPrompt(const std::string& text, std::string& caption, std::string& description);

// The state of one rebuild: a guard against re-entry while one runs, and the handling of a
// failure while the content is built (the part built so far is still shown; the guard never
// stays set). build fills the content; render shows it; report tells the user of a failure.
class GridRebuild {
 public:
  // False when a rebuild was already running (nothing is done then).
  bool Run(const std::function<void(GridContent&)>& build,
           const std::function<void(const GridContent&)>& render,
           const std::function<void(const std::string&)>& report);
  bool IsRunning() const { return m_running; }

 private:
  bool m_running = false;
};
