#pragma once
// The one modal wait of the user interface: work runs on a worker thread while the UI thread
// shows a modal dialog, every other window disabled so that no second command starts meanwhile.
// The UI thread never blocks while the work runs: when the dialog closes before the work has
// ended (the program is asked to end), events go on being handled until it has, and the worker
// is joined only then.
#include <functional>

namespace tarvex::gui {

struct ModalWork {
  // Runs on the worker thread.
  std::function<void()> work;
  // Shows the modal dialog and returns when it has closed (UI thread).
  std::function<void()> showModal;
  // Called on the UI thread as soon as the work has returned while the dialog is still up: it
  // closes the dialog.
  std::function<void()> workEnded;
  // Called on the UI thread when the dialog closed before the work ended: asks the work to stop
  // where it can.
  std::function<void()> closedEarly;
};

// Runs the work as described above and returns once the worker has ended. Called on the UI
// thread.
void RunModalWork(const ModalWork& run);

}  // namespace tarvex::gui
