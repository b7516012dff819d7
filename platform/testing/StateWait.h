#pragma once
// The one deadline of every wait of the tests, core and gui, and of the test host's script: a
// test waits for the state that it then checks, never for a time, and gives up only after this
// long (a loaded machine is slow, never this slow), saying what it saw.
#include <chrono>
#include <functional>
#include <thread>

// How long any one state may take to come.
// Two minutes: under every core kept busy twice over, the map page's browser took more than
// one to load.
inline constexpr int kStateDeadlineMs = 120000;
// How long a whole script may run: each of its waits ends at the deadline above (the host then
// stops the program), so this is only the last resort for a program that hangs outright.
inline constexpr int kProgramDeadlineMs = 4 * kStateDeadlineMs;

// Polls condition (every 20 ms) until it holds or the deadline has passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& condition, int deadlineMs = kStateDeadlineMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
