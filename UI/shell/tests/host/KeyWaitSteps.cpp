// "keywait LABEL": how long a key pressed now waits before the program handles it. A real key
// (Shift, which changes nothing) goes through the X server to the window with the focus; the
// wait runs from the moment the server holds the key to the moment the main window's key hook
// has it, after whatever input runs first. Dumps LABEL.keywait=MS.
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "HostState.h"
#include "HostSteps.h"
#include "shell/MainFrame.h"

namespace testhost {
namespace {

using Clock = std::chrono::steady_clock;

struct KeyWait {
  bool hooked = false;
  bool sent = false;
  bool handled = false;
  Clock::time_point at;
  double ms = 0;
};

KeyWait& Only() {
  static KeyWait wait;
  return wait;
}

const StepRegistration keyWaitStep(
    "keywait",
    [](Script& script, const std::string& rest) {
      KeyWait& wait = Only();
      if (!wait.hooked) {
        wait.hooked = true;
        // Bound last, the hook runs first of the frame's own handlers of the key: after the
        // event filters (input runs what waits first there) and before any command of the key.
        script.Frame()->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
          e.Skip();
          KeyWait& w = Only();
          if (!w.sent || w.handled) return;
          w.handled = true;
          w.ms = std::chrono::duration<double, std::milli>(Clock::now() - w.at).count();
        });
      }
      if (!wait.sent) {
        wait.sent = true;
        wait.handled = false;
        wxUIActionSimulator sim;
        sim.KeyDown(WXK_SHIFT);
        sim.KeyUp(WXK_SHIFT);
        // The simulator has the X server hold the key when it returns (it waits some 50 ms of
        // its own, with the UI thread): the program's wait counts from there.
        wait.at = Clock::now();
      }
      if (!wait.handled) return Waiting("the key not yet handled");
      wait.sent = false;
      char text[64];
      std::snprintf(text, sizeof text, ".keywait=%.1f\n", wait.ms);
      Append((rest.empty() ? std::string("key") : rest) + text);
      return Done();
    },
    StepInput::kReal);

}  // namespace
}  // namespace testhost
