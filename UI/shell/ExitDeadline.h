#pragma once
// The deadline of the program's end, in one place.
//
// The end has two tiers. First the UI thread's own: once the end has been asked for (an end
// signal, the start check's end), the application closes what is open, innermost first, as Esc
// closes it, and then ends as File Exit does (CTarvexApp::RequestExit). Then the deadline, kept
// by a thread of this module: kCloseTime after the request it has the UI thread end where it is
// (in whatever loop runs there: a dialog that does not close, an event loop the program does
// not know), as File Exit does; a process still there kLastResortTime after the request (its
// UI thread is blocked and runs no loop) is ended by the thread itself. The application's
// last-resort work removes the files it must not leave behind, the state folder's log says
// that the end was forced, and the process ends with kLastResortStatus (unless the start
// check asks for its own), so that a UI thread stuck for seconds never looks like a clean end.
//
// The end signals (SIGTERM, SIGINT, SIGHUP) are caught here. Their handler only writes to a
// pipe; the module's thread reads it, starts the clock and asks the UI thread through the
// toolkit's main context, which every event loop of the UI thread runs: the main loop, a
// dialog's, the print dialog's, or one that the program does not know.
#include <chrono>
#include <functional>

namespace exitdeadline {

inline constexpr std::chrono::milliseconds kCloseTime{3000};
inline constexpr std::chrono::milliseconds kLastResortTime{10000};
// The exit status of an end by the last resort.
inline constexpr int kLastResortStatus = 124;

// Catches the end signals: each one that comes calls request on the UI thread, in whatever
// event loop runs there. The first call counts.
void CatchEndSignals(std::function<void()> request);

// What the UI thread runs at kCloseTime: the end where it is.
void SetEndWhereItIs(std::function<void()> end);

// The end has been asked for: the clock starts (only the first call counts). Any thread.
void Begin();
// True once Begin was called.
bool Begun();

// What the last resort does before the process ends, on the module's thread under the
// cleanup lock: removes what must not stay behind and gives the exit status (the application
// gives kLastResortStatus unless the start check asks for another).
void SetLastResort(std::function<int()> work);
// Runs work under the cleanup lock: the application's own release of what the last resort
// would remove, so that the two never run at once.
void UnderCleanupLock(const std::function<void()>& work);

}  // namespace exitdeadline
