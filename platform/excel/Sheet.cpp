// Cells, rows and merged ranges of one sheet, and their editing.
#include <algorithm>
#include <cstdio>

#include "platform/excel/Workbook.h"

namespace tarvex::excel {

namespace {
// Rows and columns count from 0 here, so the last row a cell can be written to is 1048575 and the
// last column 16383.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

bool InSheet(int row, int col) { return row >= 0 && row < kMaxRows && col >= 0 && col < kMaxCols; }
}  // namespace

// A binary search, right only while the row's cells ascend by column with none repeated. The
// pointer leads into the row's vector, so adding or erasing a cell in that row may leave it
// dangling.
const Sheet::StoredCell* Sheet::Find(int row, int col) const {
  auto r = m_rows.find(row);
  if (r == m_rows.end()) return nullptr;
  const std::vector<StoredCell>& cells = r->second.cells;
  auto c = std::lower_bound(cells.begin(), cells.end(), col,
                            [](const StoredCell& cell, int value) { return cell.col < value; });
  return c != cells.end() && c->col == col ? &*c : nullptr;
}

// Finds the cell or makes it at its place in column order, which Find depends on. A column past
// the last one is appended without a search, so filling a row from left to right stays cheap. The
// reference holds until the row's next insertion.
Sheet::StoredCell& Sheet::Slot(Row& row, int col) {
  std::vector<StoredCell>& cells = row.cells;
  if (cells.empty() || cells.back().col < col) {
    cells.push_back(StoredCell{});
    cells.back().col = col;
    return cells.back();
  }
  auto c = std::lower_bound(cells.begin(), cells.end(), col,
                            [](const StoredCell& cell, int value) { return cell.col < value; });
  if (c != cells.end() && c->col == col) return *c;
  StoredCell cell;
  cell.col = col;
  return *cells.insert(c, cell);
}

// Appends without looking for the column, unlike Slot: the row may then be out of order or hold a
// column twice until OrderCells has run over it.
Sheet::StoredCell& Sheet::ReadSlot(Row& row, int col) {
  row.cells.push_back(StoredCell{});
  row.cells.back().col = col;
  return row.cells.back();
}

void Sheet::OrderCells(Row& row) {
  std::vector<StoredCell>& cells = row.cells;
  const auto byCol = [](const StoredCell& a, const StoredCell& b) { return a.col < b.col; };
  // Equal neighbours count as out of order too, so a row with a repeated column doesn't leave here
  // early.
  if (std::adjacent_find(cells.begin(), cells.end(), [](const StoredCell& a, const StoredCell& b) {
        return a.col >= b.col;
      }) == cells.end())
    return;
  // The sort must be stable: cells of the same column stay in the order given, which lets the loop
  // below keep the last of them.
  std::stable_sort(cells.begin(), cells.end(), byCol);
  // A column given twice keeps what was given last, as a second write over it would.
  std::size_t kept = 0;
  // Columns given as 3, 1, 3 are sorted to 1, 3, 3; the second 3 overwrites the first and kept
  // ends at 2.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (kept > 0 && cells[kept - 1].col == cells[i].col) {
      cells[kept - 1] = cells[i];
    } else {
      cells[kept++] = cells[i];
    }
  }
  cells.resize(kept);
}

std::string_view Sheet::TextOf(const StoredCell& cell) const {
  if (cell.text < 0) return {};
  if (cell.shared) {
    const auto& strings = m_book->m_sharedStrings;
    return std::size_t(cell.text) < strings.size() ? std::string_view(strings[cell.text])
                                                   : std::string_view();
  }
  return std::size_t(cell.text) < m_texts.size() ? m_texts[cell.text] : std::string_view();
}

// The text is added at the end of m_texts and the cell's former one stays there: indexes held by
// other cells remain valid, and a cell made by CopyCell may use the same entry. Style and formula
// are left to the caller.
void Sheet::SetCellText(StoredCell& cell, CellType type, std::string_view text) {
  cell.type = type;
  cell.number = 0;
  cell.isDate = false;
  cell.shared = false;
  cell.text = static_cast<int>(m_texts.size());
  m_texts.push_back(text);
}

// Goes through ReadSlot, so it neither checks the sheet's limits nor sets m_dirty, and a second
// value for a column becomes a second cell until OrderCells drops the first.
void Sheet::SetValue(int row, int col, const CellValue& value) {
  StoredCell& cell = ReadSlot(m_rows[row], col);
  if (value.type == CellType::String || value.type == CellType::Error) {
    SetCellText(cell, value.type, value.text);
  } else {
    cell.type = value.type;
    cell.number = value.number;
    cell.isDate = value.isDate;
    cell.text = -1;
  }
}

