// Fuzz target: an instrument log, its header file and data file, through the loader's worker
// into the eight channel slots. The input is a 2-byte little-endian header length, the header
// file's bytes and the data file's bytes.
#include <array>
#include <cstring>

#include "document/NoiseData.h"
#include "import/InstrumentLog.h"
#include "import/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  if (size < 2) return 0;
  const size_t headerLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  const char* text = reinterpret_cast<const char*>(data) + 2;
  constexpr std::int64_t kModified = 1700000000;
  fuzzsupport::WriteFile("h.NX", std::string_view(text, headerLength), kModified);
  const std::string dataPath = fuzzsupport::WriteFile(
      "d.log", std::string_view(text + headerLength, size - 2 - headerLength), kModified);

  std::array<NoiseData, 8> slots;
  int high = -1, low = 0;
  LogLoadRequest request;
  request.path = dataPath;
  request.slots = slots.data();
  request.rangeHigh = &high;
  request.rangeLow = &low;
  fuzzsupport::QuietSink sink;
  LogLoadThreadProc(request, sink);
  fuzzsupport::CheckSlots(slots.data(), int(slots.size()), size);
  return 0;
}
