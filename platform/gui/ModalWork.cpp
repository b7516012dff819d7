/*
 * Takes the UI thread through up to three waits: one without events, the modal dialog, then an
 * event loop if the dialog closed first. The worker sets done, then queues a callback that ends
 * whichever of the last two is current, as dialogUp and loop tell it.
 */
#include "platform/gui/ModalWork.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/gui/AppMessage.h"

namespace tarvex::gui {

void RunModalWork(const ModalWork& run) {
  struct State {
    std::atomic<bool> done{false};
    bool dialogUp = false;           // UI thread only
    wxGUIEventLoop* loop = nullptr;  // UI thread only
    std::function<void()> workEnded;
  };
  // Shared because the queued callback can run after this function has returned, as after a quiet
  // wait that succeeds; workEnded is copied for the same reason.
  auto state = std::make_shared<State>();
  state->workEnded = run.workEnded;
  std::thread worker([&run, state] {
    if (run.work) run.work();
    state->done = true;
    WakeEventlessWait();
    // The dialog closes as soon as the work has ended, not at its next look.
    if (wxTheApp) wxTheApp->CallAfter([state] {
        if (state->dialogUp && state->workEnded) state->workEnded();
        if (state->loop && state->loop->IsRunning()) state->loop->Exit();
      });
  });
  if (run.quietWait.count() > 0 &&
      WaitWithoutEvents([&state] { return state->done.load(); }, std::chrono::steady_clock::now() + run.quietWait)) {
    worker.join();
    return;
  }
  {
    wxWindowDisabler busy(true);
    state->dialogUp = true;
    if (run.showModal) run.showModal();
    state->dialogUp = false;
    if (!state->done) {
      if (run.closedEarly) run.closedEarly();
      wxGUIEventLoop loop;
      state->loop = &loop;
      // If done is still false here, the callback is not queued yet, so it will run inside this
      // loop and end it.
      if (!state->done) loop.Run();
      state->loop = nullptr;
    }
  }
  worker.join();
}

}  // namespace tarvex::gui
