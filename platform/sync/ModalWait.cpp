#include "platform/sync/ModalWait.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvex::sync {

namespace {

std::atomic<ModalWaitHost*> g_host{nullptr};

// The sink handed to a modal-wait job. The outermost job's reports go to the display as they
// are. A nested job's go to the job that started it: its percent mapped into lo..hi of that
// job's percent and only when it grows, its captions as that job's.
class JobSink final : public ProgressSink {
public:
  JobSink(ProgressSink& display, std::string caption)
      : m_display(&display), m_caption(std::move(caption)) {}
  JobSink(JobSink& parent, int lo, int hi, std::string caption)
      : m_parent(&parent), m_lo(lo), m_hi(hi), m_shown(lo), m_caption(std::move(caption)) {}

  void SetPercent(int percent) override {
    percent = std::clamp(percent, 0, 100);
    if (m_parent == nullptr) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_percent = percent;
      }
      m_display->SetPercent(percent);
      return;
    }
    const int mapped = m_lo + (m_hi - m_lo) * percent / 100;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_percent = percent;
      if (mapped <= m_shown) return;
      m_shown = mapped;
    }
    m_parent->SetPercent(mapped);
  }

  void SetCaption(const std::string& caption) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_caption = caption;
    }
    if (m_parent != nullptr) {
      m_parent->SetCaption(caption);
    } else {
      m_display->SetCaption(caption);
    }
  }

  // The display closes when the outermost job ends, not when a nested one does.
  void Done() override {
    if (m_parent == nullptr) m_display->Done();
  }

  bool IsClosed() const override {
    return m_parent != nullptr ? m_parent->IsClosed() : m_display->IsClosed();
  }

  int Percent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_percent;
  }
  std::string Caption() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_caption;
  }

  // The range declared for nested jobs (NestedProgressRange); -1 when none. Job thread only.
  int nestFrom = -1;
  int nestTo = -1;

private:
  ProgressSink* m_display = nullptr;
  JobSink* m_parent = nullptr;
  int m_lo = 0;
  int m_hi = 100;
  mutable std::mutex m_mutex;
  int m_percent = 0;   // the job's own percent
  int m_shown = 0;     // nested: the highest percent passed to the parent
  std::string m_caption;
};

// The sink of the modal-wait job that runs on this thread, if any.
thread_local JobSink* t_current = nullptr;

void RunJoined(ProgressSink& sink, const ModalWaitJob& job) {
  std::thread worker([&] { job(sink); });
  worker.join();
  sink.Done();
}

// Runs job inside the job whose sink is outer, on this thread.
void RunNested(JobSink& outer, const std::string& caption, const ModalWaitJob& job) {
  int lo = outer.Percent();
  int hi = lo;
  if (outer.nestTo >= 0) {
    lo = std::max(lo, outer.nestFrom);
    hi = std::max(lo, outer.nestTo);
  }
  const std::string outerCaption = outer.Caption();
  JobSink inner(outer, lo, hi, caption);
  if (caption != outerCaption) outer.SetCaption(caption);
  t_current = &inner;
  struct Restore {
    JobSink& outer;
    JobSink& inner;
    const std::string& caption;
    ~Restore() {
      t_current = &outer;
      if (inner.Caption() != caption) outer.SetCaption(caption);
    }
  } restore{outer, inner, outerCaption};
  job(inner);
}

}  // namespace

ModalWaitHost* SetModalWaitHost(ModalWaitHost* host) { return g_host.exchange(host); }

ModalWaitHost* GetModalWaitHost() { return g_host.load(); }

bool IsInModalWaitJob() { return t_current != nullptr; }

NestedProgressRange::NestedProgressRange(int from, int to) : m_previousFrom(-1), m_previousTo(-1) {
  if (JobSink* job = t_current) {
    m_previousFrom = job->nestFrom;
    m_previousTo = job->nestTo;
    from = std::clamp(from, 0, 100);
    job->nestFrom = from;
    job->nestTo = std::clamp(to, from, 100);
  }
}

NestedProgressRange::~NestedProgressRange() {
  if (JobSink* job = t_current) {
    job->nestFrom = m_previousFrom;
    job->nestTo = m_previousTo;
  }
}

void RunModalWait(const std::string& caption, const ModalWaitJob& job) {
  if (JobSink* outer = t_current) {
    RunNested(*outer, caption, job);
    return;
  }

  std::exception_ptr failure;
  ModalWaitJob wrapped = [&](ProgressSink& display) {
    JobSink sink(display, caption);
    t_current = &sink;
    try {
      job(sink);
    } catch (...) {
      failure = std::current_exception();
    }
    t_current = nullptr;
  };

  if (ModalWaitHost* host = g_host.load()) {
    host->Run(caption, wrapped);
  } else {
    NullProgressSink sink;
    RunJoined(sink, wrapped);
  }
  if (failure) std::rethrow_exception(failure);
}

void RecordingModalWaitHost::Run(const std::string& caption, const ModalWaitJob& job) {
  RecordingProgressSink sink;
  RunJoined(sink, job);
  RunRecord record;
  record.caption = caption;
  record.percents = sink.Percents();
  record.captions = sink.Captions();
  record.doneCount = sink.DoneCount();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_runs.push_back(std::move(record));
}

std::vector<RecordingModalWaitHost::RunRecord> RecordingModalWaitHost::Runs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runs;
}

void RecordingModalWaitHost::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_runs.clear();
}

}  // namespace tarvex::sync
