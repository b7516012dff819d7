// Fuzz target: an instrument log read from flash pages. The input is a 2-byte little-endian
// length of the record header page, that page's bytes, then the log's pages of 2048 bytes (the
// last one may be shorter), fed as the download feeds them.
#include <algorithm>
#include <array>

#include "document/NoiseData.h"
#include "import/FlashLog.h"
#include "import/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  if (size < 2) return 0;
  constexpr size_t kPage = 2048;
  const size_t headerLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  const std::uint8_t* header = data + 2;
  std::array<NoiseData, 8> slots;
  FlashLogReader reader(slots.data());
  if (!reader.ParseFlashRecordHeader(header, int(headerLength))) return 0;
  bool later = false;
  for (size_t at = 2 + headerLength; at < size; at += kPage) {
    const int length = int(std::min(kPage, size - at));
    if (!reader.ParseFlashLogPage(data + at, length, later)) break;
    later = true;
  }
  if (reader.Refused()) (void)reader.RefusalMessage();
  fuzzsupport::CheckSlots(slots.data(), int(slots.size()), size);
  return 0;
}
