#pragma once
// Long work cut in steps, each in a turn of the event loop of its own: the toolkit draws a
// top-level window in frames, some time after it is asked to, and work done in one piece
// delays what it shows and the input that comes meanwhile. (What a change calls for reaches
// the screen by the pass of follow-ups, shell/FollowUps.h, not by these.)
#include <functional>
#include <utility>
#include <vector>

class wxWindow;

// How the works queued by RunInStepsOfTheirOwn run. Each runs on the UI thread in a turn of the
// event loop of its own, in the order queued among those of its priority; input and timers
// that come meanwhile are handled between two of them (a long chain of work is no long step).
struct StepOrder {
  enum class Priority {
    // Before the toolkit draws its next frame: what the window shows next follows them. Input
    // that comes meanwhile is handled between two of them.
    BeforeDrawing,
    // When nothing else waits: the toolkit's drawing goes first too. For work the user waits
    // for nothing for (what a later command would otherwise do first), cut in pieces of a few
    // milliseconds.
    WhenIdle,
  };
  enum class Start {
    Now,
    // Once window's top-level window has drawn its next frame (at once when it is not on the
    // screen, after a quarter of a second at the latest).
    AfterNextFrame,
  };
  Priority priority = Priority::BeforeDrawing;
  Start start = Start::Now;
};

// Queues the works, in order, each to run in a step of its own as order says. The works left
// for a window that goes are dropped, all of them.
void RunInStepsOfTheirOwn(wxWindow* window, std::vector<std::function<void()>> works, StepOrder order);

// How many works of that priority wait or run (none once they have run or been dropped).
int StepsWaiting(StepOrder::Priority priority);
