#include "platform/sync/ModalWait.h"

#include <atomic>
#include <exception>
#include <thread>

namespace tarvex::sync {

namespace {

std::atomic<ModalWaitHost*> g_host{nullptr};

// The sink of the modal-wait job that runs on this thread, if any.
thread_local ProgressSink* t_currentSink = nullptr;

void RunJoined(ProgressSink& sink, const ModalWaitJob& job) {
  std::thread worker([&] { job(sink); });
  worker.join();
  sink.Done();
}

}  // namespace

ModalWaitHost* SetModalWaitHost(ModalWaitHost* host) { return g_host.exchange(host); }

ModalWaitHost* GetModalWaitHost() { return g_host.load(); }

bool IsInModalWaitJob() { return t_currentSink != nullptr; }

void RunModalWait(const std::string& caption, const ModalWaitJob& job) {
  if (t_currentSink != nullptr) {
    ProgressSink& outer = *t_currentSink;
    outer.SetCaption(caption);
    job(outer);
    return;
  }

  std::exception_ptr failure;
  ModalWaitJob wrapped = [&](ProgressSink& sink) {
    t_currentSink = &sink;
    try {
      job(sink);
    } catch (...) {
      failure = std::current_exception();
    }
    t_currentSink = nullptr;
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
