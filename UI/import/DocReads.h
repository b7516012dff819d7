#pragma once
// The roads that read into a document: each makes the document's read (the document's own
// operations), runs a reader on it and lets the document take it or drop it. The readers
// themselves (import/Readers.h) see only the read.
#include <functional>
#include <string>

class CTarvexDoc;
class FileRead;
class IInstrumentDbUi;
class ILevelLogNotify;

namespace tarvex::readers {

// The reading thread: RunDocRead with the reader of the read's code (RunReader). The UI
// thread takes the read afterwards (CTarvexDoc::FinishRead).
void ReadThreadProc(CTarvexDoc* doc);
// Runs reader on doc's read in progress as the reading thread does (RunRead), between the
// read-done state's reset and its set (CTarvexDoc::FillRead), also after an exception.
void RunDocRead(CTarvexDoc& doc, const std::function<int(FileRead&)>& reader);
// The maker's database import (command 32854): lists the measuring points, lets the user
// choose a point and a day, and reads them with code 23 into doc. True when a read was taken
// (the caller shows the data).
bool ImportInstrumentDb(CTarvexDoc& doc, IInstrumentDbUi& ui);
// The plain level log, which no file-type code selects, read into doc as one change that
// continues its header: notify is told once before the read (may be null). Returns 1.
int ReadLevelLog(CTarvexDoc& doc, ILevelLogNotify* notify, const std::string& path);

}  // namespace tarvex::readers
