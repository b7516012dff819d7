// "keywait LABEL": how long a key pressed now waits before the program handles it. A real key
// (Shift, which changes nothing) goes through the X server to the window with the focus, sent
// from a thread of its own on a connection of its own (the UI thread goes on with its loop
// meanwhile, as it does when a user presses a key); the wait runs from the moment the key is
// sent to the moment the main window's key hook has it, after whatever input runs first. Dumps
// LABEL.keywait=MS.
#include <wx/frame.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "HostState.h"
#include "HostSteps.h"
#include "shell/MainFrame.h"

// Last: Xlib's macros (None, Bool, True...) clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace testhost {
namespace {

using Clock = std::chrono::steady_clock;

struct KeyWait {
  bool hooked = false;
  bool sent = false;
  std::atomic<long long> sentAt{0};   // the steady clock's ns when the key went; 0: not yet
  std::atomic<long long> handledAt{0};
};

KeyWait& Only() {
  static KeyWait wait;
  return wait;
}

long long Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Shift pressed and let go, through the X server, on a connection of the sending thread's own.
void SendShift() {
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  Only().sentAt = Now();
  XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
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
          if (w.sent && w.sentAt != 0 && w.handledAt == 0) w.handledAt = Now();
        });
      }
      if (!wait.sent) {
        wait.sent = true;
        wait.sentAt = 0;
        wait.handledAt = 0;
        std::thread(SendShift).detach();
      }
      if (wait.handledAt == 0) return Waiting("the key not yet handled");
      wait.sent = false;
      char text[64];
      std::snprintf(text, sizeof text, ".keywait=%.1f\n", double(wait.handledAt - wait.sentAt) / 1e6);
      Append((rest.empty() ? std::string("key") : rest) + text);
      return Done();
    },
    StepInput::kReal);

}  // namespace
}  // namespace testhost
