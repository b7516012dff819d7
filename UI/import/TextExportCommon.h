#pragma once
// What the two readers of instrument text exports (codes 21 and 12) share: the header texts,
// the info line, the start time, the label tables and the summary file.
#include <cstdint>
#include <string>
#include <vector>

class CDateObject;
class FileRead;

namespace tarvex::readers {

class SampleClock;
class TextLineReader;
struct TextLine;

// Label tables of the instrument text exports (at most 9 characters each); the third-octave
// 36 table is the document's (document/ColumnTables.h).
const std::vector<std::string>& ShortThirdOctave36Labels();
const std::vector<std::string>& Levels9Labels();
const std::vector<std::string>& OctaveLeq14Labels();
const std::vector<std::string>& Leq3Labels();

// The two Chinese header texts of line 1 (codes 21 and 12) and the two English ones (code 21).
extern const char* const kExportHeaderChinese[2];
extern const char* const kExportHeaderEnglish[2];

// Reads line 1 into `line` and tells whether it holds one of the Chinese header texts (with
// `english` also one of the English ones).
bool ReadExportHeader(TextLineReader& reader, TextLine& line, bool english);

// Line 2 of an export: up to seven words into the point name, start date, start time,
// measurement mode, elapsed time, weighting and note texts (a missing word empties its text).
// With fullModes every instrument mode token is normalised ("1/302" to "1/3", "STA01" to
// "STA", ...), otherwise only "1/302".
void ReadExportInfoLine(FileRead& read, const std::string& utf8, bool fullModes);

// The start time of the export: the start date and time texts joined by a blank, with '-',
// ':' (and with slashes also '/') read as blanks, as six corrected integers.
std::int64_t ExportStartTime(const std::string& date, const std::string& time, bool slashes);
// The six integers of a time line ('-' and ':' read as blanks), corrected.
std::int64_t ExportLineTime(const std::string& text);

// One data row: up to `count` levels read into the columns from `firstColumn` on of `work`
// (a column whose level cannot be read keeps the previous row's, and the first that cannot
// ends the row), the column extremes updated, and the row appended at the clock's next time.
void AddExportRow(FileRead& read, const std::string& row, int firstColumn, int count,
                  SampleClock& clock, CDateObject& work);

// The position from the summary file beside the export of record kind 1 (one-third-octave)
// or 2 (statistics); other kinds have none.
void ReadExportSummary(FileRead& read, const std::string& path, int recordKind);

}  // namespace tarvex::readers
