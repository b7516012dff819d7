/*
 * Recognises the header line of an instrument text export, then turns its info line, times and
 * data rows into document texts, column values and samples, and fetches a position from a summary
 * file. The helpers keep no state between calls: a row's values live in the caller's work object
 * and sample times come from the caller's clock. Every time text ends in the same six-integer
 * parse once its separators are blanked.
 */
#include "import/TextExportCommon.h"

#include "document/FileRead.h"
#include "document/ReadData.h"
#include "import/ReaderSupport.h"
#include "import/TextLineReader.h"

namespace tarvex::readers {

namespace {

constexpr const char* kThirdOctaveSummary =
    "    测点名    \t  测试日期\t测试时间 \t方式  \t经历时间 \t量程 \t12.5 \t16Hz \t20Hz \t25Hz "
    "\t31.5 \t40Hz \t50Hz \t63Hz \t80Hz \t 100 \t 125 \t 160 \t 200 \t 250 \t 315 \t 400 \t 500 "
    "\t 630 \t 800 \t1kHz \t1k25 \t 1k6 \t2kHz \t 2k5 \t3k15 \t4kHz \t5kHz \t 6k3 \t8kHz \t 10k "
    "\t12k5 \t16kHz\tW_A  \tW_C  \tW_Z  \tW_U  \tLat.(deg)\tLon.(deg)\tAlt.(m)  \tVel.(km/h)";
constexpr const char* kStatisticsSummary =
    "方式 \t经历时间\t 计权\tLAeq \tLCeq \tLZeq \tLmax \tLmin \t L5  \t L10 \t L50 \t L90 \t L95 "
    "\t SD  \t SEL \tLCpk(dB)  \tLat.(deg)\tLon.(deg)\tAlt.(m)  \tVel.(km/h)";

// The "1/302" case is tested before fullModes, so it applies either way. With fullModes false
// "1/312" stays as it is; unlisted tokens, an empty one included, pass through unchanged.
std::string NormalisedMode(const std::string& token, bool fullModes) {
  if (token == "1/302") return "1/3";
  if (!fullModes) return token;
  if (token == "1/312" || token == "1/304") return "1/3";
  if (token == "0-OCT" || token == "1-OCT" || token == "2-OCT") return "OCT";
  if (token == "STA00" || token == "STA01" || token == "STA02") return "STA";
  return token;
}

// Parsing stops at the first number that cannot be read and the later parts stay 0, so "2024 5 6 7
// 8" gives 07:08:00. The seconds may be missing without any special result.
std::int64_t SixIntegers(std::string text) {
  TimeParts parts{0, 0, 0, 0, 0, 0};
  LineScanner scan(text);
  if (scan.Int(parts.year) && scan.Int(parts.month) && scan.Int(parts.day) &&
      scan.Int(parts.hour) && scan.Int(parts.minute)) {
    scan.Int(parts.second);
  }
  return CorrectedLocalTime(parts);
}

}  // namespace

// Compared byte for byte with the UTF-8 form of the line, so the tabs and padding blanks count and
// reformatting a text stops it matching.
const char* const kExportHeaderChinese[2] = {
    "测点名   \t  测试日期\t测试时间\t 方式 \t经历时间\t 计权",
    "测点名   \t  测试日期\t测试时间\t 方式 \t经历时间\tRange \t备注"};
// The range text comes first here but second in the Chinese pair, so an index does not select the
// same layout in both.
const char* const kExportHeaderEnglish[2] = {
    "Project name\t Meas.Date\t  Time  \t Mode \trun time\tRange \tnote",
    "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight"};

// Thirty-two bands come first, then the four W_ columns; the order is the column order.
const std::vector<std::string>& ShortThirdOctave36Labels() {
  static const std::vector<std::string> labels = {
      "12.5",  "16Hz",  "20Hz",  "25Hz",  "31.5",  "40Hz",  "50Hz",  "63Hz",  "80Hz",
      "100Hz", "125Hz", "160Hz", "200Hz", "250Hz", "315",   "400Hz", "500Hz", "630Hz",
      "800Hz", "1kHz",  "1k25",  "1k6Hz", "2kHz",  "2k5Hz", "3k15",  "4kHz",  "5kHz",
      "6k3Hz", "8kHz",  "10kHz", "12k5",  "16kHz", "W_A",   "W_C",   "W_Z",   "W_U"};
  return labels;
}

// Weightings run Z, C, A here but A, C, Z in the Leq tables, so a position does not carry over
// between them.
const std::vector<std::string>& Levels9Labels() {
  static const std::vector<std::string> labels = {"LZFi", "LZSi", "LZIi", "LCFi", "LCSi",
                                                  "LCIi", "LAFi", "LASi", "LAIi"};
  return labels;
}

const std::vector<std::string>& OctaveLeq14Labels() {
  static const std::vector<std::string> labels = {
      "16Hz", "31Hz5", "63Hz", "125Hz", "250Hz", "500Hz", "1kHz",
      "2kHz", "4kHz",  "8kHz", "16kHz", "LAeq1", "LCeq1", "LZeq1"};
  return labels;
}

const std::vector<std::string>& Leq3Labels() {
  static const std::vector<std::string> labels = {"LAeq1", "LCeq1", "LZeq1"};
  return labels;
}

bool ReadExportHeader(TextLineReader& reader, TextLine& line, bool english) {
  bool known = false;
  if (reader.ReadLine(line)) {
    // The header may stand anywhere in the line, so text before or after it does no harm.
    for (const char* header : kExportHeaderChinese) known |= line.utf8.find(header) != std::string::npos;
    if (english) {
      for (const char* header : kExportHeaderEnglish) known |= line.utf8.find(header) != std::string::npos;
    }
  }
  return known;
}

void AddExportRow(FileRead& read, const std::string& row, int firstColumn, int count,
                  SampleClock& clock, CDateObject& work) {
  LineScanner scan(row);
  for (int k = firstColumn; k < firstColumn + count; ++k) {
    // Starting from the column's present value is what carries the last row's level forward, so
    // the caller must pass the same work object for successive rows.
    float value = work.Column(k);
    if (!scan.Float(value)) break;
    work.SetColumn(k, value);
  }
  // Runs over all count columns even after an early stop: with firstColumn 2, count 3 and a row of
  // two levels, column 4 enters the extremes with its carried value.
  for (int k = firstColumn; k < firstColumn + count; ++k) UpdateExtremes(read, k, work.Column(k));
  AppendSample(read, work, clock);
}

void ReadExportInfoLine(FileRead& read, const std::string& utf8, bool fullModes) {
  std::vector<std::string> words = Words(utf8);
  const int which[7] = {tarvex::doc::kPointName, tarvex::doc::kStartDate, tarvex::doc::kStartTime,
                        tarvex::doc::kMode,      tarvex::doc::kElapsedTime, tarvex::doc::kWeighting,
                        tarvex::doc::kNote};
  // Always runs to seven, so texts from an earlier read do not survive a short line; further words
  // are ignored.
  for (std::size_t i = 0; i < 7; ++i) {
    std::string word = i < words.size() ? words[i] : std::string();
    if (which[i] == tarvex::doc::kMode) word = NormalisedMode(word, fullModes);
    read.SetInfoText(which[i], word);
  }
}

std::int64_t ExportStartTime(const std::string& date, const std::string& time, bool slashes) {
  std::string text = date + " " + time;
  // A '-' left in place could be taken as the sign of the next number, turning month 05 into -5.
  for (char& c : text) {
    if (c == '-' || c == ':' || (slashes && c == '/')) c = ' ';
  }
  return SixIntegers(text);
}

std::int64_t ExportLineTime(const std::string& line) {
  std::string text = line;
  for (char& c : text) {
    if (c == '-' || c == ':') c = ' ';
  }
  return SixIntegers(text);
}

void ReadExportSummary(FileRead& read, const std::string& path, int recordKind) {
  // Suffix, header text and number form one set per record kind, so change them together.
  if (recordKind == 1) {
    ReadSummaryPosition(read, SummaryFilePath(path, "1_3"), kThirdOctaveSummary, 43);
  } else if (recordKind == 2) {
    ReadSummaryPosition(read, SummaryFilePath(path, "STA"), kStatisticsSummary, 20);
  }
}

}  // namespace tarvex::readers
