// The document's reading thread, its table of file-type codes, and the reader of codes 17 and
// 27, which drives the NX3580 parser of the site model through its four callbacks.
#include <charconv>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>

#include "document/DocText.h"
#include "document/TarvexDoc.h"
#include "import/ImportStrings.h"
#include "import/NX3580.h"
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

// True when the file at path can be opened for reading.
bool CanOpen(const std::string& path) {
  return tarvex::os::IsReadableUserFile(path);
}

// The instrument text files' parser is one object for the whole process: one read at a time
// uses it.
std::mutex& ParserMutex() {
  static std::mutex mutex;
  return mutex;
}

NX3580& DocumentParser() {
  static NX3580 parser;
  return parser;
}

}  // namespace

void CTarvexDoc::ReadThreadProc(CTarvexDoc* doc) {
  doc->m_readDoneEvent.Reset();
  doc->m_readDone = false;
  const unsigned long said = DocMessageCount();
  try {
    doc->RunReader();
    // Events a file brings (workbooks mark them) have no detection maximum of their own.
    doc->SetMissingEventMaxima();
    // A file that gave no sample and no message (empty, a header alone, lines the reader
    // could not split) must not end as a silently empty document. A file that cannot be
    // opened is its reader's to report; a read stopped by its dialog's closing says nothing.
    if (ReadsAFile(doc->m_fileType) && doc->m_samples.empty() && DocMessageCount() == said &&
        !doc->m_readCancel && CanOpen(doc->m_path)) {
      DocMessageBox(tarvex::import::kTextNoValidData);
    }
  } catch (const ReadCancelled&) {
    // The dialog was closed (the program is ending): the read stops without a word.
  } catch (const std::exception& e) {
    DocMessageBox(std::string("读文件错误:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("err Thread_Acce");
  }
  doc->m_readDone = true;
  doc->m_readDoneEvent.Set();
}

void CTarvexDoc::RunReader() {
  switch (m_fileType) {
    case 10: ReadOctaveExport(); break;
    case 11: ReadAnalyzedOctaveSheet(); break;
    case 12: ReadOctaveTextExport(); break;
    case 14:
    case 24: ReadSerialLog(); break;
    case 17:
    case 27: ReadWithParser(); break;
    case 20: ReadSampleLog(); break;
    case 21: ReadTextExport(); break;
    case 22: ReadOctaveAnalysisSheet(); break;
    case 23: ReadInstrumentDb(); break;
    case 26: ReadRunLog(); break;
    default: break;  // -1 nothing loaded, 31 a recording shown by the curve view, 25 and others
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
    RemoveAllmData();
    parser.m_onFileSize = [this](long bytes) { OnParseTotal(bytes); };
    parser.m_onProgress = [this](long bytes) { OnParseProgress(bytes); };
    parser.m_onRecord = [this](DeviceBase& p, const std::vector<std::string>& fields) {
      OnParserRecord(p, fields);
    };
    parser.m_onMessage = [](const std::string& text) { DocMessageBox(text); };
    ResetColumnExtremes(0, kColumns);

    parser.Parse(m_path);

    SetInfoText(kPointName, parser.m_pointText);
    SetInfoText(kStartDate, parser.m_dateText);
    SetInfoText(kStartTime, parser.m_timeText);
    SetInfoText(kMode, parser.m_typeText);
    SetInfoText(kElapsedTime, parser.m_durationText);
    m_infoText[kWeighting].clear();
    m_sampleRate = static_cast<float>(parser.m_sampleRate);
    m_integrationTime = parser.m_measureSeconds;
    SetColumnNames(std::vector<std::string>(parser.m_columnNames.begin(),
                                            parser.m_columnNames.end()));
    m_bandCount = parser.m_bandCount;
    m_selectedBand = 0;
    m_columnOffset = 0;
    return 1;
  } catch (const std::bad_alloc&) {
    DocMessageBox("Memory is not enough!\r\nNot all of data have read in.");
    return 0;
  }
}

void CTarvexDoc::OnParseTotal(long bytes) {
  m_progressTotal = bytes;
  m_progressPos = 0;
}

void CTarvexDoc::OnParseProgress(long bytes) { m_progressPos += bytes; }

void CTarvexDoc::OnParserRecord(DeviceBase& parser, const std::vector<std::string>& fields) {
  auto sample = std::make_unique<CDateObject>();
  // The row's last field is its time text, converted like the values when a slot is left for
  // it. A row of 43 value columns fills the record without it; one of more value columns does
  // not fit: SetColumn refuses it with a clear error, which ends the read.
  std::size_t count = fields.size();
  if (count == static_cast<std::size_t>(CDateObject::kMaxValueColumns) + 1) --count;
  for (std::size_t k = 0; k < count; ++k) {
    float value = FieldValue(fields[k]);
    sample->SetColumn(static_cast<int>(k), value);
    if (value > m_colMax[k]) m_colMax[k] = value;
    if (value < m_colMin[k]) m_colMin[k] = value;
  }
  const long long elapsed = parser.m_elapsedMs;
  sample->SetTime(parser.m_startTime.GetTime() + elapsed / 1000,
                  static_cast<int>((elapsed % 1000) / 10));
  AddSample(std::move(sample));
}
