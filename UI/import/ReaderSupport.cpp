/*
 * Turns the text of instrument files into numbers, times and samples for a FileRead. LineScanner's
 * position and failure flag carry over from one conversion to the next, so a chain of calls can be
 * checked once at its end. Dates and times read this way can give the start from which a
 * SampleClock counts, one Next call per sample in file order. Samples reach the read through
 * AppendSample, after BeginRead has emptied it.
 */
#include "import/ReaderSupport.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "document/FileRead.h"
#include "document/DocServices.h"
#include "document/ReadData.h"
#include "document/SampleRate.h"
#include "foundation/StringUtil.h"
#include "import/LocalTime.h"
#include "import/TextLineReader.h"

namespace tarvex::readers {

namespace {

bool IsGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Length of the GBK character at pos (2 for a lead byte with a byte after it).
std::size_t CharLength(std::string_view text, std::size_t pos) {
  // A lead byte that ends the text counts as one byte, so a walk by these lengths stops exactly at
  // text.size().
  return (IsGbkLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// A decimal number at text[pos] (no white space skipped); the characters used, 0 when none.
std::size_t ParseNumber(std::string_view text, std::size_t pos, double& value) {
  std::size_t p = pos;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    negative = text[p] == '-';
    ++p;
  }
  // from_chars takes a minus sign itself, so without this test "+-5" would read as -5 and "--5" as
  // 5.
  if (p < text.size() && text[p] == '-') return 0;  // "+-" is no number
  double v = 0;
  auto result = std::from_chars(text.data() + p, text.data() + text.size(), v);
  if (result.ec == std::errc::invalid_argument || result.ptr == text.data() + p) return 0;
  if (result.ec == std::errc::result_out_of_range) {
    // Keep going like strtod: the number's characters are used, the value is the limit.
    v = HUGE_VAL;
  }
  value = negative ? -v : v;
  return static_cast<std::size_t>(result.ptr - text.data()) - pos;
}

}  // namespace

std::size_t GbkFind(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // The walk starts at 0 even when from is larger, because only the bytes before a byte tell
  // whether it is a lead or a trail byte. A trail byte can equal an ASCII letter, so a plain find
  // could match inside a character.
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pos >= from && text.compare(pos, needle.size(), needle) == 0) return pos;
    pos += CharLength(text, pos);
  }
  return std::string_view::npos;
}

std::size_t GbkFindChar(std::string_view text, char c, std::size_t from) {
  return GbkFind(text, std::string_view(&c, 1), from);
}

std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::vector<std::string> Words(std::string_view text) {
  return StringUtil::Split(std::string(text), " \t\n\v\f\r");
}

std::string NameAfterKey(std::string_view utf8) {
  std::size_t key = utf8.find("Name:");
  if (key == std::string_view::npos) return std::string();
  std::string word;
  LineScanner scan(utf8.substr(key + 5));
  scan.Word(word);
  return word;
}

float AtoF(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
  double value = 0;
  if (ParseNumber(text, pos, value) == 0) return 0.0f;
  return static_cast<float>(value);
}

void LineScanner::SkipSpace() {
  while (m_pos < m_text.size() && IsScanSpace(m_text[m_pos])) ++m_pos;
}

bool LineScanner::Word(std::string& word) {
  if (m_failed) return false;
  SkipSpace();
  std::size_t start = m_pos;
  while (m_pos < m_text.size() && !IsScanSpace(m_text[m_pos])) ++m_pos;
  if (m_pos == start) return !(m_failed = true);
  word.assign(m_text.substr(start, m_pos - start));
  return true;
}

bool LineScanner::Int(int& value) {
  if (m_failed) return false;
  SkipSpace();
  std::size_t p = m_pos;
  bool negative = false;
  if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) {
    negative = m_text[p] == '-';
    ++p;
  }
  std::size_t digits = p;
  long long v = 0;
  while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9') {
    // Stops adding digits once v reaches 10^10 but still steps over them, so v cannot overflow:
    // fourteen nines leave 99999999999, which the limits below cut to 2147483647.
    if (v < 10000000000LL) v = v * 10 + (m_text[p] - '0');
    ++p;
  }
  if (p == digits) return !(m_failed = true);
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  if (v < -2147483648LL) v = -2147483648LL;
  value = static_cast<int>(v);
  // Moves past the number only on success, to the first character that is no digit: "12-5" leaves
  // the position at "-", ready for Literal.
  m_pos = p;
  return true;
}

bool LineScanner::Float(float& value) {
  if (m_failed) return false;
  SkipSpace();
  double v = 0;
  std::size_t used = ParseNumber(m_text, m_pos, v);
  if (used == 0) return !(m_failed = true);
  value = static_cast<float>(v);
  m_pos += used;
  return true;
}

