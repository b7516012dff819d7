// fuzz_make_seeds FOLDER: writes the generated seeds of the fuzz targets into FOLDER/<target>/:
// the shapes of outside input that cross the readers' budgets (Shapes.h), at a size a fuzz
// input may have, so that none is stored in the source tree at full size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/fuzz/Shapes.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& folder, const std::string& target, const std::string& name,
           const std::string& bytes) {
  fs::create_directories(folder / target);
  std::ofstream out(folder / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  using namespace shapes;
  // Level logs whose rows lie 100 s apart at 0.01 s: each gap of 9,999 records (the issue's
  // 1 MB log had 35,000 such rows); a few rows already describe more than a floor's records.
  for (int rows : {3, 200, 2000}) {
    const std::string header = LogHeader("2024-03-05 10:00:00", GappedLogEnd(rows, 100), "0.01");
    const std::string data = GappedLogRows(rows, 100);
    Write(folder, "fuzz_instrument_log", "gaps" + std::to_string(rows), InstrumentLogInput(header, data));
    Write(folder, "fuzz_flash_log", "gaps" + std::to_string(rows), FlashLogInput(header, data));
    Write(folder, "fuzz_saved_log", "gaps" + std::to_string(rows),
          GappedSavedLog(rows, 100, 100LL * 100 * rows, "0.01"));
    Write(folder, "fuzz_level_log", "gaps" + std::to_string(rows), data);
    Write(folder, "fuzz_line_readers", "gaps" + std::to_string(rows), std::string("\0\0", 2) + data);
  }
  // Workbooks whose few bytes unpack to many cells, and a shared string named by many cells.
  Write(folder, "fuzz_xlsx", "cells-400x16000", CellBombXlsx(400, 16000));
  Write(folder, "fuzz_xlsx", "cells-40x2000", CellBombXlsx(40, 2000));
  Write(folder, "fuzz_xlsx", "string-20MiB-x60", StringBombXlsx(20u << 20, 60));
  Write(folder, "fuzz_xlsx", "string-64KiB-x60", StringBombXlsx(64u << 10, 60));
  // Workbooks whose other structures grew a read: a wide row then empty rows, deep nesting,
  // attribute rows, a wide workbook part, entries naming one part, merged ranges,
  // relationships, a long text.
  Write(folder, "fuzz_xlsx", "wide-then-empty-rows", WideRowThenEmptyRowsXlsx(16000, 1000000));
  Write(folder, "fuzz_xlsx", "nested-1M", NestedInlineStringXlsx(1000000));
  Write(folder, "fuzz_xlsx", "attribute-rows", AttributeRowsXlsx(2000, 2000));
  Write(folder, "fuzz_xlsx", "wide-workbook-part", WideWorkbookPartXlsx(2000000));
  Write(folder, "fuzz_xlsx", "repeated-entries", RepeatedEntriesXlsx(16 << 10, 8000));
  Write(folder, "fuzz_xlsx", "merges", MergesXlsx(1000000));
  Write(folder, "fuzz_xlsx", "relationships", ManyRelationshipsXlsx(30000));
  Write(folder, "fuzz_xlsx", "long-text", LongInlineTextXlsx(50u << 20));
  std::printf("seeds written to %s\n", folder.c_str());
  return 0;
}
