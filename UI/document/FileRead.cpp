/*
 * Collects what a reader produces into one private data block, which Release hands over whole.
 * Readers fill in the header fields, samples and events; the missing event maxima need all of
 * these in place first, because they are searched in the samples at the selected band plus the
 * column offset. Conclude must run while the samples are still held, since it records whether
 * there are any, and Succeeded combines that record with the cancel flag as it stands when asked.
 */
#include "document/FileRead.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "document/SampleRate.h"
#include "platform/text/TextCodec.h"

FileRead::FileRead(ReadInputs inputs, std::string logPath, DbSource db)
    : m_startCode(inputs.fileType), m_db(std::move(db)), m_openedWorkbook(std::move(inputs.workbook)) {
  m_data.sampleRate = std::numeric_limits<float>::quiet_NaN();
  // The path leaves inputs here, so the run-log path below has to be copied from m_data.
  m_data.path = std::move(inputs.path);
  m_data.fileName = std::move(inputs.fileName);
  m_data.fileType = inputs.fileType;
  m_data.logPath = std::move(logPath);
  // The run-log path is the document's only after a read of a run log.
  if (inputs.runLog) m_data.runLogPath = m_data.path;
}

FileRead::FileRead(ReadInputs inputs) : FileRead(std::move(inputs), std::string(), DbSource{}) {}

void FileRead::Conclude(bool readerWentToEnd) { m_gaveData = readerWentToEnd && !m_data.samples.empty(); }

bool FileRead::Succeeded() const { return m_gaveData && !m_cancel.load(); }

// Leaves a fresh, empty block behind; Succeeded keeps its answer afterwards because it does not
// look at the samples again.
FileRead::ReadData FileRead::Release() { return std::exchange(m_data, ReadData{}); }

void FileRead::ContinueHeader(const FileData& from) {
  m_data.infoText = from.infoText;
  m_data.sampleRate = from.sampleRate;
  m_data.columnNames = from.columnNames;
  m_data.bandCount = from.bandCount;
  m_data.selectedBand = from.selectedBand;
  m_data.columnOffset = from.columnOffset;
  m_data.recordKind = from.recordKind;
  m_data.integrationTime = from.integrationTime;
}

void FileRead::CloseSamples() {
  m_data.samples.SetCellBudget(CSampleColumns::kNoBudget);
  m_data.samples.ShrinkToFit();
}

void FileRead::RebuildSampleTimes() { tarvex::doc::RestampSamples(m_data.samples, m_data.sampleRate); }

// Second s ends at sample int(s x rate), counted from the first sample, so a fractional rate does
// not drift. At 2.5 samples per second, samples 0 and 1 get hundredths 0 and 40, samples 2 to 4
// get 0, 40 and 80 of the next second, and sample 5 opens the third. Without samples or a usable
// rate the times stay as they were.
void tarvex::doc::RestampSamples(CSampleColumns& samples, float rateF) {
  if (samples.empty() || !IsUsableSampleRate(rateF)) return;
  std::int64_t t = samples.Time(0);
  double rate = rateF;
  long long s = 1;
  long long n = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // int(s x rate) <= n; a product beyond the 64-bit range is far above any sample count.
    const double bound = s * rate;
    if (bound < 9.2e18 && static_cast<long long>(i) >= static_cast<long long>(bound)) {
      ++t;
      ++s;
      n = 0;
    }
    samples.SetTime(i, t, static_cast<int>(n * 100 / rate));
    ++n;
  }
}

void FileRead::SetInfoText(int which, const std::string& text) {
  const std::size_t limit =
      which == tarvex::doc::kElapsedTime ? tarvex::doc::kElapsedTextBytes : tarvex::doc::kInfoTextBytes;
  m_data.infoText.at(which) = tarvex::text::Utf8TruncateToGbkBytes(text, limit);
}

void FileRead::SetColumnNames(const std::vector<std::string>& names) {
  m_data.columnNames.clear();
  for (const std::string& name : names)
    m_data.columnNames.push_back(tarvex::text::Utf8TruncateToGbkBytes(name, tarvex::doc::kColumnNameBytes));
}

void FileRead::SetColumnTable(const std::vector<std::string>& names, int bands, int selected) {
  SetColumnNames(names);
  m_data.bandCount = bands;
  m_data.selectedBand = selected;
}

void FileRead::SetBandLayout(int bands, int selected, int columnOffset) {
  m_data.bandCount = bands;
  m_data.selectedBand = selected;
  m_data.columnOffset = columnOffset;
}

// With these starting values a first level of 55 becomes both maximum and minimum; levels below 0
// never raise the maximum.
void FileRead::ResetColumnExtremes(int first, int count) {
  for (int k = std::max(first, 0); k < first + count && k < tarvex::doc::kColumns; ++k) {
    m_data.colMax[k] = 0;
    m_data.colMin[k] = 1000;
  }
}

// NaN fails both comparisons and so leaves the extremes alone.
void FileRead::NoteColumnValue(int column, float value) {
  if (column < 0 || column >= tarvex::doc::kColumns) return;
  if (value > m_data.colMax[column]) m_data.colMax[column] = value;
  if (value < m_data.colMin[column]) m_data.colMin[column] = value;
}

void FileRead::TakeFileEvents(std::vector<CEventObject> events) {
  for (CEventObject& ev : events) m_data.events.push_back(std::move(ev));
}

void FileRead::SetMissingEventMaxima() {
  const int n = static_cast<int>(m_data.samples.size());
  if (n == 0 || m_data.events.empty()) return;
  const int column = m_data.selectedBand + m_data.columnOffset;
  if (column < 0 || column >= CDateObject::kMaxValueColumns) return;
  for (CEventObject& ev : m_data.events) {
    // Zero is the field's default and marks a maximum as missing.
    if (ev.m_detectMax != 0.0f) continue;  // measured by its source
    const int first = std::max(ev.m_start, 0);
    const int last = std::min(ev.m_end, n - 1);
    if (first > last) continue;
    ev.m_detectMaxIndex = first;
    ev.m_detectMax = m_data.samples.Value(std::size_t(first), column);
    for (int k = first + 1; k <= last; ++k) {
      const float v = m_data.samples.Value(std::size_t(k), column);
      // Strictly greater keeps the earliest of equal peaks: 60, 72, 72 at samples 10 to 12 gives
      // index 11.
      if (v > ev.m_detectMax) {
        ev.m_detectMax = v;
        ev.m_detectMaxIndex = k;
      }
    }
  }
}

void FileRead::SetRunSpan(std::int64_t start, std::int64_t end) {
  m_data.channel.m_startTime = start;
  m_data.channel.m_endTime = end;
  m_data.channel.m_duration = end - start;
}

// Replaces the last three bytes and keeps the dot: run.dat gives run.LOG.
std::string tarvex::doc::CompanionLogPath(const std::string& path) {
  if (path.size() < 3) return "LOG";
  return path.substr(0, path.size() - 3) + "LOG";
}
