// The progress and wait dialogs, the modal-wait host and the wait for a window's next frame, in
// process (gui, under Xvfb).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/ModalWait.h"
#include "foundation/AppMessages.h"
#include "shell/FollowUps.h"
#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/ProgressDilaog.h"
#include "shell/ShellServices.h"
#include "shell/TarvexApp.h"
#include "shell/WaitMessage.h"
#include "platform/gui/tests/WxTestEnv.h"
#include "platform/testing/StateWait.h"

wxIMPLEMENT_APP_NO_MAIN(CTarvexApp);

namespace {

// The application object without its start-up: the dialogs need only a running wx.
class ShellEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new CTarvexApp());
    static int argc = 1;
    static char arg0[] = "shell_dialog_tests";
    static char* argv[] = {arg0, nullptr};
    m_started = wxEntryStart(argc, argv);
    ASSERT_TRUE(m_started) << "no X display: gui tests run under xvfb-run";
    InstallShellServices();
    // These tests watch the dialog from a job's first report: it is shown at once.
    CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(0));
    WatchTheUiThread();
  }
  void TearDown() override {
    // After a failed start wx has cleaned up already; cleaning up again aborts in GTK.
    if (!m_started) return;
    StopWatchingTheUiThread();
    RemoveShellServices();
    wxEntryCleanup();
  }

 private:
  bool m_started = false;
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace

TEST(ProgressDialog, HostShowsTheJobsReportsAndEndsWithIt) {
  std::vector<int> positions;
  std::vector<std::string> titles;
  ProgressDilaog::s_observer = [&](const ProgressDilaog& dlg, unsigned message) {
    if (message == WM_PROGRESS_POS) positions.push_back(dlg.GetProgressPos());
    if (message == WM_PROGRESS_TEXT) titles.push_back(dlg.GetTitle().utf8_string());
  };
  bool onWorker = false;
  tarvex::sync::RunModalWait("数据复制中", [&](tarvex::sync::ProgressSink& sink) {
    onWorker = !wxIsMainThread();
    sink.SetPercent(10);
    sink.SetPercent(250);  // out of range: the bar stops at 100
    sink.SetCaption("图形显示处理中");
  });
  ProgressDilaog::s_observer = nullptr;
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(positions, (std::vector<int>{10, 100}));
  EXPECT_EQ(titles, (std::vector<std::string>{"图形显示处理中"}));
}

TEST(ProgressDialog, QuickJobShowsNoWindowASlowOneOpensWithItsLastReport) {
  struct Restore {
    ~Restore() { CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(0)); }
  } restore;
  // A job far quicker than the delay.
  CModalWaitDialogHost::SetShowDelay(std::chrono::seconds(2));
  std::vector<std::string> seen;  // each message the window got: position|title
  std::atomic<bool> shown{false};
  ProgressDilaog::s_observer = [&](const ProgressDilaog& dlg, unsigned message) {
    seen.push_back(std::to_string(dlg.GetProgressPos()) + "|" + dlg.GetTitle().utf8_string());
    if (message == WM_PROGRESS_POS) shown = true;
  };
  tarvex::sync::RunModalWait("log数据文件读取中", [](tarvex::sync::ProgressSink& sink) {
    sink.SetPercent(30);
    sink.SetCaption("数据处理中");
  });
  EXPECT_TRUE(seen.empty());  // no window was made for it

  CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(50));
  tarvex::sync::RunModalWait("log数据文件读取中", [&](tarvex::sync::ProgressSink& sink) {
    sink.SetCaption("数据处理中");
    WaitFor([&] {
      sink.SetPercent(60);  // kept until the window shows, then sent to it
      return shown.load();
    });
  });
  ProgressDilaog::s_observer = nullptr;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "60|数据处理中");  // the caption reported before the window opened
  EXPECT_EQ(seen.back(), "60|数据处理中");   // closed by the job's end
}

TEST(ProgressDialog, CopyCaptionsHaveNoCloseBox) {
  bool copyHasClose = true, otherHasClose = false;
  ProgressDilaog::s_observer = [&](const ProgressDilaog& dlg, unsigned message) {
    if (message != WM_PROGRESS_POS) return;
    if (dlg.Caption() == "数据复制中") copyHasClose = dlg.HasCloseBox();
    else otherHasClose = dlg.HasCloseBox();
  };
  auto job = [](tarvex::sync::ProgressSink& sink) { sink.SetPercent(1); };
  tarvex::sync::RunModalWait("数据复制中", job);
  tarvex::sync::RunModalWait("log数据文件读取中", job);
  ProgressDilaog::s_observer = nullptr;
  EXPECT_FALSE(copyHasClose);
  EXPECT_TRUE(otherHasClose);
}

