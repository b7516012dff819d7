#pragma once
// In-process wx for gui tests: one application object for the whole test program, a pump
// that runs the UI thread's event processing until a condition holds, and the watchdog of the UI
// thread that every such program runs (WatchTheUiThread).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/testing/StateWait.h"
#include "platform/testing/UiWatchdog.h"

// GLib's timeout source, which wx's headers do not declare (the test programs see no GLib
// header; wx links GLib): the same calls as in <glib.h>.
extern "C" unsigned int g_timeout_add_full(int priority, unsigned int interval, int (*function)(void*), void* data,
                                           void (*notify)(void*));
extern "C" int g_source_remove(unsigned int tag);

namespace wxtestwatch {

// The pings come from a source of the UI thread's GLib context, ready every 20 ms, below the
// toolkit's drawing in priority (G_PRIORITY_DEFAULT_IDLE, as the test host's): every loop the
// thread runs answers it (the pump's, a modal dialog's, a job's wait) once it has handled what
// is more urgent, its drawing included.
constexpr int kPingPriority = 200;  // G_PRIORITY_DEFAULT_IDLE
constexpr unsigned kPingPeriodMs = 20;

inline int OnPing(void*) {
  uiwatchdog::Ping();
  return 1;  // G_SOURCE_CONTINUE
}

inline unsigned& PingSource() {
  static unsigned tag = 0;
  return tag;
}

// Watches while a test runs: from its start the test's UI thread must come back to an event
// loop (PumpUntil, a dialog's) within the limit each time, or the test ends there.
class WatchEachTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override {
    uiwatchdog::SetWhere(std::string(test.test_suite_name()) + "." + test.name());
    uiwatchdog::Arm();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { uiwatchdog::Disarm(); }
};

inline void ReportHang(const char* where, long awayMs) {
  std::fprintf(stderr, "[  FAILED  ] %s: the UI thread has not come back to its event loop for %ld ms (a hang)\n",
               where, awayMs);
  std::fflush(stderr);
}

}  // namespace wxtestwatch

// Starts the watchdog of the UI thread (platform/testing/UiWatchdog.h) for a test program that
// makes windows in-process: on the UI thread, once wx has started (its GLib context is the
// thread's default one). While each test runs, a UI thread that has not come back to an event
// loop for 2 s ends the program as a failure, its stack on standard error. Always on: every
// in-process gui test's environment calls it.
inline void WatchTheUiThread() {
  if (wxtestwatch::PingSource()) return;
  wxtestwatch::PingSource() =
      g_timeout_add_full(wxtestwatch::kPingPriority, wxtestwatch::kPingPeriodMs, wxtestwatch::OnPing, nullptr, nullptr);
  uiwatchdog::Start(wxtestwatch::ReportHang, 1, /*armed=*/false);
  ::testing::UnitTest::GetInstance()->listeners().Append(new wxtestwatch::WatchEachTest);
}

// Before wx cleans up: the pings end, nothing more is watched.
inline void StopWatchingTheUiThread() {
  uiwatchdog::Disarm();
  if (wxtestwatch::PingSource()) g_source_remove(wxtestwatch::PingSource());
  wxtestwatch::PingSource() = 0;
}

class WxTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new wxApp());
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    m_started = wxEntryStart(argc, argv);
    ASSERT_TRUE(m_started) << "no X display: gui tests run under xvfb-run";
    wxTheApp->CallOnInit();
    WatchTheUiThread();
  }
  void TearDown() override {
    // After a failed start wx has cleaned up already; cleaning up again aborts in GTK.
    if (!m_started) return;
    StopWatchingTheUiThread();
    wxEntryCleanup();
  }

 private:
  bool m_started = false;
};

// Processes UI events until done() or the timeout (the gui tests' one deadline); returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kStateDeadlineMs) {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
      return false;
    loop.DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
  }
  return true;
}
