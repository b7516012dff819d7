// Fuzz target: a WAV recording through the header reader and both loaders' workers, then a
// read of the first and last sample of every channel they mapped.
#include <cstdio>
#include <vector>

#include "document/NoiseData.h"
#include "import/WavFileLoader.h"
#include "import/fuzz/FuzzSupport.h"

using namespace tarvex::import;

namespace {

void Touch(NoiseData& channel) {
  if (channel.m_sampleCount <= 0 || channel.m_bytesPerSample <= 0) return;
  std::vector<unsigned char> record(static_cast<size_t>(channel.m_bytesPerSample));
  channel.m_store.ReadRecord(0, record.data());
  channel.m_store.ReadRecord(channel.m_sampleCount - 1, record.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (WavKind kind : {WavKind::Analyser, WavKind::LevelMeter}) {
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (f != nullptr) {
      WavHeader header;
      ReadWavHeader(f, kind, header);
      std::fclose(f);
    }
  }
  const std::string path = fuzzsupport::WriteFile("rec.wav", bytes);
  std::int64_t start = 0;
  ReadWavStartTime(path, start);
  for (int second = 0; second < 2; ++second) {
    NoiseData ch1, ch2;
    WavFileLoader loader;
    loader.Prepare(path, &ch1, &ch2, -1);
    fuzzsupport::QuietSink sink;
    if (second != 0) {
      WavLoadThreadProc2(loader, sink);
    } else {
      WavLoadThreadProc(loader, sink);
    }
    Touch(ch1);
    Touch(ch2);
  }
  return 0;
}
