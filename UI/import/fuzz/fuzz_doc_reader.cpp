// Fuzz target: one reader of the document's reading thread, chosen at build time by its
// file-type code (TARVEX_FUZZ_CODE; 0 for the plain level log, which no code selects). The
// input is the file's bytes.
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "import/fuzz/FuzzSupport.h"

#ifndef TARVEX_FUZZ_CODE
#error TARVEX_FUZZ_CODE names the reader
#endif

namespace {

const char* FileName(int code) {
  switch (code) {
    case 26: return "LOG_A.NX";
    case 20:
    case 21: return "A_L_T.txt";
    case 14:
    case 24:
    case 27: return "a.NX";
    default: return "a.txt";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  const int code = TARVEX_FUZZ_CODE;
  const std::string path = fuzzsupport::WriteFile(
      FileName(code), std::string_view(reinterpret_cast<const char*>(data), size));
  CTarvexDoc doc;
  if (code == 0) {
    doctest::SetInfoText(doc, CTarvexDoc::kStartDate, "2016-03-05");
    doctest::SetInfoText(doc, CTarvexDoc::kStartTime, "08:05:00");
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = 2; });
    tarvex::readers::ReadLevelLog(doc, nullptr, path);
    return 0;
  }
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileName = FileName(code); });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
  tarvex::readers::ReadThreadProc(&doc);
  doc.FinishRead();
  return 0;
}