TEST(ProgressDialog, JobThatEndsBeforeTheWindowExistsStillCloses) {
  auto start = std::chrono::steady_clock::now();
  tarvex::sync::RunModalWait("log数据文件读取中", [](tarvex::sync::ProgressSink&) {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kStateDeadlineMs));  // no hang
}

TEST(ProgressDialog, UserClosingEarlyLetsTheJobSeeItAndFinish) {
  // The user ends the dialog at the first report; the job goes on sending (ignored), sees the
  // close and stops; the call returns only after the job has ended.
  ProgressDilaog::s_observer = [](const ProgressDilaog& dlg, unsigned message) {
    if (message == WM_PROGRESS_POS && dlg.IsModal())
      const_cast<ProgressDilaog&>(dlg).EndModal(wxID_CANCEL);
  };
  std::atomic<bool> sawClose{false}, finished{false};
  tarvex::sync::RunModalWait("log数据文件读取中", [&](tarvex::sync::ProgressSink& sink) {
    sink.SetPercent(1);
    // Waits for the close, at most the tests' deadline.
    WaitFor([&] {
      sink.SetPercent(2);
      return sink.IsClosed();
    });
    sawClose = sink.IsClosed();
    sink.SetPercent(99);  // after the close: dropped, no crash, no hang
    finished = true;
  });
  ProgressDilaog::s_observer = nullptr;
  EXPECT_TRUE(sawClose);
  EXPECT_TRUE(finished);
}

TEST(ProgressDialog, EscEndsItEvenWithoutACloseBox) {
  ProgressDilaog::s_observer = [](const ProgressDilaog& dlg, unsigned message) {
    if (message != WM_PROGRESS_POS || !dlg.IsModal()) return;
    auto& dialog = const_cast<ProgressDilaog&>(dlg);
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(esc);
  };
  std::atomic<bool> sawClose{false};
  tarvex::sync::RunModalWait("数据复制中", [&](tarvex::sync::ProgressSink& sink) {
    int i = 0;
    WaitFor([&] {
      sink.SetPercent(i++ % 100);
      return sink.IsClosed();
    });
    sawClose = sink.IsClosed();
  });
  ProgressDilaog::s_observer = nullptr;
  EXPECT_TRUE(sawClose);
}

TEST(ProgressDialog, OneDialogRunsAgainAndEachRunCloses) {
  // A loader keeps one dialog for all its reads: every run's worker waits for that run's
  // window and closes it. A run that never closes is ended by the watchdog and counted.
  ProgressDilaog dlg(nullptr);
  std::atomic<int> stuck{0};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    dlg.SetCaption(run == 1 ? "数据复制中" : "log数据文件读取中");
    std::atomic<AppHandle> handle{0};
    std::thread worker([&] {
      handle = dlg.WaitForWindow();
      SendAppMessage(handle, WM_PROGRESS_POS, 50, 0);
      PostAppMessage(handle, WM_CLOSE_WINDOW, 0, 0);
    });
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      ++stuck;
      if (dlg.IsModal()) dlg.EndModal(wxID_ABORT);
    });
    watchdog.StartOnce(kStateDeadlineMs);
    dlg.DoModal();
    watchdog.Stop();
    worker.join();
    EXPECT_NE(handle.load(), 0u);
    EXPECT_EQ(dlg.GetProgressPos(), 50);
    EXPECT_EQ(dlg.HasCloseBox(), run != 1);
  }
  EXPECT_EQ(stuck.load(), 0);
  // Finished: a worker asking for a window now is told at once that none will come.
  dlg.Finish();
  EXPECT_EQ(dlg.WaitForWindow(), 0u);
  EXPECT_EQ(dlg.DoModal(), -1);
}

