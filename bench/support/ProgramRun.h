// The program started as a user starts it, with a file, on the display in $DISPLAY (Xvfb under
// xvfb-run -s "-screen 0 1600x1000x24"), watched from outside: until its curve is on the
// screen, and through File Exit chosen in its menu with keys until the process has ended.
// Every folder the program keeps a user's state in is one of its own (the home, the XDG
// configuration, state, data and cache folders, and the runtime folder where the
// single-instance lock lives): a copy of the program already running elsewhere is never the
// one handed the file. Headers only; a benchmark using it links X11 and Xtst.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace benchsupport {

using ProgramClock = std::chrono::steady_clock;

inline double SecondsSince(ProgramClock::time_point from) {
  return std::chrono::duration<double>(ProgramClock::now() - from).count();
}

// A window listed a moment ago may be gone when it is asked about (a menu or a tooltip that
// closed): such a request's error is not the end of the watch.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Starts program with file (none when empty), its user folders under home.
inline pid_t StartProgram(const std::string& program, const std::string& file,
                          const std::filesystem::path& home) {
  XSetErrorHandler(IgnoreXError);
  const std::filesystem::path runtime = home / "run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (file.empty())
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  else
    ::execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
  std::_Exit(127);
}

// True once a pixel of the curve view's level colour is on the screen's row 500.
inline bool CurveShown(Display* display) {
  const Window root = DefaultRootWindow(display);
  const int width = std::min(1600, DisplayWidth(display, DefaultScreen(display)));
  bool found = false;
  if (XImage* row = XGetImage(display, root, 0, 500, width, 1, AllPlanes, ZPixmap)) {
    for (int x = 0; x < width && !found; ++x) {
      const unsigned long p = XGetPixel(row, x, 0);
      found = ((p >> 16) & 255) == 240 && ((p >> 8) & 255) == 158;
    }
    XDestroyImage(row);
  }
  return found;
}

// Waits until the curve is on the screen: true, or false when the program ended first or
// limit seconds passed.
inline bool WaitForCurve(Display* display, pid_t pid, double limit = 60) {
  const auto start = ProgramClock::now();
  while (SecondsSince(start) < limit) {
    if (CurveShown(display)) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The viewable top-level windows of the screen, those the window manager would not manage
// (menus, tooltips) marked by overrideRedirect.
inline std::set<Window> ViewableTopWindows(Display* display, bool overrideRedirect) {
  std::set<Window> found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
        bool(a.override_redirect) == overrideRedirect)
      found.insert(children[i]);
  }
  if (children) XFree(children);
  return found;
}

// The largest viewable top-level window of process pid (its main window); when no window is
// that process's (a profiler started the program as its child), the largest of any process.
inline Window MainWindowOf(Display* display, pid_t pid) {
  const Atom wmPid = XInternAtom(display, "_NET_WM_PID", True);
  if (wmPid == None) return 0;
  Window best = 0, anyBest = 0;
  long bestArea = 0, anyArea = 0;
  for (Window w : ViewableTopWindows(display, false)) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) != Success || !data)
      continue;
    const long owner = items == 1 ? *reinterpret_cast<long*>(data) : -1;
    XFree(data);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, w, &a)) continue;
    const long area = long(a.width) * a.height;
    if (owner == pid && area > bestArea) {
      best = w;
      bestArea = area;
    }
    if (area > anyArea) {
      anyBest = w;
      anyArea = area;
    }
  }
  return best != 0 ? best : anyBest;
}

inline void PressKey(Display* display, KeySym key, KeySym modifier = NoSymbol) {
  const KeyCode mod = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
  const KeyCode code = XKeysymToKeycode(display, key);
  if (mod) XTestFakeKeyEvent(display, mod, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (mod) XTestFakeKeyEvent(display, mod, False, CurrentTime);
  XFlush(display);
}

// Opens the main window's File menu with Alt+F and, once the menu is on the screen, chooses
// Exit with its key X; sent gets the time the X went out (the command). False when no menu
// opened within limit seconds.
inline bool ChooseFileExit(Display* display, Window main, ProgramClock::time_point& sent,
                           double limit = 20) {
  const std::set<Window> before = ViewableTopWindows(display, true);
  XSetInputFocus(display, main, RevertToParent, CurrentTime);
  XSync(display, False);
  const auto start = ProgramClock::now();
  auto menuShown = [&] {
    for (Window w : ViewableTopWindows(display, true))
      if (!before.count(w)) return true;
    return false;
  };
  // The key again now and then: the first may come before the window takes the focus.
  for (int tries = 0; !menuShown(); ++tries) {
    if (SecondsSince(start) > limit) return false;
    if (tries % 100 == 0) PressKey(display, XK_f, XK_Alt_L);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The menu takes its keys once it has grabbed the keyboard, right after it shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sent = ProgramClock::now();
  PressKey(display, XK_x);
  return true;
}

// Seconds from `from` until process pid has ended, or -1 after limit seconds (it is killed then).
inline double WaitForEnd(pid_t pid, ProgramClock::time_point from, double limit = 30) {
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return SecondsSince(from);
    if (SecondsSince(from) > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace benchsupport
