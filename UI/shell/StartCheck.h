#pragma once
// `Tarvex --check-start FILE`: the program starts as a user's start with FILE does; once the
// main window is shown with FILE's curve view read, it prints what the window shows on
// standard output and ends through File Exit with status 0. When that does not happen within
// the time limit, it says what it saw on standard error and ends with status 1. Used to check
// a build as a user would run it.
#include <string>

class CTarvexApp;

namespace startcheck {

// The option that asks for the check.
inline constexpr const char* kOption = "--check-start";

// Asks for the check of FILE (before the application starts).
void Request(const std::string& file);

// Starts watching for the requested file's view once the main window is up; nothing when no
// check was asked for.
void Start(CTarvexApp& app);

// The exit status the check asks for, or loopStatus when no check ran.
int ExitStatus(int loopStatus);

}  // namespace startcheck