TEST(ModalWait, NoWindowTakesInputUntilTheJobEndsWhileItsMessagesFlow) {
  // The user closes the dialog early; until the job has ended the main window stays disabled
  // (no second command can start), yet the job's calls to the UI thread are answered.
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main");
  frame->Show();
  wxTheApp->SetTopWindow(frame);
  ProgressDilaog::s_observer = [](const ProgressDilaog& dlg, unsigned message) {
    if (message == WM_PROGRESS_POS && dlg.IsModal())
      const_cast<ProgressDilaog&>(dlg).EndModal(wxID_CANCEL);
  };
  std::atomic<int> enabledAfterClose{-1};
  bool answered = false;
  tarvex::sync::RunModalWait("log数据文件读取中", [&](tarvex::sync::ProgressSink& sink) {
    sink.SetPercent(1);
    WaitFor([&] { return sink.IsClosed(); });
    answered = InvokeOnUiThread([&] { enabledAfterClose = frame->IsEnabled() ? 1 : 0; });
  });
  ProgressDilaog::s_observer = nullptr;
  EXPECT_TRUE(answered);
  EXPECT_EQ(enabledAfterClose.load(), 0);
  EXPECT_TRUE(frame->IsEnabled());  // back once the job has ended
  wxTheApp->SetTopWindow(nullptr);
  frame->Destroy();
}

TEST(ProgressDialog, WorkerWaitingForTheWindowIsReleasedWhenItNeverComes) {
  // A dialog that is never shown (as when its window cannot be made) must not leave a worker
  // waiting for its handle.
  auto* dlg = new ProgressDilaog(nullptr);
  std::atomic<AppHandle> got{1};
  std::thread worker([&] { got = dlg->WaitForWindow(); });
  while (dlg->GetWaitingThreads() == 0) std::this_thread::yield();  // the worker is waiting
  delete dlg;
  worker.join();
  EXPECT_EQ(got.load(), 0u);
}

TEST(WaitMessage, EndsOnTheFirstTickAfterDone) {
  CWaitMessage dlg(nullptr);
  // Done once the dialog runs its own loop.
  wxTheApp->CallAfter([&dlg] { dlg.SetDone(); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dlg.DoModal(), wxID_OK);
  EXPECT_GE(dlg.GetTickCounter(), 1);  // shown for at least one timer period
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kStateDeadlineMs));  // no hang
}

