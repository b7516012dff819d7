// The roads that read into a document (import/DocReads.h): the document makes and takes the
// read, a reader fills it.
#include "import/DocReads.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "import/InstrumentDb.h"
#include "import/Readers.h"

void tarvex::readers::ReadThreadProc(CTarvexDoc* doc) { RunDocRead(*doc, RunReader); }

void tarvex::readers::RunDocRead(CTarvexDoc& doc, const std::function<int(FileRead&)>& reader) {
  doc.FillRead([&reader](FileRead& read) { RunRead(read, reader); });
}

bool tarvex::readers::ImportInstrumentDb(CTarvexDoc& doc, IInstrumentDbUi& ui) {
  std::vector<std::string> points;
  if (!ListInstrumentDbPoints(points)) return false;
  std::string point;
  std::int64_t day = doc.DbDay();
  if (!ui.ChooseSource(InstrumentDbOffer(points), point, day)) return false;

  doc.PrepareDbRead(day, point, std::move(points));
  // A read that gave nothing has said why and leaves the document and its views.
  return doc.TakeReadBy([&ui](FileRead& read) { ui.RunFileRead(read); });
}

int tarvex::readers::ReadLevelLog(CTarvexDoc& doc, ILevelLogNotify* notify, const std::string& path) {
  // The log continues the document's header (its start and rate; its column table and code
  // where the log names no columns of its own): a read of its own, taken whole when it gives
  // samples.
  doc.PrepareContinuedRead(path);
  RunDocRead(doc, [notify, &path](FileRead& read) { return ReadLevelLogRows(read, notify, path); });
  doc.FinishRead();
  return 1;
}
