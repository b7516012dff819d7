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
// a waiting step that comes then waits on, so that it never sees the call half done.
struct AirportBusyRegistration {
  explicit AirportBusyRegistration(std::function<bool(CMainFrame* frame)> busy);
};

// Whether op is a registered waiting step; done receives its predicate's answer.
bool PollAirportWaitStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                         bool& done);

// Runs one step; false when op is no registered step. out appends to the dump file.
bool RunAirportViewStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                        const AirportStepOut& out);
