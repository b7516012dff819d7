// The plain level log: a line of column names, a second line, then lines of levels with
// time-stamp lines between them. Its lines end in a carriage return.
#include <new>
#include <string>
#include <vector>

#include "document/DocServices.h"
#include "document/FileRead.h"
#include "import/Readers.h"
#include "import/LevelLog.h"
#include "import/RecordBound.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;
using enum tarvex::doc::InfoText;

int tarvex::readers::ReadLevelLogRows(FileRead& read, ILevelLogNotify* notify, const std::string& path) {
  BeginRead(read);
  if (notify) notify->OnLevelLogStart();
  const std::int64_t start = CorrectedLocalTime(
      ReadDateAndTime(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime), {0, 0, 0, 0, 0, 0}));

  TextLineReader reader;
  reader.SetCancel(read.CancelCheck());
  if (!reader.Open(path, TextLineReader::Ends::CarriageReturn)) return 1;
  constexpr std::size_t kLineChars = 1024;
  read.SetCellBudget(tarvex::import::RecordBudget(reader.FileSize()));
  struct NoBudgetAfter {
    FileRead& read;
    ~NoBudgetAfter() { read.SetCellBudget(CSampleColumns::kNoBudget); }
  } noBudgetAfter{read};

  // Layout 0: LAFi, LASi, LAIi and LAeqt; 1: LAeqt alone; 2: LAFi, LASi, LAIi.
  int layout = 0;
  std::string line;  // GBK
  if (reader.ReadGbkLine(line, kLineChars)) {
    bool fi = GbkContains(line, "LAFi");
    bool eqt = GbkContains(line, "LAeqt");
    std::vector<std::string> names;
    int selected = 0, offset = 0;
    if (fi && eqt) {
      names = {"LAFi", "LASi", "LAIi", "LAeqt"};
      selected = 2;
      offset = 1;
      layout = 0;
    } else if (eqt) {
      names = {"LAeqt"};
      selected = 1;
      layout = 1;
    } else if (fi) {
      names = {"LAFi", "LASi", "LAIi"};
      selected = 1;
      layout = 2;
    }
    if (!names.empty()) {
      read.SetColumnNames(names);
      read.SetBandLayout(static_cast<int>(names.size()), selected, offset);
      read.RetypeFile(21);
    }
  }
  reader.ReadGbkLine(line, kLineChars);  // line 2
  read.ResetColumnExtremes(0, 36);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);

  const int valueCount = layout == 1 ? 1 : 4;
  const int extremeColumns = layout == 1 ? 1 : layout == 2 ? 3 : 20;
  float values[4] = {};
  CDateObject work;
  SampleClock clock(start, read.SampleRate());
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
      for (int k = 0; k < varying; ++k) UpdateExtremes(read, k, values[k]);
      if (first) {
        // The columns past the values stay 0 in every sample: their extremes take it once.
        for (int k = varying; k < extremeColumns; ++k) UpdateExtremes(read, k, work.Column(k));
        first = false;
      }
      AppendSample(read, work, clock);
      read.AdvanceProgress(length);
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  } catch (const CellBudgetExceeded& refused) {
    read.ClearSamples();
    DocMessageBox(tarvex::import::CellBudgetMessage(refused.budget));
  }
  read.CloseSamples();
  return 1;
}
