#pragma once
// `Tarvex --check-start FILE`: the program starts as a user's start with FILE does; once the
// main window is shown with FILE's curve view read, it prints what the window shows on
// standard output (its title, the view's channels, the time window the picture shows, each
// recording with where it lies in time) and ends through File Exit with status 0. Each modal
// dialog that opens meanwhile is printed as it is seen, "box: "TITLE": TEXT" after a line for
// each of its buttons and check boxes with where it lies in the dialog, and is left to
// whoever answers it (the user, or a script's input). When that does not happen within
// the time limit, it says what it saw on standard error and ends with status 1. Used to check
// a build as a user would run it. The check never hands FILE over to a copy of the program that
// runs already: it says so and ends with status 1.
#include <string>

class CTarvexApp;

namespace startcheck {

// The option that asks for the check.
inline constexpr const char* kOption = "--check-start";

// Asks for the check of FILE (before the application starts).
void Request(const std::string& file);

// True when a check was asked for.
bool Requested();

// The check fails before the program has started (another copy runs, say): why goes to
// standard error, and the status is 1.
void Refuse(const std::string& why);

// Starts watching for the requested file's view once the main window is up; nothing when no
// check was asked for.
void Start(CTarvexApp& app);

// The exit status the check asks for, or loopStatus when no check ran.
int ExitStatus(int loopStatus);
// The same without ending the watch (any thread).
int Status(int loopStatus);

}  // namespace startcheck
