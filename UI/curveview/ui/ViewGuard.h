#pragma once
// How the curve view's command handlers report a failure: the handler's name, a colon and the
// exception's text ("Unknown exception" when it has none), or "error: NAME()" for anything else.
#include <exception>
#include <string>
#include <utility>

#include "document/DocServices.h"
#include "document/DocText.h"
#include "foundation/ExceptionText.h"

namespace viewguard {

inline void Report(const char* name, const std::exception* e) {
  DocMessageBox(HandlerFailureText(name, e));
}

// Runs body; true when it ended without an exception.
template <class F>
bool Run(const char* name, F&& body) {
  return GuardedCall(name, std::forward<F>(body));
}

}  // namespace viewguard
