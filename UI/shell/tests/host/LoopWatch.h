#pragma once
// The watchdog of the UI thread in the host (platform/testing/UiWatchdog.h): always on from the
// application's start until its main loop has ended.
#include <string>

namespace testhost {

// Starts it on the UI thread; dumpPath: the dump file that gets the line script.hang=...
void StartLoopWatch(const char* dumpPath);
// The main loop has ended: the program shuts down, nothing is watched.
void StopLoopWatch();

// While one lives, the watchdog's ping is not ready: a look at whether events are waiting for
// the loop (settle) sees the program's own, not the ping that is due every few milliseconds.
class PingsHidden {
 public:
  PingsHidden();
  ~PingsHidden();
  PingsHidden(const PingsHidden&) = delete;
  PingsHidden& operator=(const PingsHidden&) = delete;

 private:
  long long m_readyTime;
};
// The next step may keep the UI thread away from its loop ms longer than the limit (the step
// "allow MS").
void AllowNextStep(long long ms);
// A step starts on the UI thread: it is named when the watchdog fires, and has the time that
// "allow" gave it.
void StepStarts(const std::string& step);

}  // namespace testhost
