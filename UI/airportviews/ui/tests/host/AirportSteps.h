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

// Runs one step; false when op is no registered step. out appends to the dump file.
bool RunAirportViewStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                        const AirportStepOut& out);
