// The watchdog of the UI thread, always on in the host (../README.md, "A UI thread that does not
// come back"): a GLib source pings it from every loop that the UI thread runs (the main loop, a
// modal dialog's, a job's wait, a loop of GLib's own), and when the thread has not come back to
// one for 2 s the host writes the UI thread's stack to standard error, dumps
// script.hang=STEP|WHAT and ends with code 3.
#include "LoopWatch.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "CrashTrace.h"
#include "platform/testing/UiWatchdog.h"

namespace testhost {
namespace {

constexpr guint kPingPeriodMs = 20;
// What the start may take beyond the limit before the UI thread first comes to a loop.
constexpr long long kStartAllowanceMs = 20000;

// The dump file's path, kept for the watchdog's thread (the UI thread is away).
char g_dump[4096] = "";

void ReportHang(const char* where, long awayMs) {
  char line[1024];
  const int n = std::snprintf(line, sizeof line,
                              "script.hang=%s|the UI thread has not come back to its event loop for %ld ms\n",
                              *where ? where : "(before the script)", awayMs);
  if (n <= 0) return;
  const std::size_t size = std::min<std::size_t>(std::size_t(n), sizeof line - 1);
  if (*g_dump) {
    const int fd = ::open(g_dump, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, line, size);
      ::close(fd);
    }
  }
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size);
}

// The ping: a source of the UI thread's GLib context that is ready every kPingPeriodMs, below
// the toolkit's drawing in priority (G_PRIORITY_DEFAULT_IDLE): it is dispatched once the loop
// has handled what is more urgent, its drawing included. A loop that turns but never gets to
// that (each turn handles events that bring more, and the window is never drawn) does not come
// back to it either.
GSource* g_ping = nullptr;

gboolean DispatchPing(GSource* source, GSourceFunc, gpointer) {
  uiwatchdog::Ping();
  g_source_set_ready_time(source, g_source_get_time(source) + gint64(kPingPeriodMs) * 1000);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_pingFuncs = {nullptr, nullptr, DispatchPing, nullptr, nullptr, nullptr};

}  // namespace

void StartLoopWatch(const char* dumpPath) {
  if (dumpPath) std::snprintf(g_dump, sizeof g_dump, "%s", dumpPath);
  g_ping = g_source_new(&g_pingFuncs, sizeof(GSource));
  g_source_set_priority(g_ping, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_ready_time(g_ping, g_get_monotonic_time() + gint64(kPingPeriodMs) * 1000);
  g_source_attach(g_ping, nullptr);
  uiwatchdog::Start(ReportHang, 3, true, WriteOwnStack);
  // The start, until the UI thread first comes to its loop, may take longer: a second start
  // waits up to 5 s for the running program's answer (SingleInstance.h) before any loop runs.
  uiwatchdog::Allow(kStartAllowanceMs);
}

void StopLoopWatch() { uiwatchdog::Disarm(); }

PingsHidden::PingsHidden() : m_readyTime(g_ping ? g_source_get_ready_time(g_ping) : -1) {
  if (g_ping) g_source_set_ready_time(g_ping, -1);
}
PingsHidden::~PingsHidden() {
  if (g_ping) g_source_set_ready_time(g_ping, m_readyTime);
}

namespace {
long long g_nextStepAllowance = 0;
}  // namespace

void AllowNextStep(long long ms) { g_nextStepAllowance = ms; }

void StepStarts(const std::string& step) {
  uiwatchdog::SetWhere(step);
  if (g_nextStepAllowance > 0) uiwatchdog::Allow(g_nextStepAllowance);
  g_nextStepAllowance = 0;
}

}  // namespace testhost
