/*
 * Carries numbered messages with two parameters to wx event handlers, either sent, so that the
 * caller waits for a result, or posted, so that it goes on at once. A send on the UI thread runs
 * the handler directly; one from a worker is queued on the application object while the worker
 * blocks. Targets are named by pointer or by a handle kept in a mutex-guarded table, and a queued
 * message looks its handle up only when it is delivered. Blocked workers are counted, so that a UI
 * thread waiting without events can stop and return to the loop that serves them.
 */
#include "platform/gui/AppMessage.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <condition_variable>
#include <mutex>
#include <unordered_map>

wxDEFINE_EVENT(EVT_APP_MESSAGE, AppMessageEvent);

AppMessageEvent::AppMessageEvent(unsigned message, AppWParam wParam, AppLParam lParam,
                                 std::shared_ptr<void> payload)
    : wxEvent(0, EVT_APP_MESSAGE),
      m_message(message),
      m_wParam(wParam),
      m_lParam(lParam),
      m_payload(std::move(payload)) {}

namespace {

std::mutex g_targetsMutex;
std::unordered_map<AppHandle, wxEvtHandler*> g_targets;
// Starts at 1 because 0 stands for no target.
AppHandle g_nextHandle = 1;

// A send from a worker: the worker waits on it, the UI thread completes it. If the queued call
// is dropped without running (the application ends first), its destructor still completes it,
// so a worker never waits for a UI thread that will not answer.
struct PendingSend {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  AppResult result = 0;

  void Complete(AppResult r) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The first completion wins: after a normal run the SendCompletion destructor calls
      // Complete(0), which must not replace the real result.
      if (done) return;
      done = true;
      result = r;
    }
    cv.notify_all();
  }
};

struct SendCompletion {
  std::shared_ptr<PendingSend> pending;
  ~SendCompletion() { pending->Complete(0); }
};

AppResult Deliver(wxEvtHandler* target, unsigned message, AppWParam wParam, AppLParam lParam,
                  std::shared_ptr<void> payload = {}) {
  if (!target) return 0;
  AppMessageEvent event(message, wParam, lParam, std::move(payload));
  target->ProcessEvent(event);
  return event.GetResult();
}

// The UI thread's wait without events (WaitWithoutEvents), and the workers that wait for the
// UI thread meanwhile.
std::mutex g_eventlessMutex;
std::condition_variable g_eventlessWake;
int g_workersWaiting = 0;

struct WorkerWaiting {
  WorkerWaiting() {
    {
      std::lock_guard<std::mutex> lock(g_eventlessMutex);
      // Changed under the mutex that WaitWithoutEvents holds while testing it, so the wake cannot
      // fall between its test and its sleep.
      ++g_workersWaiting;
    }
    g_eventlessWake.notify_all();
  }
  ~WorkerWaiting() {
    std::lock_guard<std::mutex> lock(g_eventlessMutex);
    --g_workersWaiting;
  }
  WorkerWaiting(const WorkerWaiting&) = delete;
  WorkerWaiting& operator=(const WorkerWaiting&) = delete;
};

// Runs deliver on the UI thread and waits for its result.
AppResult SendFromWorker(std::function<AppResult()> deliver) {
  if (!wxTheApp) return 0;
  auto completion = std::make_shared<SendCompletion>();
  completion->pending = std::make_shared<PendingSend>();
  // The worker's own reference keeps the mutex and condition variable alive once the queued call
  // is destroyed.
  std::shared_ptr<PendingSend> pending = completion->pending;
  wxTheApp->CallAfter([completion, deliver] { completion->pending->Complete(deliver()); });
  completion.reset();  // the queued call now holds the only reference
  // Counted only after CallAfter, so a UI thread woken by the count already has the call in its
  // queue.
  WorkerWaiting waiting;
  std::unique_lock<std::mutex> lock(pending->mutex);
  pending->cv.wait(lock, [&] { return pending->done; });
  return pending->result;
}

}  // namespace

void BindAppMessageEvent(wxEvtHandler* target, unsigned message, AppMessageEventHandler handler) {
  target->Bind(EVT_APP_MESSAGE, [message, handler](AppMessageEvent& event) {
    if (event.GetMessage() != message) {
      // Bindings for different messages share one event type; Skip passes the event on to the
      // target's other handlers.
      event.Skip();
      return;
    }
    event.SetResult(handler(event));
  });
}

