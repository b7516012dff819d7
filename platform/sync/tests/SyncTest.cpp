/*
 * Pins down how a manual-reset event, a percent reporter and modal-wait jobs behave towards their
 * callers. The modal-wait tests put a host in place for the length of a scope and run jobs that
 * report through the sink they are given. Where the display matters, the recording host's runs are
 * read back after RunModalWait returns and compared as whole sequences, so a repeated or missing
 * report fails as surely as a wrong one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/sync/ManualResetEvent.h"
#include "platform/sync/ModalWait.h"
#include "platform/sync/ProgressSink.h"

using namespace tarvex::sync;
using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSetUntilResetAndReleasesAllWaiters) {
  ManualResetEvent ev;
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.WaitFor(10ms));

  std::atomic<int> released{0};
  std::thread a([&] { ev.Wait(); ++released; });
  std::thread b([&] { ev.Wait(); ++released; });
  // The pause gives both threads time to reach Wait. A thread that starts late cannot fail the
  // check below, since the event is still unset.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(released.load(), 0);
  ev.Set();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  // Still set: later waits return at once.
  EXPECT_TRUE(ev.WaitFor(0ms));
  EXPECT_TRUE(ev.IsSet());
  ev.Reset();
  EXPECT_FALSE(ev.IsSet());
  EXPECT_FALSE(ev.WaitFor(5ms));
}

TEST(PercentReporter, ReportsOnlyWhenThePercentGrows) {
  RecordingProgressSink sink;
  PercentReporter r(sink, 1000);
  // Of 1000, the counts 0, 5 and 9 all give 0 percent, and 10 and 11 both give 1, so seven updates
  // leave four reports.
  for (long long done : {0, 5, 9, 10, 11, 999, 1000}) r.Update(done);
  EXPECT_EQ(sink.Percents(), (std::vector<int>{0, 1, 99, 100}));
}

TEST(ModalWait, RunsOnAWorkerAndRecordsTheSink) {
  RecordingModalWaitHost host;
  // Declared after host, so it is destroyed before the recorder it points to.
  ScopedModalWaitHost scope(&host);
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id worker;
  RunModalWait("copy", [&](ProgressSink& sink) {
    worker = std::this_thread::get_id();
    sink.SetPercent(50);
    sink.SetCaption("next");
  });
  // Reading worker without a lock relies on RunModalWait returning only after the job has ended.
  EXPECT_NE(worker, caller);
  auto runs = host.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].caption, "copy");
  EXPECT_EQ(runs[0].percents, std::vector<int>{50});
  EXPECT_EQ(runs[0].captions, std::vector<std::string>{"next"});
  EXPECT_EQ(runs[0].doneCount, 1);
}

TEST(ModalWait, RethrowsTheJobsException) {
  RecordingModalWaitHost host;
  ScopedModalWaitHost scope(&host);
  EXPECT_THROW(RunModalWait("x", [](ProgressSink&) { throw std::runtime_error("boom"); }),
               std::runtime_error);
}

// A job run inside another shares its display: it neither restarts the outer percent nor
// leaves its caption behind.
TEST(ModalWait, NestedJobsReportInsideTheOuterRangeAndRestoreTheCaption) {
  RecordingModalWaitHost host;
  ScopedModalWaitHost scope(&host);
  bool nestedInsideNested = false;
  RunModalWait("outer", [&](ProgressSink& sink) {
    sink.SetPercent(10);
    // Without a declared range the display holds its percent; the caption still changes.
    RunModalWait("inner", [](ProgressSink& inner) {
      for (int p : {0, 20, 100}) inner.SetPercent(p);
    });
    sink.SetPercent(20);
    {
      NestedProgressRange range(20, 60);
      RunModalWait("copy", [&](ProgressSink& inner) {
        // In 20..60 these map to 20, 30, 40, 40 and 24. Only 30 and 40 are recorded: the display
        // already shows 20, and it neither repeats a percent nor goes back.
        for (int p : {0, 25, 50, 50, 10}) inner.SetPercent(p);
        {
          // Two deep: 50..100 of copy's own percent, which is 40..60 of the outer one.
          NestedProgressRange deeper(50, 100);
          RunModalWait("deep", [&](ProgressSink& deep) {
            nestedInsideNested = IsInModalWaitJob();
            deep.SetPercent(0);
            // Halfway through 40..60 gives 50; the 0 before it gave 40, already shown.
            deep.SetPercent(50);
            deep.SetCaption("deep 2");
            EXPECT_FALSE(deep.IsClosed());
          });
        }
        inner.SetPercent(100);
      });
    }
    sink.SetPercent(70);
    // With no range the 50 is dropped, and a caption equal to the outer one adds no entry.
    RunModalWait("outer", [](ProgressSink& same) { same.SetPercent(50); });
  });
  EXPECT_TRUE(nestedInsideNested);
  auto runs = host.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].percents, (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
  EXPECT_EQ(runs[0].captions,
            (std::vector<std::string>{"inner", "outer", "copy", "deep", "deep 2", "copy", "outer"}));
  EXPECT_EQ(runs[0].doneCount, 1);

  // The caption comes back also when the nested job throws.
  host.Clear();
  RunModalWait("outer", [](ProgressSink&) {
    // Caught inside the outer job, which therefore ends normally.
    EXPECT_THROW(RunModalWait("inner", [](ProgressSink&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
  });
  EXPECT_EQ(host.Runs()[0].captions, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_FALSE(IsInModalWaitJob());
}

TEST(ModalWait, WithoutAHostTheJobStillRuns) {
  ScopedModalWaitHost scope(nullptr);
  bool ran = false;
  RunModalWait("x", [&](ProgressSink& sink) {
    sink.SetPercent(100);
    ran = true;
  });
  EXPECT_TRUE(ran);
}
