#pragma once
// How the program words a failure that reached a handler, the one rule for every view and frame.
#include <exception>
#include <string>
#include <string_view>

// The text of a standard exception, or "Unknown exception" when it has none.
inline std::string ExceptionText(const std::exception& e) {
  const char* what = e.what();
  return (what && *what) ? std::string(what) : std::string("Unknown exception");
}

// What a handler named name reports when it failed: "NAME:TEXT" for a standard exception e,
// "error: NAME()" for anything else (e null).
inline std::string HandlerFailureText(std::string_view name, const std::exception* e) {
  if (e) return std::string(name) + ":" + ExceptionText(*e);
  return "error: " + std::string(name) + "()";
}
