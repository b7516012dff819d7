#pragma once
// The deadline of the program's end, in one place.
//
// Once the end has been asked for (an end signal, the start check's end), the application
// closes what is open as Esc closes it and then ends as File Exit does. What is still open
// kCloseTime after the request (a dialog that does not close, an event loop the program does
// not know) no longer holds the end up: the application ends where it is, as File Exit does
// (CTarvexApp::RequestExit). Should the process still run kLastResortTime after the request
// (its UI thread is blocked and runs no event loop), a thread of this module ends it: the
// application's last-resort work removes the files it must not leave behind, then the process
// ends with the status that work gives.
//
// The end signals (SIGTERM, SIGINT, SIGHUP) are caught here. Their handler only writes to a
// pipe; the module's thread reads it, starts the clocks and asks the UI thread through the
// toolkit's main context, which every event loop of the UI thread runs: the main loop, a
// dialog's, the print dialog's, or one that the program does not know.
#include <chrono>
#include <functional>

namespace exitdeadline {

inline constexpr std::chrono::milliseconds kCloseTime{3000};
inline constexpr std::chrono::milliseconds kLastResortTime{10000};

// Catches the end signals: each one that comes calls request on the UI thread, in whatever
// event loop runs there. The first call counts.
void CatchEndSignals(std::function<void()> request);

// The end has been asked for: both clocks start (only the first call counts). Any thread.
void Begin();
// True once Begin was called.
bool Begun();
// True once kCloseTime has passed since Begin.
bool CloseTimeOver();

// What the last resort does before the process ends, on the module's thread under the
// cleanup lock: removes what must not stay behind and gives the exit status.
void SetLastResort(std::function<int()> work);
// Runs work under the cleanup lock: the application's own release of what the last resort
// would remove, so that the two never run at once.
void UnderCleanupLock(const std::function<void()>& work);

}  // namespace exitdeadline
