// Fuzz target: the line readers of the instrument text files, in every line-end mode, with a
// line limit and a seek that the input chooses.
#include "import/GbkLineReader.h"
#include "import/TextLineReader.h"
#include "import/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  if (size < 2) return 0;
  const size_t limit = data[0] % 64 == 0 ? tarvex::readers::TextLineReader::kLineChars : data[0] % 64;
  const std::uint64_t seekTo = data[1];
  const std::string path = fuzzsupport::WriteFile(
      "lines.txt", std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  using tarvex::readers::TextLineReader;
  for (TextLineReader::Ends ends : {TextLineReader::Ends::Newline, TextLineReader::Ends::CarriageReturn}) {
    TextLineReader reader;
    if (!reader.Open(path, ends)) continue;
    tarvex::readers::TextLine line;
    int lines = 0;
    while (reader.ReadLine(line, limit)) {
      if (++lines == 3) reader.Seek(seekTo);
      if (lines > 100000) break;
    }
  }
  using tarvex::import::GbkLineReader;
  for (GbkLineReader::Ends ends : {GbkLineReader::Ends::CarriageReturn, GbkLineReader::Ends::AnyEnd,
                                   GbkLineReader::Ends::AnyEndOrPair}) {
    GbkLineReader gbk;
    if (!gbk.Open(path, ends)) continue;
    std::string_view line;
    while (gbk.ReadLine(line)) {
    }
    if (gbk.Position() != size - 2) std::abort();  // every byte belongs to a line
  }
  return 0;
}
