// Placeholder until the reader of this file type is built: the user is told that the file
// type cannot be read yet. Replace this file with the reader.
#include "document/TarvexDoc.h"
#include "import/PendingReader.h"

int CTarvexDoc::ReadTextExport() {
  ReportPendingReader(*this);
  return 0;
}
