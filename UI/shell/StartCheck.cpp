#include "shell/StartCheck.h"

#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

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

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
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
  auto* view = dynamic_cast<CTarvexView*>(child->GetActiveView());
  CTarvexDoc* doc = child->GetDocument();
  if (!view || !doc) {
    w.seen = "active view is not a curve view (" + child->Caption() + ")";
    return false;
  }
  int levels = 0;
  for (const auto& slot : view->m_logView) levels += slot.StoreCount() > 0 ? 1 : 0;
  const int recordings = view->GetChannelCount();
  const bool ofFile = SameFile(view->m_logPath, w.file) || SameFile(doc->GetPathName(), w.file) ||
                      view->FindChannelByFileName(std::filesystem::path(w.file).filename().string()) >= 0;
  w.seen = "curve view \"" + child->Caption() + "\" with " + std::to_string(levels) + " level channels and " +
           std::to_string(recordings) + " recordings";
  if (!doc->m_readDone || !ofFile || levels + recordings == 0) return false;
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
