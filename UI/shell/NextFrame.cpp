#include "shell/NextFrame.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <deque>
#include <memory>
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
  wxWeakRef<wxWindow> window;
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
  if (Staying(waiting->window)) {
    wxWeakRef<wxWindow> window = waiting->window;
    waiting->window->CallAfter([window, fn = std::move(waiting->fn)] {
      if (Staying(window)) fn();
    });
  }
  delete waiting;
}

void AfterPaint(GdkFrameClock*, gpointer data) { Finish(static_cast<Waiting*>(data)); }

gboolean TimedOut(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  waiting->timeout = 0;  // this source ends with the call
  Finish(waiting);
  return G_SOURCE_REMOVE;
}

struct Before {
  wxWeakRef<wxWindow> window;
  std::function<void()> fn;
};

// Above the toolkit's layout and drawing (GDK_PRIORITY_REDRAW), below its input and timers.
gboolean RunBefore(gpointer data) {
  auto* before = static_cast<Before*>(data);
  if (Staying(before->window)) before->fn();
  delete before;
  return G_SOURCE_REMOVE;
}

// The pieces of RunPiecesAfterNextFrame not yet run nor dropped. UI thread only.
int g_piecesWaiting = 0;

// Pieces still to run for a window; those left when it is deleted are dropped.
struct Pieces {
  wxWeakRef<wxWindow> window;
  std::deque<std::function<void()>> left;
  Pieces(wxWindow* w, std::vector<std::function<void()>> pieces)
      : window(w), left(std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end())) {
    g_piecesWaiting += int(left.size());
  }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() { g_piecesWaiting -= int(left.size()); }
};

// One piece a dispatch. Below the toolkit's drawing (GDK_PRIORITY_REDRAW), its input and
// timers: the loop handles what is waiting for it between two pieces.
gboolean RunNextPiece(gpointer data) {
  auto& pieces = *static_cast<std::shared_ptr<Pieces>*>(data);
  if (pieces->left.empty() || !Staying(pieces->window)) return G_SOURCE_REMOVE;
  std::function<void()> piece = std::move(pieces->left.front());
  pieces->left.pop_front();
  --g_piecesWaiting;
  piece();
  return pieces->left.empty() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void ForgetPieces(gpointer data) { delete static_cast<std::shared_ptr<Pieces>*>(data); }

}  // namespace

void RunPiecesAfterNextFrame(wxWindow* window, std::vector<std::function<void()>> pieces) {
  if (window == nullptr || pieces.empty()) return;
  auto held = std::make_shared<Pieces>(window, std::move(pieces));
  CallAfterNextFrame(window, [held] {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, RunNextPiece, new std::shared_ptr<Pieces>(held), ForgetPieces);
  });
}

int PiecesWaiting() { return g_piecesWaiting; }

void CallBeforeNextFrame(wxWindow* window, std::function<void()> fn) {
  if (window == nullptr) return;
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, RunBefore, new Before{window, std::move(fn)}, nullptr);
}

void CallAfterNextFrame(wxWindow* window, std::function<void()> fn) {
  if (window == nullptr) return;
  GtkWidget* widget = window->IsShownOnScreen() ? window->GetHandle() : nullptr;
  GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock == nullptr) {
    window->CallAfter(std::move(fn));
    return;
  }
  auto* waiting = new Waiting{window, std::move(fn), GDK_FRAME_CLOCK(g_object_ref(clock)), 0, 0};
  waiting->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), waiting);
  waiting->timeout = g_timeout_add(kLongestWaitMs, TimedOut, waiting);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

namespace {

// The works of CallInStepOfItsOwn, in order, and whether the loop has a turn for the first.
struct OwnStep {
  wxWeakRef<wxWindow> window;
  std::function<void()> fn;
};
std::deque<OwnStep> g_ownSteps;
bool g_ownStepScheduled = false;
int g_ownStepsRunning = 0;

// Runs the first work waiting; true while more wait.
bool RunFirstOwnStep() {
  if (g_ownSteps.empty()) return false;
  OwnStep step = std::move(g_ownSteps.front());
  g_ownSteps.pop_front();
  ++g_ownStepsRunning;
  if (Staying(step.window)) step.fn();
  --g_ownStepsRunning;
  return !g_ownSteps.empty();
}

gboolean RunOwnStep(gpointer) {
  // One work a turn: a source that stays is dispatched again in the next turn, after what of
  // higher priority has come meanwhile (input, timers).
  if (RunFirstOwnStep()) return G_SOURCE_CONTINUE;
  g_ownStepScheduled = false;
  return G_SOURCE_REMOVE;
}

// Input comes to what the works waiting bring up to date: they run first.
class InputAfterOwnSteps : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if (g_ownSteps.empty() || g_ownStepsRunning > 0 || !IsInput(event.GetEventType())) return Event_Skip;
    while (RunFirstOwnStep()) {
    }
    return Event_Skip;
  }

 private:
  static bool IsInput(wxEventType type) {
    return type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
           type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_MIDDLE_DOWN ||
           type == wxEVT_MOUSEWHEEL || type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK ||
           type == wxEVT_CHAR || type == wxEVT_MENU;
  }
};

}  // namespace

void CallInStepOfItsOwn(wxWindow* window, std::function<void()> fn) {
  if (window == nullptr) return;
  static InputAfterOwnSteps* filter = [] {
    auto* made = new InputAfterOwnSteps;
    wxEvtHandler::AddFilter(made);
    return made;
  }();
  (void)filter;
  g_ownSteps.push_back(OwnStep{window, std::move(fn)});
  if (g_ownStepScheduled) return;
  g_ownStepScheduled = true;
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, RunOwnStep, nullptr, nullptr);
}

bool StepsOfTheirOwnWaiting() { return !g_ownSteps.empty() || g_ownStepsRunning > 0; }
