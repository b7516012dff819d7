/*
 * Holds the cells of a report grid and reorders whole records when a column is sorted. Each record
 * gets one item per column existing when it is added, so columns have to come first. The setters
 * reach cells with at(), which throws on a bad row or column. Row numbers are plain positions:
 * Sort and RemoveRecord change them, and Sort can report where one row went.
 */
#include "airportviews/controls/ReportGridModel.h"

#include <algorithm>

#include "foundation/StringUtil.h"
#include "platform/text/TextCodec.h"

const std::string& ReportRecord::Text(int column) const {
  // Static, so that the returned reference stays valid after the call.
  static const std::string empty;
  return column >= 0 && column < int(items.size()) ? items[column].text : empty;
}

int ReportGridModel::AddColumn(const std::string& header, int width, bool centred) {
  columns.push_back({header, width, centred, true});
  return int(columns.size()) - 1;
}

int ReportGridModel::AddRecord() {
  ReportRecord record;
  record.items.resize(columns.size());
  records.push_back(std::move(record));
  return int(records.size()) - 1;
}

void ReportGridModel::SetText(int row, int column, const std::string& text) {
  ReportItem& item = records.at(row).items.at(column);
  item.text = text;
  // Number state and links of the former content go; the red flag stays.
  item.isNumber = false;
  item.links.clear();
}

void ReportGridModel::SetNumber(int row, int column, double value, const char* format) {
  ReportItem& item = records.at(row).items.at(column);
  // A null format is treated like an empty one; any other must fit one double.
  item.text = StringUtil::Format(format && *format ? format : "%.0f", value);
  item.isNumber = true;
  item.number = value;
  item.links.clear();
}

void ReportGridModel::SetRed(int row, int first, int last, bool red) {
  ReportRecord& record = records.at(row);
  // last is inclusive, and the range is clipped to the row's items instead of throwing.
  for (int c = std::max(first, 0); c <= last && c < int(record.items.size()); ++c)
    record.items[c].red = red;
}

void ReportGridModel::AddHyperlinks(int row, int column, const std::string& text,
                                    char delimiter) {
  ReportItem& item = records.at(row).items.at(column);
  item.text = text;
  // The number flag is left alone, so an item filled by SetNumber still sorts by its value.
  item.links = HyperlinkSpans(text, delimiter);
}

void ReportGridModel::RemoveRecord(int row) {
  if (row >= 0 && row < int(records.size())) records.erase(records.begin() + row);
}

int ReportGridModel::FindRow(int column, const std::string& text) const {
  for (int r = 0; r < int(records.size()); ++r)
    if (records[r].Text(column) == text) return r;
  return -1;
}

int ReportGridModel::Sort(int column, bool ascending, int follow) {
  // Nothing moves for an unknown column, so the followed row keeps its position.
  if (column < 0 || column >= int(columns.size())) return follow;
  sortColumn = column;
  sortAscending = ascending;
  // Texts in the order of their bytes in the program's code page (GBK): Chinese by its
  // pronunciation, as users of the code page expect, not by code point.
  std::vector<std::string> keys(records.size());
  // Converted once per row here, as the comparison runs many times per row.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!records[i].items[column].isNumber)
      keys[i] = tarvex::text::Utf8ToGbk(records[i].items[column].text);
  auto less = [this, column, &keys](int a, int b) {
    const ReportItem& x = records[a].items[column];
    const ReportItem& y = records[b].items[column];
    if (x.isNumber && y.isNumber) return x.number < y.number;
    if (x.isNumber != y.isNumber) return x.isNumber;  // numbers before texts
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return x.text < y.text;  // characters that the code page lacks
  };
  // Row indexes are sorted instead of records, so keys stays aligned and the old position of each
  // row remains known.
  std::vector<int> order(records.size());
  for (int i = 0; i < int(order.size()); ++i) order[i] = i;
  // Descending swaps the arguments instead of negating the result: equal rows stay equal and keep
  // their order. Numbers then come after texts.
  if (ascending)
    std::stable_sort(order.begin(), order.end(), less);
  else
    std::stable_sort(order.begin(), order.end(), [&less](int a, int b) { return less(b, a); });
  std::vector<ReportRecord> sorted;
  sorted.reserve(records.size());
  int followed = -1;
  for (int i = 0; i < int(order.size()); ++i) {
    // With follow 2 and the order 2, 0, 1 the result is 0; a follow of -1 matches no index and
    // stays -1.
    if (order[i] == follow) followed = i;
    sorted.push_back(std::move(records[order[i]]));
  }
  records = std::move(sorted);
  return followed;
}
