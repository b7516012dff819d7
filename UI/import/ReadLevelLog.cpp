// The plain level log: a line of column names, a second line, then lines of levels with
// time-stamp lines between them. Its lines end in a carriage return.
#include <new>
#include <string>
#include <vector>

#include "document/TarvexDoc.h"
#include "import/LevelLog.h"
#include "import/RecordBound.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;

int CTarvexDoc::ReadLevelLog(ILevelLogNotify* notify, const std::string& path) {
  // The log continues this document's header (its start and rate; its column table and code
  // where the log names no columns of its own): a read of its own, taken whole when it gives
  // samples.
  PrepareRead({path, m_data.fileName, m_data.fileType, false, nullptr});
  CTarvexDoc& read = *m_reading;
  read.m_data.infoText = m_data.infoText;
  read.m_data.sampleRate = m_data.sampleRate;
  read.m_data.columnNames = m_data.columnNames;
  read.m_data.bandCount = m_data.bandCount;
  read.m_data.selectedBand = m_data.selectedBand;
  read.m_data.columnOffset = m_data.columnOffset;
  read.m_data.recordKind = m_data.recordKind;
  read.m_data.integrationTime = m_data.integrationTime;
  RunRead(this, [notify, &path](CTarvexDoc& r) { return r.ReadLevelLogRows(notify, path); });
  FinishRead();
  return 1;
}

int CTarvexDoc::ReadLevelLogRows(ILevelLogNotify* notify, const std::string& path) {
  BeginRead(*this);
  if (notify) notify->OnLevelLogStart();
  const std::int64_t start = CorrectedLocalTime(
      ReadDateAndTime(m_data.infoText[kStartDate], m_data.infoText[kStartTime], {0, 0, 0, 0, 0, 0}));

  TextLineReader reader;
  reader.SetCancel(ReadCancelCheck());
  if (!reader.Open(path, TextLineReader::Ends::CarriageReturn)) return 1;
  constexpr std::size_t kLineChars = 1024;
  m_data.samples.SetCellBudget(tarvex::import::RecordBudget(reader.FileSize()));
  struct NoBudgetAfter {
    CSampleColumns& samples;
    ~NoBudgetAfter() { samples.SetCellBudget(CSampleColumns::kNoBudget); }
  } noBudgetAfter{m_data.samples};

  // Layout 0: LAFi, LASi, LAIi and LAeqt; 1: LAeqt alone; 2: LAFi, LASi, LAIi.
  int layout = 0;
  std::string line;  // GBK
  if (reader.ReadGbkLine(line, kLineChars)) {
    bool fi = GbkContains(line, "LAFi");
    bool eqt = GbkContains(line, "LAeqt");
    std::vector<std::string> names;
    if (fi && eqt) {
      names = {"LAFi", "LASi", "LAIi", "LAeqt"};
      m_data.selectedBand = 2;
      m_data.columnOffset = 1;
      layout = 0;
    } else if (eqt) {
      names = {"LAeqt"};
      m_data.selectedBand = 1;
      m_data.columnOffset = 0;
      layout = 1;
    } else if (fi) {
      names = {"LAFi", "LASi", "LAIi"};
      m_data.selectedBand = 1;
      m_data.columnOffset = 0;
      layout = 2;
    }
    if (!names.empty()) {
      SetColumnNames(names);
      m_data.bandCount = static_cast<int>(names.size());
      m_data.fileType = 21;
    }
  }
  reader.ReadGbkLine(line, kLineChars);  // line 2
  ResetColumnExtremes(0, 36);
  m_progressTotal = static_cast<long long>(reader.FileSize());
  m_progressPos = 0;

  const int valueCount = layout == 1 ? 1 : 4;
  const int extremeColumns = layout == 1 ? 1 : layout == 2 ? 3 : 20;
  float values[4] = {};
  CDateObject work;
  SampleClock clock(start, m_data.sampleRate);
  bool first = true;
  try {
    while (reader.ReadGbkLine(line, kLineChars)) {
      const int length = static_cast<int>(line.size());
      if (length >= 19 && length <= 21) continue;  // a time-stamp line: the times come from the rate
      // The numbers are scanned in the GBK bytes: the text up to the first byte above 0x7F reads
      // the same in UTF-8, and a number never reaches past such a byte (nor does the scan go on
      // after the field it stops).
      LineScanner scan(line);
      for (int i = 0; i < valueCount; ++i) {
        if (!scan.Float(values[i])) break;
      }
      for (int k = 0; k < valueCount; ++k) work.SetColumn(k, values[k]);
      const int varying = valueCount < extremeColumns ? valueCount : extremeColumns;
      for (int k = 0; k < varying; ++k) UpdateExtremes(*this, k, values[k]);
      if (first) {
        // The columns past the values stay 0 in every sample: their extremes take it once.
        for (int k = varying; k < extremeColumns; ++k) UpdateExtremes(*this, k, work.Column(k));
        first = false;
      }
      AppendSample(*this, work, clock);
      m_progressPos += length;
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  } catch (const CellBudgetExceeded& refused) {
    RemoveAllmData();
    DocMessageBox(tarvex::import::CellBudgetMessage(refused.budget));
  }
  m_data.samples.ShrinkToFit();
  return 1;
}
