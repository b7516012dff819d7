#include "shell/TarvexApp.h"

#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdlib>

namespace {

constexpr const char* kAppTitle = "Tarvex2.0.4";

}  // namespace

bool CTarvexApp::OnInit() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(kAppTitle), wxDefaultPosition,
                            wxSize(1024, 700));
  frame->SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
  frame->Show();
  SetTopWindow(frame);

  // Test hook: TARVEX_TEST_EXIT_AFTER_MS closes the main window after that many milliseconds.
  if (const char* ms = std::getenv("TARVEX_TEST_EXIT_AFTER_MS")) {
    int delay = std::atoi(ms);
    frame->CallAfter([frame, delay] {
      auto* timer = new wxTimer();
      timer->Bind(wxEVT_TIMER, [frame, timer](wxTimerEvent&) {
        timer->Stop();
        frame->Close(true);
      });
      timer->StartOnce(delay > 0 ? delay : 1);
    });
  }
  return true;
}

int CTarvexApp::OnExit() { return wxApp::OnExit(); }
