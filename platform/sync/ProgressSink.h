#pragma once
// What a long job reports while it runs: the whole percent done, a new caption, and that it
// has finished. A sink is called from the worker thread; implementations must be thread-safe
// (the application shell's sink queues the reports to its modal progress dialog).
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex::sync {

class ProgressSink {
public:
  virtual ~ProgressSink() = default;

  // The whole percent done, 0..100.
  virtual void SetPercent(int percent) = 0;
  // A new caption for the progress display.
  virtual void SetCaption(const std::string& caption) = 0;
  // The job has finished: the display closes. Called once, after the job's last report.
  virtual void Done() = 0;
  // True once the user has closed the progress display; jobs that can stop early test it
  // between blocks of work.
  virtual bool IsClosed() const { return false; }
};

// Reports the whole percent of done / total to a sink, but only when it has grown since the
// last report (a helper for jobs that report after every block).
class PercentReporter {
public:
  PercentReporter(ProgressSink& sink, long long total) : m_sink(sink), m_total(total) {}
  // Reports floor(done / total * 100) when it is higher than the last report.
  void Update(long long done);

private:
  ProgressSink& m_sink;
  long long m_total;
  int m_last = -1;
};

// A sink that ignores every report (used where no progress display exists).
class NullProgressSink : public ProgressSink {
public:
  void SetPercent(int) override {}
  void SetCaption(const std::string&) override {}
  void Done() override {}
};

// A sink that records what it is told, for tests. Thread-safe.
class RecordingProgressSink : public ProgressSink {
public:
  void SetPercent(int percent) override;
  void SetCaption(const std::string& caption) override;
  void Done() override;
  bool IsClosed() const override { return m_closed.load(); }

  // Makes IsClosed report true, as if the user had closed the display.
  void Close() { m_closed = true; }

  std::vector<int> Percents() const;
  std::vector<std::string> Captions() const;
  int DoneCount() const;

private:
  mutable std::mutex m_mutex;
  std::vector<int> m_percents;
  std::vector<std::string> m_captions;
  int m_done = 0;
  std::atomic<bool> m_closed{false};
};

}  // namespace tarvex::sync
