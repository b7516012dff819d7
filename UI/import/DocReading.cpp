// The reading thread's work on a read, its table of file-type codes, and the reader of codes 17 and
// 27, which drives the NX3580 parser of the site model through its four callbacks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "document/DocText.h"
#include "document/FileRead.h"
#include "import/ImportStrings.h"
#include "import/InstrumentDb.h"
#include "import/OpenDataFile.h"
#include "import/NX3580.h"
#include "import/ReaderSupport.h"
#include "import/Readers.h"
#include "import/RecordBound.h"
#include "platform/os/ErrorText.h"
#include "platform/os/UserFile.h"

using namespace tarvex::readers;
using enum tarvex::doc::InfoText;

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

// One row of the parser into the read: its values with their extremes, at the row's time.
void TakeParserRecord(FileRead& read, DeviceBase& parser, const std::vector<std::string>& fields) {
  CDateObject sample;
  // The row's last field is its time text, converted like the values when a slot is left for
  // it. A row of 43 value columns fills the record without it; one of more value columns does
  // not fit: SetColumn refuses it with a clear error, which ends the read.
  std::size_t count = fields.size();
  if (count == static_cast<std::size_t>(CDateObject::kMaxValueColumns) + 1) --count;
  for (std::size_t k = 0; k < count; ++k) {
    float value = FieldValue(fields[k]);
    sample.SetColumn(static_cast<int>(k), value);
    read.NoteColumnValue(static_cast<int>(k), value);
  }
  const long long elapsed = parser.ElapsedMs();
  read.AddSample(sample, parser.StartTime().GetTime() + elapsed / 1000, static_cast<int>((elapsed % 1000) / 10));
}

}  // namespace

std::int64_t tarvex::readers::CommonRowStep(const CSampleColumns& samples) {
  const std::size_t count = samples.size();
  std::vector<std::int64_t> steps;
  if (count >= 2) steps.reserve(count - 1);
  for (std::size_t i = 1; i < count; ++i) {
    const std::int64_t step = (samples.Time(i) - samples.Time(i - 1)) * 100 +
                              (samples.Hundredths(i) - samples.Hundredths(i - 1));
    if (step > 0) steps.push_back(step);
  }
  std::sort(steps.begin(), steps.end());
  // The longest run of equal steps; the first of equally long runs is the smaller step.
  std::int64_t common = 0;
  std::size_t longest = 0;
  for (std::size_t first = 0; first < steps.size();) {
    std::size_t end = first + 1;
    while (end < steps.size() && steps[end] == steps[first]) ++end;
    if (end - first > longest) {
      longest = end - first;
      common = steps[first];
    }
    first = end;
  }
  return common;
}

void tarvex::readers::DeriveRateAndLabels(FileRead& read) {
  const CSampleColumns& samples = read.Samples();
  const std::size_t count = samples.size();
  if (std::isnan(read.SampleRate())) {
    const std::int64_t step = CommonRowStep(samples);
    // A fresh document's rate, where the rows cannot tell.
    read.SetFileRate(step > 0 ? static_cast<float>(100.0 / static_cast<double>(step)) : 1.0f);
  }
  if (count == 0) return;
  const std::int64_t first = samples.FirstTime();
  const std::int64_t last = samples.LastTime();
  if (read.GetInfoText(kStartDate).empty())
    read.SetInfoText(kStartDate, FormatLocalTime(first, "%Y-%m-%d"));
  if (read.GetInfoText(kStartTime).empty())
    read.SetInfoText(kStartTime, FormatLocalTime(first, "%H:%M:%S"));
  if (read.GetInfoText(kElapsedTime).empty())
    read.SetInfoText(kElapsedTime, InstrumentDbSpanText(first, last));
}

void tarvex::readers::ReadFile(FileRead& read) { RunRead(read, RunReader); }

