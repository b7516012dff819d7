#pragma once
// How the curve view's command handlers report a failure: the handler's name, a colon and the
// exception's text ("Unknown exception" when it has none), or "error: NAME()" for anything else.
#include <exception>
#include <string>

#include "document/DocServices.h"
#include "foundation/ExceptionText.h"

namespace viewguard {

inline void Report(const char* name, const std::exception* e) {
  DocMessageBox(HandlerFailureText(name, e));
}

// Runs body; true when it ended without an exception.
template <class F>
bool Run(const char* name, F&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    Report(name, &e);
  } catch (...) {
    Report(name, nullptr);
  }
  return false;
}

}  // namespace viewguard
