#include "shell/ExitDeadline.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

namespace exitdeadline {
namespace {

using Clock = std::chrono::steady_clock;

struct State {
  std::mutex mutex;  // guards the members below
  std::optional<Clock::time_point> begun;
  std::function<void()> request;
  std::function<int()> lastResort;
  // Held by the last resort's work and by the application's own release of the same files.
  std::timed_mutex cleanup;
  int readFd = -1;
};

// Never destroyed: the module's thread may still use it while the process ends.
State& TheState() {
  static State* state = new State;
  return *state;
}

// The pipe's writing end, for the signal handler (set once, before any handler is installed).
volatile sig_atomic_t g_wakeFd = -1;
std::once_flag g_threadStarted;

// A byte on the pipe: a signal's number, or 0 when only the clocks changed.
void Wake(char byte) {
  const int saved = errno;
  if (write(g_wakeFd, &byte, 1) < 0) {
    // the pipe is full: the thread is woken anyway
  }
  errno = saved;
}

void OnEndSignal(int signal) { Wake(char(signal)); }

gboolean RunRequest(gpointer) {
  std::function<void()> request;
  {
    std::lock_guard lock(TheState().mutex);
    request = TheState().request;
  }
  try {
    if (request) request();
  } catch (...) {
    // nothing may pass into the toolkit's C frames; the deadline still runs
  }
  return G_SOURCE_REMOVE;
}

[[noreturn]] void EndByLastResort() {
  State& s = TheState();
  int status = 0;
  // The application's own end may be releasing the same files just now: it has a moment to
  // finish; a UI thread stuck inside that release does not stop the end.
  if (s.cleanup.try_lock_for(std::chrono::seconds(2))) {
    std::function<int()> work;
    {
      std::lock_guard lock(s.mutex);
      work = s.lastResort;
    }
    try {
      if (work) status = work();
    } catch (...) {
      status = 0;
    }
  }
  _exit(status);
}

void Watch() {
  State& s = TheState();
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(s.mutex);
      if (s.begun) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*s.begun + kLastResortTime - Clock::now());
        timeout = int(std::max<long long>(0, left.count()));
      }
    }
    if (timeout == 0) EndByLastResort();
    pollfd p{s.readFd, POLLIN, 0};
    if (poll(&p, 1, timeout) <= 0) continue;  // interrupted, or the time is up: counted again
    char bytes[64];
    const ssize_t n = read(s.readFd, bytes, sizeof bytes);
    const bool signalled = n > 0 && std::any_of(bytes, bytes + n, [](char b) { return b != 0; });
    if (!signalled) continue;
    Begin();
    // The UI thread runs the request in whichever loop it is in: every loop of it runs the
    // toolkit's default main context.
    g_idle_add_full(G_PRIORITY_HIGH, RunRequest, nullptr, nullptr);
  }
}

void StartThread() {
  std::call_once(g_threadStarted, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    TheState().readFd = fds[0];
    g_wakeFd = fds[1];
    std::thread(Watch).detach();
  });
}

}  // namespace

void CatchEndSignals(std::function<void()> request) {
  State& s = TheState();
  {
    std::lock_guard lock(s.mutex);
    if (s.request) return;
    s.request = std::move(request);
  }
  StartThread();
  if (g_wakeFd < 0) return;  // no pipe: the signals keep their default action
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

void Begin() {
  StartThread();
  State& s = TheState();
  {
    std::lock_guard lock(s.mutex);
    if (s.begun) return;
    s.begun = Clock::now();
  }
  if (g_wakeFd >= 0) Wake(0);
}

bool Begun() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.begun.has_value();
}

bool CloseTimeOver() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.begun && Clock::now() - *s.begun >= kCloseTime;
}

void SetLastResort(std::function<int()> work) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.lastResort = std::move(work);
}

void UnderCleanupLock(const std::function<void()>& work) {
  std::lock_guard lock(TheState().cleanup);
  work();
}

}  // namespace exitdeadline
