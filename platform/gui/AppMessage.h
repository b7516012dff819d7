#pragma once
// The program's own window messages on wx.
//
// A message is one event type (EVT_APP_MESSAGE) carrying a message number and two integer
// parameters, like a window message. SendAppMessage is synchronous: on the UI thread the target
// handles it at once; from a worker thread the message is queued to the UI thread and the worker
// waits until it has been handled (the UI thread keeps processing events meanwhile, so a worker
// may only send while the UI thread runs an event loop). PostAppMessage queues and returns.
//
// Pointer parameters of a send point to data that the sender owns for the length of the send.
// A post never carries a pointer into the sender's memory: what it needs to deliver travels in
// the event's owned payload.
//
// Targets that workers talk to are addressed by an AppHandle (see AppMessageTarget): a handle
// whose window has gone is simply ignored, so a late send or post never reaches freed memory.
#include <wx/event.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

using AppWParam = std::intptr_t;
using AppLParam = std::intptr_t;
using AppResult = std::intptr_t;
using AppHandle = std::uint64_t;  // 0 is no window

class AppMessageEvent : public wxEvent {
 public:
  AppMessageEvent(unsigned message = 0, AppWParam wParam = 0, AppLParam lParam = 0,
                  std::shared_ptr<void> payload = {});

  unsigned GetMessage() const { return m_message; }
  AppWParam GetWParam() const { return m_wParam; }
  AppLParam GetLParam() const { return m_lParam; }
  // The owned data of a posted message (empty for most messages).
  const std::shared_ptr<void>& GetPayload() const { return m_payload; }
  template <class T>
  T* GetPayloadAs() const { return static_cast<T*>(m_payload.get()); }

  void SetResult(AppResult result) { m_result = result; }
  AppResult GetResult() const { return m_result; }

  wxEvent* Clone() const override { return new AppMessageEvent(*this); }

 private:
  unsigned m_message;
  AppWParam m_wParam;
  AppLParam m_lParam;
  std::shared_ptr<void> m_payload;
  AppResult m_result = 0;
};

wxDECLARE_EVENT(EVT_APP_MESSAGE, AppMessageEvent);

using AppMessageHandler = std::function<AppResult(AppWParam, AppLParam)>;
using AppMessageEventHandler = std::function<AppResult(AppMessageEvent&)>;

// Binds handler to one message number on target; other numbers pass on to earlier bindings.
void BindAppMessage(wxEvtHandler* target, unsigned message, AppMessageHandler handler);
// The same, with access to the whole event (payload of a posted message).
void BindAppMessageEvent(wxEvtHandler* target, unsigned message, AppMessageEventHandler handler);

// True on the thread that runs the wx event loop.
bool IsUiThread();

// Sends to a window. On the UI thread the handler runs now. From a worker the call waits until
// the UI thread has handled it; the caller guarantees that target outlives the send (use the
// AppHandle form when it might not). Returns the handler's result, 0 when nothing handled it.
AppResult SendAppMessage(wxEvtHandler* target, unsigned message, AppWParam wParam = 0,
                         AppLParam lParam = 0);
// Sends to the window registered under handle; 0 when the handle names no window (any more).
AppResult SendAppMessage(AppHandle target, unsigned message, AppWParam wParam = 0,
                         AppLParam lParam = 0);

// Queues a message; returns at once. The payload is kept alive until the handler has run.
// Returns false when there is no application or no such handle at the time of the call.
bool PostAppMessage(AppHandle target, unsigned message, AppWParam wParam = 0,
                    AppLParam lParam = 0, std::shared_ptr<void> payload = {});
// Only from the UI thread, or when target lives as long as the program's event loop.
bool PostAppMessage(wxEvtHandler* target, unsigned message, AppWParam wParam = 0,
                    AppLParam lParam = 0, std::shared_ptr<void> payload = {});

// Runs fn on the UI thread and returns when it has run: at once on the UI thread, else queued
// like a send from a worker (false when it was dropped because the application ended).
bool InvokeOnUiThread(const std::function<void()>& fn);

// Waits on the UI thread for a worker without handling any event: true once ready() holds,
// false at the deadline or as soon as a worker waits for the UI thread (a send or an invoke),
// which only the event loop can answer. ready() is looked at again whenever
// WakeEventlessWait() is called, so whatever makes it true calls that afterwards.
bool WaitWithoutEvents(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline);
void WakeEventlessWait();

// Gives a window (or any event handler) a handle for as long as this object lives. Create and
// destroy it on the UI thread; keep it as a member of the window so it goes with the window.
class AppMessageTarget {
 public:
  AppMessageTarget() = default;
  explicit AppMessageTarget(wxEvtHandler* handler) { Attach(handler); }
  ~AppMessageTarget() { Detach(); }
  AppMessageTarget(const AppMessageTarget&) = delete;
  AppMessageTarget& operator=(const AppMessageTarget&) = delete;

  void Attach(wxEvtHandler* handler);
  void Detach();
  AppHandle GetHandle() const { return m_handle; }

 private:
  AppHandle m_handle = 0;
};

// The handler registered under handle, or null. UI thread only.
wxEvtHandler* FindAppMessageTarget(AppHandle handle);
