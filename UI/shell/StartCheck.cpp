#include "shell/StartCheck.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/ModalWindows.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

namespace startcheck {
namespace {

constexpr auto kLimit = std::chrono::seconds(120);

std::atomic<int> g_status{-1};  // -1: no check ran
std::string g_requested;

struct Watch {
  wxTimer timer;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::string file;
  std::string seen = "no main window";
  std::vector<wxDialog*> boxes;  // the modal dialogs open at the last look
};

std::unique_ptr<Watch> g_watch;

// The texts a dialog shows, in the order of its controls, one space apart.
void CollectTexts(wxWindow& window, std::string& text) {
  for (wxWindow* child : window.GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child)) {
      if (!text.empty()) text += ' ';
      text += label->GetLabel().utf8_string();
    }
    CollectTexts(*child, text);
  }
}

// A modal dialog as its user sees it: "TITLE": TEXT (a message box's caption and message, a
// file chooser's prompt).
std::string BoxText(wxDialog& box) {
  std::string title, text;
  if (auto* message = dynamic_cast<wxMessageDialogBase*>(&box)) {
    title = message->GetCaption().utf8_string();
    text = message->GetMessage().utf8_string();
    if (!message->GetExtendedMessage().empty()) text += " " + message->GetExtendedMessage().utf8_string();
  } else if (auto* chooser = dynamic_cast<wxFileDialogBase*>(&box)) {
    title = chooser->GetMessage().utf8_string();
  } else {
    title = box.GetTitle().utf8_string();
    CollectTexts(box, text);
  }
  return "\"" + title + "\": " + text;
}

// The controls of a dialog that a user presses (buttons, check boxes), each with where it lies
// in the dialog: "box control: "LABEL" at X,Y WxH" (pixels from the dialog's top left corner),
// a check box's with "checked" or "unchecked" after it, as it shows.
void CollectControls(wxDialog& box, wxWindow& window, std::string& lines) {
  for (wxWindow* child : window.GetChildren()) {
    if (dynamic_cast<wxAnyButton*>(child) || dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxRadioButton*>(child)) {
      wxPoint at = child->GetPosition();
      for (wxWindow* p = child->GetParent(); p && p != &box; p = p->GetParent()) at += p->GetPosition();
      const wxSize size = child->GetSize();
      lines += "box control: \"" + wxControl::RemoveMnemonics(child->GetLabel()).utf8_string() + "\" at " +
               std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(size.x) + "x" +
               std::to_string(size.y);
      if (auto* check = dynamic_cast<wxCheckBox*>(child)) lines += check->IsChecked() ? " checked" : " unchecked";
      lines += "\n";
    }
    CollectControls(box, *child, lines);
  }
}

// Each modal dialog that opened since the last look goes to standard output as soon as it is
// seen, what the user is asked on the way to the view: "box: ..." and its controls.
void ReportBoxes(Watch& w) {
  std::vector<wxDialog*> open;
  for (wxDialog* box : CModalWindows::Dialogs()) {
    // Told once it is on the screen with its controls: input from then on reaches them.
    if (!box->IsShownOnScreen()) continue;
    open.push_back(box);
    if (std::find(w.boxes.begin(), w.boxes.end(), box) != w.boxes.end()) continue;
    std::string controls;
    CollectControls(*box, *box, controls);
    std::printf("%sbox: %s\n", controls.c_str(), BoxText(*box).c_str());
    std::fflush(stdout);
  }
  w.boxes = open;
}

// True once the main window shows the file's curve view with its data read.
bool Shown(CTarvexApp& app, Watch& w) {
  CMainFrame* frame = app.GetMainFrame();
  if (!frame || !frame->IsShown()) return false;
  CChildFrame* child = frame->GetActiveChildFrame();
  if (!child) {
    w.seen = "main window without a view";
    return false;
  }
  if (!viewregistry::ShowsFileRead(*child, w.file, w.seen)) return false;
  std::printf("main window: %s\nview: %s\n", frame->GetTitle().utf8_string().c_str(), w.seen.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

void Request(const std::string& file) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  g_requested = ec ? file : absolute.string();
}

bool Requested() { return !g_requested.empty(); }

void Refuse(const std::string& why) {
  std::fprintf(stderr, "start check: %s\n", why.c_str());
  std::fflush(stderr);
  g_status = 1;
}

void Start(CTarvexApp& app) {
  if (g_requested.empty()) return;
  g_watch = std::make_unique<Watch>();
  g_watch->file = g_requested;
  g_watch->timer.Bind(wxEVT_TIMER, [&app](wxTimerEvent&) {
    Watch& w = *g_watch;
    ReportBoxes(w);
    const bool shown = Shown(app, w);
    if (!shown && std::chrono::steady_clock::now() - w.started < kLimit) return;
    w.timer.Stop();
    g_status = shown ? 0 : 1;
    if (!shown)
      std::fprintf(stderr, "start check: no view of %s within %lld s; seen: %s\n", w.file.c_str(),
                   static_cast<long long>(kLimit.count()), w.seen.c_str());
    app.RequestExit();
  });
  g_watch->timer.Start(200);
}

int ExitStatus(int loopStatus) {
  g_watch.reset();
  return Status(loopStatus);
}

int Status(int loopStatus) {
  const int status = g_status;
  return status < 0 ? loopStatus : status;
}

}  // namespace startcheck
