// Fuzz target: the rows of an instrument log's data file, read in pieces of a size the input
// chooses and in one piece; both readings must give the same rows. The input is the piece size
// less one, the offset of the rows, and the file's bytes. A file of more than 256 bytes is cut
// into at most 256 pieces (each piece 1/256 of the file longer than the input chose): the
// boundaries still fall wherever the input puts them, but a large file is not read in a
// million pieces of a byte, each of which would read on to its row's end.
#include <cstring>
#include <vector>

#include "import/LogRowReader.h"
#include "import/fuzz/FuzzSupport.h"

using namespace tarvex::import;

namespace {

struct RowSeen {
  bool timeOk;
  std::int64_t time;
  float fraction;
  float values[3];
  bool operator==(const RowSeen& o) const {
    return timeOk == o.timeOk && time == o.time &&
           std::memcmp(&fraction, &o.fraction, sizeof fraction) == 0 &&
           std::memcmp(values, o.values, sizeof values) == 0;
  }
};

std::vector<RowSeen> ReadAll(const std::string& path, std::uint64_t offset, std::uint64_t piece) {
  LogRowReader reader(path, offset, {2, 3, 9}, 1, piece);
  std::vector<RowSeen> rows;
  std::vector<float> column(3);
  while (LogRowBatch* b = reader.NextBatch()) {
    for (size_t i = 0; i < b->Size(); ++i) {
      RowSeen r{};
      r.timeOk = b->TimeOk(i);
      r.time = r.timeOk ? b->Time(i) : 0;
      r.fraction = r.timeOk ? b->Fraction(i) : 0;
      std::memcpy(r.values, b->Values(i), sizeof r.values);
      rows.push_back(r);
    }
    reader.Store({});
  }
  reader.Finish();
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  if (size < 2) return 0;
  const std::uint64_t piece = static_cast<std::uint64_t>(data[0]) + 1 + (size - 2) / 256;
  const std::uint64_t offset = data[1];
  const std::string path = fuzzsupport::WriteFile(
      "rows.log", std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  if (!(ReadAll(path, offset, piece) == ReadAll(path, offset, 1 << 20))) std::abort();
  return 0;
}
