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
#include <string>
#include <thread>

#include "platform/os/StateLog.h"

namespace exitdeadline {
namespace {

using Clock = std::chrono::steady_clock;

struct State {
  std::mutex mutex;  // guards the members below
  std::optional<Clock::time_point> begun;
  bool endPosted = false;  // the UI thread has been asked to end where it is
  std::function<void()> request;
  std::function<void()> endWhereItIs;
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

// Runs one of the state's callbacks on the UI thread (from the toolkit's main context).
template <std::function<void()> State::*Member>
gboolean RunOnUiThread(gpointer) {
  std::function<void()> work;
  {
    std::lock_guard lock(TheState().mutex);
    work = TheState().*Member;
  }
  try {
    if (work) work();
  } catch (...) {
    // nothing may pass into the toolkit's C frames; the deadline still runs
  }
  return G_SOURCE_REMOVE;
}

[[noreturn]] void EndByLastResort() {
  State& s = TheState();
  int status = kLastResortStatus;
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
      status = kLastResortStatus;
    }
  }
  try {
    tarvex::os::AppendStateLog("程序结束时界面线程在" + std::to_string(kLastResortTime.count() / 1000) +
                               "秒内没有响应，进程被强制结束（退出状态" + std::to_string(status) + "）");
  } catch (...) {
    // no state folder: the status still says so
  }
  _exit(status);
}

void Watch() {
  State& s = TheState();
  for (;;) {
    int timeout = -1;
    bool endNow = false, lastResortNow = false;
    {
      std::lock_guard lock(s.mutex);
      if (s.begun) {
        const auto now = Clock::now();
        if (!s.endPosted && now >= *s.begun + kCloseTime) s.endPosted = endNow = true;
        lastResortNow = now >= *s.begun + kLastResortTime;
        const auto next = *s.begun + (s.endPosted ? kLastResortTime : kCloseTime);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now);
        timeout = int(std::max<long long>(0, left.count()));
      }
    }
    if (endNow) {
      g_idle_add_full(G_PRIORITY_HIGH, RunOnUiThread<&State::endWhereItIs>, nullptr, nullptr);
      continue;
    }
    if (lastResortNow) EndByLastResort();
    pollfd p{s.readFd, POLLIN, 0};
    if (poll(&p, 1, timeout) <= 0) continue;  // interrupted, or the time is up: counted again
    char bytes[64];
    const ssize_t n = read(s.readFd, bytes, sizeof bytes);
    const bool signalled = n > 0 && std::any_of(bytes, bytes + n, [](char b) { return b != 0; });
    if (!signalled) continue;
    Begin();
    // The UI thread runs the request in whichever loop it is in: every loop of it runs the
    // toolkit's default main context.
    g_idle_add_full(G_PRIORITY_HIGH, RunOnUiThread<&State::request>, nullptr, nullptr);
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

void SetEndWhereItIs(std::function<void()> end) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.endWhereItIs = std::move(end);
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
