#include "shell/FollowUps.h"

#include <glib.h>
#include <wx/event.h>
#include <wx/eventfilter.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kStages = std::size_t(FollowStage::Layout) + 1;

}  // namespace

// The marks between two passes, a list a stage in the order marked, and the loop's turn that
// runs them.
class FollowPass {
 public:
  static FollowPass& Only() {
    static FollowPass* const pass = new FollowPass;  // lives to the end (the loop's source)
    return *pass;
  }

  void Mark(FollowUp& follower) {
    if (follower.m_marked) return;
    follower.m_marked = true;
    m_marked[std::size_t(follower.m_stage)].push_back(&follower);
    Schedule();
  }

  // The follower leaves the marks (and the stage being run) it is in.
  void Leave(FollowUp& follower) {
    if (!follower.m_marked) return;
    follower.m_marked = false;
    std::erase(m_marked[std::size_t(follower.m_stage)], &follower);
    for (std::vector<FollowUp*>* batch : m_running) std::replace(batch->begin(), batch->end(), &follower, static_cast<FollowUp*>(nullptr));
  }

  bool Waiting() const {
    return std::any_of(m_marked.begin(), m_marked.end(), [](const auto& list) { return !list.empty(); });
  }

  std::size_t PassesRun() const { return m_passes; }

  // The rest of the pass at once, each stage in order: the followers marked for it when it
  // begins, each once (the input filter, a test). A pass inside a follower's own event loop (a
  // message box, say) runs what was marked since.
  void Run() {
    while (Stage()) {
    }
  }

  // One stage of the pass, the next one with followers marked (a pass begins when none has
  // run); false when none was left. The loop's turns run a pass a stage a turn, all of them
  // before the frame is drawn: input and timers that come meanwhile are handled between two
  // stages (input runs the rest of the pass first).
  bool Stage() {
    while (m_next < kStages && m_marked[m_next].empty()) ++m_next;
    if (m_next == kStages) {
      m_next = 0;
      if (!Waiting()) return false;
      ++m_passes;  // what was marked for stages that had run: a pass of its own
      while (m_marked[m_next].empty()) ++m_next;
    } else if (!m_begun) {
      ++m_passes;
    }
    m_begun = true;
    const std::size_t stage = m_next++;
    std::vector<FollowUp*> batch = std::exchange(m_marked[stage], {});
    m_running.push_back(&batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      FollowUp* follower = batch[i];
      if (!follower) continue;  // gone meanwhile
      follower->m_marked = false;
      batch[i] = nullptr;
      follower->m_follow();  // may mark more, go, or make others go
    }
    m_running.pop_back();
    // The pass ends with its last stage that has followers.
    std::size_t rest = m_next;
    while (rest < kStages && m_marked[rest].empty()) ++rest;
    if (rest == kStages) {
      m_next = 0;
      m_begun = false;
    }
    return true;
  }

 private:
  FollowPass() { wxEvtHandler::AddFilter(new InputFilter); }

  void Schedule() {
    if (m_source != 0) return;
    // Above the toolkit's layout and drawing (GDK_PRIORITY_REDRAW), below its input and timers:
    // after the events in hand, before the frame they change is drawn.
    m_source = g_idle_add_full(G_PRIORITY_HIGH_IDLE, Dispatch, nullptr, nullptr);
  }

  static gboolean Dispatch(gpointer) {
    FollowPass& pass = Only();
    pass.m_source = 0;  // marks made from here on ask for a turn of their own
    pass.Stage();
    if (pass.Waiting()) pass.Schedule();
    return G_SOURCE_REMOVE;
  }

  // Input comes to what the pass brings up to date: a waiting pass runs first.
  class InputFilter : public wxEventFilter {
   public:
    int FilterEvent(wxEvent& event) override {
      if (IsInput(event.GetEventType())) Only().Run();
      return Event_Skip;
    }

   private:
    static bool IsInput(wxEventType type) {
      return type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
             type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_RIGHT_DCLICK ||
             type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MOUSEWHEEL ||
             type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR_HOOK ||
             type == wxEVT_CHAR || type == wxEVT_MENU || type == wxEVT_CONTEXT_MENU ||
             type == wxEVT_BUTTON;
    }
  };

  std::array<std::vector<FollowUp*>, kStages> m_marked;
  std::vector<std::vector<FollowUp*>*> m_running;  // the stages being run, innermost last
  guint m_source = 0;
  std::size_t m_passes = 0;
  std::size_t m_next = 0;  // the stage the pass under way runs next
  bool m_begun = false;    // a pass is under way
};

FollowUp::FollowUp(FollowStage stage, std::function<void()> follow) : m_stage(stage), m_follow(std::move(follow)) {}

FollowUp::~FollowUp() { FollowPass::Only().Leave(*this); }

void FollowUp::Mark() { FollowPass::Only().Mark(*this); }

void FollowUp::Unmark() { FollowPass::Only().Leave(*this); }

void FollowUp::FollowNow() {
  if (!m_marked) return;
  FollowPass::Only().Leave(*this);
  m_follow();
}

namespace followups {

void RunPass() { FollowPass::Only().Run(); }
bool PassWaiting() { return FollowPass::Only().Waiting(); }
std::size_t PassesRun() { return FollowPass::Only().PassesRun(); }

}  // namespace followups
