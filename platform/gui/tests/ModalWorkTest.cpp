// The one modal wait: the dialog closes when the work ends, and a dialog closed first leaves
// the UI thread handling events (never blocked in a join) until the work has ended.
#include <wx/app.h>
#include <wx/evtloop.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "WxTestEnv.h"
#include "platform/gui/AppMessage.h"
#include "platform/gui/ModalWork.h"

static ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

using tarvex::gui::ModalWork;
using tarvex::gui::RunModalWork;

namespace {

// A work that needs the UI thread once (as a worker's message box does) and so ends only when
// the UI thread handles events while it runs.
struct AskingWork {
  std::atomic<bool> done{false};
  std::atomic<bool> answered{false};
  void operator()() {
    auto answer = std::make_shared<std::promise<void>>();
    std::future<void> got = answer->get_future();
    wxTheApp->CallAfter([answer] { answer->set_value(); });
    answered = got.wait_for(std::chrono::milliseconds(kStateDeadlineMs)) == std::future_status::ready;
    done = true;
  }
};

// A dialog that stands for the real one: a modal loop of its own until it is closed.
struct LoopDialog {
  wxGUIEventLoop* loop = nullptr;
  bool shown = false;
  void Show() {
    shown = true;
    wxGUIEventLoop own;
    loop = &own;
    own.Run();
    loop = nullptr;
  }
  void Close() {
    if (loop) loop->Exit();
  }
};

}  // namespace

TEST(ModalWork, TheDialogClosesWhenTheWorkEnds) {
  AskingWork work;
  LoopDialog dialog;
  bool ended = false, closedEarly = false, upWhenEnded = false;
  RunModalWork({
      .work = [&] { work(); },
      .showModal = [&] { dialog.Show(); },
      .workEnded =
          [&] {
            ended = true;
            upWhenEnded = dialog.loop != nullptr;
            dialog.Close();
          },
      .closedEarly = [&] { closedEarly = true; },
  });
  EXPECT_TRUE(work.done);
  EXPECT_TRUE(work.answered);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(upWhenEnded);
  EXPECT_FALSE(closedEarly);
}

TEST(ModalWork, ADialogClosedFirstAsksTheWorkToStopAndEventsGoOnUntilItHas) {
  std::atomic<bool> stopAsked{false};
  std::atomic<bool> done{false}, answered{false};
  bool ended = false;
  RunModalWork({
      .work =
          [&] {
            // Runs until asked to stop, then needs the UI thread once more.
            WaitFor([&] { return stopAsked.load(); });
            AskingWork last;
            last();
            answered = last.answered.load();
            done = true;
          },
      .showModal = [] {},  // closed at once, as the end of the program closes it
      .workEnded = [&] { ended = true; },
      .closedEarly = [&] { stopAsked = true; },
  });
  EXPECT_TRUE(stopAsked);
  EXPECT_TRUE(done) << "returned before the work ended";
  EXPECT_TRUE(answered) << "the UI thread handled no event while the work ran";
  EXPECT_FALSE(ended) << "told a dialog that had gone";
}

// Work that ends within the quiet wait is waited for without handling a single event: nothing
// queued meanwhile runs, and no dialog is shown or told anything.
TEST(ModalWork, QuickWorkEndsInTheQuietWaitWithNoEventHandledAndNoDialog) {
  bool queuedRan = false, shown = false, ended = false;
  wxTheApp->CallAfter([&queuedRan] { queuedRan = true; });
  std::atomic<bool> done{false};
  RunModalWork({
      .work = [&done] { done = true; },
      .showModal = [&shown] { shown = true; },
      .workEnded = [&ended] { ended = true; },
      .closedEarly = {},
      .quietWait = std::chrono::milliseconds(kStateDeadlineMs),
  });
  EXPECT_TRUE(done);
  EXPECT_FALSE(queuedRan) << "an event was handled during the quiet wait";
  EXPECT_FALSE(shown);
  EXPECT_TRUE(PumpUntil([&queuedRan] { return queuedRan; }));
  EXPECT_FALSE(ended) << "told a dialog that was never shown";
}

// Work that needs the UI thread ends the quiet wait at once: the dialog's part follows and
// answers it, long before the quiet wait would have run out.
TEST(ModalWork, WorkThatNeedsTheUiThreadEndsTheQuietWaitAndIsAnswered) {
  std::atomic<bool> answered{false}, done{false};
  LoopDialog dialog;
  const auto start = std::chrono::steady_clock::now();
  RunModalWork({
      .work =
          [&] {
            InvokeOnUiThread([&answered] { answered = true; });
            done = true;
          },
      .showModal = [&] { dialog.Show(); },
      .workEnded = [&] { dialog.Close(); },
      .closedEarly = {},
      .quietWait = std::chrono::minutes(10),
  });
  EXPECT_TRUE(done);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(dialog.shown);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5)) << "the quiet wait ran out";
}
