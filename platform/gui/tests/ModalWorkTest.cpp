// The one modal wait: the dialog closes when the work ends, and a dialog closed first leaves
// the UI thread handling events (never blocked in a join) until the work has ended.
#include <wx/app.h>
#include <wx/evtloop.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "WxTestEnv.h"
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

}  // namespace

TEST(ModalWork, TheDialogClosesWhenTheWorkEnds) {
  AskingWork work;
  wxGUIEventLoop* dialog = nullptr;
  bool ended = false, closedEarly = false, upWhenEnded = false;
  RunModalWork({
      .work = [&] { work(); },
      .showModal =
          [&] {
            wxGUIEventLoop loop;
            dialog = &loop;
            loop.Run();
            dialog = nullptr;
          },
      .workEnded =
          [&] {
            ended = true;
            upWhenEnded = dialog != nullptr;
            if (dialog) dialog->Exit();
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
