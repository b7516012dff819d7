#pragma once
// Excel workbooks without Excel: the binary format (.xls, its compound file opened with libgsf,
// its records read here) and the XML format (.xlsx, a zip package of XML parts read with minizip and pugixml). An .xls file is parsed by
// a helper program in a child process (XlsChild.h): a file that crashes or hangs the parser
// only fails to open.
//
// A workbook's cells are read into memory when it is opened (an .xlsx sheet is parsed as a
// stream, its package kept compressed; the rows of a large sheet are parsed in blocks on a few
// threads of the open's own while the part is unpacked, and taken in order). Cells hold numbers, texts, booleans
// or error codes; number cells whose format shows a date or a time say so. An .xlsx workbook
// can be edited (cells written keeping their style, rows inserted and copied, row heights,
// merged ranges, new sheets) and saved: parts that were not changed are copied byte for byte,
// and the file is written beside the target and renamed over it, so that a failed save leaves
// the old file as it was. An .xls workbook is read-only.
//
// A workbook is opened as a user's file (regular files only, never blocking) and read within a
// budget in proportion to the file's size (WorkbookBudget): every allocation the read makes
// from what the file says (cells, texts, attributes, open elements, the XML parser's state,
// reserves, the package's parts) is charged to the budget where it is made, so a package that
// would take more memory than a real workbook of its size is refused with a message before it
// takes it, whatever its structure. Elements nest at most 64 deep. An open can be stopped from
// outside: its one cancel check is asked by the read itself at least every 50 ms of work, so
// callers need no check of their own.
//
// Rows and columns are counted from 0. Texts are UTF-8. Not thread-safe: one thread at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex::excel {

enum class CellType { Empty, Number, String, Boolean, Error };

struct CellValue {
  CellType type = CellType::Empty;
  double number = 0;    // Number; Boolean as 0 or 1
  std::string text;     // String; Error as its code ("#DIV/0!")
  bool isDate = false;  // a Number shown as a date or a time by its format
};

// A date serial number broken into its parts (the millisecond rounded).
struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct MergeRange {
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  bool Contains(int row, int col) const {
    return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
  }
  bool operator==(const MergeRange&) const = default;
};

// Broken-down date of a serial number in the 1900 system (day 60 is the calendar's
// 1900-02-29, serial 0 reads 1900-01-00) or the 1904 system. False for negative or too large
// serials.
bool UnpackDate(double serial, bool system1904, DateParts& parts);
// The serial number of a date and time (the inverse of UnpackDate for real dates).
double PackDate(const DateParts& parts, bool system1904);
// True when an Excel number format code shows a date or a time (quoted text, escaped
// characters and colour or condition brackets do not count; [h], [m], [s] do).
bool IsDateFormatCode(std::string_view code);
// True for the built-in number formats that show a date or a time (Chinese locale included).
bool IsBuiltinDateFormat(int numFmtId);
// "A1"-style reference of a cell, and back (false for a text that is no cell reference).
std::string CellRef(int row, int col);
bool ParseCellRef(std::string_view ref, int& row, int& col);

// What the read of a workbook of fileBytes bytes may take: bytes of memory held (everything the
// read keeps or builds from the file) and bytes of XML unpacked (the read's work).
struct ReadBudget {
  std::uint64_t bytes = 0;
  std::uint64_t xmlBytes = 0;
};
ReadBudget WorkbookBudget(std::uint64_t fileBytes);
// The message of a workbook refused for holding more than its budget.
std::string OverBudgetText(const std::filesystem::path& path);
// Why an open failed, for a caller that acts on the cause (the message tells the user).
enum class OpenFailure { None, Cancelled, OverBudget, Other };

// Asked during an open (by the read itself, at least every 50 ms of its work); true stops it.
using CancelCheck = std::function<bool()>;

// How the rows of a large .xlsx sheet are read: cut into blocks that workers read side by side
// while the part is unpacked, taken in order by the read's thread.
struct SheetBlockPlan {
  int workers = 0;                   // 0: the rows are read on the read's thread alone
  std::size_t blockBytes = 0;        // about this much of the sheet's XML a block
  std::uint64_t fromBytes = 0;       // parts that unpack to less are read on the read's thread
  // A few of this machine's cores, for parts of some megabytes; TARVEX_SHEET_WORKERS (a
  // number, 0 none) names the workers instead.
  static SheetBlockPlan OfMachine();
};

// How a workbook is read (Workbook::Open).
struct ReadOptions {
  SheetBlockPlan blocks = SheetBlockPlan::OfMachine();
};

// A cell without a copy of its text: text refers to the workbook's own string (valid until the
// workbook is changed or freed).
struct CellView {
  CellType type = CellType::Empty;
  double number = 0;
  std::string_view text;
  bool isDate = false;
};

class Workbook;
class ReadMeter;

// A cell of a row handed over as it is read, with its column.
struct RowCell {
  int col = 0;
  CellView view;
};

