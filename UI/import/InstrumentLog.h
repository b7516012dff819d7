#pragma once
// The instrument log: a data file of level rows (usually ".log") and the header file (".NX")
// of the same folder with the same last-write time, which gives the start and end time, the
// measuring range and the sample interval. LogLoadThreadProc reads the pair into the curve
// view's eight channel slots; WavFileLoader::LoadInstrumentLog runs it behind the progress
// display. ParseDateTimeHundredths is the scanner of the rows' date and time, shared with the
// saved-log reader and the flash download.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/LocalTime.h"

class NoiseData;
namespace tarvex::sync {
class ProgressSink;
}

// Scans dateText as "year-month-day" and timeText as "hour:minute:second.hundredths", the
// number after the point going into fraction as it stands. A year outside 1950..2499 gives
// false with time unwritten and fraction not divided. Otherwise fraction is divided by 100
// (".25" gives 0.25 s), the other parts are corrected (month or day outside their range 1,
// hour, minute or second outside theirs 0) and time receives the local date and time.
bool ParseDateTimeHundredths(std::int64_t& time, std::string_view dateText,
                             std::string_view timeText, float& fraction);

// The work record of one log load. The caller's slots are the curve view's eight channel
// records in the order Fi-1, Si-1, Ii-1, eqt-1, Fi-2, Si-2, Ii-2, eqt-2.
struct LogLoadRequest {
  std::string path;             // the data file
  NoiseData* slots = nullptr;   // 8 channel records
  int* rangeHigh = nullptr;     // in: the instrument index (-1: a file on disk); out: range high
  int* rangeLow = nullptr;      // out: range low
  int status = -1;              // -1 running, 0 done, 1 failed, 2 cancelled
};

// The worker: finds the header file, reads it, prepares the channels and reads the rows,
// reporting the percent of rows to sink and stopping when the sink's display is closed.
void LogLoadThreadProc(LogLoadRequest& request, tarvex::sync::ProgressSink& sink);

namespace tarvex::import {

// What the header file says.
struct NxHeader {
  std::int64_t startTime = 0;
  std::int64_t endTime = 0;
  bool shortLayout = false;        // range on line 6, settings block ends at line 18
  bool calibration = false;        // a "Cali@" record: three more lines
  std::optional<int> rangeLow;     // set only when the range line gives it
  std::optional<int> rangeHigh;
  float sampleInterval = 0.05f;    // s; 0.05 when the "SAMPLE:" line cannot be read
};

// Reads a header file; false when it cannot be opened.
bool ReadNxHeader(const std::filesystem::path& path, NxHeader& header);

// Reads the header from its lines (UTF-8, without their ends), which nextLine gives one by one
// (false when there is none left). Both layouts, with or without a calibration record. False
// when a line the layout needs was not there (what was read is set all the same).
bool ParseNxHeaderLines(const std::function<bool(std::string&)>& nextLine, NxHeader& header);

// Scans a start or end line of the header: five GBK bytes of anything, then
// "year-month-day hour:minute:second". Parts that cannot be read stay 0.
TimeParts ScanNxTimeLine(std::string_view utf8Line);

// The header file of a data file: the first ".NX" file of the folder (names in the listing's
// order, extension without case) whose last-write time equals the data file's to the second.
enum class NxLookup { Found, NoNxFile, NoMatch };
NxLookup FindNxHeaderFile(const std::filesystem::path& dataFile, std::filesystem::path& header);

// One level column of the data file's column line.
struct LogColumn {
  std::string name;         // as the column line gives it
  int slot = 0;             // 1..8, 0 when the name is of no known kind
  std::string channelName;  // e.g. "LAFi-1", "LZeqt-2", "Leqt-0"
};

// The level columns of a column line (names 3 to 10; the first missing one ends the list).
// The first column of a kind goes to the first instrument channel's slot, every later one to
// the second's.
std::vector<LogColumn> ClassifyLogColumns(std::string_view columnLine);

// The largest span between a header's start and end time that is taken as a log.
constexpr std::int64_t kMaxLogSpanSeconds = 366LL * 24 * 3600;

}  // namespace tarvex::import