TEST(MainFrame, GetCenterFreNumCountsTrailingBandsAboveTheLimit) {
  struct Case {
    int interval;
    std::vector<std::string> names;
    int expected;
  };
  const Case cases[] = {
      {10, {"12.5Hz", "16kHz", "20kHz"}, 0},          // limit 200: "20kHz" reads 20
      {1000, {"500Hz", "630Hz", "800Hz", "1kHz"}, 0},  // limit 2: "1kHz" reads 1
      {1000, {"1kHz", "500Hz", "630Hz", "800Hz"}, 3},  // 800, 630, 500 pass; 1 stops
      {1, {"1000Hz", "2000Hz", "4000Hz"}, 2},          // limit 2000: 1000 stops
      {5, {}, 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    CMainFrame::GetCenterFreNum(c.interval, c.names, count);
    EXPECT_EQ(count, c.expected) << "interval " << c.interval;
  }
}

// Work cut in steps that wait for a window's next frame runs after the window's asked-for
// drawing, and not at all when the window goes first; a window off the screen does not hold it.
TEST(NextFrame, WorkRunsAfterTheFramesDrawingAndNotForAWindowThatWent) {
  constexpr StepOrder kAfterFrame{StepOrder::Priority::WhenIdle, StepOrder::Start::AfterNextFrame};
  auto* frame = new wxFrame(nullptr, wxID_ANY, "next frame", wxDefaultPosition, wxSize(300, 200));
  auto* panel = new wxPanel(frame);
  int paints = 0;
  panel->Bind(wxEVT_PAINT, [&paints, panel](wxPaintEvent&) {
    wxPaintDC dc(panel);
    ++paints;
  });
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
  const int before = paints;
  int paintsWhenRun = -1;
  panel->Refresh();
  const auto asked = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration waited{};
  RunInStepsOfTheirOwn(frame, {[&] {
                                 paintsWhenRun = paints;
                                 waited = std::chrono::steady_clock::now() - asked;
                               }},
                       kAfterFrame);
  EXPECT_EQ(paintsWhenRun, -1) << "ran before any event";
  ASSERT_TRUE(PumpUntil([&] { return paintsWhenRun >= 0; }));
  // The work waits for the drawing, or a quarter of a second at most (a busy machine's server
  // may not draw the frame in that time).
  if (waited < std::chrono::milliseconds(250)) { EXPECT_GT(paintsWhenRun, before) << "ran before the asked-for drawing"; }

  bool ranForGone = false;
  panel->Refresh();
  RunInStepsOfTheirOwn(frame, {[&ranForGone] { ranForGone = true; }}, kAfterFrame);
  frame->Destroy();
  PumpUntil([] { return false; }, 600);  // past the longest wait
  EXPECT_FALSE(ranForGone);

  auto* hidden = new wxFrame(nullptr, wxID_ANY, "hidden");
  bool ranForHidden = false;
  RunInStepsOfTheirOwn(hidden, {[&ranForHidden] { ranForHidden = true; }}, kAfterFrame);
  EXPECT_TRUE(PumpUntil([&] { return ranForHidden; }));
  hidden->Destroy();
}

constexpr StepOrder kPieces{StepOrder::Priority::WhenIdle, StepOrder::Start::AfterNextFrame};

// Pieces run in order once the window has drawn, each in a turn of the loop of its own: a
// timer due as a piece ends runs before the next piece, not after all of them. The pieces left
// for a window that goes are dropped, and none is counted as waiting then.
TEST(NextFrame, PiecesRunOneATurnInOrderAndAreDroppedWithTheirWindow) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "pieces", wxDefaultPosition, wxSize(300, 200));
  frame->Show();
  std::vector<std::string> ran;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ran.push_back("timer"); });
  RunInStepsOfTheirOwn(frame, {[&] {
                                    ran.push_back("1");
                                    timer.StartOnce(1);
                                    // The piece ends with the timer due.
                                    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
                                    while (std::chrono::steady_clock::now() < due) std::this_thread::yield();
                                  },
                                  [&] { ran.push_back("2"); }, [&] { ran.push_back("3"); }},
                       kPieces);
  EXPECT_EQ(StepsWaiting(StepOrder::Priority::WhenIdle), 3);
  EXPECT_TRUE(ran.empty()) << "ran before any event";
  ASSERT_TRUE(PumpUntil([] { return StepsWaiting(StepOrder::Priority::WhenIdle) == 0; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"1", "timer", "2", "3"}));

  int runs = 0;
  RunInStepsOfTheirOwn(frame, {[&] {
                                    ++runs;
                                    frame->Destroy();
                                  },
                                  [&] { ++runs; }, [&] { ++runs; }},
                       kPieces);
  ASSERT_TRUE(PumpUntil([] { return StepsWaiting(StepOrder::Priority::WhenIdle) == 0; }));
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(runs, 1);
}

// The works of one queue keep to their priority: a work queued before drawing runs before the
// idle pieces left, even those queued earlier.
TEST(NextFrame, WorksBeforeDrawingGoBeforeTheIdlePieces) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "queue", wxDefaultPosition, wxSize(300, 200));
  frame->Show();
  std::vector<std::string> ran;
  RunInStepsOfTheirOwn(frame, {[&] {
                                 ran.push_back("piece 1");
                                 RunInStepsOfTheirOwn(frame, {[&] { ran.push_back("before drawing"); }}, StepOrder{});
                               },
                               [&] { ran.push_back("piece 2"); }},
                       kPieces);
  ASSERT_TRUE(PumpUntil([] { return StepsWaiting(StepOrder::Priority::WhenIdle) == 0; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"piece 1", "before drawing", "piece 2"}));
  EXPECT_EQ(StepsWaiting(StepOrder::Priority::BeforeDrawing), 0);
  frame->Destroy();
}