void tarvex::readers::RunRead(FileRead& read, const std::function<int(FileRead&)>& reader) {
  read.Conclude(false);
  const unsigned long said = DocMessageCount();
  // The code as the read starts (the maker's database read ends as a code that reads a file).
  const bool readsAFile = ReadsAFile(read.StartCode());
  if (readsAFile) read.SetCellBudget(SampleBudget(read.Path()));
  try {
    const bool wentToEnd = reader(read) != 0;
    // Events a file brings (workbooks mark them) have no detection maximum of their own.
    read.SetMissingEventMaxima();
    // A read that said nothing must not end as a silently empty document: a file that did not
    // open is named with its cause; one that gave no sample (empty, a header alone, lines the
    // reader could not split) has no valid data. A read stopped by its dialog's closing says
    // nothing.
    if (readsAFile && DocMessageCount() == said && !read.CancelRequested()) {
      if (const int error = tarvex::os::UserFileError(read.Path()); error != 0) {
        DocMessageBox(tarvex::os::CannotOpenText(read.Path(), error));
      } else if (read.Samples().empty()) {
        DocMessageBox(tarvex::import::kTextNoValidData);
      }
    }
    // Taken whole only when the reader went to its end and gave samples (a reader short of
    // memory keeps what it read, and has said so).
    read.Conclude(wentToEnd);
    if (read.Succeeded()) tarvex::readers::DeriveRateAndLabels(read);
  } catch (const FileRead::ReadCancelled&) {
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
  read.CloseSamples();
  read.MarkEnded();
}

namespace tarvex::readers {

int RunReader(FileRead& read) {
  switch (read.StartCode()) {
    case 10: return ReadOctaveExport(read);
    case 11: return ReadAnalyzedOctaveSheet(read);
    case 12: return ReadOctaveTextExport(read);
    case 14:
    case 24: return ReadSerialLog(read);
    case 17:
    case 27: return ReadWithParser(read);
    case 20: return ReadSampleLog(read);
    case 21: return ReadTextExport(read);
    case 22: return ReadOctaveAnalysisSheet(read);
    case 23: return ReadInstrumentDb(read);
    case 26: return ReadRunLog(read);
    default: return 0;  // -1 nothing loaded, 31 a recording shown by the curve view, 25 and others
  }
}

int ReadWithParser(FileRead& read) {
  std::lock_guard<std::mutex> parserLock(ParserMutex());
  NX3580& parser = DocumentParser();
  struct Unbind {  // the callbacks point at this read: never leave them behind
    NX3580& p;
    ~Unbind() {
      p.OnFileSize([](long) {});
      p.OnProgress([](long) {});
      p.OnRecord(nullptr);
      p.OnMessage(nullptr);
    }
  } unbind{parser};
  try {
    BeginRead(read);
    parser.OnFileSize([&read](long bytes) {
      read.SetReadTotal(bytes);
      read.SetReadProgress(0);
    });
    parser.OnProgress([&read](long bytes) { read.AdvanceProgress(bytes); });
    parser.OnRecord([&read](DeviceBase& p, const std::vector<std::string>& fields) {
      TakeParserRecord(read, p, fields);
    });
    parser.OnMessage([](const std::string& text) { DocMessageBox(text); });
    read.ResetColumnExtremes(0, tarvex::doc::kColumns);

    parser.Parse(read.Path());

    read.SetInfoText(kPointName, parser.PointText());
    read.SetInfoText(kStartDate, parser.DateText());
    read.SetInfoText(kStartTime, parser.TimeText());
    read.SetInfoText(kMode, parser.TypeText());
    read.SetInfoText(kElapsedTime, parser.DurationText());
    read.SetInfoText(kWeighting, std::string());
    read.SetFileRate(static_cast<float>(parser.SampleRate()));
    read.SetFileIntegrationTime(parser.MeasureSeconds());
    read.SetColumnNames(std::vector<std::string>(parser.ColumnNames().begin(), parser.ColumnNames().end()));
    read.SetBandLayout(parser.BandCount(), 0, 0);
    return 1;
  } catch (const std::bad_alloc&) {
    DocMessageBox(kMemoryText);
    return 0;
  }
}

}  // namespace tarvex::readers
