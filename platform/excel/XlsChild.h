#pragma once
// Binary workbooks (.xls) are parsed away from the program's process: a short-lived helper
// program (tarvex-xls-reader, beside the executable) reads the file and writes its cells to a
// pipe, under a memory and a time limit. A crash, a hang or a damaged answer of the helper is
// a workbook that cannot be read, never the end of the program.
//
// The answer on the pipe: "TXLS1" and a status byte; status 0: the 1904 flag, the sheets
// (name, cells: row, column, type, date flag, number, text); status 1: an error text. Numbers
// are little-endian; texts are a 32-bit length and their bytes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/excel/Workbook.h"

namespace tarvex::excel {

struct XlsCell {
  int row = 0;
  int col = 0;
  CellValue value;
};

struct XlsSheet {
  std::string name;
  std::vector<XlsCell> cells;
};

struct XlsContents {
  bool uses1904 = false;
  std::vector<XlsSheet> sheets;
  // Set with an error answer whose cause is a workbook past the helper's limits.
  bool overBudget = false;
  // Set with the answer of a helper that ran out of its memory.
  bool outOfMemory = false;
};

// The answer of a read: the contents, or an error text when error is not empty.
std::string EncodeXls(const XlsContents& contents);
std::string EncodeXlsError(const std::string& error, bool overBudget = false);
// The answer of a helper that ran out of its memory (written without making anything new).
std::string EncodeXlsOutOfMemory();
// What the program says of a workbook whose helper ran out of its memory or its time.
std::string OutOfMemoryText(const std::filesystem::path& path);
std::string TimeOutText(const std::filesystem::path& path);
// Reads an answer back. False for an answer that is cut, too long or malformed in any way;
// true with error set for an error answer.
bool DecodeXls(std::string_view bytes, XlsContents& contents, std::string& error);

struct XlsChildLimits {
  std::chrono::milliseconds time{30000};       // wall-clock time of the helper
  std::uint64_t memoryBytes = 2048ull << 20;   // its address space
  std::uint64_t answerBytes = 512ull << 20;    // the longest answer read
  // The most cells and bytes of text the helper may answer with (0: no limit of its own); a
  // workbook past them is answered with an error that says so.
  std::uint64_t cells = 0;
  std::uint64_t textBytes = 0;
  // Asked at least every 50 ms while the helper runs: true stops it (the read fails).
  std::function<bool()> cancelled;
};


// A text of a file made fit for a sentence of the program: its UTF-8 without control
// characters, line and paragraph breaks or marks of writing direction (U+202E and its kin),
// at most maxChars characters (cut short with "…"); bytes that are no UTF-8 are dropped.
std::string PlainText(std::string_view text, std::size_t maxChars);

// The helper's own work: the cells of every sheet of the binary workbook whose bytes are file
// (named name in messages), or an error text that says why it cannot be read; a workbook of
// more cells or bytes of text than maxCells and maxText (0: no limit) is answered with
// OverBudgetText. Each number cell holds the number the file stores (a formula's cached
// result included) and its format's "is a date".
std::string ParseXlsBytes(std::string_view file, const std::string& name, XlsContents& book,
                          unsigned long long maxCells, unsigned long long maxText);
// The same of the file at path.
std::string ParseXlsFile(const char* path, XlsContents& book, unsigned long long maxCells,
                         unsigned long long maxText);
// What the parser's libraries set up once, before the helper is confined (their types, the
// time zone of the container's time stamps); outOfMemory is called when the container
// library cannot have the memory it asks for.
void PrepareXlsParser(void (*outOfMemory)() = nullptr);

// The helper's path: beside the running executable, else in the build's program folder.
std::filesystem::path XlsReaderPath();

// Runs the helper on the regular file at path (opened here without blocking, handed to the
// helper as its standard input; anything else fails at once). False with *error set when the helper is missing, fails, crashes,
// is killed at a limit or answers with an error or nothing readable (contents.overBudget set for
// a workbook past the limits' cells or text). The error names the helper's end: its time
// (「读取超时」), its memory (「超出内存限制」), its system-call filter or a crash (an internal
// error), never a damaged file; a file larger than the format can hold is refused before it
// starts. The helper ends with the calling process (a parent-death signal).
bool ReadXlsInChild(const std::filesystem::path& path, XlsContents& contents, std::string* error,
                    const XlsChildLimits& limits = {});

}  // namespace tarvex::excel
