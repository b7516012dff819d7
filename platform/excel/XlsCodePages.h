#pragma once
// The code pages a binary workbook may declare for its byte strings, each with the converter
// that reads it. The one table serves both the helper's loading of every converter before it
// is confined and the parser's choice of one.
#include <cstdint>
#include <span>

namespace tarvex::excel {

struct CodePageConverter {
  std::uint16_t codePage;
  const char* converter;  // a name the C library's iconv knows
};

// Every code page read, in order of number.
std::span<const CodePageConverter> XlsCodePages();
// The converter of a code page; null for one not in the table.
const char* XlsConverterOf(std::uint16_t codePage);

}  // namespace tarvex::excel
