#pragma once
// The one way the program runs work side by side: a pool of threads owned by whoever starts
// the work (a reader, a view, an analysis), made and joined with its owner. There is no
// process-wide pool: each owner keeps its own, so its work never waits behind another's and
// ends when the owner does. (The views' redraw steps, which all run on the UI thread one at a
// time, share one owned by the application.)
//
// Two ways in:
//   Submit(job)        queues one job and returns its future; jobs start in the order handed
//                      in, and the future carries the job's result or exception.
//   Run(count, task)   task(0) .. task(count - 1) on the pool's threads and the caller's, and
//                      returns when all have ended; the exception of the lowest k is thrown
//                      again here. A Run inside a task of the same pool (or while another
//                      thread's Run is on) is not held up: the caller does the rest itself.
// The threads are started at the first use (an owner that never has work has none), or by
// StartThreads ahead of it. The caller makes the first thread only, and that thread makes the
// others: a caller on the UI thread pays for one thread's start, not for all of them. A thread
// that cannot be made leaves fewer, and with none at all the work runs on the caller's thread.
// Destruction runs every queued job to its end and joins every thread; an owner that wants
// its work to stop early tells the work itself (a flag its jobs look at) before that.
// Waking a thread never waits for it: the threads wait on a counting semaphore (one permit a
// job queued), whose post only counts and wakes. A condition variable's notify can wait for
// earlier waiters that were woken and not yet run, and on a busy machine that held a caller on
// the UI thread for most of a second.
#include <semaphore.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvex::sync {

// A counting semaphore whose Release never blocks: it adds and wakes a waiter, whichever
// state the waiters are in.
class Permits {
public:
  explicit Permits(unsigned initial = 0);
  ~Permits();
  Permits(const Permits&) = delete;
  Permits& operator=(const Permits&) = delete;
  void Release(std::size_t count = 1);
  void Acquire();

private:
  sem_t m_sem;
};

class SideBySidePool {
public:
  // threads: how many threads the pool may start (at least one); they run at the process's
  // own priority.
  explicit SideBySidePool(unsigned threads);
  ~SideBySidePool();
  SideBySidePool(const SideBySidePool&) = delete;
  SideBySidePool& operator=(const SideBySidePool&) = delete;

  // One less than the machine's processors, from 1 to 7: with the caller's thread, a Run
  // keeps up to eight cores busy.
  static unsigned HelperThreads();

  template <class F>
  auto Submit(F&& job) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    std::future<R> done = task->get_future();
    Queue([task] { (*task)(); });
    return done;
  }

  void Run(std::size_t count, const std::function<void(std::size_t)>& task);

  // Starts the threads now, as the first use would (nothing when they are started already).
  void StartThreads();

  // The threads started so far (0 before the first use); waits for the starts under way.
  unsigned StartedThreads() const;

private:
  struct Batch;
  // Queues job for a thread; runs it here when the pool has no thread.
  void Queue(std::function<void()> job);
  bool Started();  // m_mutex held
  // The first thread: makes the others, then works as they do.
  void MakeOthersAndWork();
  void Work();
  static void Help(Batch& batch);

  const unsigned m_wanted;
  mutable std::mutex m_mutex;
  Permits m_ready;  // a permit for each job queued, and for each thread at the end
  std::deque<std::function<void()>> m_jobs;
  bool m_quit = false;
  bool m_tried = false;
  bool m_making = false;  // the first thread is making the others
  mutable std::condition_variable m_made;
  std::thread m_first;
  std::vector<std::thread> m_threads;  // the others, made by the first
};

}  // namespace tarvex::sync
