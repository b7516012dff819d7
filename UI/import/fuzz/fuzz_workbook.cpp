// Fuzz target: a workbook in the format that TARVEX_FUZZ_XLS chooses: for the binary format
// (1) the answer of the parsing helper as the program reads it; else an XML workbook's bytes,
// opened and walked cell by cell.
#include <algorithm>
#include <cstdlib>

#include "import/fuzz/FuzzSupport.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsChild.h"

#ifndef TARVEX_FUZZ_XLS
#define TARVEX_FUZZ_XLS 0
#endif

#if !TARVEX_FUZZ_XLS
constexpr std::uint64_t kBudgetScale = 1024;
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  const std::string path = fuzzsupport::WriteFile(
      TARVEX_FUZZ_XLS ? "book.xls" : "book.xlsx", std::string_view(reinterpret_cast<const char*>(data), size));
#if TARVEX_FUZZ_XLS
  // The parser of the binary format runs in a helper process of its own (its crashes end only
  // the helper), which cannot run in memory: what the program reads of the helper is its
  // answer. The input is an answer, read as the program reads it, and one that reads must
  // write back the same.
  (void)path;
  tarvex::excel::XlsContents contents;
  std::string error;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  if (tarvex::excel::DecodeXls(answer, contents, error) && error.empty()) {
    tarvex::excel::XlsContents back;
    std::string backError;
    if (!tarvex::excel::DecodeXls(tarvex::excel::EncodeXls(contents), back, backError))
      std::abort();  // an answer written from what was read reads again
  }
  return 0;
#else
  // The reader's own budget rule at 1/1024 of its size: a read stops within about a thousand
  // cells, 16 KB of text or 256 KB of XML, so an input crossing a budget (the generated bombs
  // and every mutation of them, truncated ones included) costs milliseconds under the
  // sanitizers instead of the seconds that reading up to the program's budget takes, and the
  // refusals stay among what is fuzzed. The program's budget itself is crossed by the unit
  // tests of the same shapes.
  tarvex::excel::ReadBudget budget = tarvex::excel::WorkbookBudget(size);
  budget.cells = std::max<std::uint64_t>(budget.cells / kBudgetScale, 1);
  budget.textBytes = std::max<std::uint64_t>(budget.textBytes / kBudgetScale, 1);
  budget.xmlBytes = std::max<std::uint64_t>(budget.xmlBytes / kBudgetScale, 1);
  std::string error;
  auto book = tarvex::excel::Workbook::Open(path, &error, {}, nullptr, &budget);
  if (!book) return 0;
  for (int s = 0; s < book->SheetCount(); ++s) {
    tarvex::excel::Sheet* sheet = book->GetSheet(s);
    // The used area may be large and sparse: a bounded walk of its corner.
    const int lastRow = std::min(sheet->LastRow(), sheet->FirstRow() + 64);
    const int lastCol = std::min(sheet->LastCol(), sheet->FirstCol() + 16);
    for (int r = sheet->FirstRow(); r < lastRow; ++r) {
      sheet->RowHeight(r);
      for (int c = sheet->FirstCol(); c < lastCol; ++c) {
        const tarvex::excel::CellValue v = sheet->Cell(r, c);
        tarvex::excel::DateParts parts;
        if (v.isDate) book->UnpackDate(v.number, parts);
        tarvex::excel::MergeRange range;
        sheet->GetMerge(r, c, range);
      }
    }
  }
  return 0;
#endif
}
