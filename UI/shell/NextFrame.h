#pragma once
// Work that waits for the windows to be drawn: the toolkit draws a top-level window in frames,
// some time after it is asked to, and work started before that frame delays what it shows.
#include <functional>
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

// Runs the pieces in order on the UI thread, the first once window's top-level window has
// drawn its next frame (as CallAfterNextFrame), each in a turn of the event loop of its own
// taken when nothing else is waiting: the user's input, timers and the toolkit's drawing go
// before each piece. For work the user waits for nothing for (what a later command would
// otherwise do first), cut in pieces of a few milliseconds, so that no step of the loop holds
// all of it. The pieces left are dropped when the window goes.
void RunPiecesAfterNextFrame(wxWindow* window, std::vector<std::function<void()>> pieces);

// How many pieces given to RunPiecesAfterNextFrame are still to run (none once they have run or
// been dropped).
int PiecesWaiting();

// Runs fn on the UI thread in a turn of the event loop of its own, before the toolkit draws its
// next frame: works queued this way run one a turn, in the order queued, and input and timers
// that come meanwhile are handled between them (a long chain of work is no long step). Input
// that comes while works wait (a click, a key, a command) has them run first, in order, so that
// it acts on what they bring up to date. Nothing runs for a window that has gone by then.
void CallInStepOfItsOwn(wxWindow* window, std::function<void()> fn);

// Whether works queued by CallInStepOfItsOwn wait or one runs.
bool StepsOfTheirOwnWaiting();
