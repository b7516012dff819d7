// Reader of file-type codes 14 and 24: the log a sound level meter writes in its "-LOG" modes.
// A file may hold several measurements one after another; each begins with a line that holds
// "Serial" and is read as one section, all appending to the same samples.
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "import/Readers.h"
#include "foundation/StringTable.h"
#include "import/ReaderSupport.h"
#include "import/SerialLayout.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;
using enum tarvex::doc::InfoText;

namespace {

constexpr std::size_t kMaxSections = 100;

// Reads the header of one section up to and including its column header.
// Returns the column header (GBK); reading stops early at the end of the file.
std::string ReadSectionHeader(FileRead& read, TextLineReader& reader, const TextLine& first) {
  TextLine line;
  if (GbkHas(first.gbk, "Name:")) {  // variant A
    std::string name = NameAfterKey(first.utf8);
    if (!name.empty()) read.SetInfoText(tarvex::doc::kPointName, name);
    if (reader.ReadLine(line)) {
      std::vector<std::string> words = Words(line.utf8);
      const bool position = GbkHas(line.gbk, "Lat");
      const int which[5] = {tarvex::doc::kStartDate, tarvex::doc::kStartTime,
                            tarvex::doc::kLatitude, tarvex::doc::kLongitude,
                            tarvex::doc::kAltitude};
      const std::size_t count = position ? 5 : 2;
      for (std::size_t i = 0; i < count && i < words.size(); ++i) {
        read.SetInfoText(which[i], words[i]);
      }
    }
    if (reader.ReadLine(line)) ReadKindLine(read, line.gbk);
    if (reader.ReadLine(line)) ReadRangeLine(read, line.gbk, false);
    reader.ReadLine(line);
    reader.ReadLine(line);
    return reader.ReadLine(line) ? line.gbk : std::string();
  }

  // Variant B: the range line comes second, the measurement's values further down.
  if (reader.ReadLine(line) && !ReadRangeLine(read, line.gbk, true)) {
    DocMessageBox("数据格式不正确");
  }
  if (!reader.ReadLine(line)) return std::string();
  if (GbkHas(line.gbk, "Over-load") && !reader.ReadLine(line)) return std::string();
  if (GbkHas(line.gbk, "Cal") && !reader.ReadLine(line)) return std::string();
  bool position = false;
  if (GbkHas(line.gbk, "Name:")) {
    position = GbkHas(line.gbk, "Lat");
    if (!reader.ReadLine(line)) return std::string();  // the line after the title
  }
  if (!reader.ReadLine(line)) return std::string();
  std::vector<std::string> words = Words(line.utf8);
  if (words.empty() && reader.ReadLine(line)) words = Words(line.utf8);
  const int which[8] = {tarvex::doc::kPointName, tarvex::doc::kStartDate, tarvex::doc::kStartTime,
                        tarvex::doc::kMode,      -1,                     tarvex::doc::kLatitude,
                        tarvex::doc::kLongitude, tarvex::doc::kAltitude};
  const std::size_t count = position ? 8 : 5;
  for (std::size_t i = 0; i < count && i < words.size(); ++i) {
    if (which[i] >= 0) read.SetInfoText(which[i], words[i]);
  }
  float rate = tarvex::doc::kRateUnknown;
  if (words.size() > 4 && words[4].find("ms", 1) != std::string::npos) {
    rate = RateFromPeriod(AtoF(words[4]), 1000.0);
  }
  read.SetFileRate(rate);
  return reader.ReadLine(line) ? line.gbk : std::string();
}

}  // namespace

int tarvex::readers::ReadSerialLog(FileRead& read) {
  TextLineReader reader;
  if (!OpenForRead(read, reader, read.Path())) return 0;

  // The sections: the raw offset of every line that holds "Serial".
  std::vector<std::uint64_t> starts;
  TextLine line;
  for (;;) {
    std::uint64_t at = reader.Tell();
    if (!reader.ReadLine(line)) break;
    if (GbkHas(line.gbk, "Serial")) starts.push_back(at);
  }
  if (starts.size() > kMaxSections) {
    DocMessageBox(LoadStr(IDS_TOO_MANY_SECTIONS), mb::ICONWARNING);
    return 0;
  }

  // The extremes and the progress cover the whole file, all sections together.
  read.ResetColumnExtremes(0, 43);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);

  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1] : reader.FileSize();
    const std::uint64_t end = next - 1;  // last byte of the section
    if (!reader.Seek(starts[i]) || !reader.ReadLine(line)) continue;
    const std::string header = ReadSectionHeader(read, reader, line);

    TimeParts parts = ReadDateAndTime(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime),
                                      {2015, 1, 1, 0, 0, 0});
    if (parts.year >= 1900 && parts.year < 1970)
      throw StartBefore1970(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime));
    const std::int64_t start = CorrectedLocalTime(parts);

    int state = kOctaveBands;
    SetUpLayout(read, header, LogFlavour::Serial, state);
    const bool position = GbkHas(header, "Lat");

    SampleClock clock(start, read.SampleRate());
    CDateObject work;
    try {
      while (reader.Tell() <= end && reader.ReadLine(line)) {
        if (position) ReadLinePosition(read, line.gbk);
        // The line end alone, or a line with ":" after its first character, reads no values:
        // its record keeps those of the line before.
        if (line.Length() > 1 && line.gbk.find(':', 1) == std::string::npos) {
          ReadLineValues(read, line.gbk, state, LogFlavour::Serial, work);
        }
        AppendSample(read, work, clock);
        read.AdvanceProgress(line.Length());
      }
    } catch (const std::bad_alloc&) {
      DocMessageBox(kMemoryText);
    }
  }
  return 1;
}
