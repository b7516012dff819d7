// Reader of file-type code 26: an instrument's run log ("LOG_*.NX"), a header with the run's
// name, start time, integration time and sample type, then one fixed-width line per sample.
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "import/Readers.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"

using namespace tarvex::readers;
using enum tarvex::doc::InfoText;

namespace {

struct RunLayout {
  const char* key;  // text of the sample type that selects the layout
  int firstField;   // character index of column 0
  std::vector<std::string> names;
};

const std::vector<RunLayout>& RunLayouts() {
  static const std::vector<RunLayout> layouts = {
      {"Leqt", 9, {"LZeqt", "LCeqt", "LAeqt"}},
      {"Linst", 9, {"LZF", "LZS", "LZI", "LCF", "LCS", "LCI", "LAF", "LAS", "LAI"}},
      {"Li&Leq",
       9,
       {"LZF", "LZS", "LZI", "LCF", "LCS", "LCI", "LAF", "LAS", "LAI", "LZeqt", "LCeqt",
        "LAeqt"}},
      {"DOSI", 17, {"LAVG0", "LAVG1", "LAeqt", "LCpeak", "LZpeak", "LASmax", "LASmin"}},
  };
  return layouts;
}

constexpr int kFieldStep = 6;
// The longest sample interval that is taken, in seconds (as for the instrument log's header):
// a longer one leaves the rate not known.
constexpr double kMaxInterval = 1.0e6;
constexpr int kFieldWidth = 5;

// The number between the first "le:" of the line and the next end text; false without "le:".
// The line is UTF-8, where an ASCII text never matches inside a character: a plain search.
bool NumberAfterLe(const std::string& line, const char* endText, double& number) {
  std::size_t le = line.find("le:");
  if (le == std::string::npos) return false;
  std::size_t start = le + 3;
  std::size_t end = line.find(endText, start);
  number = AtoF(Mid(line, start, end == std::string::npos ? std::string::npos : end - start));
  return true;
}

}  // namespace

int tarvex::readers::ReadRunLog(FileRead& read) {
  TextLineReader reader;
  if (!OpenForRead(read, reader, read.Path())) {
    DocMessageBox("文件不可用", "Error");
    return 0;
  }

  TextLine line;
  if (!reader.ReadLine(line) || !GbkContains(line.gbk, "Name:")) return 0;
  if (std::string name = NameAfterKey(line.utf8); !name.empty()) read.SetInfoText(kPointName, name);
  reader.ReadLine(line);  // line 2

  std::string dateText;
  std::string timeText;
  int layout = 0;
  bool typeFound = false;
  double interval = 0;  // seconds between samples; 0 when the header gives none
  // A log that gives no interval leaves the rate "not known" rather than the rate of an
  // earlier read.
  float rate = tarvex::doc::kRateUnknown;

  bool fullHeader = false;
  if (reader.ReadLine(line)) {  // line 3: "Run@<date> <time>" and "Ts="
    const std::string& text = line.utf8;
    std::size_t run = text.find("Run@");
    std::size_t ts = text.find("Ts=");
    if (run != std::string::npos) {
      LineScanner scan(std::string_view(text).substr(run + 4));
      if (scan.Word(dateText)) read.SetInfoText(kStartDate, dateText);
      if (scan.Word(timeText)) read.SetInfoText(kStartTime, timeText);
    }
    if (ts != std::string::npos) {
      // Of the nine characters after "Ts=", characters 2 to 9 are "hh:mm:ss".
      std::string hms = Mid(Mid(text, ts + 3, 9), 1, 8);
      read.SetInfoText(kElapsedTime, " " + hms);
      int h = 0, m = 0, s = 0;
      LineScanner scan(hms);
      if (scan.Int(h) && scan.Literal(":") && scan.Int(m) && scan.Literal(":")) scan.Int(s);
      // A time beyond the whole-number range is not taken.
      const std::int64_t seconds = std::int64_t{h} * 3600 + std::int64_t{m} * 60 + s;
      if (seconds >= INT_MIN && seconds <= INT_MAX) read.SetFileIntegrationTime(static_cast<int>(seconds));
    }
    fullHeader = run != std::string::npos && ts != std::string::npos;
  }

  if (fullHeader) {
    reader.ReadLine(line);  // line 4
    reader.ReadLine(line);  // line 5, normally "Range:"
    if (reader.ReadLine(line) && GbkContains(line.gbk, "Overload")) reader.ReadLine(line);
    reader.ReadLine(line);
    if (reader.ReadLine(line) && GbkContains(line.gbk, "sample")) {
      std::string sampleLine(WithoutLineEnd(line.utf8));
      std::size_t t = sampleLine.find("t:");
      std::string typeText = t == std::string::npos ? std::string() : sampleLine.substr(t + 2);
      // The sample type is shown as the measurement mode; the elapsed-time text beside it
      // has room for the integration time only.
      read.SetInfoText(kMode, typeText);
      const auto& layouts = RunLayouts();
      for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (typeText.find(layouts[i].key) != std::string::npos) {
          layout = static_cast<int>(i);
          typeFound = true;
          break;
        }
      }
      double number = 0;
      bool dosi = typeFound && layout == 3;
      if (NumberAfterLe(sampleLine, dosi ? "min" : "s", number)) {
        interval = dosi ? 60.0 * number : number;
        if (interval > 0 && interval <= kMaxInterval) {
          rate = dosi ? static_cast<float>(std::trunc(1000.0 / interval) / 1000.0)
                      : static_cast<float>(1.0 / interval);
        } else {  // a zero or overlong interval is refused: the rate is not known
          interval = 0;
          rate = tarvex::doc::kRateUnknown;
        }
      }
    }
    reader.ReadLine(line);
    reader.ReadLine(line);
  }

  const RunLayout& columns = RunLayouts()[layout];
  if (typeFound) {
    read.SetColumnNames(columns.names);
    read.SetBandLayout(static_cast<int>(columns.names.size()), 0, 0);
  }
  read.SetFileRate(rate);

  const std::int64_t start =
      CorrectedLocalTime(ReadDateAndTime(dateText, timeText, {2015, 1, 1, 0, 0, 0}));
  read.ResetColumnExtremes(0, 43);
  read.SetReadTotal(static_cast<long long>(reader.FileSize()));
  read.SetReadProgress(0);

  // Samples closer than a second share their seconds by the rate; samples a second or more
  // apart are stamped at whole multiples of the interval from the start.
  SampleClock clock(start, rate);
  const bool wideInterval = interval >= 1.0;
  long long index = 0;
  CDateObject work;
  const int fields = static_cast<int>(columns.names.size());
  try {
    while (reader.ReadLine(line)) {
      if (line.Length() > 1) {
        for (int k = 0; k < fields; ++k) {
          float value = AtoF(Mid(line.gbk, columns.firstField + kFieldStep * k, kFieldWidth));
          work.SetColumn(k, value);
          UpdateExtremes(read, k, value);
        }
      }
      std::int64_t time = 0;
      int hundredths = 0;
      if (wideInterval) {
        double offset = static_cast<double>(index) * interval;
        double whole = std::floor(offset);
        time = start + static_cast<std::int64_t>(whole);
        hundredths = static_cast<int>((offset - whole) * 100.0);
      } else {
        clock.Next(time, hundredths);
      }
      AppendSample(read, work, time, hundredths);
      ++index;
      read.AdvanceProgress(line.Length());
    }
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
  }
  read.SetRunSpan(start, read.Samples().empty() ? start : read.Samples().LastTime());
  return 1;
}
