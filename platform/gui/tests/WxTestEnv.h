#pragma once
// In-process wx for gui tests: one application object for the whole test program, and a pump
// that runs the UI thread's event processing until a condition holds.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <functional>

#include "platform/testing/StateWait.h"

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
  }
  void TearDown() override {
    // After a failed start wx has cleaned up already; cleaning up again aborts in GTK.
    if (m_started) wxEntryCleanup();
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
