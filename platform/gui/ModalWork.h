#pragma once
// The one modal wait of the user interface: work runs on a worker thread while the UI thread
// shows a modal dialog, every other window disabled so that no second command starts meanwhile.
// The UI thread never blocks on the work beyond its quiet wait (below): when the dialog closes
// before the work has ended (the program is asked to end), events go on being handled until it
// has, and the worker is joined only then.
#include <chrono>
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
  // How long the work is first waited for without handling any event. Work that ends within
  // it (a file that opens at once) leaves every window as it was: nothing is disabled, drawn
  // or shown for it, and the caller goes on at once. The wait ends early when the work needs
  // the UI thread (a message box of its own); the dialog's part follows then as without it.
  std::chrono::milliseconds quietWait{0};
};

// Runs the work as described above and returns once the worker has ended. Called on the UI
// thread.
void RunModalWork(const ModalWork& run);

}  // namespace tarvex::gui
