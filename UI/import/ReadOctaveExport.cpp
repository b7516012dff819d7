// Reader of file-type code 10: a tab-separated export of one-third-octave band levels, one line
// per time step with 34 bands from 10 Hz to 20 kHz.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "import/Readers.h"
#include "foundation/StringTable.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;

namespace {

constexpr int kBands = 34;

constexpr const char* kHeader =
    "time\t\t\tmsec\t10\t12.5\t16\t20\t25\t31.5\t40\t50\t63\t80\t100\t125\t160\t200\t250\t315\t"
    "400\t500\t630\t800\t1000\t1250\t1600\t2000\t2500\t3150\t4k\t5k\t6.3k\t8k\t10k\t12.5k\t16k\t20k";

const std::vector<std::string>& OctaveExportLabels() {
  static const std::vector<std::string> labels = {
      "10Hz",   "12.5Hz", "16Hz",   "20Hz",   "25Hz",   "31.5Hz", "40Hz",    "50Hz",  "63Hz",
      "80Hz",   "100Hz",  "125Hz",  "160Hz",  "200Hz",  "250Hz",  "315Hz",   "400Hz", "500Hz",
      "630Hz",  "800Hz",  "1000Hz", "1250Hz", "1600Hz", "2000Hz", "2500Hz",  "3150Hz", "4kHz",
      "5kHz",   "6.3kHz", "8kHz",   "10kHz",  "12.5kHz", "16kHz", "20kHz"};
  return labels;
}

}  // namespace

int tarvex::readers::ReadOctaveExport(FileRead& read) {
  TextLineReader reader;
  if (!OpenForRead(read, reader, read.Path())) return 0;
  read.ResetColumnExtremes(0, 36);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);

  TextLine line;
  if (!reader.ReadLine(line) || line.utf8.find(kHeader) == std::string::npos) {
    DocMessageBox(LoadStr(IDS_FILE_FORMAT_ERROR));
    return 0;
  }

  // The words of a line that cannot be read keep the values of the line before.
  std::string dateWord;
  std::string timeWord;
  int msec = 0;
  CDateObject work;
  float levels[kBands] = {};
  try {
    while (reader.ReadLine(line)) {
      LineScanner scan(line.utf8);
      if (scan.Word(dateWord) && scan.Word(timeWord) && scan.Int(msec)) {
        for (float& level : levels) {
          if (!scan.Float(level)) break;
        }
      }
      for (int k = 0; k < kBands; ++k) {
        work.SetColumn(k, levels[k]);
        UpdateExtremes(read, k, levels[k]);
      }
      std::string label = dateWord + " " + timeWord;
      // At most 31 bytes, cut before a character that would not fit whole.
      std::size_t fit = CDateObject::kTimeLabelSize - 1;
      if (label.size() > fit) {
        while (fit > 0 && (static_cast<unsigned char>(label[fit]) & 0xC0) == 0x80) --fit;
        label.resize(fit);
      }
      // The file's millisecond column is kept as it is.
      read.AddSample(work, ParseDateTimeText(label), msec, label);
      read.AdvanceProgress(line.Length());
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  }
  read.SetColumnNames(OctaveExportLabels());
  read.SetBandLayout(kBands, 0, 0);
  return 1;
}
