// Reader of file-type code 21: the tab-separated text export of the sound-level-meter family,
// with a Chinese or English header, eight column layouts and time lines between the rows. The
// measuring position comes from the summary file beside it.
#include <new>
#include <string>
#include <vector>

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

constexpr const char* kErrorCaption = "文件出错";
constexpr const char* kRateWarning = "采样间隔大于0.5秒\r\n分析结果将不准确";
// Tried in this order; the rate is read from the text straight after the first one found.
constexpr const char* kRateKeywords[] = {"采样频率", "frequency:", "collect ,sample:",
                                         "collect Leq1s", "一秒等效声级采集"};
constexpr const char* kOctaveLeqText = "16Hz\t31Hz5\t 63Hz\t125Hz\t250Hz\t500Hz";
constexpr std::size_t kRowChars = 512;

enum class RateRule {
  ThirdOctave,  // header rate 1 kept with the warning, otherwise 22.93883
  Octave,       // header rate 1 kept with the warning, otherwise 46.875
  Fixed46,      // 46.875
  OneWarned,    // 1, with the warning
  Header,       // the header rate
};

// One recognised column header and the settings it brings. The bands, record kind, selected band
// and column offset are read back later to decide which columns a row fills, so a change here also
// changes how rows are read.
struct ColumnForm {
  const char* text;
  const std::vector<std::string>& (*labels)();
  const char* singleLabel;  // used instead of labels when set
  int bands, recordKind, fileType, selectedBand, columnOffset;
  RateRule rate;
  // Characters cut from the front of a row, used in Stamped mode only.
  std::size_t prefix;
};

// Stands in for the label table in forms that carry a single label.
const std::vector<std::string>& NoLabels() {
  static const std::vector<std::string> none;
  return none;
}

// The first match wins, so order matters: a header that runs from the octave bands on to LZFi,
// LZSi and LZIi holds the text of both the third form and the last, and must be taken as the
// third.
const ColumnForm kForms[] = {
    {"12.5\t 16Hz\t 20Hz\t 25Hz\t 31.5\t 40Hz\t 50Hz\t 63Hz\t 80Hz\t100Hz\t125Hz\t160Hz\t200Hz\t"
     "250Hz\t 315 \t 400H\t 500H\t 630H\t 800H\t  1kH\t  1k2\t 1k6H\t  2kH\t 2k5H\t  3k1",
     ::ThirdOctave36Labels, nullptr, 36, 1, 12, 32, 0, RateRule::ThirdOctave, 22},
    {"12.5\t 16Hz\t 20Hz\t 25Hz\t 31.5\t 40Hz\t 50Hz\t 63Hz\t 80Hz\t100Hz\t125Hz\t160Hz\t200Hz\t"
     "250Hz\t 315\t  400Hz\t500Hz\t630Hz\t800Hz\t 1kHz\t 1k25\t1k6Hz\t 2kHz\t2k5Hz\t 3k15",
     ShortThirdOctave36Labels, nullptr, 36, 1, 12, 15, 0, RateRule::ThirdOctave, 22},
    {"16Hz\t31Hz5\t 63Hz\t125Hz\t250Hz\t500Hz\t 1kHz\t 2kHz\t 4kHz\t 8kHz\t16kHz\t LZFi",
     Levels9Labels, nullptr, 9, 2, 21, 7, 11, RateRule::Octave, 22},
    {"LAFinst(dB)", NoLabels, "LAFi", 1, 2, 21, 0, 1, RateRule::Fixed46, 22},
    {"LASinst(dB)", NoLabels, "LASi", 1, 2, 21, 0, 1, RateRule::Fixed46, 22},
    {"LAeq1\tLCeq1\tLZeq1(dB)", Leq3Labels, nullptr, 3, 2, 21, 2, 0, RateRule::OneWarned, 19},
    {"LAeq1\tLCeq1\tLZeq1(dB)", OctaveLeq14Labels, nullptr, 14, 2, 21, 8, 0, RateRule::OneWarned,
     19},
    {"LZFi\t LZSi\t LZIi", Levels9Labels, nullptr, 9, 2, 21, 7, 0, RateRule::Header, 22},
};
// This and the next constant are positions in kForms and must follow any row that is inserted or
// moved before them.
constexpr int kLeq3Form = 5;
constexpr int kOctaveLeqForm = 6;

// The column form of line 4 (index into kForms), -1 for none.
int FindForm(const std::string& line) {
  // Two forms share the same search text; only the octave bands elsewhere in the line tell the
  // 14-column form from the 3-column one.
  const bool octaveLeq = line.find(kOctaveLeqText) != std::string::npos;
  for (int i = 0; i < static_cast<int>(std::size(kForms)); ++i) {
    if (line.find(kForms[i].text) == std::string::npos) continue;
    if (i == kLeq3Form && octaveLeq) continue;
    if (i == kOctaveLeqForm && !octaveLeq) continue;
    return i;
  }
  return -1;
}

// Plain rows are read whole and Stamped rows lose their prefix. Untimed rows are also read whole,
// but no line is tested for being a time line.
enum class RowMode { Plain, Stamped, Untimed };

}  // namespace

