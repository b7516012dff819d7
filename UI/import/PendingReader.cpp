/*
 * Drops the document's data, then shows a warning; the caller gets no result back.
 */
#include "import/PendingReader.h"

#include "document/DocServices.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"

void ReportPendingReader(CTarvexDoc& doc) {
  doc.RemoveAllmData();
  DocMessageBox(LoadStr(IDS_IMPORT_NOT_AVAILABLE), mb::ICONWARNING);
}