// The pass of follow-ups: its stages in their fixed order whatever the order marked, each
// follower once however often marked; a follower marked in the pass for a stage to come runs
// in it, one marked for a stage that ran runs in the next pass; a follower that went does not
// run; input runs the waiting pass before itself.
TEST(FollowUps, OnePassRunsTheStagesInOrderEachFollowerOnceAndInputRunsItFirst) {
  std::vector<std::string> ran;
  std::size_t passesBefore = followups::PassesRun();
  FollowUp layout(FollowStage::Layout, [&] { ran.push_back("layout"); });
  FollowUp grid(FollowStage::Grid, [&] { ran.push_back("grid"); });
  FollowUp open(FollowStage::OpenViews, [&] {
    ran.push_back("open");
    grid.Mark();  // a stage to come: this pass
  });
  auto gone = std::make_unique<FollowUp>(FollowStage::ViewsFollow, [&] { ran.push_back("gone"); });
  FollowUp view(FollowStage::ViewsFollow, [&] {
    ran.push_back("view");
    open.Mark();
  });
  FollowUp close(FollowStage::CloseViews, [&] {
    ran.push_back("close");
    gone.reset();  // marked for a later stage of this pass, it leaves it
  });
  for (int i = 0; i < 3; ++i) {
    layout.Mark();
    view.Mark();
    gone->Mark();
  }
  close.Mark();
  EXPECT_TRUE(followups::PassWaiting());
  EXPECT_TRUE(ran.empty()) << "ran before any event";
  ASSERT_TRUE(PumpUntil([] { return !followups::PassWaiting(); }));
  EXPECT_EQ(ran, (std::vector<std::string>{"close", "view", "open", "grid", "layout"}));
  EXPECT_EQ(followups::PassesRun(), passesBefore + 1);

  // Marked in the pass for a stage that ran: the next pass.
  ran.clear();
  passesBefore = followups::PassesRun();
  FollowUp again(FollowStage::ViewsFollow, [&] { ran.push_back("view again"); });
  FollowUp late(FollowStage::Grid, [&] {
    ran.push_back("grid");
    again.Mark();
  });
  late.Mark();
  ASSERT_TRUE(PumpUntil([] { return !followups::PassWaiting(); }));
  EXPECT_EQ(ran, (std::vector<std::string>{"grid", "view again"}));
  EXPECT_EQ(followups::PassesRun(), passesBefore + 2);

  // Input: the pass that waits runs before the input's own handler, whatever the event.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "input", wxDefaultPosition, wxSize(300, 200));
  frame->Show();
  ran.clear();
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ran.push_back("command"); });
  frame->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ran.push_back("key"); });
  for (wxEventType type : std::vector<wxEventType>{wxEVT_MENU, wxEVT_KEY_DOWN}) {
    view.Mark();
    layout.Mark();
    if (type == wxEVT_MENU) {
      wxCommandEvent command(wxEVT_MENU, wxID_ANY);
      frame->GetEventHandler()->ProcessEvent(command);
    } else {
      wxKeyEvent key(wxEVT_KEY_DOWN);
      frame->GetEventHandler()->ProcessEvent(key);
    }
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"view", "open", "grid", "layout", "command", "view", "open", "grid",
                                           "layout", "key"}));
  EXPECT_FALSE(followups::PassWaiting());

  // Followed now by a caller that needs its result: it leaves the pass.
  ran.clear();
  layout.Mark();
  layout.FollowNow();
  EXPECT_FALSE(followups::PassWaiting());
  layout.Mark();
  layout.Unmark();
  EXPECT_FALSE(followups::PassWaiting());
  EXPECT_EQ(ran, (std::vector<std::string>{"layout"}));
  frame->Destroy();
}

namespace {

// Records the text of each message box and answers it with OK without showing it.
class RecordingBoxHook : public wxModalDialogHook {
 public:
  std::vector<std::string> texts;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (!box) return wxID_NONE;
    texts.push_back(box->GetMessage().utf8_string());
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

}  // namespace

TEST(MessageBoxService, APostedBoxLetsItsWorkerGoOnAndIsShownByTheUiThread) {
  RecordingBoxHook hook;
  hook.Register();
  std::atomic<bool> returned{false};
  // The UI thread handles no event until the worker has returned: a box that the worker
  // waited for would hold it for ever.
  std::thread worker([&] {
    DocPostMessageBox("CalcAvg错误:后台");
    returned = true;
  });
  const bool wentOn = WaitFor([&] { return returned.load(); });
  if (!wentOn) {
    // Let a worker that waits for its box go before it is joined.
    WaitFor([&] {
      wxTheApp->ProcessPendingEvents();
      return returned.load();
    });
  }
  worker.join();
  ASSERT_TRUE(wentOn);
  EXPECT_TRUE(hook.texts.empty());
  ASSERT_TRUE(WaitFor([&] {
    wxTheApp->ProcessPendingEvents();
    return !hook.texts.empty();
  }));
  EXPECT_EQ(hook.texts, std::vector<std::string>{"CalcAvg错误:后台"});
  hook.Unregister();
}
