// Reader of file-type code 20: the "-LOG" sample log of a sound level meter, one measurement
// per file, laid out like a section of the serial instrument log; the measuring position comes
// from the summary file beside it.
#include <new>
#include <string>
#include <vector>

#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "import/Readers.h"
#include "import/ReaderSupport.h"
#include "import/SerialLayout.h"
#include "import/TextExportCommon.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;
using enum tarvex::doc::InfoText;

namespace {

// The statistics summary beside a sample log has no blanks after "LCpk(dB)", unlike the one
// beside a text export; the one-third-octave summary is the same for both.
constexpr const char* kStatisticsSummary =
    "方式 \t经历时间\t 计权\tLAeq \tLCeq \tLZeq \tLmax \tLmin \t L5  \t L10 \t L50 \t L90 \t L95 "
    "\t SD  \t SEL \tLCpk(dB)\tLat.(deg)\tLon.(deg)\tAlt.(m)  \tVel.(km/h)";

}  // namespace

int tarvex::readers::ReadSampleLog(FileRead& read) {
  TextLineReader reader;
  if (!OpenForRead(read, reader, read.Path())) return 0;

  TextLine line;
  if (reader.ReadLine(line) && GbkContains(line.gbk, "Name:")) {
    if (std::string name = NameAfterKey(line.utf8); !name.empty()) read.SetInfoText(kPointName, name);
  }
  if (reader.ReadLine(line)) {
    std::vector<std::string> words = Words(line.utf8);
    if (words.size() > 0) read.SetInfoText(kStartDate, words[0]);
    if (words.size() > 1) read.SetInfoText(kStartTime, words[1]);
  }
  if (reader.ReadLine(line)) ReadKindLine(read, line.gbk);
  bool range = reader.ReadLine(line) && ReadRangeLine(read, line.gbk, true);
  reader.ReadLine(line);              // line 5
  if (!range) reader.ReadLine(line);  // line 6
  std::string header = reader.ReadLine(line) ? line.gbk : std::string();

  int state = kOctaveBands;
  if (!SetUpLayout(read, header, LogFlavour::Sample, state)) {
    DocMessageBox("数据格式不对");
    return 0;
  }
  const bool position = GbkContains(header, "Lat");

  TimeParts parts =
      ReadDateAndTime(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime), {2010, 1, 1, 0, 0, 0});
  if (parts.year >= 1900 && parts.year < 1970)
    throw StartBefore1970(read.GetInfoText(kStartDate), read.GetInfoText(kStartTime));
  const std::int64_t start = CorrectedLocalTime(parts);

  read.ResetColumnExtremes(0, tarvex::doc::kColumns);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);
  SampleClock clock(start, read.SampleRate());
  CDateObject work;
  try {
    while (reader.ReadLine(line)) {
      if (position) ReadLinePosition(read, line.gbk);
      ReadLineValues(read, line.gbk, state, LogFlavour::Sample, work);
      AppendSample(read, work, clock);
      read.AdvanceProgress(line.Length());
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  }
  reader.Close();

  // The summary file is chosen by this log's own layout: a one-third-octave spectrum has its
  // one-third-octave export beside it, every other layout its statistics export.
  const bool thirdOctave = state == kThirdOctaveBands || state == kThirdOctaveSingle;
  read.SetRecordKind(thirdOctave ? 1 : 2);
  if (thirdOctave) {
    ReadExportSummary(read, read.Path(), 1);
  } else {
    ReadSummaryPosition(read, SummaryFilePath(read.Path(), "STA"), kStatisticsSummary, 20);
  }
  return 1;
}
