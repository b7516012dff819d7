// Steps that watch how long the UI thread goes without handling its events: a timer pings the
// main loop every few milliseconds and keeps the longest gap between two of its pings. A user
// sees such a gap as a window that does not answer. A gap counts only the time the UI thread
// spent outside the main loop's wait for events: a ping that comes late while the loop waited
// (a timer that stalled, a thread woken late on a busy machine) is a window that answered.
#include <glib.h>
#include <time.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "HostState.h"
#include "HostSteps.h"

namespace testhost {
namespace {

using Clock = std::chrono::steady_clock;

// The milliseconds the calling thread has waited for a processor so far (0 where the system
// does not tell): a busy machine's share of a gap, not the program's.
double RunQueueWaitMs() {
  FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0.0;
  unsigned long long ran = 0, waited = 0;
  const int n = std::fscanf(f, "%llu %llu", &ran, &waited);
  std::fclose(f);
  return n == 2 ? double(waited) / 1e6 : 0.0;
}

double ThreadCpuMs() {
  timespec cpu{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6;
}

// The time the UI thread has waited in the main loop's poll for events while the pings run.
GPollFunc g_loopPoll = nullptr;
double g_waitedMs = 0.0;
gint WaitingPoll(GPollFD* fds, guint count, gint timeout) {
  const Clock::time_point from = Clock::now();
  const gint ready = g_loopPoll(fds, count, timeout);
  g_waitedMs += std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  return ready;
}

class MainLoopPing : public wxEvtHandler {
 public:
  explicit MainLoopPing(int periodMs) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    g_loopPoll = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, WaitingPoll);
    m_last = Clock::now();
    m_waitedAtLast = g_waitedMs;
    m_cpuAtLast = ThreadCpuMs();
    m_queuedAtLast = RunQueueWaitMs();
    m_timer.Start(periodMs);
  }
  ~MainLoopPing() override {
    m_timer.Stop();
    g_main_context_set_poll_func(nullptr, g_loopPoll);
  }

  // The gaps so far, as LABEL.pingbusy=MS (the longest, without the loop's waits in it),
  // LABEL.pingbusycpu=MS (what the UI thread ran in that gap), LABEL.pingheld=MS (the longest
  // gap without the loop's waits and without the time the UI thread waited for a processor: how
  // long the program itself held the thread away from its loop, whatever else the machine ran),
  // LABEL.pinggap=MS (the longest as the clock saw it, waits and all), LABEL.pinglong=N (gaps over 50 ms without their waits),
  // LABEL.pings=N and LABEL.longat=END-MS:LENGTH,... (each of those: where it ended on the
  // steady clock of `clock`, in milliseconds, and how long it was), so that a profile of the
  // program can be cut to the steps the user waited on.
  std::string Report(const std::string& label) {
    Tick();
    const char* l = label.c_str();
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s.pingbusy=%.1f\n%s.pingbusycpu=%.1f\n%s.pingheld=%.1f\n%s.pinggap=%.1f\n%s.pinglong=%d\n%s.pings=%d\n",
                  l, m_worstBusy, l, m_worstBusyCpu, l, m_worstHeld, l, m_worst, l, m_long, l, m_count);
    return text + label + ".longat=" + m_longAt + "\n";
  }

 private:
  void Tick() {
    const Clock::time_point now = Clock::now();
    const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
    const double busy = std::max(0.0, gap - (g_waitedMs - m_waitedAtLast));
    const double cpu = ThreadCpuMs();
    const double cpuInGap = cpu - m_cpuAtLast;
    const double queued = RunQueueWaitMs();
    const double held = std::max(0.0, busy - (queued - m_queuedAtLast));
    m_queuedAtLast = queued;
    if (held > m_worstHeld) m_worstHeld = held;
    m_last = now;
    m_waitedAtLast = g_waitedMs;
    m_cpuAtLast = cpu;
    ++m_count;
    if (busy > 50.0) {
      ++m_long;
      char at[64];
      std::snprintf(at, sizeof at, "%s%.1f:%.1f", m_longAt.empty() ? "" : ",",
                    std::chrono::duration<double, std::milli>(now.time_since_epoch()).count(), busy);
      m_longAt += at;
    }
    if (gap > m_worst) m_worst = gap;
    if (busy > m_worstBusy) {
      m_worstBusy = busy;
      m_worstBusyCpu = cpuInGap;
    }
  }

  wxTimer m_timer;
  Clock::time_point m_last;
  double m_waitedAtLast = 0.0, m_cpuAtLast = 0.0, m_queuedAtLast = 0.0;
  double m_worstHeld = 0.0;
  double m_worst = 0.0, m_worstBusy = 0.0, m_worstBusyCpu = 0.0;
  int m_long = 0;
  int m_count = 0;
  std::string m_longAt;
};

std::unique_ptr<MainLoopPing> g_ping;

// "pingstart [MS]": pings the main loop every MS milliseconds (5 when not given) from now on,
// the longest gap forgotten.
const StepRegistration pingStart("pingstart", [](Script&, const std::string& rest) {
  const int period = rest.empty() ? 5 : std::max(1, std::atoi(rest.c_str()));
  g_ping.reset();  // the loop's own poll back before it is wrapped again
  g_ping = std::make_unique<MainLoopPing>(period);
  return Done();
});

// "pingstop LABEL": ends the pings and dumps their gaps.
const StepRegistration pingStop("pingstop", [](Script&, const std::string& rest) {
  if (g_ping) Append(g_ping->Report(rest));
  g_ping.reset();
  return Done();
});

// "clock LABEL": dumps the milliseconds of a steady clock as LABEL.ms (the time between two
// states the script has waited for) and the processor time the UI thread has used as
// LABEL.uicpu (milliseconds, to a tenth): what the UI thread itself did between two states, which
// a busy machine disturbs less than the clock.
const StepRegistration clockStep("clock", [](Script&, const std::string& rest) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  char used[64];
  std::snprintf(used, sizeof used, "%.1f", ThreadCpuMs());
  Append(rest + ".ms=" + std::to_string(ms) + "\n" + rest + ".uicpu=" + used + "\n");
  return Done();
});

}  // namespace
}  // namespace testhost
