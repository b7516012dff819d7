// Fuzz target: the program's own saved log, read back into the eight channel slots. The input
// is the file's bytes.
#include <array>

#include "document/NoiseData.h"
#include "import/SavedLog.h"
#include "import/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  const std::string path =
      fuzzsupport::WriteFile("saved.log", std::string_view(reinterpret_cast<const char*>(data), size));
  std::array<NoiseData, 8> slots;
  CurveSettings settings;
  int deleted = 0;
  std::string message;
  fuzzsupport::QuietSink sink;
  tarvex::import::ReadSavedLog(path, slots.data(), settings, deleted, sink, message);
  fuzzsupport::CheckSlots(slots.data(), int(slots.size()), size);
  return 0;
}
