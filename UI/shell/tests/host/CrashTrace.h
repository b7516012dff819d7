#pragma once
// A crash of the test host says where it happened: on a fatal signal (SIGSEGV, SIGBUS, SIGABRT,
// SIGFPE, SIGILL) the signal, the address and the crashing thread's stack are written to
// standard error, and the signal then takes its default course (the same exit status, and a
// core file where the system writes one).

namespace testhost {

// Installs the handler for the fatal signals; once, as early as possible.
void InstallCrashTrace();

// Writes the calling thread's stack to standard error, innermost first (FILE(SYMBOL+OFFSET) or
// FILE(+OFFSET) lines); only write(2) and the unwinder, so that a signal handler may call it (the
// watchdog of the UI thread has the thread write its own, host/LoopWatch.cpp).
void WriteOwnStack();

}  // namespace testhost
