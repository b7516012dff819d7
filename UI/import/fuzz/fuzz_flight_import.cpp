// Fuzz target: a flight schedule read and checked row by row, as the flight import reads it
// before writing anything. The input's first byte is kept for the format of older inputs and
// not used: the schedule is always an XML workbook, read in this process (an .xls is parsed by
// a helper process of its own, whose answers fuzz_xls reads; starting it for every input would
// make the target slow). The rest is the file's bytes.
#include <vector>

#include "airportstore/FlightImporter.h"
#include "import/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  if (size < 1) return 0;
  const std::string path =
      fuzzsupport::WriteFile("schedule.xlsx",
                             std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  ExcelFlightReader reader;
  std::vector<FlightInfoRow> rows;
  std::string message;
  reader.Import(path, rows, message);
  return 0;
}