// Takes one sheet of an .xlsx workbook row by row while Workbook::Open reads it, instead of the
// sheet keeping its cells: a long sheet is read without all of it in memory. The other sheets
// are read as always. Not used for .xls workbooks (ChooseSheet is then never asked).
class RowReader {
 public:
  virtual ~RowReader() = default;
  // The sheet to hand over, from the names of the worksheets in order; -1 none.
  virtual int ChooseSheet(const std::vector<std::string>& names) = 0;
  // The last row (counted from 0) that the sheet's dimension names, before its first row.
  virtual void Dimension(int lastRow) { (void)lastRow; }
  // The rows are handed over again from the first (the part is read a second way).
  virtual void Restart() = 0;
  // A row holding cells, in the order of the file, its cells in column order (texts valid
  // during the call). False stops the open, which then fails. (A cancelled open stops by its
  // own check: Row needs none.)
  virtual bool Row(Workbook& book, int row, const std::vector<RowCell>& cells) = 0;
};

class Sheet {
 public:
  const std::string& Name() const { return m_name; }

  CellValue Cell(int row, int col) const;
  // The same without copying the text.
  CellView View(int row, int col) const;
  // The cells of one row at the columns cols (any order), without copying their texts: out[k]
  // is View(row, cols[k]). One look-up of the row for all of them.
  void ViewRow(int row, const std::vector<int>& cols, std::vector<CellView>& out) const;
  CellType Type(int row, int col) const { return Cell(row, col).type; }
  bool IsDate(int row, int col) const { return Cell(row, col).isDate; }
  // The used area: first row and column holding a cell, and one past the last ones
  // (all 0 for an empty sheet). A cell is one that holds a value (a number, a text, a
  // boolean, an error code, a formula's result), in both formats alike: an .xlsx cell kept
  // for its style alone (a border, a fill) reads as empty and counts for none of these.
  int FirstRow() const;
  int LastRow() const;
  int FirstCol() const;
  int LastCol() const;

  // Row height in points; negative when the row has the sheet's default height.
  double RowHeight(int row) const;
  const std::vector<MergeRange>& Merges() const { return m_merges; }
  // The merged range holding the cell, if any.
  bool GetMerge(int row, int col, MergeRange& range) const;

  // ---- Editing (XML workbooks only; false on a read-only workbook or bad arguments) ----
  // Writes a text or a number; the cell keeps its style (formula and old value are dropped).
  bool WriteText(int row, int col, std::string_view text);
  bool WriteNumber(int row, int col, double value);
  // Makes the cell empty but keeps its style.
  bool ClearValue(int row, int col);
  // Sets the row's height in points (a custom height).
  bool SetRowHeight(int row, double points);
  // Merges a range; merged ranges that overlap it are removed first (they would make the
  // file unreadable). A single cell is no range: false.
  bool Merge(const MergeRange& range);
  // Copies value and style of a cell (an absent source cell empties the target).
  bool CopyCell(int srcRow, int srcCol, int dstRow, int dstCol);
  // Inserts count empty rows before row: the rows from row on move down with their cells,
  // heights and styles; merged ranges below move, ranges that span the insertion point grow.
  bool InsertRows(int row, int count);

 private:
  friend class Workbook;
  // A cell in a few dozen bytes: texts live in the workbook's shared strings or in the
  // sheet's own list, formulas (rare) in the sheet's formula list.
  struct StoredCell {
    int col = 0;
    int style = -1;    // xf index; -1 none
    int text = -1;     // String or Error: index into the shared strings (shared) or m_texts
    int formula = -1;  // index into m_formulas; kept while the value is unchanged
    double number = 0; // Number; Boolean as 0 or 1
    CellType type = CellType::Empty;
    bool isDate = false;
    bool shared = false;
  };
  struct Formula {
    std::string text;
    std::string resultType;  // "str" for a formula with a text result
  };
  struct Row {
    std::vector<std::pair<std::string, std::string>> attributes;  // without r and spans
    std::vector<StoredCell> cells;  // in column order
  };
  Sheet(Workbook* book, std::string name) : m_book(book), m_name(std::move(name)) {}
  bool Editable() const;
  // Whether a stored cell holds a value (the others are kept for their style, to be saved).
  static bool HoldsValue(const StoredCell& cell);
  // The first and the last cell of a row that hold a value, or null.
  static const StoredCell* FirstValue(const Row& row);
  static const StoredCell* LastValue(const Row& row);
  const StoredCell* Find(int row, int col) const;
  // The cell at row, col, made when absent; marks the sheet changed.
  StoredCell& Touch(int row, int col);
  // The cell's slot in a row (made when absent), without marking anything.
  static StoredCell& Slot(Row& row, int col);
  // A read's slot for a cell of a row: put after the row's cells whatever its column, so a row
  // given in any order is read in linear time; OrderCells puts the row in column order after
  // its last cell (a column given twice keeps the last).
  static StoredCell& ReadSlot(Row& row, int col);
  static void OrderCells(Row& row);
  // Sets a read value (loading; the row is put in order by OrderCells after the last).
  void SetValue(int row, int col, const CellValue& value);
  void SetCellText(StoredCell& cell, CellType type, std::string_view text);
  std::string_view TextOf(const StoredCell& cell) const;
  void SetAttribute(Row& row, const char* name, const std::string& value);

