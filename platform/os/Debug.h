#pragma once
// Debug output: text for a developer watching the program, written to standard error.
#include <string_view>

namespace tarvex::os {

// Writes text to stderr as it is (add the line break yourself). Thread-safe.
void OutputDebugString(std::string_view text);

// printf-style form of OutputDebugString.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvex::os
