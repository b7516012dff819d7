#pragma once
// Draws waterfall pictures on a thread of its own, so that the window that shows them stays
// responsive while a long recording's rows are drawn. Only the newest job counts: a job handed
// over while another is being drawn cancels that one (it gives up at its next look), and jobs
// waiting to be drawn replace each other. No toolkit: the finished picture goes to a callback
// on the worker thread, which hands it to the window's thread (a posted message).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/canvas/Canvas.h"
#include "resultviews/SpectrumPicture.h"

namespace spectrum {

class WaterfallWorker {
public:
  // Called on the worker thread with each picture drawn to the end and its job's generation.
  using Done = std::function<void(std::uint64_t generation, tarvex::canvas::Canvas picture)>;

  explicit WaterfallWorker(Done done);
  // Cancels the job being drawn and waits for the thread (a cancelled job ends within a few
  // hundred rows).
  ~WaterfallWorker();
  WaterfallWorker(const WaterfallWorker&) = delete;
  WaterfallWorker& operator=(const WaterfallWorker&) = delete;

  // Draws job next, in place of whatever is being drawn or waits to be.
  void Draw(WaterfallJob job);
  // Drops the waiting job and cancels the one being drawn.
  void Cancel();
  // The generation of the job being drawn or waiting, 0 when there is none.
  std::uint64_t Pending() const;

private:
  void Run();

  Done m_done;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::optional<WaterfallJob> m_next;
  std::uint64_t m_drawing = 0;  // generation of the job being drawn
  std::atomic<bool> m_cancel{false};
  bool m_stop = false;
  std::thread m_thread;  // started with the first job
};

}  // namespace spectrum
