#include "shell/NextFrame.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// The window is there and not on its way out: a top-level window that was destroyed waits for
// the loop's idle time to be deleted, and its children with it.
bool Staying(const wxWeakRef<wxWindow>& window) {
  if (!window || window->IsBeingDeleted()) return false;
  wxWindow* top = wxGetTopLevelParent(window.get());
  return !(wxTheApp && top && wxTheApp->IsScheduledForDestruction(top));
}

// A window that is drawn no more (turned into an icon, say) lets the work wait no longer than
// this.
constexpr guint kLongestWaitMs = 250;

struct Waiting {
  std::function<void()> fn;
  GdkFrameClock* clock = nullptr;  // held until the wait ends
  gulong handler = 0;
  guint timeout = 0;
};

// Ends the wait once, from the frame or from the time running out.
void Finish(Waiting* waiting) {
  g_signal_handler_disconnect(waiting->clock, waiting->handler);
  if (waiting->timeout != 0) g_source_remove(waiting->timeout);
  g_object_unref(waiting->clock);
  // The frame's drawing is sent to the display before the work runs.
  gdk_display_flush(gdk_display_get_default());
  if (wxTheApp) wxTheApp->CallAfter(std::move(waiting->fn));
  delete waiting;
}

void AfterPaint(GdkFrameClock*, gpointer data) { Finish(static_cast<Waiting*>(data)); }

gboolean TimedOut(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  waiting->timeout = 0;  // this source ends with the call
  Finish(waiting);
  return G_SOURCE_REMOVE;
}

// Calls fn in a later turn of the loop once window's top-level window has drawn its next frame
// (at once when it is not on the screen, a quarter of a second at the latest): whether the
// window is still there then or not.
void WhenNextFrameDrawn(wxWindow* window, std::function<void()> fn) {
  GtkWidget* widget = window->IsShownOnScreen() ? window->GetHandle() : nullptr;
  GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock == nullptr) {
    if (wxTheApp) wxTheApp->CallAfter(std::move(fn));
    return;
  }
  auto* waiting = new Waiting{std::move(fn), GDK_FRAME_CLOCK(g_object_ref(clock)), 0, 0};
  waiting->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), waiting);
  waiting->timeout = g_timeout_add(kLongestWaitMs, TimedOut, waiting);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}


using Priority = StepOrder::Priority;

// The works of RunInStepsOfTheirOwn, in the order queued, and the loop's turns for them: one
// source of the loop's idle time a priority, there while works of it are ready to run.
// UI thread only.
class StepQueue {
 public:
  static StepQueue& Only() {
    static StepQueue* const queue = new StepQueue;  // lives to the end (the loop's sources)
    return *queue;
  }

  void Queue(wxWindow* window, std::vector<std::function<void()>> works, StepOrder order) {
    const bool now = order.start == StepOrder::Start::Now;
    const unsigned batch = ++m_lastBatch;
    for (std::function<void()>& fn : works)
      m_works.push_back(Work{window, std::move(fn), order.priority, batch, now});
    if (now) {
      Schedule(order.priority);
      return;
    }
    WhenNextFrameDrawn(window, [this, batch, priority = order.priority] { Start(batch, priority); });
  }

  int Waiting(Priority priority) const {
    int count = m_running[Index(priority)];
    for (const Work& work : m_works) count += work.priority == priority;
    return count;
  }

 private:
  struct Work {
    wxWeakRef<wxWindow> window;
    std::function<void()> fn;
    Priority priority;
    unsigned batch;  // the works queued together
    bool ready;      // started (its frame drawn, for those that wait for it)
  };

  StepQueue() = default;

  static int Index(Priority priority) { return priority == Priority::BeforeDrawing ? 0 : 1; }

  void Start(unsigned batch, Priority priority) {
    for (Work& work : m_works) work.ready = work.ready || work.batch == batch;
    Schedule(priority);
  }

  void Schedule(Priority priority) {
    if (std::exchange(m_scheduled[Index(priority)], true)) return;
    // Above the toolkit's layout and drawing (GDK_PRIORITY_REDRAW) or below it, below its input
    // and timers either way.
    const gint loopPriority = priority == Priority::BeforeDrawing ? G_PRIORITY_HIGH_IDLE : G_PRIORITY_DEFAULT_IDLE;
    g_idle_add_full(loopPriority, Dispatch, GINT_TO_POINTER(Index(priority)), nullptr);
  }

  static gboolean Dispatch(gpointer data) {
    const Priority priority = GPOINTER_TO_INT(data) == 0 ? Priority::BeforeDrawing : Priority::WhenIdle;
    StepQueue& queue = Only();
    // One work a turn: a source that stays is dispatched again in the next turn, after what of
    // higher priority has come meanwhile.
    if (queue.RunFirst(priority)) return G_SOURCE_CONTINUE;
    queue.m_scheduled[Index(priority)] = false;
    return G_SOURCE_REMOVE;
  }

  // Runs the first ready work of the priority (the works of windows that have gone dropped
  // first); true while more are ready.
  bool RunFirst(Priority priority) {
    std::erase_if(m_works, [](const Work& work) { return !Staying(work.window); });
    auto first = std::find_if(m_works.begin(), m_works.end(),
                              [priority](const Work& work) { return work.ready && work.priority == priority; });
    if (first == m_works.end()) return false;
    std::function<void()> fn = std::move(first->fn);
    m_works.erase(first);
    ++m_running[Index(priority)];
    fn();  // may queue more
    --m_running[Index(priority)];
    return std::any_of(m_works.begin(), m_works.end(),
                       [priority](const Work& work) { return work.ready && work.priority == priority; });
  }

  std::deque<Work> m_works;
  bool m_scheduled[2] = {false, false};
  int m_running[2] = {0, 0};
  unsigned m_lastBatch = 0;
};

}  // namespace

void RunInStepsOfTheirOwn(wxWindow* window, std::vector<std::function<void()>> works, StepOrder order) {
  if (window == nullptr || works.empty()) return;
  StepQueue::Only().Queue(window, std::move(works), order);
}

int StepsWaiting(StepOrder::Priority priority) { return StepQueue::Only().Waiting(priority); }
