// Writes an analysed workbook of one-second rows of one-third-octave bands, as the program's
// File Open reads it, for the benchmark of the program's commands (which links no part of the
// program itself):  bench_write_analysed_workbook PATH SECONDS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AnalysedDayFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH SECONDS\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!loadertest::WriteAnalysedRows(argv[1], std::atoi(argv[2]), 0, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
