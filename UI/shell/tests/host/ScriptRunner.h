#pragma once
// Runs the steps of TARVEX_TEST_SCRIPT one after the other on the UI thread (../README.md),
// each through the table of steps (HostSteps.h).
#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <string>
#include <vector>

#include "HostSteps.h"

namespace testhost {

class ScriptRunner : public wxEvtHandler, public Script {
 public:
  ScriptRunner(CMainFrame* frame, std::vector<std::string> steps);
  void Start(int delayMs) { m_timer.StartOnce(delayMs); }

  CMainFrame* Frame() const override { return m_frame; }
  void GoOnInside() override;
  void ComeBackInside() override;
  bool Settled(std::string& saw) override;

 private:
  void Next();
  StepEnd RunStep(const std::string& op, const std::string& rest);
  void Again(const std::string& saw = {});
  [[noreturn]] void Stop(const std::string& line, const char* label);
  void AfterInput();
  std::string BrokenInvariant() const;

  CMainFrame* m_frame;
  std::vector<std::string> m_steps;
  size_t m_index = 0;
  size_t m_waitIndex = size_t(-1);  // the step that waits, since m_waitStart
  std::chrono::steady_clock::time_point m_waitStart;
  bool m_settleFirst = false;  // settle before the next step (after real input)
  int m_settledLooks = 0;
  wxTimer m_timer;
};

}  // namespace testhost