CellValue Sheet::Cell(int row, int col) const {
  const StoredCell* cell = Find(row, col);
  if (!cell) return {};
  CellValue value;
  value.type = cell->type;
  value.number = cell->number;
  value.isDate = cell->isDate;
  if (cell->type == CellType::String || cell->type == CellType::Error)
    value.text = std::string(TextOf(*cell));
  return value;
}

CellView Sheet::View(int row, int col) const {
  const StoredCell* cell = Find(row, col);
  if (!cell) return {};
  CellView view;
  view.type = cell->type;
  view.number = cell->number;
  view.isDate = cell->isDate;
  if (cell->type == CellType::String || cell->type == CellType::Error) view.text = TextOf(*cell);
  return view;
}

// The row is looked up once for all the columns. Each column is searched by itself, so cols may
// come in any order; out[k] answers cols[k] and stays a default view where there is no cell.
void Sheet::ViewRow(int row, const std::vector<int>& cols, std::vector<CellView>& out) const {
  out.assign(cols.size(), CellView{});
  auto r = m_rows.find(row);
  if (r == m_rows.end()) return;
  const std::vector<StoredCell>& cells = r->second.cells;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    auto c = std::lower_bound(cells.begin(), cells.end(), cols[k],
                              [](const StoredCell& cell, int value) { return cell.col < value; });
    if (c == cells.end() || c->col != cols[k]) continue;
    CellView& view = out[k];
    view.type = c->type;
    view.number = c->number;
    view.isDate = c->isDate;
    if (c->type == CellType::String || c->type == CellType::Error) view.text = TextOf(*c);
  }
}

// A cell is what holds a value: one kept for its style alone (or for a formula never
// calculated) is none, as the binary format's reader keeps none.
bool Sheet::HoldsValue(const StoredCell& cell) { return cell.type != CellType::Empty; }

const Sheet::StoredCell* Sheet::FirstValue(const Row& row) {
  for (const StoredCell& cell : row.cells)
    if (HoldsValue(cell)) return &cell;
  return nullptr;
}

const Sheet::StoredCell* Sheet::LastValue(const Row& row) {
  for (auto it = row.cells.rbegin(); it != row.cells.rend(); ++it)
    if (HoldsValue(*it)) return &*it;
  return nullptr;
}

int Sheet::FirstRow() const {
  for (const auto& [index, row] : m_rows)
    if (FirstValue(row)) return index;
  return 0;
}

// One past the last row with a value: a value in row 9 gives 10, and 0 means the sheet has none.
int Sheet::LastRow() const {
  for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it)
    if (LastValue(it->second)) return it->first + 1;
  return 0;
}

int Sheet::FirstCol() const {
  int first = -1;
  for (const auto& [index, row] : m_rows)
    if (const StoredCell* cell = FirstValue(row); cell && (first < 0 || cell->col < first)) first = cell->col;
  return first < 0 ? 0 : first;
}

int Sheet::LastCol() const {
  int last = 0;
  for (const auto& [index, row] : m_rows)
    if (const StoredCell* cell = LastValue(row)) last = std::max(last, cell->col + 1);
  return last;
}

// Gives -1 when the row is absent, has no "ht", or std::stod throws on its value.
double Sheet::RowHeight(int row) const {
  auto r = m_rows.find(row);
  if (r == m_rows.end()) return -1;
  for (const auto& [name, value] : r->second.attributes)
    if (name == "ht") {
      try {
        return std::stod(value);
      } catch (...) {
        return -1;
      }
    }
  return -1;
}

bool Sheet::GetMerge(int row, int col, MergeRange& range) const {
  for (const MergeRange& m : m_merges)
    if (m.Contains(row, col)) {
      range = m;
      return true;
    }
  return false;
}

bool Sheet::Editable() const { return m_book && !m_book->ReadOnly(); }

// Creates the row and the cell when absent, so callers check Editable and InSheet first.
Sheet::StoredCell& Sheet::Touch(int row, int col) {
  m_dirty = true;
  return Slot(m_rows[row], col);
}

void Sheet::SetAttribute(Row& row, const char* name, const std::string& value) {
  for (auto& [n, v] : row.attributes)
    if (n == name) {
      v = value;
      return;
    }
  row.attributes.emplace_back(name, value);
}

bool Sheet::WriteText(int row, int col, std::string_view text) {
  if (!Editable() || !InSheet(row, col)) return false;
  StoredCell& cell = Touch(row, col);
  SetCellText(cell, CellType::String, text);
  cell.formula = -1;
  return true;
}

