#pragma once
// Work that waits for the windows to be drawn: the toolkit draws a top-level window in frames,
// some time after it is asked to, and work started before that frame delays what it shows.
#include <functional>
#include <utility>
#include <vector>

class wxWindow;

// Runs fn on the UI thread once window's top-level window has drawn its next frame, in a later
// turn of the event loop; in the next turn when the window is not on the screen, and after a
// quarter of a second at the latest. Nothing runs when the window has gone by then.
void CallAfterNextFrame(wxWindow* window, std::function<void()> fn);

// Runs fn on the UI thread once the events in hand have been handled and before the toolkit
// draws its next frame (before it lays out and paints what those events changed). Nothing runs
// when window has gone by then.
void CallBeforeNextFrame(wxWindow* window, std::function<void()> fn);

// How the works queued by RunInStepsOfTheirOwn run. Each runs on the UI thread in a turn of the
// event loop of its own, in the order queued among those of its priority; input and timers
// that come meanwhile are handled between two of them (a long chain of work is no long step).
struct StepOrder {
  enum class Priority {
    // Before the toolkit draws its next frame: what the window shows next follows them. Input
    // that comes while such works wait (a click, a key, a command) has them run first, in
    // order, so that it acts on what they bring up to date.
    BeforeDrawing,
    // When nothing else waits: the toolkit's drawing goes first too. For work the user waits
    // for nothing for (what a later command would otherwise do first), cut in pieces of a few
    // milliseconds.
    WhenIdle,
  };
  enum class Start {
    Now,
    // Once window's top-level window has drawn its next frame (as CallAfterNextFrame).
    AfterNextFrame,
  };
  Priority priority = Priority::BeforeDrawing;
  Start start = Start::Now;
};

// Queues the works, in order, each to run in a step of its own as order says. The works left
// for a window that goes are dropped, all of them.
void RunInStepsOfTheirOwn(wxWindow* window, std::vector<std::function<void()>> works, StepOrder order);

// One work, before the next frame and from now on (the order of a view following its
// document).
inline void CallInStepOfItsOwn(wxWindow* window, std::function<void()> fn) {
  std::vector<std::function<void()>> works;
  works.push_back(std::move(fn));
  RunInStepsOfTheirOwn(window, std::move(works), StepOrder{});
}

// How many works of that priority wait or run (none once they have run or been dropped).
int StepsWaiting(StepOrder::Priority priority);
