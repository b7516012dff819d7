// Fuzz target: a workbook in the format that TARVEX_FUZZ_XLS chooses: the binary format when it
// is 1 (the helper's parse and its answer, in this process), else the XML format, opened and
// walked cell by cell. The input is the file's bytes.
#include <algorithm>
#include <cstdlib>

#include "import/fuzz/FuzzSupport.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsChild.h"

#ifndef TARVEX_FUZZ_XLS
#define TARVEX_FUZZ_XLS 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  const std::string path = fuzzsupport::WriteFile(
      TARVEX_FUZZ_XLS ? "book.xls" : "book.xlsx", std::string_view(reinterpret_cast<const char*>(data), size));
#if TARVEX_FUZZ_XLS
  // The helper's own parse, in this process (the program runs it in a child), within the
  // budget of the file's size, and its answer read back as the program reads it.
  const tarvex::excel::ReadBudget budget = tarvex::excel::WorkbookBudget(size);
  tarvex::excel::XlsContents contents;
  const std::string error = tarvex::excel::ParseXlsFile(path.c_str(), contents, budget.cells, budget.textBytes);
  const std::string answer = error.empty() ? tarvex::excel::EncodeXls(contents) : tarvex::excel::EncodeXlsError(error);
  tarvex::excel::XlsContents back;
  std::string backError;
  if (!tarvex::excel::DecodeXls(answer, back, backError)) std::abort();  // its own answer reads
  return 0;
#else
  std::string error;
  auto book = tarvex::excel::Workbook::Open(path, &error);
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
