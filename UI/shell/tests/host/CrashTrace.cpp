#include "CrashTrace.h"
#include "platform/testing/UiWatchdog.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace testhost {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr int kMaxStackFrames = 2048;

// The handler's own stack: a crash from a stack that has run out still gets its trace.
alignas(16) char g_altStack[128 * 1024];
std::atomic<bool> g_tracing{false};

// Only write(2) from here on: the handler may run inside malloc or a lock of stdio (the
// watchdog's writer, which its own stack traces use too).
void Write(const char* text, std::size_t n) { uiwatchdog::detail::WriteAll(text, n); }
void Write(const char* text) { uiwatchdog::detail::WriteAll(text); }

void WriteNumber(unsigned long long value, unsigned base) {
  char digits[32];
  int at = sizeof digits;
  do {
    digits[--at] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value && at > 0);
  if (base == 16) Write("0x");
  Write(digits + at, sizeof digits - at);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

// Where the fault was, from the interrupted context: the instruction, and the word at the top
// of the stack, which is the caller's return address when the fault is a call through a
// pointer to freed or foreign memory (a stack that cannot be unwound from there). Last, as
// the stack may be unreadable (one that has run out).
void WriteFaultContext(void* context) {
#if defined(__x86_64__)
  if (!context) return;
  const mcontext_t& m = static_cast<ucontext_t*>(context)->uc_mcontext;
  void* where[2] = {reinterpret_cast<void*>(m.gregs[REG_RIP]), nullptr};
  Write("*** the faulting instruction, then the word at the stack pointer:\n");
  ::backtrace_symbols_fd(where, 1, STDERR_FILENO);
  where[1] = *reinterpret_cast<void* const*>(m.gregs[REG_RSP]);
  ::backtrace_symbols_fd(where + 1, 1, STDERR_FILENO);
#else
  (void)context;
#endif
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // One trace: a second thread that crashes meanwhile waits for the first to end the process.
  if (!g_tracing.exchange(true)) {
    Write("\n*** the test host crashed: ");
    Write(SignalName(sig));
    Write(" (");
    WriteNumber(unsigned(sig), 10);
    Write("), code ");
    const int code = info ? info->si_code : 0;
    if (code < 0) Write("-");
    WriteNumber(static_cast<unsigned>(code < 0 ? -code : code), 10);
    if (code > 0 && sig != SIGABRT) {  // a fault of the process's own, not a signal sent to it
      Write(", address ");
      WriteNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    Write(", thread ");
    WriteNumber(static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
    Write(" (process ");
    WriteNumber(static_cast<unsigned long long>(::getpid()), 10);
    Write(")\n*** stack, innermost first:\n");
    WriteOwnStack();
    if (sig != SIGABRT) WriteFaultContext(context);
    Write("*** end of stack\n");
  } else {
    while (true) ::pause();
  }
  // The default action, so that the process ends as it would have without this handler.
  ::signal(sig, SIG_DFL);
  errno = savedErrno;
  ::raise(sig);
}

}  // namespace

void WriteOwnStack() {
  // Deep: the toolkit recurses through its widget tree, and the frames that say how it got there
  // lie outermost. A run of one frame repeated is written once, with its count.
  static void* frames[kMaxStackFrames];
  const int n = ::backtrace(frames, kMaxStackFrames);
  for (int i = 0; i < n;) {
    int same = 1;
    while (i + same < n && frames[i + same] == frames[i]) ++same;
    ::backtrace_symbols_fd(frames + i, 1, STDERR_FILENO);
    if (same > 1) {
      Write("    (the frame above ");
      WriteNumber(unsigned(same - 1), 10);
      Write(" times more)\n");
    }
    i += same;
  }
  if (n == kMaxStackFrames) Write("    (the stack goes on)\n");
}

void InstallCrashTrace() {
  // backtrace loads the unwinder the first time it is used: not inside the handler.
  void* warm[2];
  ::backtrace(warm, 2);
  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace testhost
