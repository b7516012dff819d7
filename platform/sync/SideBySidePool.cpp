#include "platform/sync/SideBySidePool.h"


#include <cerrno>

#include <algorithm>
#include <atomic>
#include <exception>

namespace tarvex::sync {

// One Run's tasks: whoever takes part (the caller and the pool's threads) takes the next k
// until none is left; the caller waits until every k taken has ended. A thread that comes to
// the batch after the last k was taken touches nothing of the task.
struct SideBySidePool::Batch {
  Batch(const std::function<void(std::size_t)>& t, std::size_t n) : task(&t), count(n), remaining(n), failures(n) {}
  const std::function<void(std::size_t)>* task;
  const std::size_t count;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> remaining;
  Permits done;  // released by whoever ends the last task
  std::vector<std::exception_ptr> failures;
};

Permits::Permits(unsigned initial) { ::sem_init(&m_sem, 0, initial); }

Permits::~Permits() { ::sem_destroy(&m_sem); }

void Permits::Release(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) ::sem_post(&m_sem);
}

void Permits::Acquire() {
  while (::sem_wait(&m_sem) != 0 && errno == EINTR) {
  }
}

SideBySidePool::SideBySidePool(unsigned threads) : m_wanted(std::max(threads, 1u)) {}

SideBySidePool::~SideBySidePool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  // A permit for each thread, made or being made: each ends once the queue is empty.
  m_ready.Release(m_wanted);
  // The first thread makes the others before it works: once it has ended, they are all made.
  if (m_first.joinable()) m_first.join();
  for (std::thread& t : m_threads) t.join();
}

unsigned SideBySidePool::HelperThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1;
}

void SideBySidePool::StartThreads() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Started();
}

unsigned SideBySidePool::StartedThreads() const {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_made.wait(lock, [this] { return !m_making; });
  return static_cast<unsigned>(m_threads.size()) + (m_first.joinable() ? 1u : 0u);
}

bool SideBySidePool::Started() {
  if (!m_tried) {
    m_tried = true;
    try {
      m_making = m_wanted > 1;
      m_first = std::thread([this] { MakeOthersAndWork(); });
    } catch (...) {
      // No thread at all: the caller does the work.
      m_making = false;
    }
  }
  return m_first.joinable();
}

void SideBySidePool::MakeOthersAndWork() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
      m_threads.reserve(m_wanted - 1);
      for (unsigned i = 1; i < m_wanted && !m_quit; ++i) m_threads.emplace_back([this] { Work(); });
    } catch (...) {
      // Fewer threads than asked for: the ones made share the work.
    }
    m_making = false;
  }
  m_made.notify_all();
  Work();
}

void SideBySidePool::Queue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Started()) {
      m_jobs.push_back(std::move(job));
      job = nullptr;
    }
  }
  if (job) {
    job();
    return;
  }
  m_ready.Release();
}

void SideBySidePool::Help(Batch& batch) {
  for (std::size_t k = batch.next.fetch_add(1); k < batch.count; k = batch.next.fetch_add(1)) {
    try {
      (*batch.task)(k);
    } catch (...) {
      batch.failures[k] = std::current_exception();
    }
    if (batch.remaining.fetch_sub(1) == 1) batch.done.Release();
  }
}

void SideBySidePool::Run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  auto batch = std::make_shared<Batch>(task, count);
  if (count > 1) {
    std::size_t queued = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (Started()) {
        // The threads being made count: a helper job that finds the tasks taken does nothing.
        queued = std::min<std::size_t>(count - 1, m_wanted);
        for (std::size_t i = 0; i < queued; ++i) m_jobs.push_back([batch] { Help(*batch); });
      }
    }
    if (queued > 0) m_ready.Release(queued);
  }
  Help(*batch);
  // The tasks the pool's threads took: they end without the caller (the release comes once).
  batch->done.Acquire();
  for (const std::exception_ptr& e : batch->failures)
    if (e) std::rethrow_exception(e);
}

void SideBySidePool::Work() {
  for (;;) {
    m_ready.Acquire();
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Every job has a permit of its own, so a permit with no job left is the end's.
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

}  // namespace tarvex::sync
