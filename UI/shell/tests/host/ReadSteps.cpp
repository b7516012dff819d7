// Steps around a file's read: a read held at its start (its reading window stays up until the
// user ends it), and a real click on a button of the modal dialog shown.
#include <wx/button.h>
#include <wx/dialog.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "HostState.h"
#include "HostSteps.h"
#include "document/FileRead.h"
#include "import/ui/FileMessage.h"
#include "platform/testing/StateWait.h"
#include "shell/ModalWindows.h"

namespace testhost {
namespace {

// How many of the next file reads are held (holdread).
std::atomic<int> g_readsToHold{0};

// A read as a long one still at its start: its first look at the cancel waits until the read is
// cancelled (its window ended) or the tests' deadline has passed.
void HoldAtTheFirstLook(FileRead& read) {
  if (g_readsToHold <= 0) return;
  --g_readsToHold;
  auto looked = std::make_shared<bool>(false);  // the reading thread's alone
  read.WatchCancelLooks([&read, looked] {
    if (std::exchange(*looked, true)) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateDeadlineMs);
    while (!read.CancelRequested() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
}

// "holdread": the next file read that shows the reading window waits at its first look at the
// cancel until it is cancelled or the deadline has passed.
const StepRegistration holdRead("holdread", [](Script&, const std::string&) {
  ++g_readsToHold;
  CFileMessage::s_readStarting = HoldAtTheFirstLook;
  return Done();
});

wxButton* ButtonLabelled(wxWindow* window, const std::string& label) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel().utf8_string() == label)
      return button;
    if (wxButton* inner = ButtonLabelled(child, label)) return inner;
  }
  return nullptr;
}

// "dialogclick LABEL": once the innermost modal dialog shows an enabled button labelled LABEL on
// the screen and takes input, a real click on it through the X server
const StepRegistration dialogClick(
    "dialogclick",
    [](Script&, const std::string& rest) {
      const auto& dialogs = CModalWindows::Dialogs();
      if (dialogs.empty()) return Waiting("no modal dialog");
      wxDialog* dialog = dialogs.back();
      const std::string title = dialog->GetTitle().utf8_string();
      wxButton* button = ButtonLabelled(dialog, rest);
      if (!button || !button->IsShownOnScreen() || !button->IsEnabled())
        return Waiting("no enabled button " + rest + " on the screen in " + title);
      if (!TakesInputNow(dialog)) return Waiting(title + ": " + DialogLoopState(dialog));
      RealClick(button, button->GetClientRect());
      return Done();
    },
    StepInput::kReal);

}  // namespace
}  // namespace testhost