void BindAppMessage(wxEvtHandler* target, unsigned message, AppMessageHandler handler) {
  BindAppMessageEvent(target, message, [handler](AppMessageEvent& event) {
    return handler(event.GetWParam(), event.GetLParam());
  });
}

bool IsUiThread() { return wxIsMainThread(); }

AppResult SendAppMessage(wxEvtHandler* target, unsigned message, AppWParam wParam,
                         AppLParam lParam) {
  if (!target) return 0;
  if (IsUiThread()) return Deliver(target, message, wParam, lParam);
  return SendFromWorker([=] { return Deliver(target, message, wParam, lParam); });
}

AppResult SendAppMessage(AppHandle target, unsigned message, AppWParam wParam,
                         AppLParam lParam) {
  if (target == 0) return 0;
  // The lookup releases the table's mutex before the handler runs, so a handler may itself attach,
  // detach or post.
  if (IsUiThread()) return Deliver(FindAppMessageTarget(target), message, wParam, lParam);
  return SendFromWorker(
      [=] { return Deliver(FindAppMessageTarget(target), message, wParam, lParam); });
}

// True means queued, not handled: a target detached before delivery is looked up again, found
// missing, and the message is dropped.
bool PostAppMessage(AppHandle target, unsigned message, AppWParam wParam, AppLParam lParam,
                    std::shared_ptr<void> payload) {
  if (target == 0 || !wxTheApp) return false;
  {
    std::lock_guard<std::mutex> lock(g_targetsMutex);
    if (!g_targets.count(target)) return false;
  }
  wxTheApp->CallAfter([=] { Deliver(FindAppMessageTarget(target), message, wParam, lParam, payload); });
  return true;
}

bool PostAppMessage(wxEvtHandler* target, unsigned message, AppWParam wParam, AppLParam lParam,
                    std::shared_ptr<void> payload) {
  if (!target) return false;
  // wxQueueEvent takes ownership of the event.
  wxQueueEvent(target, new AppMessageEvent(message, wParam, lParam, std::move(payload)));
  return true;
}

bool InvokeOnUiThread(const std::function<void()>& fn) {
  if (IsUiThread()) {
    fn();
    return true;
  }
  // Capturing fn by reference holds because the worker stays blocked until the call has run or
  // been dropped. A run gives 1; a dropped call or a missing application gives 0, hence false.
  return SendFromWorker([&fn] {
           fn();
           return AppResult(1);
         }) == 1;
}

// False means the deadline passed or a worker is waiting; in the latter case the caller must let
// events run before waiting again, or this returns at once. ready runs with g_eventlessMutex held,
// so it must not call WakeEventlessWait.
bool WaitWithoutEvents(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(g_eventlessMutex);
  g_eventlessWake.wait_until(lock, deadline, [&] { return g_workersWaiting > 0 || ready(); });
  return ready();
}

void WakeEventlessWait() {
  // Taken and let go so that a waiter between its look and its sleep does not miss the call.
  { std::lock_guard<std::mutex> lock(g_eventlessMutex); }
  g_eventlessWake.notify_all();
}

void AppMessageTarget::Attach(wxEvtHandler* handler) {
  // Comes before the lock because Detach takes the same non-recursive mutex. Each attachment gets
  // a new number: if the first was 1 and the next is 2, a message still queued for 1 finds
  // nothing.
  Detach();
  if (!handler) return;
  std::lock_guard<std::mutex> lock(g_targetsMutex);
  m_handle = g_nextHandle++;
  g_targets[m_handle] = handler;
}

void AppMessageTarget::Detach() {
  if (m_handle == 0) return;
  std::lock_guard<std::mutex> lock(g_targetsMutex);
  g_targets.erase(m_handle);
  m_handle = 0;
}

// The pointer is returned after the lock is released, so the table does not keep the handler alive
// while the caller uses it.
wxEvtHandler* FindAppMessageTarget(AppHandle handle) {
  std::lock_guard<std::mutex> lock(g_targetsMutex);
  auto it = g_targets.find(handle);
  return it == g_targets.end() ? nullptr : it->second;
}
