#pragma once
// The content of a report grid (the flight and flight-event lists): columns, rows of text or
// number items with their hyperlinks and red text, and sorting by a column. Rows keep their
// items when sorted, so a row found by its display position is still the record it shows; the
// key of the record lives in a hidden column of the row.
#include <string>
#include <vector>

#include "airportviews/controls/HyperlinkText.h"

struct ReportColumn {
  std::string header;
  int width = 100;  // the design's; the grid sizes each column to its content
  bool centred = false;
  bool visible = true;
};

struct ReportItem {
  std::string text;
  bool isNumber = false;  // number items sort by value, text items by their text
  double number = 0;
  bool red = false;
  std::vector<HyperlinkSpan> links;
};

struct ReportRecord {
  std::vector<ReportItem> items;

  const std::string& Text(int column) const;
};

class ReportGridModel {
 public:
  // Columns are added once, before the first row.
  int AddColumn(const std::string& header, int width, bool centred = false);
  void HideColumn(int column) { columns.at(column).visible = false; }

  // Adds a record with one empty text item per column and returns its index.
  int AddRecord();
  void SetText(int row, int column, const std::string& text);
  // A number item: text by the printf format (an empty format: whole numbers, "%.0f").
  void SetNumber(int row, int column, double value, const char* format = "");
  // Items [first, last] of the row get red (or default) text.
  void SetRed(int row, int first, int last, bool red = true);
  // The item's hyperlinks become those of the text (HyperlinkSpans); the item's text is set
  // to it.
  void AddHyperlinks(int row, int column, const std::string& text, char delimiter = ',');
  void RemoveRecord(int row);
  void Clear() { records.clear(); }

  // The first row whose item in the column has exactly this text, or -1.
  int FindRow(int column, const std::string& text) const;

  // Sorts the rows by the column (stable; numbers by value, texts by their GBK bytes) and returns
  // the new position of the row that was at position follow (-1 for -1).
  int Sort(int column, bool ascending, int follow = -1);
  int SortColumn() const { return sortColumn; }
  bool SortAscending() const { return sortAscending; }

  int RowCount() const { return int(records.size()); }
  int ColumnCount() const { return int(columns.size()); }

  std::vector<ReportColumn> columns;
  std::vector<ReportRecord> records;

 private:
  int sortColumn = -1;
  bool sortAscending = true;
};
