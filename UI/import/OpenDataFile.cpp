// File Open of a data file: the file-type code from the kind of file or the instrument
// dialogs, the read sequence behind the file-reading dialog, and after a run log the
// recordings made during the run.
#include "import/OpenDataFile.h"

#include <algorithm>
#include <filesystem>

#include "document/DocText.h"
#include "document/TarvexDoc.h"
#include "import/AnalysedSheets.h"
#include "import/ImportStrings.h"
#include "import/RecordingMatch.h"
#include "foundation/AppMessages.h"
#include "foundation/ExcelWorkbook.h"
#include "foundation/StringTable.h"
#include "platform/os/UserFile.h"
#include "platform/os/ErrorText.h"
#include "platform/os/FindFiles.h"
#include "platform/sync/ModalWait.h"
#include "platform/text/TextCodec.h"

namespace {

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The most recordings of a run opened with its run log, each in a document of its own.
constexpr std::size_t kMostRunRecordingsOpened = 8;

// Shown for a file that no reader reads.
constexpr const char* kUnsupportedKind = "暂不支持此数据文件类型";

}  // namespace

bool OpenedWorkbookKind(const std::string& path, int& code, std::shared_ptr<ExcelWorkbook>* opened) {
  if (opened) opened->reset();
  // What the file holds chooses the read, whatever its name says: an XML workbook's sheet names
  // are in its index parts (the cells are read once, by the reader); a binary workbook is read
  // whole to know its sheets, once, and kept for the reader. All of it on a worker (the parts
  // are the file's to size), stopped by closing the wait (a signal, the window closing).
  auto book = std::make_shared<ExcelWorkbook>();
  bool package = false, read = false, cancelled = false;
  std::string error;
  tarvex::sync::RunModalWait(LoadStr(5125), [&](tarvex::sync::ProgressSink& sink) {
    const auto closed = [&sink] { return sink.IsClosed(); };
    package = tarvex::excel::Workbook::FormatOf(path) == tarvex::excel::Workbook::Format::Xlsx;
    if (package)
      code = AnalysedSheetFileType(path, closed, &error);
    else
      read = book->Load(path, closed);
    cancelled = sink.IsClosed();
  });
  if (cancelled) return false;
  if (package) {
    // A sheet list that cannot be read (a damaged workbook, one larger than its budget) is
    // refused with the reason.
    if (!error.empty()) {
      DocMessageBox(error);
      return false;
    }
    return true;
  }
  // A workbook that cannot be read is refused with the reason the read gave (damaged, another
  // format, protected by a password, larger than its budget).
  if (!read) {
    DocMessageBox(book->GetError().empty() ? std::string(tarvex::import::kTextNoValidData) : book->GetError());
    return false;
  }
  code = AnalysedSheetFileType(*book->GetBook());
  if (code >= 0 && opened) *opened = std::move(book);
  return true;
}

DataFileKind DataFileKindOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return DataFileKind::Other;
  const std::string ext = tarvex::text::AsciiLower(std::string_view(name).substr(dot + 1));
  if (ext == "xls" || ext == "xlsx") return DataFileKind::Workbook;
  if (ext == "nx") return DataFileKind::Nx;
  if (ext == "txt") return DataFileKind::Text;
  return DataFileKind::Other;
}

bool IsRunLogName(const std::string& path) {
  return tarvex::text::AsciiLower(FileNameOf(path)).rfind("log_", 0) == 0;
}

bool OpenDataFile(CTarvexDoc& doc, const std::string& path, IDataOpenUi& ui) {
  // The code is settled before anything changes: a file no reader reads, and a cancelled
  // instrument dialog, leave the document and its views as they are.
  int code = doc.FileType();
  bool runLog = false;
  std::shared_ptr<ExcelWorkbook> opened;
  // A file that does not open (gone, no right to read it, a pipe or a device under a data
  // file's name) is refused with its cause, whatever its kind.
  if (const int error = tarvex::os::UserFileError(path); error != 0) {
    DocMessageBox(tarvex::os::CannotOpenText(path, error));
    return false;
  }
  switch (DataFileKindOf(path)) {
    case DataFileKind::Workbook:
      if (!OpenedWorkbookKind(path, code, &opened)) return false;
      if (code < 0) {
        DocMessageBox(tarvex::import::kTextNoValidData);
        return false;
      }
      break;
    case DataFileKind::Nx:
      if (IsRunLogName(path)) {
        code = 26;
        runLog = true;
      } else if (!ui.ChooseNxInstrument(code)) {
        return false;
      }
      break;
    case DataFileKind::Text: {
      int choice = 0;
      if (!ui.ChooseTextInstrument(choice)) return false;
      code = choice == 0 ? 10 : 20;
      break;
    }
    case DataFileKind::Other:
      DocMessageBox(kUnsupportedKind);
      return false;
  }

  // The read fills a FileRead of its own; this document takes it only when it succeeded, and only
  // then does the curve view turn to it.
  doc.PrepareRead({path, FileNameOf(path), code, runLog, std::move(opened)});
  return ReadOpenedFile(doc, ui);
}

bool ReadOpenedFile(CTarvexDoc& doc, IDataOpenUi& ui) {
  return doc.TakeReadBy([&ui](FileRead& read) { ui.RunFileRead(read); });
}

std::vector<std::string> RunRecordingsToOpen(const CTarvexDoc& doc) {
  if (doc.RunLogPath().empty()) return {};
  const std::string name = FileNameOf(doc.RunLogPath());
  const std::string folder = doc.RunLogPath().substr(0, doc.RunLogPath().size() - name.size());
  // The run's name lies between "LOG_" and the extension ".NX".
  std::string run = name.substr(4);
  if (tarvex::text::EndsWithNoCase(run, ".nx")) run.resize(run.size() - 3);
  const std::string runLower = tarvex::text::AsciiLower(run);
  // The run's recordings by name, then those of its span by the start they were recorded at.
  std::vector<tarvex::os::FoundFile> named;
  for (tarvex::os::FoundFile& file : tarvex::os::FindFiles(folder.empty() ? std::string(".") : folder, "*.WAV"))
    if (!file.isDirectory && tarvex::text::AsciiLower(file.name).rfind(runLower, 0) == 0) named.push_back(std::move(file));
  const std::vector<std::string> recordings = RecordingsOfSpan(named, doc.Channel().m_startTime, doc.Channel().m_endTime);
  // Each recording is a document, a tab and its open file: a run of many is listed instead,
  // for the user to open the ones wanted.
  if (recordings.size() > kMostRunRecordingsOpened) {
    std::string text = "本次测量有 " + std::to_string(recordings.size()) + " 个录音文件，多于 " +
                       std::to_string(kMostRunRecordingsOpened) + " 个，没有逐一打开。需要时请从文件夹 " +
                       folder + " 打开：";
    constexpr std::size_t kListed = 10;
    for (std::size_t i = 0; i < recordings.size() && i < kListed; ++i) text += "\n" + FileNameOf(recordings[i]);
    if (recordings.size() > kListed) text += "\n……";
    DocMessageBox(text);
    return {};
  }
  return recordings;
}
