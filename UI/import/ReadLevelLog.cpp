// The plain level log: a line of column names, a second line, then lines of levels with
// time-stamp lines between them. Its lines end in a carriage return.
#include <new>
#include <string>
#include <vector>

#include "document/TarvexDoc.h"
#include "import/LevelLog.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;

int CTarvexDoc::ReadLevelLog(ILevelLogNotify* notify, const std::string& path) {
  BeginRead(*this);
  RemoveAllmData();
  if (notify) notify->OnLevelLogStart();
  const std::int64_t start = CorrectedLocalTime(
      ReadDateAndTime(m_infoText[kStartDate], m_infoText[kStartTime], {0, 0, 0, 0, 0, 0}));

  TextLineReader reader;
  if (!reader.Open(path, TextLineReader::Ends::CarriageReturn)) return 1;
  constexpr std::size_t kLineChars = 1024;

  // Layout 0: LAFi, LASi, LAIi and LAeqt; 1: LAeqt alone; 2: LAFi, LASi, LAIi.
  int layout = 0;
  TextLine line;
  if (reader.ReadLine(line, kLineChars)) {
    bool fi = GbkContains(line.gbk, "LAFi");
    bool eqt = GbkContains(line.gbk, "LAeqt");
    std::vector<std::string> names;
    if (fi && eqt) {
      names = {"LAFi", "LASi", "LAIi", "LAeqt"};
      m_selectedBand = 2;
      m_columnOffset = 1;
      layout = 0;
    } else if (eqt) {
      names = {"LAeqt"};
      m_selectedBand = 1;
      m_columnOffset = 0;
      layout = 1;
    } else if (fi) {
      names = {"LAFi", "LASi", "LAIi"};
      m_selectedBand = 1;
      m_columnOffset = 0;
      layout = 2;
    }
    if (!names.empty()) {
      SetColumnNames(names);
      m_bandCount = static_cast<int>(names.size());
      m_fileType = 21;
    }
  }
  reader.ReadLine(line, kLineChars);  // line 2
  ResetColumnExtremes(0, 36);
  m_progressTotal = static_cast<long long>(reader.FileSize());
  m_progressPos = 0;

  const int valueCount = layout == 1 ? 1 : 4;
  const int extremeColumns = layout == 1 ? 1 : layout == 2 ? 3 : 20;
  float values[4] = {};
  CDateObject work;
  SampleClock clock(start, m_sampleRate);
  try {
    while (reader.ReadLine(line, kLineChars)) {
      const int length = line.Length();
      if (length >= 19 && length <= 21) continue;  // a time-stamp line: the times come from the rate
      LineScanner scan(line.utf8);
      for (int i = 0; i < valueCount; ++i) {
        if (!scan.Float(values[i])) break;
      }
      for (int k = 0; k < valueCount; ++k) work.SetColumn(k, values[k]);
      for (int k = 0; k < extremeColumns; ++k) UpdateExtremes(*this, k, work.Column(k));
      AppendSample(*this, work, clock);
      m_progressPos += length;
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  }
  return 1;
}
