// Reader of file-type code 12: the older instrument text export of one-third-octave bands, with
// the Chinese header and 36 band levels per row.
#include <new>
#include <string>

#include "document/ColumnTables.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "import/ReaderSupport.h"
#include "import/TextExportCommon.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;

namespace {
constexpr int kBands = 36;
constexpr std::size_t kStampChars = 22;
}  // namespace

int CTarvexDoc::ReadOctaveTextExport() {
  TextLineReader reader;
  if (!OpenForRead(*this, reader, m_data.path)) return 0;

  TextLine line;
  if (!ReadExportHeader(reader, line, false)) {
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR), "文件出错");
    return 0;
  }
  if (reader.ReadLine(line)) ReadExportInfoLine(*this, line.utf8, false);
  const std::int64_t start =
      ExportStartTime(GetInfoText(kStartDate), GetInfoText(kStartTime), false);

  if (!reader.ReadLine(line) || line.utf8.find("采样频率") == std::string::npos) {
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR), "文件出错");
    return 0;
  }
  m_data.sampleRate = 22.93883f;  // the number in the line is not used
  reader.ReadLine(line);     // line 4, not examined

  ResetColumnExtremes(0, kBands);
  m_progressTotal = static_cast<long long>(reader.FileSize());
  m_progressPos = 0;
  SampleClock clock(start, m_data.sampleRate);
  CDateObject work;
  try {
    while (reader.ReadLine(line)) {
      std::string row = Mid(line.gbk, kStampChars);
      AddExportRow(*this, row, 0, kBands, clock, work);
      m_progressPos += static_cast<long long>(row.size());
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  }
  reader.Close();

  ReadExportSummary(*this, m_data.path, 1);
  SetColumnNames(::ThirdOctave36Labels());
  m_data.bandCount = kBands;
  m_data.selectedBand = 32;
  m_data.columnOffset = 0;
  return 1;
}