bool Sheet::WriteNumber(int row, int col, double value) {
  if (!Editable() || !InSheet(row, col)) return false;
  StoredCell& cell = Touch(row, col);
  cell.type = CellType::Number;
  cell.number = value;
  // A number is a date only through its cell's style, which writing leaves as it was.
  cell.isDate = m_book->IsDateStyle(cell.style);
  cell.text = -1;
  cell.shared = false;
  cell.formula = -1;
  return true;
}

// The cell stays, with its style, as an Empty one that FirstValue and LastValue pass over.
bool Sheet::ClearValue(int row, int col) {
  if (!Editable() || !InSheet(row, col)) return false;
  StoredCell& cell = Touch(row, col);
  cell.type = CellType::Empty;
  cell.number = 0;
  cell.isDate = false;
  cell.text = -1;
  cell.shared = false;
  cell.formula = -1;
  return true;
}

bool Sheet::SetRowHeight(int row, double points) {
  // The range test is written negated so that NaN, which fails both comparisons, is refused too.
  if (!Editable() || row < 0 || row >= kMaxRows || !(points >= 0 && points <= 409.5)) return false;
  m_dirty = true;
  Row& r = m_rows[row];
  char text[32];
  std::snprintf(text, sizeof text, "%g", points);
  SetAttribute(r, "ht", text);
  SetAttribute(r, "customHeight", "1");
  return true;
}

bool Sheet::Merge(const MergeRange& range) {
  if (!Editable() || !InSheet(range.firstRow, range.firstCol) ||
      !InSheet(range.lastRow, range.lastCol) || range.lastRow < range.firstRow ||
      range.lastCol < range.firstCol ||
      (range.firstRow == range.lastRow && range.firstCol == range.lastCol))
    return false;
  m_dirty = true;
  // Existing ranges that share a cell with the new one are dropped, so GetMerge finds only the new
  // one inside it. Rows 2-4 and 4-6 overlap, since 2 <= 6 and 4 <= 4.
  std::erase_if(m_merges, [&](const MergeRange& m) {
    return m.firstRow <= range.lastRow && range.firstRow <= m.lastRow &&
           m.firstCol <= range.lastCol && range.firstCol <= m.lastCol;
  });
  m_merges.push_back(range);
  return true;
}

bool Sheet::CopyCell(int srcRow, int srcCol, int dstRow, int dstCol) {
  if (!Editable() || !InSheet(srcRow, srcCol) || !InSheet(dstRow, dstCol)) return false;
  if (srcRow == dstRow && srcCol == dstCol) return true;
  StoredCell copy;
  bool found = false;
  if (const StoredCell* source = Find(srcRow, srcCol)) {
    // Copied by value because Slot below may grow the very vector that source points into.
    copy = *source;
    found = true;
  }
  // A formula refers to cells by position: the copy keeps the value only.
  copy.formula = -1;
  m_dirty = true;
  // A source with neither value nor style erases the destination cell instead of leaving an empty
  // one there.
  if (!found || (copy.type == CellType::Empty && copy.style < 0)) {
    auto d = m_rows.find(dstRow);
    if (d != m_rows.end())
      std::erase_if(d->second.cells, [&](const StoredCell& c) { return c.col == dstCol; });
    return true;
  }
  // The copy still carries the source's column, which would break the destination row's order.
  copy.col = dstCol;
  Slot(m_rows[dstRow], dstCol) = copy;
  return true;
}

bool Sheet::InsertRows(int row, int count) {
  if (!Editable() || row < 0 || row >= kMaxRows || count <= 0) return false;
  if (LastRow() + count > kMaxRows) return false;
  // LastRow sees only rows with values; this also refuses to push a row holding just styles or
  // attributes off the sheet.
  for (const auto& [index, r] : m_rows)
    if (index >= row && index + count >= kMaxRows) return false;
  m_dirty = true;
  // Rows are set aside first, since shifting in place could collide: with rows 5 and 6 and a count
  // of 1, row 5 would land on 6.
  std::map<int, Row> moved;
  for (auto it = m_rows.lower_bound(row); it != m_rows.end();) {
    moved.emplace(it->first + count, std::move(it->second));
    it = m_rows.erase(it);
  }
  m_rows.merge(moved);
  for (MergeRange& m : m_merges) {
    // A range at or below the insertion moves whole, one that spans it grows: for rows 2-5 and a
    // count of 2, inserting at 2 gives 4-7 and at 4 gives 2-7.
    if (m.firstRow >= row) {
      m.firstRow += count;
      m.lastRow += count;
    } else if (m.lastRow >= row) {
      m.lastRow += count;
    }
  }
  return true;
}

}  // namespace tarvex::excel
