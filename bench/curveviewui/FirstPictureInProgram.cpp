// The first picture of a recording where the user waits for it: the program that users run
// is started on a 48 kHz 16-bit stereo recording of the given length, the instrument is chosen
// in its "仪器选择" dialog with a real Enter key (XTest), and the screen's pixels are watched
// until the recording's trace shows. Prints, per run, the milliseconds from the key to the
// first screen that shows the trace, then their median.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_first_picture_in_program PROGRAM MINUTES [RUNS]
//
// PROGRAM is the built Tarvex. Each run starts it with settings of its own (a fresh home and
// XDG folders) and ends it once the picture was seen. The screen is read over the X
// connection, a few narrow stripes of it at a time: a reading takes a few milliseconds, which
// is the resolution of the figure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The colour the curve view draws a recording's trace in (RGB).
constexpr unsigned long kTraceRgb = 0x4BF3A7;
// The screen is looked at in kStripes stripes of kStripeColumns columns spread over its width;
// the trace counts as shown once this many of their pixels have its colour.
constexpr int kStripes = 4;
constexpr int kStripeColumns = 16;
constexpr int kShownPixels = 400;
// Longest wait for the dialog, and for the picture after the key.
constexpr auto kDialogDeadline = std::chrono::seconds(60);
constexpr auto kPictureDeadline = std::chrono::seconds(120);

void Put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void Put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// A 48 kHz 16-bit stereo recording of `minutes` as an instrument writes it (its fact chunk
// holds the start time): two tones with some noise.
void WriteRecording(const fs::path& path, int minutes) {
  const std::uint32_t rate = 48000, frames = rate * 60u * std::uint32_t(minutes);
  const std::uint32_t bytes = frames * 4u;
  std::string fact(40, ' ');
  fact.replace(16, 19, "2024-03-05 10:00:30");
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  Put32(out, 4 + 24 + 8 + std::uint32_t(fact.size()) + 8 + bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, rate);
  Put32(out, rate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("fact", 4);
  Put32(out, std::uint32_t(fact.size()));
  out.write(fact.data(), std::streamsize(fact.size()));
  out.write("data", 4);
  Put32(out, bytes);
  // One second of the two tones (whole periods, so seconds join without a step) with some
  // noise, written again and again at a level that changes from second to second.
  std::vector<double> left(rate), right(rate);
  std::uint32_t noise = 12345;
  for (std::uint32_t i = 0; i < rate; ++i) {
    const double t = double(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    const double r = double(int(noise >> 20) - 2048) / 2048.0;
    left[i] = 8000.0 * std::sin(2 * M_PI * 440.0 * t) + 600 * r;
    right[i] = 5000.0 * std::sin(2 * M_PI * 97.0 * t) + 900 * r;
  }
  std::vector<std::int16_t> block(2 * std::size_t(rate));
  for (std::uint32_t f0 = 0; f0 < frames; f0 += rate) {
    const std::uint32_t n = std::min<std::uint32_t>(rate, frames - f0);
    const double level = 0.6 + 0.4 * std::sin(double(f0 / rate) * 0.1);
    for (std::uint32_t i = 0; i < n; ++i) {
      block[2 * i] = std::int16_t(left[i] * level);
      block[2 * i + 1] = std::int16_t(right[i] * level);
    }
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n * 4));
  }
}

std::string WindowName(Display* d, Window w) {
  static const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  static const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (name.empty()) {
    char* plain = nullptr;
    if (XFetchName(d, w, &plain) && plain) {
      name = plain;
      XFree(plain);
    }
  }
  return name;
}

// A viewable window named `title` anywhere under w, or None.
Window FindViewable(Display* d, Window w, const std::string& title) {
  XWindowAttributes a;
  if (w != DefaultRootWindow(d)) {
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return None;
    if (WindowName(d, w) == title) return w;
  }
  Window root = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  Window found = None;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && found == None; ++i) found = FindViewable(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

// How many pixels of the screen's sample stripes have the trace's colour. A look reads a few
// narrow stripes down the screen, not the whole screen: a whole-screen read keeps the X server
// busy for tens of milliseconds, which the program waits on too, and sets the figure's
// resolution. A stripe crosses every plot of the view.
int TracePixels(Display* d) {
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  int count = 0;
  for (int stripe = 1; stripe <= kStripes; ++stripe) {
    const int left = w * stripe / (kStripes + 1) - kStripeColumns / 2;
    XImage* image = XGetImage(d, DefaultRootWindow(d), left, 0, unsigned(kStripeColumns), unsigned(h),
                              AllPlanes, ZPixmap);
    if (!image) continue;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < kStripeColumns; ++x) count += (XGetPixel(image, x, y) & 0xFFFFFF) == kTraceRgb ? 1 : 0;
    }
    XDestroyImage(image);
  }
  return count;
}

void PressEnter(Display* d) {
  const KeyCode enter = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, enter, True, CurrentTime);
  XTestFakeKeyEvent(d, enter, False, CurrentTime);
  XFlush(d);
}

// One run: the milliseconds from the key to the trace on the screen, or a negative figure
// when the dialog or the picture did not come.
double OneRun(Display* d, const fs::path& program, const fs::path& recording, const fs::path& home) {
  fs::remove_all(home);
  fs::create_directories(home / "config");
  fs::create_directories(home / "state");
  fs::create_directories(home / "data");
  fs::create_directories(home / "cache");
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    execl(program.c_str(), program.c_str(), recording.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  double ms = -1.0;
  Window dialog = None;
  for (const auto end = Clock::now() + kDialogDeadline; dialog == None && Clock::now() < end;) {
    dialog = FindViewable(d, DefaultRootWindow(d), "仪器选择");
    if (dialog == None) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (dialog != None) {
    // The pointer over the dialog and the focus in it: the key goes there.
    XWindowAttributes a;
    XGetWindowAttributes(d, dialog, &a);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(d, dialog, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSetInputFocus(d, dialog, RevertToParent, CurrentTime);
    XSync(d, False);
    // The dialog is up once it stands for a moment: its buttons take keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point pressed = Clock::now();
    PressEnter(d);
    for (const auto end = pressed + kPictureDeadline; Clock::now() < end;) {
      if (TracePixels(d) >= kShownPixels) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
        break;
      }
    }
  } else {
    std::fprintf(stderr, "the dialog did not show\n");
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(home);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM MINUTES [RUNS]\n", argv[0]);
    return 2;
  }
  const fs::path program = fs::absolute(argv[1]);
  const int minutes = std::max(1, std::atoi(argv[2]));
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTest\n");
    return 2;
  }
  char folder[] = "/tmp/tarvex-first-picture-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const fs::path dir = folder;
  const fs::path recording = dir / ("rec" + std::to_string(minutes) + "min.wav");
  WriteRecording(recording, minutes);
  std::vector<double> figures;
  for (int r = 0; r < runs; ++r) {
    const double ms = OneRun(d, program, recording, dir / "home");
    std::printf("run %d: %d min recording, key to picture %.0f ms\n", r + 1, minutes, ms);
    std::fflush(stdout);
    if (ms >= 0) figures.push_back(ms);
  }
  fs::remove_all(dir);
  XCloseDisplay(d);
  if (figures.empty()) return 1;
  std::sort(figures.begin(), figures.end());
  std::printf("first_picture_ms median %.0f (min %.0f, max %.0f, %zu runs)\n", figures[figures.size() / 2],
              figures.front(), figures.back(), figures.size());
  return 0;
}
