// The first picture of a recording where the user waits for it: the program that users run
// is started on a 48 kHz 16-bit stereo recording of the given length, the instrument is chosen
// in its "仪器选择" dialog with a real Enter key (XTest), and the whole screen is watched until
// the recording's trace shows. Prints, per run, the milliseconds from the key to the first look
// at the screen that shows the trace, then their median, and what the looks cost.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_first_picture_in_program PROGRAM MINUTES [RUNS]
//
// PROGRAM is the built Tarvex. Each run starts it with settings of its own (a fresh home and
// XDG folders) and ends it once the picture was seen. Each look reads the whole root window
// (through shared memory where the server offers it, so that a look is one copy in the server
// and no transfer) and counts the trace's pixels in all of it. Looks start at a fixed period
// from the key on; a look that took longer than the period is followed by the next at once.
// The figure of a run is the end of the look that first saw the trace: the picture came after
// the start of the look before it, so the figure is late by at most one period plus one look.
// The server does nothing else while it copies the screen for a look, and the program waits
// on it then: what a look costs while the program is idle (the dialog standing before the key),
// what the looks after the key took (their wait for the server included) and the share of the
// time watched that they took are printed beside the figures.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The colour the curve view draws a recording's trace in (RGB).
constexpr unsigned long kTraceRgb = 0x4BF3A7;
// The trace counts as shown once this many pixels of the screen have its colour (a trace
// across the plot of a 1600-pixel screen colours several thousand).
constexpr int kShownPixels = 2000;
// The period of the looks at the screen after the key: the figure's resolution, against a
// server kept busy by the looks for a share of the time (a look costs a few milliseconds).
constexpr auto kLookPeriod = std::chrono::milliseconds(8);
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

// Looks at the whole screen: each look reads every pixel of the root window and counts those
// of the trace's colour. The image is read into shared memory when the server offers it (a copy
// in the server, no transfer over the connection), else over the connection.
class ScreenWatch {
 public:
  explicit ScreenWatch(Display* d) : m_d(d) {
    const int screen = DefaultScreen(d);
    m_width = DisplayWidth(d, screen);
    m_height = DisplayHeight(d, screen);
    if (!XShmQueryExtension(d)) return;
    m_image = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, nullptr,
                              &m_shm, unsigned(m_width), unsigned(m_height));
    if (!m_image) return;
    m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * std::size_t(m_height), IPC_CREAT | 0600);
    if (m_shm.shmid < 0) {
      Drop();
      return;
    }
    m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
    if (m_shm.shmaddr == reinterpret_cast<char*>(-1)) {
      shmctl(m_shm.shmid, IPC_RMID, nullptr);
      Drop();
      return;
    }
    m_shm.readOnly = False;
    const bool attached = XShmAttach(d, &m_shm);
    XSync(d, False);
    // Marked for removal once both sides have it: it goes when they detach, even after a crash.
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
    if (!attached) {
      Drop();
      return;
    }
    m_shared = true;
  }
  ~ScreenWatch() { Drop(); }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool Shared() const { return m_shared; }
  int Pixels() const { return m_width * m_height; }

  // The number of the screen's pixels that have the trace's colour; -1 when the screen could
  // not be read.
  int TracePixels() {
    XImage* image = m_image;
    if (m_shared) {
      if (!XShmGetImage(m_d, DefaultRootWindow(m_d), m_image, 0, 0, AllPlanes)) return -1;
    } else {
      image = XGetImage(m_d, DefaultRootWindow(m_d), 0, 0, unsigned(m_width), unsigned(m_height), AllPlanes, ZPixmap);
      if (!image) return -1;
    }
    const int count = Count(image);
    if (!m_shared) XDestroyImage(image);
    return count;
  }

 private:
  int Count(XImage* image) const {
    int count = 0;
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < m_height; ++y) {
      if (direct) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + std::size_t(y) * std::size_t(image->bytes_per_line));
        for (int x = 0; x < m_width; ++x) count += (row[x] & 0xFFFFFF) == kTraceRgb ? 1 : 0;
      } else {
        for (int x = 0; x < m_width; ++x) count += (XGetPixel(image, x, y) & 0xFFFFFF) == kTraceRgb ? 1 : 0;
      }
    }
    return count;
  }

  void Drop() {
    if (m_shared) XShmDetach(m_d, &m_shm);
    m_shared = false;
    if (m_shm.shmaddr && m_shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(m_shm.shmaddr);
    m_shm.shmaddr = nullptr;
    if (m_image) {
      m_image->data = nullptr;
      XDestroyImage(m_image);
      m_image = nullptr;
    }
  }

  Display* m_d;
  int m_width = 0, m_height = 0;
  XShmSegmentInfo m_shm{};
  XImage* m_image = nullptr;
  bool m_shared = false;
};

