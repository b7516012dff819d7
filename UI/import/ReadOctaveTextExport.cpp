// Reader of file-type code 12: the older instrument text export of one-third-octave bands, with
// the Chinese header and 36 band levels per row.
#include <new>
#include <string>

#include "document/ColumnTables.h"
#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "import/Readers.h"
#include "foundation/StringTable.h"
#include "import/ReaderSupport.h"
#include "import/TextExportCommon.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;
using enum tarvex::doc::InfoText;

namespace {
constexpr int kBands = 36;
// The first 22 characters of a data row are cut off, and the levels are read from index 22 on.
constexpr std::size_t kStampChars = 22;
}  // namespace

// The start time and the rate must both be settled before the sample clock is built from them; the
// clock then serves every row. A wrong header or a missing rate line ends the read with 0 before
// any row is added.
int tarvex::readers::ReadOctaveTextExport(FileRead& read) {
  TextLineReader reader;
  if (!OpenForRead(read, reader, read.Path())) return 0;

  TextLine line;
  if (!ReadExportHeader(reader, line, false)) {
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR), "文件出错");
    return 0;
  }
  // Must run before the start time is worked out, because the start date and time are read back
  // from the info texts.
  if (reader.ReadLine(line)) ReadExportInfoLine(read, line.utf8, false);
  const std::int64_t start =
      ExportStartTime(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime), false);

  if (!reader.ReadLine(line) || line.utf8.find("采样频率") == std::string::npos) {
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR), "文件出错");
    return 0;
  }
  read.SetFileRate(22.93883f);  // the number in the line is not used
  reader.ReadLine(line);     // line 4, not examined

  read.ResetColumnExtremes(0, kBands);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);
  SampleClock clock(start, read.SampleRate());
  CDateObject work;
  try {
    while (reader.ReadLine(line)) {
      // The cut is made in the GBK text, where a Chinese character takes two bytes and not three
      // as in UTF-8, so the index would differ between the two.
      std::string row = Mid(line.gbk, kStampChars);
      AddExportRow(read, row, 0, kBands, clock, work);
      read.AdvanceProgress(static_cast<long long>(row.size()));
    }
  } catch (const std::bad_alloc&) {
    // Rows added before memory ran out stay, and the names and band layout below are still set.
    DocMessageBox(kMemoryText);
  }
  reader.Close();

  ReadExportSummary(read, read.Path(), 1);
  read.SetColumnNames(::ThirdOctave36Labels());
  read.SetBandLayout(kBands, 32, 0);
  return 1;
}
