#pragma once
// Script steps of the test host that drive the airport-noise views (../README.md). Each family
// of views registers its steps from its own host file:
//   static AirportStepRegistration reg("mystep", [](CMainFrame* frame, const std::string& rest,
//                                                   const AirportStepOut& out) { ... });
#include <functional>
#include <string>

class CMainFrame;

using AirportStepOut = std::function<void(const std::string&)>;
using AirportStep =
    std::function<void(CMainFrame* frame, const std::string& rest, const AirportStepOut& out)>;

struct AirportStepRegistration {
  AirportStepRegistration(const char* op, AirportStep step);
};

// A step that waits: the host asks the predicate again every 50 ms, letting the program run in
// between, until it answers true.
using AirportWait = std::function<bool(CMainFrame* frame, const std::string& rest)>;
struct AirportWaitRegistration {
  AirportWaitRegistration(const char* op, AirportWait wait);
};
// Tells that the program is inside a call that runs the event loop (a view's call on its page):
// a step of these views that comes then is put off until the call has returned, so that it
// never sees the call half done.
struct AirportBusyRegistration {
  explicit AirportBusyRegistration(std::function<bool(CMainFrame* frame)> busy);
};

// Whether op is a registered step that is to be asked again: a waiting step (done receives its
// predicate's answer) or any step while the program is busy (done false). False for a step
// that is to run now or no step of these views.
bool PollAirportWaitStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                         bool& done);

// Runs one step; false when op is no registered step. out appends to the dump file.
bool RunAirportViewStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                        const AirportStepOut& out);
