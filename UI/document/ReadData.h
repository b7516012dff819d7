#pragma once
// What a read gives the document, as one value, and the names a reader fills it with: the
// header texts' slots, the per-column extremes' width, the inputs a read starts from. The
// readers (UI/import) see these and the read in progress (document/FileRead.h), never the
// document.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/EventObject.h"
#include "document/NoiseData.h"
#include "document/SampleColumns.h"

class ExcelWorkbook;

namespace tarvex::doc {

// The ten info texts of a file header, in the order the readers fill them.
enum InfoText {
  kPointName,    // measuring point name
  kStartDate,    // start date
  kStartTime,    // start time
  kElapsedTime,  // elapsed time (at most 9 bytes)
  kMode,         // measurement mode
  kWeighting,    // weighting or range
  kNote,         // the header field after it (range or remark)
  kLatitude,
  kLongitude,
  kAltitude,
  kInfoTextCount
};
inline constexpr std::size_t kInfoTextBytes = 255;   // ANSI bytes of an info text
inline constexpr std::size_t kElapsedTextBytes = 9;  // ANSI bytes of the elapsed time
inline constexpr std::size_t kColumnNameBytes = 9;   // ANSI bytes of a column name
inline constexpr int kColumns = 44;                  // per-column extremes
inline constexpr float kRateUnknown = -1000.0f;      // sample rate not yet known

// What a read starts from.
struct ReadInputs {
  std::string path;      // the file read (for the maker's database: empty)
  std::string fileName;  // the name shown (the file's name, or the database point)
  int fileType = -1;     // chooses the reader
  bool runLog = false;   // a run log: the read becomes the document's run log
  std::shared_ptr<ExcelWorkbook> workbook;  // the workbook File Open has read already
};

// What a read gives the document, whole: the file's samples and events, its texts, column
// names and extremes, rate, bands and the band chosen, the path and code. The document takes
// it in one swap. Everything of it but the run log's channel, which is moved, never copied.
struct FileData {
  CSampleColumns samples;
  std::vector<CEventObject> events;  // the file's own events
  std::string path, fileName, logPath, runLogPath;
  int fileType = -1;
  std::array<std::string, kInfoTextCount> infoText;
  std::vector<std::string> columnNames{"XXXXX"};
  std::array<float, kColumns> colMax{};
  std::array<float, kColumns> colMin{};
  float sampleRate = 1.0f;
  int bandCount = 1;
  int recordKind = 0;
  int selectedBand = 0;
  int columnOffset = 0;
  int integrationTime = 1;
};
struct ReadData : FileData {
  NoiseData channel;
};

// The companion log path of a data file: path with its last three characters replaced by
// "LOG".
std::string CompanionLogPath(const std::string& path);

// Stamps every sample again from the first sample's time and the sample rate (rate samples a
// second, in hundredths); nothing without samples or a usable rate.
void RestampSamples(CSampleColumns& samples, float rate);

}  // namespace tarvex::doc

// "YYYY-MM-DD hh:mm:ss" to a time value (local time); see the .cpp for the corrections.
std::int64_t ParseDateTimeText(const std::string& text);
