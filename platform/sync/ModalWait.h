#pragma once
// The modal-wait pattern: a long job runs on a worker thread while the calling (UI) thread
// shows a modal progress display that the job reports to, and the call returns once the job
// has finished. The application shell installs a host that shows its progress dialog; without
// one the job runs on a worker thread that the caller joins, with no display.
#include <functional>
#include <string>
#include <vector>

#include "platform/sync/ProgressSink.h"

namespace tarvex::sync {

using ModalWaitJob = std::function<void(ProgressSink&)>;

class ModalWaitHost {
public:
  virtual ~ModalWaitHost() = default;
  // Starts job on a worker thread with a sink of a modal progress display whose caption is
  // caption, keeps the display up until the job has returned, calls the sink's Done, and
  // returns after the worker has ended. Called on the thread that owns the display.
  virtual void Run(const std::string& caption, const ModalWaitJob& job) = 0;
};

// Installs the process-wide host (nullptr restores the default: a joined worker, no display).
// Returns the previous one.
ModalWaitHost* SetModalWaitHost(ModalWaitHost* host);
ModalWaitHost* GetModalWaitHost();

// Runs job by the modal-wait pattern through the installed host and returns when it has
// finished. An exception thrown by the job is carried over and rethrown here.
//
// Called from inside another modal-wait job, the job runs at once on the current worker and
// reports to the running job's display (one progress display, not a nested one): its caption
// is shown while it runs and the outer caption is put back when it returns; its percent is
// shown within the outer job's range for nested work (see NestedProgressRange), never below
// what the display already shows. Without a declared range the display holds its percent.
void RunModalWait(const std::string& caption, const ModalWaitJob& job);

// Inside a modal-wait job: the jobs that RunModalWait starts on this thread while this object
// lives report their 0..100 within from..to of the running job's own percent. A nested job
// starts at the running job's current percent when that is higher than from. Outside a job it
// does nothing. Not to be shared between threads.
class NestedProgressRange {
public:
  NestedProgressRange(int from, int to);
  ~NestedProgressRange();
  NestedProgressRange(const NestedProgressRange&) = delete;
  NestedProgressRange& operator=(const NestedProgressRange&) = delete;

private:
  int m_previousFrom;
  int m_previousTo;
};

// True on the worker thread of a running modal-wait job (code that reports to the user
// interface directly, such as a status-bar text, leaves that to the job's caller then).
bool IsInModalWaitJob();

// A host for tests: runs each job on a worker thread that it joins and keeps what every run's
// sink was told.
class RecordingModalWaitHost : public ModalWaitHost {
public:
  struct RunRecord {
    std::string caption;
    std::vector<int> percents;
    std::vector<std::string> captions;
    int doneCount = 0;
  };
  void Run(const std::string& caption, const ModalWaitJob& job) override;
  std::vector<RunRecord> Runs() const;
  void Clear();

private:
  mutable std::mutex m_mutex;
  std::vector<RunRecord> m_runs;
};

// Installs a host for the lifetime of the object and restores the previous one after.
class ScopedModalWaitHost {
public:
  explicit ScopedModalWaitHost(ModalWaitHost* host) : m_previous(SetModalWaitHost(host)) {}
  ~ScopedModalWaitHost() { SetModalWaitHost(m_previous); }
  ScopedModalWaitHost(const ScopedModalWaitHost&) = delete;
  ScopedModalWaitHost& operator=(const ScopedModalWaitHost&) = delete;

private:
  ModalWaitHost* m_previous;
};

}  // namespace tarvex::sync
