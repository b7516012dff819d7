// Steps that watch how long the UI thread goes without handling its events: a timer pings the
// main loop every few milliseconds and keeps the longest gap between two of its pings. A user
// sees such a gap as a window that does not answer.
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

class MainLoopPing : public wxEvtHandler {
 public:
  explicit MainLoopPing(int periodMs) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_last = Clock::now();
    m_timer.Start(periodMs);
  }
  ~MainLoopPing() override { m_timer.Stop(); }

  // The gaps so far, as LABEL.pinggap=MS (the longest), LABEL.pinglong=N (gaps over 50 ms),
  // LABEL.pings=N and LABEL.longat=END-MS:LENGTH,... (each gap over 50 ms: where it ended on the
  // steady clock of `clock`, in milliseconds, and how long it was), so that a profile of the
  // program can be cut to the steps the user waited on.
  std::string Report(const std::string& label) {
    Tick();
    char text[160];
    std::snprintf(text, sizeof text, "%s.pinggap=%.1f\n%s.pinglong=%d\n%s.pings=%d\n", label.c_str(), m_worst,
                  label.c_str(), m_long, label.c_str(), m_count);
    return text + label + ".longat=" + m_longAt + "\n";
  }

 private:
  void Tick() {
    const Clock::time_point now = Clock::now();
    const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
    m_last = now;
    ++m_count;
    if (gap > 50.0) {
      ++m_long;
      char at[64];
      std::snprintf(at, sizeof at, "%s%.1f:%.1f", m_longAt.empty() ? "" : ",",
                    std::chrono::duration<double, std::milli>(now.time_since_epoch()).count(), gap);
      m_longAt += at;
    }
    if (gap > m_worst) m_worst = gap;
  }

  wxTimer m_timer;
  Clock::time_point m_last;
  double m_worst = 0.0;
  int m_long = 0;
  int m_count = 0;
  std::string m_longAt;
};

std::unique_ptr<MainLoopPing> g_ping;

// "pingstart [MS]": pings the main loop every MS milliseconds (5 when not given) from now on,
// the longest gap forgotten.
const StepRegistration pingStart("pingstart", [](Script&, const std::string& rest) {
  const int period = rest.empty() ? 5 : std::max(1, std::atoi(rest.c_str()));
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
  timespec cpu{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  char used[64];
  std::snprintf(used, sizeof used, "%.1f", double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6);
  Append(rest + ".ms=" + std::to_string(ms) + "\n" + rest + ".uicpu=" + used + "\n");
  return Done();
});

}  // namespace
}  // namespace testhost