bool LineScanner::Literal(std::string_view text) {
  if (m_failed) return false;
  // White space is not skipped here, so "2020 -5" fails at the "-", while "2020- 5" reads because
  // Int skips the space.
  if (m_text.substr(m_pos, text.size()) != text) return !(m_failed = true);
  m_pos += text.size();
  return true;
}

std::int64_t CorrectedLocalTime(TimeParts p) {
  import::TimeParts parts{p.year, p.month, p.day, p.hour, p.minute, p.second};
  import::CorrectTimeParts(parts);
  return import::LocalTimeFromParts(parts);
}

TimeParts ReadDateAndTime(const std::string& date, const std::string& time, TimeParts parts) {
  LineScanner d(date);
  // A failure stops the chain but keeps what was read: "2021-7" sets year and month and leaves the
  // default day. The time has its own scanner, so a bad date does not stop it.
  if (d.Int(parts.year) && d.Literal("-") && d.Int(parts.month) && d.Literal("-")) {
    d.Int(parts.day);
  }
  LineScanner t(time);
  if (t.Int(parts.hour) && t.Literal(":") && t.Int(parts.minute) && t.Literal(":")) {
    t.Int(parts.second);
  }
  return parts;
}

ReadAbort StartBefore1970(const std::string& date, const std::string& time) {
  return ReadAbort{"文件的开始时间（" + date + " " + time + "）早于1970年，无法读取"};
}

// At a rate of 2.5 the bound is 2 for second 1 and 5 for second 2, so samples 0 and 1 fall in the
// first second and samples 2, 3 and 4 in the next, with hundredths 0, 40 and 80. With an unknown
// rate even the first sample is stamped start + 1.
void SampleClock::Next(std::int64_t& time, int& hundredths) {
  const bool known = m_rate > 0 && std::isfinite(m_rate);
  // int(s x rate) <= n; a product beyond the 64-bit range is far above any sample count.
  const float bound = known ? static_cast<float>(m_second) * m_rate : 0.0f;
  if (!known || (bound < 9.2e18f && static_cast<long long>(bound) <= m_count)) {
    ++m_time;
    m_inSecond = 0;
    ++m_second;
  }
  hundredths = known ? static_cast<int>(static_cast<float>(m_inSecond * 100) / m_rate) : 0;
  ++m_inSecond;
  ++m_count;
  time = m_time;
}

float RateFromPeriod(double period, double count) {
  // The negated comparison refuses NaN as well as zero and negative periods.
  if (!(period > 0) || !std::isfinite(period)) return tarvex::doc::kRateUnknown;
  const double rate = count / period;
  return IsUsableSampleRate(rate) ? static_cast<float>(rate) : tarvex::doc::kRateUnknown;
}

void BeginRead(FileRead& read) { read.ClearSamples(); }

bool OpenForRead(FileRead& read, TextLineReader& reader, const std::string& path) {
  reader.SetCancel(read.CancelCheck());
  if (!reader.Open(path)) return false;
  BeginRead(read);
  return true;
}

void UpdateExtremes(FileRead& read, int column, float value) { read.NoteColumnValue(column, value); }

void AppendSample(FileRead& read, const CDateObject& work, std::int64_t time, int hundredths) {
  read.AddSample(work, time, hundredths);
}

void AppendSample(FileRead& read, const CDateObject& work, SampleClock& clock) {
  std::int64_t time = 0;
  int hundredths = 0;
  clock.Next(time, hundredths);
  AppendSample(read, work, time, hundredths);
}

std::string SummaryFilePath(const std::string& path, std::string_view replacement) {
  std::filesystem::path p(path);
  // Only the file name is changed, so a folder with "L_T" in its own name keeps it.
  std::string name = p.filename().string();
  StringUtil::ReplaceAll(name, "L_T", std::string(replacement));
  return (p.parent_path() / name).string();
}

void ReadSummaryPosition(FileRead& read, const std::string& path, std::string_view header,
                         int firstWord) {
  std::error_code ec;
  // With ec given, a missing path yields false rather than an exception.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  TextLineReader reader;
  if (!reader.Open(path)) return;
  TextLine line;
  if (!reader.ReadLine(line) || line.utf8.find(header) == std::string::npos) return;
  if (!reader.ReadLine(line)) return;
  std::vector<std::string> words = Words(line.utf8);
  const int which[3] = {tarvex::doc::kLatitude, tarvex::doc::kLongitude, tarvex::doc::kAltitude};
  for (int i = 0; i < 3; ++i) {
    // With firstWord 3 the indexes are 2, 3 and 4; a line of four words sets the first two and
    // leaves the altitude as it was.
    std::size_t index = static_cast<std::size_t>(firstWord - 1 + i);
    if (index < words.size()) read.SetInfoText(which[i], words[index]);
  }
}

}  // namespace tarvex::readers
