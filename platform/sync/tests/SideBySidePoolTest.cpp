#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/SideBySidePool.h"
#include "platform/testing/StateWait.h"

using tarvex::sync::SideBySidePool;

namespace {

// The threads of this process.
std::size_t ProcessThreads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A gate that jobs wait at until the test opens it.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  int Waiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_waiting = 0;
  bool m_open = false;
};

}  // namespace

TEST(SideBySidePool, RunDoesEveryTaskOnceAndReturnsWhenAllEnded) {
  struct Case {
    unsigned threads;
    std::size_t count;
  };
  for (const Case c : {Case{1, 0}, Case{1, 1}, Case{1, 2}, Case{3, 2}, Case{3, 100}, Case{7, 1000}}) {
    SCOPED_TRACE("threads " + std::to_string(c.threads) + ", tasks " + std::to_string(c.count));
    SideBySidePool pool(c.threads);
    std::vector<std::atomic<int>> runs(c.count);
    std::vector<std::size_t> results(c.count, 0);
    pool.Run(c.count, [&](std::size_t k) {
      ++runs[k];
      results[k] = k * k;
    });
    for (std::size_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(runs[k].load(), 1) << "task " << k;
      EXPECT_EQ(results[k], k * k) << "task " << k;
    }
    // The same pool serves a second run.
    std::atomic<std::size_t> second{0};
    pool.Run(c.count, [&](std::size_t) { ++second; });
    EXPECT_EQ(second.load(), c.count);
  }
}

TEST(SideBySidePool, RunThrowsTheFirstTasksExceptionAfterEveryTaskEnded) {
  SideBySidePool pool(3);
  std::atomic<int> ended{0};
  try {
    pool.Run(50, [&](std::size_t k) {
      ++ended;
      if (k == 7 || k == 31) throw std::runtime_error("task " + std::to_string(k));
    });
    FAIL() << "no exception reached the caller";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task 7");
  }
  EXPECT_EQ(ended.load(), 50);
}

TEST(SideBySidePool, SubmittedJobsGiveTheirResultsAndExceptionsThroughTheirFutures) {
  SideBySidePool pool(2);
  std::vector<std::future<int>> results;
  for (int i = 0; i < 20; ++i) results.push_back(pool.Submit([i] { return i * 3; }));
  std::future<void> failing = pool.Submit([] { throw std::logic_error("bad piece"); });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * 3);
  EXPECT_THROW(failing.get(), std::logic_error);
}

TEST(SideBySidePool, OneThreadStartsJobsInTheOrderHandedIn) {
  SideBySidePool pool(1);
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::future<void>> done;
  for (int i = 0; i < 30; ++i)
    done.push_back(pool.Submit([&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(i);
    }));
  for (auto& f : done) f.get();
  ASSERT_EQ(order.size(), 30u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(SideBySidePool, ThreadsStartedAheadOfUseOrEndedWhileStillBeingMadeLeaveNoneBehind) {
  const std::size_t before = ProcessThreads();
  {
    // Started ahead: every thread is there before any work comes, and goes with the owner.
    SideBySidePool pool(5);
    pool.StartThreads();
    EXPECT_EQ(pool.StartedThreads(), 5u);
    EXPECT_EQ(ProcessThreads(), before + 5);
    pool.StartThreads();  // once only
    EXPECT_EQ(ProcessThreads(), before + 5);
  }
  // A joined thread leaves the process's task list a moment after its join returns.
  EXPECT_TRUE(WaitFor([&] { return ProcessThreads() == before; })) << ProcessThreads() << " threads, " << before << " before";
  // An owner that ends at once after its first use, while its threads may still be being
  // made: the work handed in has run, and no thread is left.
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> ran{0};
    {
      SideBySidePool pool(6);
      pool.Submit([&] { ++ran; });
      pool.Run(3, [&](std::size_t) { ++ran; });
    }
    ASSERT_EQ(ran.load(), 4) << "round " << round;
  }
  // A joined thread leaves the process's task list a moment after its join returns.
  EXPECT_TRUE(WaitFor([&] { return ProcessThreads() == before; })) << ProcessThreads() << " threads, " << before << " before";
}

TEST(SideBySidePool, ThreadsStartAtFirstUseAndEndWithTheOwner) {
  const std::size_t before = ProcessThreads();
  std::atomic<int> ended{0};
  Gate gate;
  {
    SideBySidePool pool(4);
    EXPECT_EQ(pool.StartedThreads(), 0u);
    EXPECT_EQ(ProcessThreads(), before);
    // Four jobs hold the four threads; eight more wait in the queue when the owner ends.
    for (int i = 0; i < 12; ++i)
      pool.Submit([&] {
        gate.Pass();
        ++ended;
      });
    EXPECT_EQ(pool.StartedThreads(), 4u);
    ASSERT_TRUE(WaitFor([&] { return gate.Waiting() == 4; }));
    EXPECT_EQ(ProcessThreads(), before + 4);
    gate.Open();
  }
  // Every job handed in has run, and no thread of the pool is left.
  EXPECT_EQ(ended.load(), 12);
  // A joined thread leaves the process's task list a moment after its join returns.
  EXPECT_TRUE(WaitFor([&] { return ProcessThreads() == before; })) << ProcessThreads() << " threads, " << before << " before";
}

TEST(SideBySidePool, ARunInsideATaskOfTheSamePoolIsNotHeldUp) {
  SideBySidePool pool(1);
  std::atomic<int> inner{0};
  pool.Run(4, [&](std::size_t) { pool.Run(10, [&](std::size_t) { ++inner; }); });
  EXPECT_EQ(inner.load(), 40);
  // And a Run from a submitted job while the only thread runs it.
  pool.Submit([&] { pool.Run(5, [&](std::size_t) { ++inner; }); }).get();
  EXPECT_EQ(inner.load(), 45);
}

// Every job woken for is run once, however the wakes and the callers interleave: runs from two
// callers at once, jobs submitted between them, and a pool ended with jobs still queued.
TEST(SideBySidePool, ManyCallersRunsAndJobsLoseNoWakeAndTheEndRunsWhatIsQueued) {
  std::atomic<long> done{0};
  {
    SideBySidePool pool(3);
    auto caller = [&](int seed) {
      for (int r = 0; r < 400; ++r) {
        std::vector<std::atomic<int>> ran(std::size_t(1 + (r + seed) % 9));
        pool.Run(ran.size(), [&](std::size_t k) { ++ran[k]; });
        for (const auto& once : ran) ASSERT_EQ(once.load(), 1);
        pool.Submit([&] { ++done; });
      }
    };
    std::thread other(caller, 5);
    caller(0);
    other.join();
    for (int j = 0; j < 200; ++j) pool.Submit([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 1000);
}
