/*
 * Checks how numbered messages reach handlers bound to a wxEvtHandler, sent from the UI thread or
 * from a worker. Workers address the target by a handle, and the test body, being the UI thread,
 * must handle events for their messages to arrive. The last tests cover a target that has gone, a
 * post that owns its data and a queue emptied under a waiting send.
 */
#include "platform/gui/AppMessage.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WxTestEnv.h"

// Registered during static initialisation, so GoogleTest sets it up before the first test runs;
// GoogleTest also deletes it.
static ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

TEST(AppMessage, SendOnUiThreadDispatchesByNumber) {
  wxEvtHandler target;
  std::vector<std::string> calls;
  BindAppMessage(&target, 5052, [&](AppWParam w, AppLParam) {
    calls.push_back("pos" + std::to_string(w));
    return AppResult(1);
  });
  BindAppMessage(&target, 7007, [&](AppWParam w, AppLParam) {
    // The number carries a pointer to the caller's string, which works because the send returns
    // only after the handler has run.
    calls.push_back(*reinterpret_cast<const std::string*>(w));
    return AppResult(7);
  });
  std::string caption = "caption";
  EXPECT_EQ(SendAppMessage(&target, 5052, 40, 0), 1);
  EXPECT_EQ(SendAppMessage(&target, 7007, reinterpret_cast<AppWParam>(&caption), 0), 7);
  EXPECT_EQ(SendAppMessage(&target, 9999, 0, 0), 0);  // nobody handles it
  EXPECT_EQ(calls, (std::vector<std::string>{"pos40", "caption"}));
}

TEST(AppMessage, WorkerSendWaitsForTheUiThread) {
  wxEvtHandler target;
  AppMessageTarget handle(&target);
  std::vector<int> seen;
  std::atomic<bool> wrongThread{false};
  BindAppMessage(&target, 5052, [&](AppWParam w, AppLParam) {
    if (!IsUiThread()) wrongThread = true;
    seen.push_back(int(w));
    return AppResult(w * 2);
  });
  std::atomic<bool> finished{false};
  std::vector<AppResult> results;
  std::thread worker([&] {
    for (int i = 0; i <= 100; i += 25) {
      // The stack value stays valid because the send is synchronous.
      results.push_back(SendAppMessage(handle.GetHandle(), 5052, i, 0));
    }
    finished = true;
  });
  // Events are handled before the join: each send waits for this thread, so joining first would
  // leave both threads waiting. The handler doubles its argument, so 25 comes back as 50.
  ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_FALSE(wrongThread);
  EXPECT_EQ(seen, (std::vector<int>{0, 25, 50, 75, 100}));
  EXPECT_EQ(results, (std::vector<AppResult>{0, 50, 100, 150, 200}));
}

TEST(AppMessage, GoneHandleIsIgnored) {
  AppHandle stale;
  {
    wxEvtHandler target;
    AppMessageTarget handle(&target);
    stale = handle.GetHandle();
    EXPECT_EQ(FindAppMessageTarget(stale), &target);
  }
  // The handle outlives its target: leaving the block destroyed both the AppMessageTarget and the
  // handler, and the lookup now gives null.
  EXPECT_EQ(FindAppMessageTarget(stale), nullptr);
  EXPECT_FALSE(PostAppMessage(stale, 1, 0, 0));
  std::atomic<bool> finished{false};
  // Starts at -1 so that the 0 expected below can only have come from the send.
  AppResult result = -1;
  std::thread worker([&] {
    result = SendAppMessage(stale, 1, 0, 0);
    finished = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(result, 0);
}

TEST(AppMessage, PostCarriesAnOwnedPayload) {
  wxEvtHandler target;
  AppMessageTarget handle(&target);
  std::string received;
  BindAppMessageEvent(&target, 6000, [&](AppMessageEvent& e) {
    received = *e.GetPayloadAs<std::string>();
    return AppResult(1);
  });
  std::thread worker([&] {
    // The worker's own copy is gone before the UI thread handles the post.
    auto text = std::make_shared<std::string>("reply bytes");
    EXPECT_TRUE(PostAppMessage(handle.GetHandle(), 6000, 0, 11, text));
  });
  // Joining before any event is handled works here because a post does not wait for its handler;
  // received is therefore still empty on the next line.
  worker.join();
  EXPECT_TRUE(received.empty());
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, "reply bytes");
}

TEST(AppMessage, DroppedSendNeverLeavesTheWorkerWaiting) {
  wxEvtHandler target;
  AppMessageTarget handle(&target);
  bool handled = false;
  BindAppMessage(&target, 1, [&](AppWParam, AppLParam) {
    handled = true;
    return AppResult(5);
  });
  std::atomic<bool> finished{false};
  // Three outcomes stay distinct: -1 if the send never returned a value, 5 if the handler ran, 0
  // if the message was dropped.
  AppResult result = -1;
  std::thread worker([&] {
    result = SendAppMessage(handle.GetHandle(), 1, 0, 0);
    finished = true;
  });
  // Wait until the send is queued, then throw the queue away as the application does when it
  // ends; the worker must come back with 0.
  while (!wxTheApp->HasPendingEvents() && !finished) std::this_thread::yield();
  wxTheApp->DeletePendingEvents();
  worker.join();
  EXPECT_FALSE(handled);
  EXPECT_EQ(result, 0);
}
