#include "shell/StartCheck.h"

#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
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
};

std::unique_ptr<Watch> g_watch;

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