int tarvex::readers::ReadTextExport(FileRead& read) {
  TextLineReader reader;
  if (!OpenForRead(read, reader, read.Path())) return 0;

  TextLine line;
  if (!ReadExportHeader(reader, line, true)) {
    // Empties these texts so that a refused file does not show values from before.
    for (int which : {kPointName, kStartDate, kStartTime, kMode}) read.SetInfoText(which, "");
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR));
    return 0;
  }

  if (reader.ReadLine(line)) ReadExportInfoLine(read, line.utf8, true);
  const std::int64_t start =
      ExportStartTime(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime), true);
  // Starts equal to the start time, so a file without time lines never triggers the re-stamping at
  // the end.
  std::int64_t lastTimeLine = start;

  // Line 3: the header rate after the first rate keyword found.
  float headerRate = 0;
  bool rateFound = false;
  if (reader.ReadLine(line)) {
    for (const char* keyword : kRateKeywords) {
      std::size_t at = line.utf8.find(keyword);
      if (at == std::string::npos) continue;
      headerRate = AtoF(std::string_view(line.utf8).substr(at + std::string_view(keyword).size()));
      // A rate of 0 becomes 1, which the ThirdOctave and Octave rules below then keep and warn
      // about.
      if (headerRate == 0) headerRate = 1;
      rateFound = true;
      break;
    }
  }
  if (!rateFound) {
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR), kErrorCaption);
    return 0;
  }
  // Stands as the final rate when no form is found or the form's rule is Header.
  read.SetFileRate(headerRate);

  // Line 4: the column form and the row mode.
  std::string columnLine = reader.ReadLine(line) ? line.utf8 : std::string();
  // With -1 the names, band layout and record kind are left as they were, and the column choice
  // below works from those.
  const int form = FindForm(columnLine);
  std::size_t prefix = 22;
  if (form >= 0) {
    const ColumnForm& f = kForms[form];
    if (f.singleLabel) {
      read.SetColumnNames({f.singleLabel});
    } else {
      read.SetColumnNames(f.labels());
    }
    read.SetBandLayout(f.bands, f.selectedBand, f.columnOffset);
    read.SetRecordKind(f.recordKind);
    read.RetypeFile(f.fileType);
    prefix = f.prefix;
    bool warn = false;
    switch (f.rate) {
      case RateRule::ThirdOctave:
      case RateRule::Octave:
        if (headerRate == 1) {
          warn = true;
        } else {
          read.SetFileRate(f.rate == RateRule::ThirdOctave ? 22.93883f : 46.875f);
        }
        break;
      case RateRule::Fixed46: read.SetFileRate(46.875f); break;
      case RateRule::OneWarned:
        read.SetFileRate(1);
        warn = true;
        break;
      case RateRule::Header: break;
    }
    if (warn) DocMessageBox(kRateWarning);
  }
  RowMode mode = RowMode::Plain;
  // The stamp text is tested first, so a 3-column header that holds it is read as Stamped, with
  // its prefix of 19.
  if (columnLine.find("YYYY") != std::string::npos) {
    mode = RowMode::Stamped;
  } else if (form == kLeq3Form) {
    mode = RowMode::Untimed;
  }

  read.ResetColumnExtremes(0, 36);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);
  reader.ReadLine(line);  // line 5
  reader.ReadLine(line);  // line 6

  // Which columns a row fills follows from the band description read.
  const int kind = read.RecordKind();
  int firstColumn = 0;
  int count = 0;
  // Both the third form and the last select band 7; the column offset separates them, 11 giving 20
  // columns and 0 giving 9. If nothing matches, the count stays 0.
  if (kind == 2 && read.ColumnOffset() == 1 && read.BandCount() == 1) {
    firstColumn = 1;
    count = 1;
  } else if (kind == 2 && read.ColumnOffset() == 0 && read.SelectedBand() == 7) {
    count = 9;
  } else if (kind == 2 && read.ColumnOffset() == 11) {
    count = 20;
  } else if (kind == 1) {
    count = 36;
  } else if (kind == 2 && read.BandCount() == 3) {
    count = 3;
  } else if (kind == 2 && read.BandCount() == 14) {
    count = 14;
  }

  // Built only now because the column form may have replaced the header rate.
  SampleClock clock(start, read.SampleRate());
  CDateObject work;
  try {
    while (reader.ReadLine(line)) {
      const int length = line.Length();
      // A time line is known by its length alone. It adds no sample; only the latest one is
      // remembered.
      if (mode != RowMode::Untimed && length >= 19 && length <= 21) {
        lastTimeLine = ExportLineTime(line.gbk);
        continue;
      }
      std::string row = mode == RowMode::Stamped ? Mid(line.gbk, prefix) : line.gbk;
      // Taken before the cut to 512 bytes, so progress counts the whole row.
      const int rowLength = static_cast<int>(row.size());
      if (row.size() > kRowChars) row.resize(kRowChars);
      AddExportRow(read, row, firstColumn, count, clock, work);
      read.AdvanceProgress(rowLength);
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  }
  reader.Close();

  // The elapsed time: the header's "hh:mm:ss" as "hhHmmMssS" (blanks as zeros). With a time
  // line after the start the samples are also re-stamped from the first one.
  std::string elapsed = read.GetInfoText(kElapsedTime);
  if (elapsed.size() > 2 && elapsed[2] == ':') {
    // The ninth character makes room for the closing "s": "00:10:00" becomes "00h10m00s", and "
    // 1:05:09" ends as "01h05m09s" once its blank is turned into a zero.
    elapsed.resize(9, ' ');
    elapsed[2] = 'h';
    elapsed[5] = 'm';
    elapsed[8] = 's';
  }
  for (char& c : elapsed) {
    if (c == ' ') c = '0';
  }
  read.SetInfoText(kElapsedTime, elapsed);
  if (lastTimeLine > start) read.RebuildSampleTimes();

  ReadExportSummary(read, read.Path(), read.RecordKind());
  return 1;
}
