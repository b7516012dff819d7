#pragma once
// Texts and error reporting shared by the document's members.
#include <exception>
#include <string>

#include "document/DocServices.h"
#include "foundation/ExceptionText.h"

// String-table ids of the document (UI/res/strings/document.inc).
constexpr unsigned IDS_DOC_REGISTRY_WRITE_FAILED = 61001;

// Runs f; a standard exception is shown as "<name>:<text>", any other as "error: <name>()".
// True when f ended without an exception.
template <class F>
bool GuardedCall(const char* name, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    DocMessageBox(HandlerFailureText(name, &e));
  } catch (...) {
    DocMessageBox(HandlerFailureText(name, nullptr));
  }
  return false;
}
