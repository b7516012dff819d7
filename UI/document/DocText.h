#pragma once
// Texts and error reporting shared by the document's members.
#include <exception>
#include <string>

#include "document/DocServices.h"

// String-table ids of the document (UI/res/strings/document.inc).
constexpr unsigned IDS_DOC_REGISTRY_WRITE_FAILED = 61001;

// The text of a standard exception, or "Unknown exception" when it has none.
inline std::string ExceptionText(const std::exception& e) {
  const char* what = e.what();
  return (what && *what) ? std::string(what) : std::string("Unknown exception");
}

// Runs f; a standard exception is shown as "<name>:<text>", any other as "error: <name>()".
template <class F>
void GuardedCall(const char* name, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    DocMessageBox(std::string(name) + ":" + ExceptionText(e));
  } catch (...) {
    DocMessageBox(std::string("error: ") + name + "()");
  }
}
