// The document's reading thread, its table of file-type codes, and the reader of codes 17 and
// 27, which drives the NX3580 parser of the site model through its four callbacks.
#include <charconv>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>

#include "document/DocText.h"
#include "document/TarvexDoc.h"
#include "import/ImportStrings.h"
#include "import/InstrumentDb.h"
#include "import/OpenDataFile.h"
#include "import/NX3580.h"
#include "import/ReaderSupport.h"
#include "import/RecordBound.h"
#include "platform/os/ErrorText.h"
#include "platform/os/UserFile.h"

namespace {

// Text to float as a decimal number; text that is no number gives 0.
float FieldValue(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  double value = 0;
  auto result = std::from_chars(first, last, value);
  if (result.ec != std::errc()) return 0;
  return static_cast<float>(value);
}

// The codes whose reader reads a data file (23 reads the maker's database).
bool ReadsAFile(int code) {
  switch (code) {
    case 10: case 11: case 12: case 14: case 17: case 20: case 21: case 22: case 24: case 26:
    case 27:
      return true;
    default:
      return false;
  }
}

// The budget of a read's samples: the values the file at path may describe (RecordBound), the
// floor for a file whose size cannot be told.
std::int64_t SampleBudget(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return tarvex::import::RecordBudget(ec ? 0 : static_cast<std::uint64_t>(size));
}

// The instrument text files' parser is one object for the whole process: one read at a time
// uses it.
std::mutex& ParserMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string FormatLocalTime(std::int64_t time, const char* format) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  localtime_r(&t, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

NX3580& DocumentParser() {
  static NX3580 parser;
  return parser;
}

}  // namespace

void CTarvexDoc::PrepareRead(ReadInputs inputs) {
  std::unique_ptr<CTarvexDoc> read(new CTarvexDoc(ReadScratch{}));
  read->m_data.path = inputs.path;
  read->m_data.fileName = inputs.fileName;
  read->m_data.logPath = inputs.path.empty() ? std::string() : CompanionLogPath(inputs.path);
  read->m_data.fileType = inputs.fileType;
  // The run-log path is the document's only after a read of a run log.
  read->m_data.runLogPath = inputs.runLog ? inputs.path : std::string();
  read->m_openedWorkbook = std::move(inputs.workbook);
  read->m_dbDay = m_dbDay;
  read->m_dbPoint = m_dbPoint;
  read->m_dbPointList = m_dbPointList;
  m_reading = std::move(read);
}

CTarvexDoc& CTarvexDoc::ReadTarget() {
  if (!m_reading) {
    PrepareRead({m_data.path, m_data.fileName, m_data.fileType, m_data.fileType == 26, std::move(m_openedWorkbook)});
  }
  return *m_reading;
}

void CTarvexDoc::SetColumnTable(const std::vector<std::string>& names, int bands, int selected) {
  SetColumnNames(names);
  m_data.bandCount = bands;
  m_data.selectedBand = selected;
}

void CTarvexDoc::SetBandLayout(int bands, int selected, int columnOffset) {
  m_data.bandCount = bands;
  m_data.selectedBand = selected;
  m_data.columnOffset = columnOffset;
}

void CTarvexDoc::NoteColumnValue(int column, float value) {
  if (column < 0 || column >= kColumns) return;
  if (value > m_data.colMax[column]) m_data.colMax[column] = value;
  if (value < m_data.colMin[column]) m_data.colMin[column] = value;
}

void CTarvexDoc::TakeSamples(SampleArray samples) {
  auto lock = LockData();
  m_data.samples = std::move(samples);
}

void CTarvexDoc::CancelRead(bool cancel) {
  m_readCancel = cancel;
  if (m_reading) m_reading->m_readCancel = cancel;
}

bool CTarvexDoc::FinishRead() {
  m_readDoneEvent.Wait();
  std::unique_ptr<CTarvexDoc> read = std::move(m_reading);
  if (!read || !read->m_readSucceeded) return false;
  TakeRead(read->ReleaseReadData());
  return true;
}

void CTarvexDoc::DeriveRateAndLabels() {
  const std::size_t count = m_data.samples.size();
  if (std::isnan(m_data.sampleRate)) {
    m_data.sampleRate = 1.0f;  // a fresh document's rate, where the rows cannot tell
    if (count >= 2) {
      const double span = static_cast<double>(m_data.samples.LastTime() - m_data.samples.FirstTime()) +
                          (m_data.samples.Hundredths(count - 1) - m_data.samples.Hundredths(0)) / 100.0;
      if (span > 0) m_data.sampleRate = static_cast<float>(static_cast<double>(count - 1) / span);
    }
  }
  if (count == 0) return;
  const std::int64_t first = m_data.samples.FirstTime();
  const std::int64_t last = m_data.samples.LastTime();
  if (m_data.infoText[kStartDate].empty()) SetInfoText(kStartDate, FormatLocalTime(first, "%Y-%m-%d"));
  if (m_data.infoText[kStartTime].empty()) SetInfoText(kStartTime, FormatLocalTime(first, "%H:%M:%S"));
  if (m_data.infoText[kElapsedTime].empty()) SetInfoText(kElapsedTime, InstrumentDbSpanText(first, last));
}

void CTarvexDoc::ReadThreadProc(CTarvexDoc* doc) {
  RunRead(doc, [](CTarvexDoc& read) { return read.RunReader(); });
}

void CTarvexDoc::RunRead(CTarvexDoc* owner, const std::function<int(CTarvexDoc&)>& reader) {
  owner->MarkReadStarted();
  CTarvexDoc* doc = &owner->ReadTarget();
  doc->m_readSucceeded = false;
  if (owner->m_readCancel) doc->m_readCancel = true;
  const unsigned long said = DocMessageCount();
  // The code as the read starts (the maker's database read ends as a code that reads a file).
  const bool readsAFile = ReadsAFile(doc->m_data.fileType);
  if (readsAFile) doc->m_data.samples.SetCellBudget(SampleBudget(doc->m_data.path));
  try {
    const bool read = reader(*doc) != 0;
    // Events a file brings (workbooks mark them) have no detection maximum of their own.
    doc->SetMissingEventMaxima();
    // A read that said nothing must not end as a silently empty document: a file that did not
    // open is named with its cause; one that gave no sample (empty, a header alone, lines the
    // reader could not split) has no valid data. A read stopped by its dialog's closing says
    // nothing.
    if (readsAFile && DocMessageCount() == said && !doc->m_readCancel) {
      if (const int error = tarvex::os::UserFileError(doc->m_data.path); error != 0) {
        DocMessageBox(tarvex::os::CannotOpenText(doc->m_data.path, error));
      } else if (doc->m_data.samples.empty()) {
        DocMessageBox(tarvex::import::kTextNoValidData);
      }
    }
    // Taken whole only when the reader went to its end and gave samples (a reader short of
    // memory keeps what it read, and has said so).
    doc->m_readSucceeded = read && !doc->m_readCancel && !doc->m_data.samples.empty();
    if (doc->m_readSucceeded) doc->DeriveRateAndLabels();
  } catch (const ReadCancelled&) {
    // The dialog was closed (the program is ending): the read stops without a word.
  } catch (const tarvex::readers::ReadAbort& abort) {
    // The reader said what is wrong with the file.
    DocMessageBox(abort.reason);
  } catch (const CellBudgetExceeded& refused) {
    // The file describes more than its size can hold: refused whole, and said so.
    DocMessageBox(tarvex::import::CellBudgetMessage(refused.budget));
  } catch (const std::exception& e) {
    DocMessageBox(std::string("读文件错误:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("err Thread_Acce");
  }
  doc->m_data.samples.SetCellBudget(CSampleColumns::kNoBudget);
  doc->m_data.samples.ShrinkToFit();
  // The document shows how far its last read went.
  owner->m_progressTotal = doc->m_progressTotal.load();
  owner->m_progressPos = doc->m_progressPos.load();
  owner->MarkReadEnded();
}

int CTarvexDoc::RunReader() {
  switch (m_data.fileType) {
    case 10: return ReadOctaveExport();
    case 11: return ReadAnalyzedOctaveSheet();
    case 12: return ReadOctaveTextExport();
    case 14:
    case 24: return ReadSerialLog();
    case 17:
    case 27: return ReadWithParser();
    case 20: return ReadSampleLog();
    case 21: return ReadTextExport();
    case 22: return ReadOctaveAnalysisSheet();
    case 23: return ReadInstrumentDb() ? 1 : 0;
    case 26: return ReadRunLog();
    default: return 0;  // -1 nothing loaded, 31 a recording shown by the curve view, 25 and others
  }
}

int CTarvexDoc::ReadWithParser() {
  std::lock_guard<std::mutex> parserLock(ParserMutex());
  NX3580& parser = DocumentParser();
  struct Unbind {  // the callbacks point at this document: never leave them behind
    NX3580& p;
    ~Unbind() {
      p.m_onFileSize = [](long) {};
      p.m_onProgress = [](long) {};
      p.m_onRecord = nullptr;
      p.m_onMessage = nullptr;
    }
  } unbind{parser};
  try {
    tarvex::readers::BeginRead(*this);
    parser.m_onFileSize = [this](long bytes) { OnParseTotal(bytes); };
    parser.m_onProgress = [this](long bytes) { OnParseProgress(bytes); };
    parser.m_onRecord = [this](DeviceBase& p, const std::vector<std::string>& fields) {
      OnParserRecord(p, fields);
    };
    parser.m_onMessage = [](const std::string& text) { DocMessageBox(text); };
    ResetColumnExtremes(0, kColumns);

    parser.Parse(m_data.path);

    SetInfoText(kPointName, parser.m_pointText);
    SetInfoText(kStartDate, parser.m_dateText);
    SetInfoText(kStartTime, parser.m_timeText);
    SetInfoText(kMode, parser.m_typeText);
    SetInfoText(kElapsedTime, parser.m_durationText);
    m_data.infoText[kWeighting].clear();
    m_data.sampleRate = static_cast<float>(parser.m_sampleRate);
    m_data.integrationTime = parser.m_measureSeconds;
    SetColumnNames(std::vector<std::string>(parser.m_columnNames.begin(),
                                            parser.m_columnNames.end()));
    m_data.bandCount = parser.m_bandCount;
    m_data.selectedBand = 0;
    m_data.columnOffset = 0;
    return 1;
  } catch (const std::bad_alloc&) {
    DocMessageBox(tarvex::readers::kMemoryText);
    return 0;
  }
}

void CTarvexDoc::OnParseTotal(long bytes) {
  m_progressTotal = bytes;
  m_progressPos = 0;
}

void CTarvexDoc::OnParseProgress(long bytes) { m_progressPos += bytes; }

void CTarvexDoc::OnParserRecord(DeviceBase& parser, const std::vector<std::string>& fields) {
  CDateObject sample;
  // The row's last field is its time text, converted like the values when a slot is left for
  // it. A row of 43 value columns fills the record without it; one of more value columns does
  // not fit: SetColumn refuses it with a clear error, which ends the read.
  std::size_t count = fields.size();
  if (count == static_cast<std::size_t>(CDateObject::kMaxValueColumns) + 1) --count;
  for (std::size_t k = 0; k < count; ++k) {
    float value = FieldValue(fields[k]);
    sample.SetColumn(static_cast<int>(k), value);
    if (value > m_data.colMax[k]) m_data.colMax[k] = value;
    if (value < m_data.colMin[k]) m_data.colMin[k] = value;
  }
  const long long elapsed = parser.m_elapsedMs;
  AddSample(sample, parser.m_startTime.GetTime() + elapsed / 1000,
            static_cast<int>((elapsed % 1000) / 10));
}
