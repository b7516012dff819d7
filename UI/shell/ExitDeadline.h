#pragma once
// The deadline of the program's end, in one place. Once the end has been asked for (an end
// signal, the start check's end, File Exit), three mechanisms end the program, each a step
// further than the one before, each only if the one before has not ended it:
//
//  1. The orderly end, on the UI thread: the application closes what is open, innermost
//     first, as Esc closes it, and then ends as File Exit does (CTarvexApp::RequestExit).
//  2. The end where it is, at kCloseTime after the request: this module's thread has the UI
//     thread end in whatever loop runs there (a dialog that does not close, an event loop the
//     program does not know), as File Exit does (SetEndWhereItIs).
//  3. The last resort, at kLastResortTime after the request, when the UI thread is blocked and
//     runs no loop: this module's thread itself runs the application's last-resort work (the
//     files that must not stay behind are removed), the state folder's log says that the end
//     was forced, and the process ends with kLastResortStatus (unless the start check asks
//     for its own), so that a UI thread stuck for seconds never looks like a clean end
//     (SetLastResort).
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