  Workbook* m_book;
  std::string m_name;
  std::map<int, Row> m_rows;
  std::vector<MergeRange> m_merges;
  // Texts that are not shared strings, end to end in one block; clear() drops them all.
  struct Texts {
    std::string bytes;
    std::vector<std::size_t> ends;  // each text's end in bytes
    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t i) const {
      const std::size_t begin = i ? ends[i - 1] : 0;
      return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
    void push_back(std::string_view text) {
      bytes.append(text);
      ends.push_back(bytes.size());
    }
    // A text may grow at the end of bytes before it is ended: EndOpen ends it, DropOpen drops it.
    void EndOpen() { ends.push_back(bytes.size()); }
    void DropOpen() { bytes.resize(ends.empty() ? 0 : ends.back()); }
    void clear() {
      bytes.clear();
      ends.clear();
    }
  };
  Texts m_texts;
  std::vector<Formula> m_formulas;
  bool m_dirty = false;
  std::string m_part;  // zip entry of the sheet (XML workbooks)
};

class Workbook {
 public:
  enum class Format { Xls, Xlsx };

  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Opens a workbook of the format it holds (FormatOf), whatever its name: an .xls workbook
  // named ".xlsx" is read as the binary format (read-only), an .xlsx package named ".xls" as
  // the XML format. Null with a message in *error when the file is missing, unreadable,
  // corrupt, truncated, protected or holds no sheet.
  // A workbook past its budget, or an open stopped by cancelled, is null with a message too;
  // *failure (where given) tells these apart from the rest.
  // The budget is the one the file's size gives (WorkbookBudget) unless budget names another.
  // options say how a large sheet's rows are read (by default as this machine allows).
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& path, std::string* error,
                                        const CancelCheck& cancelled = {},
                                        RowReader* rows = nullptr,
                                        const ReadBudget* budget = nullptr,
                                        OpenFailure* failure = nullptr,
                                        const ReadOptions& options = ReadOptions());

  // The format of the workbook file at path by its first bytes: a compound file is the binary
  // format, a zip package the XML format. A file that holds neither (or cannot be read) goes
  // by its name: ".xlsx" (any case) the XML format, any other the binary one.
  static Format FormatOf(const std::filesystem::path& path);

  // The names of a workbook's worksheets, in order, without reading its cells (an .xlsx
  // workbook: from its index parts alone). False with a message in *error as Open (within the
  // same budget, stopped by cancelled the same way).
  static bool SheetNames(const std::filesystem::path& path, std::vector<std::string>& names,
                         std::string* error, const CancelCheck& cancelled = {});

  Format GetFormat() const { return m_format; }
  bool ReadOnly() const { return m_format != Format::Xlsx; }
  bool Uses1904() const { return m_1904; }
  bool UnpackDate(double serial, DateParts& parts) const {
    return excel::UnpackDate(serial, m_1904, parts);
  }

  int SheetCount() const { return static_cast<int>(m_sheets.size()); }
  Sheet* GetSheet(int index);
  // The sheet of that name (exact), or null.
  Sheet* FindSheet(std::string_view name);
  // Appends an empty sheet (XML workbooks). Null when the name is empty, longer than 31
  // characters, holds one of : \ / ? * [ ] or is taken (without case).
  Sheet* AddSheet(std::string_view name);

  // Saves an XML workbook under path. False with a message, the file at path unchanged,
  // when it cannot be written (or the workbook is read-only).
  bool Save(const std::filesystem::path& path, std::string* error);

 private:
  friend class Sheet;
  struct Package;
  struct SheetParser;
  class SheetBlocks;
  Workbook();
  bool LoadXls(const std::filesystem::path& path, std::string* error);
  bool LoadXlsx(const std::filesystem::path& path, int fd, std::string* error, RowReader* rows);
  // The message of a read that stopped (past its budget, cancelled), or fallback.
  std::string StopText(const std::filesystem::path& path, const std::string& fallback) const;
  bool IsDateStyle(int style) const;
  bool LoadXlsxSheet(Sheet& sheet, const std::string& part, RowReader* rows = nullptr);
  bool LoadSharedStrings();
  int AddSharedString(const std::string& text);
  std::string SheetXml(Sheet& sheet);

  Format m_format = Format::Xls;
  bool m_1904 = false;
  std::vector<std::unique_ptr<Sheet>> m_sheets;
  // End to end in one block (a workbook of a text a row holds hundreds of thousands).
  Sheet::Texts m_sharedStrings;
  std::vector<bool> m_dateStyles;  // by xf index
  std::unique_ptr<Package> m_package;
  // The budget of the read in progress, and how it reads a large sheet's rows.
  std::unique_ptr<ReadMeter> m_meter;
  SheetBlockPlan m_blockPlan;
};

}  // namespace tarvex::excel
