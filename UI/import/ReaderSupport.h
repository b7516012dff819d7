#pragma once
// What the instrument file readers of the document share: scanning a line the way the C
// scanning functions do (never depending on the process locale), searching GBK text at
// character boundaries, building corrected start times, stamping samples within their second,
// and appending samples with the per-column extremes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/DateObject.h"
#include "import/TextLineReader.h"
#include "import/TextScan.h"

class FileRead;

namespace tarvex::readers {

// String-table ids of the readers (UI/res/strings/import.inc).
constexpr unsigned IDS_FILE_FORMAT_ERROR = 5088;       // "文件格式错误"
constexpr unsigned IDS_TOO_MANY_SECTIONS = 62101;

// Texts the readers show as they are.
inline constexpr const char* kMemoryText = "Memory is not enough!\r\nNot all of data have read in.";

// Thrown where a reader cannot go on with the file (a start time before 1970, a range line cut
// short): the reading thread shows the reason, which says what is wrong with the file.
struct ReadAbort {
  std::string reason;
};

// ---- Text -------------------------------------------------------------------------------

using import::IsScanSpace;

// Position of needle in GBK text at or after from, matching only at character starts (a
// double-byte character's trail byte never starts a match); npos when absent.
std::size_t GbkFind(std::string_view text, std::string_view needle, std::size_t from = 0);
inline bool GbkContains(std::string_view text, std::string_view needle) {
  return GbkFind(text, needle) != std::string_view::npos;
}
// Character (not byte) search in GBK text; npos when absent.
std::size_t GbkFindChar(std::string_view text, char c, std::size_t from = 0);

// Up to count bytes from pos (empty past the end), as CString::Mid does.
inline std::string Mid(std::string_view text, std::size_t pos,
                       std::size_t count = std::string_view::npos) {
  if (pos >= text.size()) return std::string();
  return std::string(text.substr(pos, count));
}

// The text without its trailing line end characters ("\r", "\n").
std::string_view WithoutLineEnd(std::string_view text);

// The words of a text: runs of characters other than white space.
std::vector<std::string> Words(std::string_view text);

// The word after the first "Name:" of a UTF-8 line; empty when there is none.
std::string NameAfterKey(std::string_view utf8);

// A decimal number at the start of text (leading white space skipped), as atof reads it: 0
// when there is none.
float AtoF(std::string_view text);

// Scans a text field by field like sscanf: each conversion skips white space first, a failed
// conversion leaves its target unchanged and fails every later one.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : m_text(text) {}
  bool Word(std::string& word);        // %s
  bool Int(int& value);                // %d
  bool Float(float& value);            // %f
  bool Literal(std::string_view text); // literal text at the current position
  void SkipSpace();
  bool Failed() const { return m_failed; }
  std::size_t Position() const { return m_pos; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_failed = false;
};

// ---- Times ------------------------------------------------------------------------------

struct TimeParts {
  int year, month, day, hour, minute, second;
};
// Corrects the parts as every instrument reader does (a year below 1900 becomes 2015, a month
// outside 1-12 and a day outside 1-31 become 1, an hour outside 0-23 and a minute or second
// outside 0-59 become 0) and gives the local time value.
std::int64_t CorrectedLocalTime(TimeParts parts);
// Reads a date text "%d-%d-%d" and a time text "%d:%d:%d" over the defaults (the parts that
// cannot be read keep them) and corrects them.
TimeParts ReadDateAndTime(const std::string& date, const std::string& time, TimeParts defaults);
// The refusal of a file whose start (the date and time texts it gave) lies before 1970, where
// no time value reaches.
ReadAbort StartBefore1970(const std::string& date, const std::string& time);

// Time stamps of consecutive samples: a new whole second begins when int(s x rate) <= n
// (s counts seconds from 1, n samples from 0), so every second, the first included, holds the
// rate number of samples; the hundredths are int(k x 100 / rate), k the position within the
// second. With a rate of 0 or below (-1000: not known) every sample starts a new second.
class SampleClock {
 public:
  SampleClock(std::int64_t start, float rate) : m_time(start), m_rate(rate) {}
  void Next(std::int64_t& time, int& hundredths);

 private:
  std::int64_t m_time;
  float m_rate;
  long long m_second = 1;
  long long m_count = 0;
  long long m_inSecond = 0;
};

// A sampling period (ms or s) turned into a rate: count / period, or the rate "not known"
// (-1000) for a period of zero, a negative one, none at all, or one whose rate is not usable
// (IsUsableSampleRate).
float RateFromPeriod(double period, double count);

// ---- The read ------------------------------------------------------------------------------

// The start of every reader's filling of the samples: the samples read so far go.
void BeginRead(FileRead& read);
// The start of a reader of a text file: reader opens path and checks the read's cancel; only a
// file that opens begins the read (BeginRead). False when it does not open.
bool OpenForRead(FileRead& read, TextLineReader& reader, const std::string& path);

// Raises the maximum and lowers the minimum of column k with value.
void UpdateExtremes(FileRead& read, int column, float value);

// Appends a copy of the working record with the time, its hundredths and the time label.
void AppendSample(FileRead& read, const CDateObject& work, std::int64_t time, int hundredths);
// The same at the clock's next time stamp.
void AppendSample(FileRead& read, const CDateObject& work, SampleClock& clock);

// The measuring position (latitude, longitude, altitude) from the summary file of an
// instrument export: when the file exists and its first line holds header, the words
// first..first+2 (counted from 1) of its second line. Any file error changes nothing.
void ReadSummaryPosition(FileRead& read, const std::string& path, std::string_view header,
                         int firstWord);

// The summary file beside a level-time file: the file name with every "L_T" replaced by
// replacement, in the same folder.
std::string SummaryFilePath(const std::string& path, std::string_view replacement);

}  // namespace tarvex::readers