// What the looks of the runs cost, in milliseconds each.
struct LookCosts {
  std::vector<double> idle;  // while the program waits in its dialog
  std::vector<double> each;  // after the key
  double watched = 0.0;      // the time the looks after the key were taken over
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median and the longest of figures (sorted here).
std::pair<double, double> MedianAndMax(std::vector<double>& figures) {
  if (figures.empty()) return {0.0, 0.0};
  std::sort(figures.begin(), figures.end());
  return {figures[figures.size() / 2], figures.back()};
}

void PressEnter(Display* d) {
  const KeyCode enter = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, enter, True, CurrentTime);
  XTestFakeKeyEvent(d, enter, False, CurrentTime);
  XFlush(d);
}

// One run: the milliseconds from the key to the trace on the screen (a negative figure when the
// dialog or the picture did not come) and the trace's pixels that the look saw.
struct RunFigure {
  double ms = -1.0;
  int pixels = 0;
};

RunFigure OneRun(Display* d, ScreenWatch& screen, LookCosts& costs, const fs::path& program, const fs::path& recording,
              const fs::path& home) {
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
  RunFigure figure;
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
    // The dialog is up once it stands for a moment: its buttons take keys. Meanwhile the
    // program is idle, and the looks taken then show what a look itself costs.
    for (const auto stood = Clock::now() + std::chrono::milliseconds(300); Clock::now() < stood;) {
      const Clock::time_point start = Clock::now();
      screen.TracePixels();
      costs.idle.push_back(Ms(Clock::now() - start));
      std::this_thread::sleep_until(start + kLookPeriod);
    }
    const Clock::time_point pressed = Clock::now();
    PressEnter(d);
    Clock::time_point next = pressed;
    for (const auto end = pressed + kPictureDeadline; Clock::now() < end;) {
      std::this_thread::sleep_until(next);
      const Clock::time_point start = Clock::now();
      const int pixels = screen.TracePixels();
      const Clock::time_point done = Clock::now();
      costs.each.push_back(Ms(done - start));
      if (pixels >= kShownPixels) {
        figure.ms = Ms(done - pressed);
        figure.pixels = pixels;
        costs.watched += figure.ms;
        break;
      }
      next = std::max(next + kLookPeriod, done);
    }
  } else {
    std::fprintf(stderr, "the dialog did not show\n");
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(home);
  return figure;
}

// The runs on a recording of `minutes`, their figures and what the looks cost: 0 when some
// run saw the picture.
int Measure(Display* d, const fs::path& program, int minutes, int runs) {
  char folder[] = "/tmp/tarvex-first-picture-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const fs::path dir = folder;
  const fs::path recording = dir / ("rec" + std::to_string(minutes) + "min.wav");
  WriteRecording(recording, minutes);
  ScreenWatch screen(d);
  std::printf("each look reads the whole screen (%d pixels) %s, every %d ms\n", screen.Pixels(),
              screen.Shared() ? "into shared memory" : "over the connection (no shared memory)",
              int(kLookPeriod.count()));
  std::vector<double> figures;
  LookCosts costs;
  for (int r = 0; r < runs; ++r) {
    const RunFigure run = OneRun(d, screen, costs, program, recording, dir / "home");
    std::printf("run %d: %d min recording, key to picture %.0f ms (%d trace pixels seen)\n", r + 1, minutes, run.ms,
                run.pixels);
    std::fflush(stdout);
    if (run.ms >= 0) figures.push_back(run.ms);
  }
  fs::remove_all(dir);
  if (!costs.each.empty()) {
    double sum = 0.0;
    for (double c : costs.each) sum += c;
    const auto [idle, idleMax] = MedianAndMax(costs.idle);
    const auto [after, afterMax] = MedianAndMax(costs.each);
    std::printf("look_ms idle median %.1f (max %.1f); after the key median %.1f (max %.1f, %zu looks, %.0f%% of "
                "the time watched)\n",
                idle, idleMax, after, afterMax, costs.each.size(), costs.watched > 0 ? 100.0 * sum / costs.watched : 0.0);
  }
  if (figures.empty()) return 1;
  std::sort(figures.begin(), figures.end());
  std::printf("first_picture_ms median %.0f (min %.0f, max %.0f, %zu runs)\n", figures[figures.size() / 2],
              figures.front(), figures.back(), figures.size());
  return 0;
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
  const int status = Measure(d, program, minutes, runs);
  XCloseDisplay(d);
  return status;
}
