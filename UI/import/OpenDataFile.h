#pragma once
// File Open of a data file into the document: what it asks of the user interface, and how a
// file's name tells which kind of data file it is.
#include <memory>
#include <string>
#include <vector>

class CTarvexDoc;
class ExcelWorkbook;
class FileRead;

// The dialogs of opening a data file. The shell shows the instrument dialogs and the
// file-reading dialog; the tests answer with recording fakes.
class IDataOpenUi {
 public:
  virtual ~IDataOpenUi() = default;
  // The instrument of a ".txt" data file: choice 0 ("NX3470E") or 1 ("NX3140+"). False on
  // Cancel.
  virtual bool ChooseTextInstrument(int& choice) = 0;
  // The instrument of a ".NX" file that is no run log: the file-type code it reads with (21,
  // 24 or 27). False on Cancel.
  virtual bool ChooseNxInstrument(int& code) = 0;
  // Runs the read on a reading thread (tarvex::readers::ReadFile), shows the file-reading
  // dialog (not for code -1) and returns once the read is done, handling events while it
  // waits.
  virtual void RunFileRead(FileRead& read) = 0;
};

enum class DataFileKind {
  Workbook,  // ".xls" (and ".xlsx"): an analysed workbook, code 11 or 22 by its sheets
  Nx,        // ".NX": a run log when the name begins with "LOG_", else an instrument's choice
  Text,      // ".txt": an instrument's choice
  Other      // no reader reads it
};

// The kind of a data file by its extension (the text after the last point of the file name),
// compared without case.
DataFileKind DataFileKindOf(const std::string& path);

// True when the file name of path begins with "LOG_" (without case): a run log.
bool IsRunLogName(const std::string& path);

// The file-type code of a workbook chosen in File Open (11, 22, or -1 for one no reader reads),
// told on a worker under the wait dialog, never on the UI thread: an XML workbook by its index
// parts alone, a binary one by a read, which is kept in *opened for the reader when it is one
// (the format is the one the file holds, whatever its extension). False
// when the wait was closed before the read ended, or when the workbook was refused with its
// reason (a damaged workbook, one larger than its budget).
bool OpenedWorkbookKind(const std::string& path, int& code,
                        std::shared_ptr<ExcelWorkbook>* opened = nullptr);

// Reads the data file at path into doc: the kind of file (or the user, in an instrument
// dialog) gives the file-type code, and the read is taken whole (ReadOpenedFile). False (after a
// message) for a file no reader reads; false without a message when an instrument dialog is
// cancelled. The document is left unchanged in both cases. Showing the data is the caller's.
bool OpenDataFile(CTarvexDoc& doc, const std::string& path, IDataOpenUi& ui);
// The read prepared in doc, run behind the file-reading dialog and taken whole when it
// succeeded (true).
bool ReadOpenedFile(CTarvexDoc& doc, IDataOpenUi& ui);
// After a run log was read into doc: every recording of the run (same folder, name beginning
// with the run's name, last written within the run), for the caller to open each in a
// document of its own. A run of more than a few is named in a message instead (none given).
std::vector<std::string> RunRecordingsToOpen(const CTarvexDoc& doc);
