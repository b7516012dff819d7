#pragma once
// A watchdog of the UI thread for the gui tests: the test host and the test programs that make
// windows in-process. The UI thread's event loop pings it (a timer of the loop's own, which
// every loop of the thread answers: the main loop, a modal dialog's, a job's wait); a thread of
// its own notices when the UI thread has not come back to a loop for the limit (2 s) and ends
// the process as a failure, the UI thread's stack first (the UI thread is signalled and writes
// its own stack to standard error).
//
// The time away from the loop is the time the UI thread ran or waited for something (a lock, the
// X server, a sleep), not the time it waited for a processor: a machine kept busy by other
// tests slows the thread down, never by the limit.
//
// The pings' source is the user's (ping from a GLib source or a wx timer); this header needs
// neither wx nor GLib.
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace uiwatchdog {

// How long the UI thread may stay away from its event loop.
inline constexpr int kLimitMs = 2000;
// How many times the UI thread's stack is written when the watchdog fires.
inline constexpr int kStackSamples = 3;
// The signal that asks the UI thread for its stack.
inline int StackSignal() { return SIGRTMIN + 4; }

// Writes the calling thread's stack to standard error, innermost first; only write(2) and the
// unwinder, so that it may run in a signal handler.
using StackWriter = void (*)();

// Called on the watchdog's thread once the UI thread's stack is written (or did not come):
// what tells the test's harness of the failure (a dump line, gtest's FAILED line). The process
// then ends with the exit code given to Start.
using FailureReport = void (*)(const char* where, long awayMs);

namespace detail {

inline void WriteAll(const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(STDERR_FILENO, text, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    text += done;
    n -= std::size_t(done);
  }
}
inline void WriteAll(const char* text) { WriteAll(text, std::strlen(text)); }

// Deep (the toolkit recurses through its widget tree, and the frames that say how it got there
// lie outermost); a run of one frame repeated is written once, with its count.
inline void DefaultStackWriter() {
  static void* frames[2048];
  const int n = ::backtrace(frames, 2048);
  for (int i = 0; i < n;) {
    int same = 1;
    while (i + same < n && frames[i + same] == frames[i]) ++same;
    ::backtrace_symbols_fd(frames + i, 1, STDERR_FILENO);
    if (same > 1) {
      char line[64];
      const int len = std::snprintf(line, sizeof line, "    (the frame above %d times more)\n", same - 1);
      if (len > 0) WriteAll(line, std::size_t(len));
    }
    i += same;
  }
}

struct State {
  std::atomic<bool> started{false};
  std::atomic<bool> armed{false};
  std::atomic<long long> pings{0};
  std::atomic<long long> allowMs{0};   // more time for the step that runs now
  std::atomic<bool> stackWritten{false};
  pid_t uiTid = 0;
  StackWriter writer = DefaultStackWriter;
  FailureReport report = nullptr;
  int exitCode = 1;
  int limitMs = kLimitMs;
  std::mutex whereLock;
  char where[512] = "";
  std::thread thread;
};

inline State& S() {
  static State* state = new State;  // never destroyed: the thread may look at it at exit
  return *state;
}

inline long long NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The nanoseconds the UI thread has waited for a processor so far (0 where the system does not
// tell).
inline long long RunQueueWaitNs(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  unsigned long long ran = 0, waited = 0;
  const int n = std::fscanf(f, "%llu %llu", &ran, &waited);
  std::fclose(f);
  return n == 2 ? (long long)waited : 0;
}

inline void OnStackSignal(int, siginfo_t*, void*) {
  const int saved = errno;
  State& s = S();
  WriteAll("*** the UI thread's stack, innermost first:\n");
  s.writer();
  WriteAll("*** end of the UI thread's stack\n");
  s.stackWritten = true;
  errno = saved;
}

[[noreturn]] inline void Fire(long awayMs) {
  State& s = S();
  std::string where;
  {
    std::lock_guard<std::mutex> lock(s.whereLock);
    where = s.where;
  }
  char head[768];
  std::snprintf(head, sizeof head,
                "\n*** hang: the UI thread has not come back to its event loop for %ld ms (the limit is %d ms)%s%s\n",
                awayMs, s.limitMs, where.empty() ? "" : ", after ", where.c_str());
  WriteAll(head);
  // The UI thread writes its own stack (a thread's stack can be unwound only from inside it),
  // a few times: a loop that turns without end through the event loop is caught at a moment of
  // it each time, and the moments together show the turn.
  for (int sample = 1; sample <= kStackSamples; ++sample) {
    char which[96];
    std::snprintf(which, sizeof which, "*** sample %d of %d of the UI thread's stack:\n", sample, kStackSamples);
    WriteAll(which);
    s.stackWritten = false;
    ::syscall(SYS_tgkill, ::getpid(), s.uiTid, StackSignal());
    const long long until = NowNs() + 2000000000LL;
    while (!s.stackWritten && NowNs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!s.stackWritten) {
      WriteAll("*** the UI thread did not write its stack\n");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  if (s.report) s.report(where.c_str(), awayMs);
  ::_exit(s.exitCode);
}

inline void Watch() {
  State& s = S();
  long long seenPings = -1;
  long long lastNs = NowNs(), lastWait = RunQueueWaitNs(s.uiTid);
  long long awayNs = 0;
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const long long now = NowNs(), wait = RunQueueWaitNs(s.uiTid);
    const long long pings = s.pings.load();
    // The time since the last look, less what the UI thread spent waiting for a processor.
    const long long step = std::max(0LL, (now - lastNs) - std::max(0LL, wait - lastWait));
    lastNs = now;
    lastWait = wait;
    if (!s.armed || pings != seenPings) {
      seenPings = pings;
      awayNs = 0;
      continue;
    }
    awayNs += step;
    const long long allowed = (long long)s.limitMs + s.allowMs.load();
    if (awayNs / 1000000 > allowed) Fire(long(awayNs / 1000000));
  }
}

}  // namespace detail

// Starts the watchdog for the calling thread, the UI thread; once. Armed from now on (unless
// armed is false: Arm then). exitCode: the process's code when it fires.
inline void Start(FailureReport report, int exitCode, bool armed = true, StackWriter writer = nullptr,
                  int limitMs = kLimitMs) {
  detail::State& s = detail::S();
  if (s.started.exchange(true)) return;
  s.uiTid = pid_t(::syscall(SYS_gettid));
  s.report = report;
  s.exitCode = exitCode;
  s.limitMs = limitMs;
  if (writer) s.writer = writer;
  // The unwinder is loaded at its first use: not inside the handler.
  void* warm[2];
  ::backtrace(warm, 2);
  struct sigaction action {};
  action.sa_sigaction = detail::OnStackSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(StackSignal(), &action, nullptr);
  s.armed = armed;
  s.thread = std::thread(detail::Watch);
  s.thread.detach();
}

// The UI thread is in its event loop (called from the loop's timer): its time away starts anew,
// and a step's extra time is used up.
inline void Ping() {
  detail::State& s = detail::S();
  s.allowMs = 0;
  s.pings.fetch_add(1);
}

// Watching starts (anew) or stops: a test program watches while a test runs, the host until its
// main loop has ended.
inline void Arm() {
  detail::State& s = detail::S();
  s.allowMs = 0;
  s.pings.fetch_add(1);
  s.armed = true;
}
inline void Disarm() { detail::S().armed = false; }
inline bool Armed() { return detail::S().armed; }

// The UI thread may stay away from its loop ms longer than the limit until it next comes back
// (a step that keeps it away on purpose).
inline void Allow(long long ms) { detail::S().allowMs = std::max(0LL, ms); }

// What the UI thread does now (the script's step, the test), named in the report.
inline void SetWhere(const std::string& where) {
  detail::State& s = detail::S();
  std::lock_guard<std::mutex> lock(s.whereLock);
  std::snprintf(s.where, sizeof s.where, "%s", where.c_str());
}

}  // namespace uiwatchdog
