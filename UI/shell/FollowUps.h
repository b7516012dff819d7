#pragma once
// How what a change calls for reaches the screen: one pass of follow-ups per frame.
//
// A model (a document, a curve view's state, the content of the property grid) that changes
// marks its followers; the marks of all the events in hand are followed in one pass, run once
// those events have been handled and before the toolkit lays out and draws the next frame. The
// pass runs its stages in a fixed order, each follower at most once:
//   1. CloseViews  the owner of the views closes those that show what a change took away,
//   2. ViewsFollow each marked view follows what changed in what it shows,
//   3. OpenViews   the owner opens the views that the changes call for,
//   4. Grid        the view-properties grid is filled again for its view,
//   5. Layout      the frame's panes are laid out for the active view.
// A follower marked during the pass for a stage still to come runs in it; one marked for a
// stage that has run (or for the one running) runs in the next pass, right after this one.
// Input (a click, a key, a command) runs the waiting pass first, whatever the event, so that it
// acts on what the pass brings up to date.
//
// UI thread only.
#include <cstddef>
#include <functional>

enum class FollowStage { CloseViews, ViewsFollow, OpenViews, Grid, Layout };

// One follower: what runs when it is followed, and its stage. It is marked any number of times
// between two passes and follows once. A follower that goes leaves the pass it was marked for.
class FollowUp {
 public:
  FollowUp(FollowStage stage, std::function<void()> follow);
  ~FollowUp();
  FollowUp(const FollowUp&) = delete;
  FollowUp& operator=(const FollowUp&) = delete;

  // To be followed in the next pass (or in this one, when its stage is still to come).
  void Mark();
  // Whether it waits for a pass.
  bool Marked() const { return m_marked; }
  // Leaves the pass it was marked for without following (its caller has done what it would).
  void Unmark();
  // Follows now, when it waits: for a caller that must see its result before it goes on. It
  // then leaves the pass it was marked for.
  void FollowNow();

 private:
  friend class FollowPass;
  FollowStage m_stage;
  std::function<void()> m_follow;
  bool m_marked = false;
};

namespace followups {

// Runs the waiting pass now (nothing when none waits). The input filter calls it; a test calls
// it to see what the pass brings about.
void RunPass();
// Whether a pass waits (a follower is marked).
bool PassWaiting();
// How many passes have run (each one running at least one follower).
std::size_t PassesRun();

}  // namespace followups
